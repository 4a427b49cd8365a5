// Rules over a series' episodes, shared by the title detail and the
// television layouts: which episode to offer next, how to name an episode
// and how to describe how far it was watched.
import type { Episode } from '../../api';
import { translate, translateWith } from '../../i18n';

type Watchable = Pick<Episode, 'progress' | 'finished'>;

const progressOf = (e: Watchable) => (typeof e.progress === 'number' && Number.isFinite(e.progress) ? e.progress : 0);

// Not finished and started.
export function isResumable(e: Watchable): boolean {
  return !e.finished && progressOf(e) > 0;
}

// The episode to offer: after the one watched last (or that one again when
// it was left unfinished), else the first unfinished one, else the first.
export function nextEpisode<T extends Pick<Episode, 'progress' | 'finished' | 'watchedAt'>>(episodes: readonly T[]): T | null {
  if (episodes.length === 0) return null;
  let last = -1;
  episodes.forEach((e, i) => {
    if (e.watchedAt == null || !(e.finished || progressOf(e) > 0)) return;
    if (last < 0 || e.watchedAt > (episodes[last].watchedAt as number)) last = i;
  });
  if (last >= 0) {
    if (!episodes[last].finished) return episodes[last];
    return episodes[last + 1] ?? episodes[0];
  }
  return episodes.find((e) => !e.finished) ?? episodes[0];
}

const LEADING_SEPARATORS = /^[\s\-–—:|.]+/;
const EPISODE_CODE = /^s\d{1,3}\s*e\d{1,4}(?!\d)[\s\-–—:|.]*/i;

// The episode's own title: the series name and an episode code in front of
// it are cut; an empty rest gives "Épisode {n}".
export function episodeDisplayTitle(e: Pick<Episode, 'title' | 'episode'>, seriesName: string | null | undefined): string {
  let title = (e.title ?? '').trim();
  const name = (seriesName ?? '').trim();
  if (name && title.toLowerCase().startsWith(name.toLowerCase())) title = title.slice(name.length);
  title = title.replace(LEADING_SEPARATORS, '');
  title = title.replace(EPISODE_CODE, '').trim();
  return title || translateWith('Épisode {n}', { n: e.episode });
}

// "Vu", "Reste {n} min", "{n} % vu", or nothing for an episode not started.
export function episodeStateText(e: Pick<Episode, 'progress' | 'finished' | 'durationSecs'>): string | null {
  if (e.finished) return translate('Vu');
  const p = progressOf(e);
  if (p <= 0) return null;
  if (typeof e.durationSecs === 'number' && e.durationSecs > 0) {
    return translateWith('Reste {n} min', { n: Math.max(1, Math.floor((e.durationSecs * (1 - p)) / 60)) });
  }
  return translateWith('{n} % vu', { n: Math.max(1, Math.round(p * 100)) });
}

// The per cent value of an episode row's bar.
export function episodePercent(e: Watchable): number {
  if (e.finished) return 100;
  return Math.min(100, Math.max(0, progressOf(e) * 100));
}

// The distinct seasons, ascending.
export function seasonsOf(episodes: readonly Pick<Episode, 'season'>[]): number[] {
  return [...new Set(episodes.map((e) => e.season))].sort((a, b) => a - b);
}

// The season chosen when a series opens: that of the first unfinished
// episode, else that of the first episode.
export function initialSeason(episodes: readonly Pick<Episode, 'season' | 'finished'>[]): number | null {
  if (episodes.length === 0) return null;
  return (episodes.find((e) => !e.finished) ?? episodes[0]).season;
}


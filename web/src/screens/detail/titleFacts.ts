// What the title detail shows: TMDB's details first, the provider's record
// and extra facts otherwise; the trailer address; the film's play label.
import type { Movie, Series, VodExtra } from '../../api';

export const TMDB_IMAGE_BASE = 'https://image.tmdb.org/t/p';

export type TmdbDetails = Record<string, unknown>;

export interface TitleFacts {
  // Each picture in the order to try: the next is shown when one fails to load.
  backdrops: string[];
  posters: string[];
  title: string;
  plot: string | null;
  cast: string | null;
  director: string | null;
  trailer: string | null;
  genres: string | null;
  durationSecs: number | null;
  tmdbVote: number | null;
}

const text = (v: unknown): string | null => (typeof v === 'string' && v.trim() ? v : null);
const list = (v: unknown): Record<string, unknown>[] =>
  Array.isArray(v) ? v.filter((x): x is Record<string, unknown> => !!x && typeof x === 'object') : [];
const record = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

function tmdbImage(path: unknown, size: 'w1280' | 'w500'): string | null {
  const p = text(path);
  return p ? `${TMDB_IMAGE_BASE}/${size}${p.startsWith('/') ? '' : '/'}${p}` : null;
}

export function titleFacts(kind: 'movie' | 'series', item: Movie | Series | null, extra: VodExtra | null, tmdb: TmdbDetails | null): TitleFacts {
  const t = tmdb ?? {};
  const movie = kind === 'movie' ? (item as Movie | null) : null;
  const series = kind === 'series' ? (item as Series | null) : null;
  const ownImage = movie?.poster ?? series?.cover ?? null;
  const credits = record(t.credits);
  const castNames = list(credits.cast)
    .slice(0, 8)
    .map((c) => text(c.name))
    .filter((n): n is string => !!n);
  const director = list(credits.crew).find((c) => c.job === 'Director');
  const trailer = list(record(t.videos).results).find((v) => v.site === 'YouTube' && v.type === 'Trailer');
  const genres = list(t.genres)
    .map((g) => text(g.name))
    .filter((n): n is string => !!n);
  const runtime = typeof t.runtime === 'number' && t.runtime > 0 ? t.runtime * 60 : null;
  const vote = typeof t.vote_average === 'number' && Number.isFinite(t.vote_average) ? t.vote_average : null;
  return {
    backdrops: present(tmdbImage(t.backdrop_path, 'w1280'), text(extra?.backdrop), text(series?.backdrop), text(ownImage)),
    posters: present(tmdbImage(t.poster_path, 'w500'), text(ownImage)),
    title: text(t.title) ?? text(t.name) ?? text(item?.name) ?? '…',
    plot: text(t.overview) ?? text(item?.plot),
    cast: (castNames.length ? castNames.join(', ') : null) ?? text(extra?.cast) ?? text(series?.cast),
    director: text(director?.name) ?? text(extra?.director) ?? text(series?.director),
    trailer: text(trailer?.key) ?? text(extra?.trailer),
    genres: (genres.length ? genres.join(', ') : null) ?? text(item?.genre),
    durationSecs: runtime ?? (movie?.durationSecs && movie.durationSecs > 0 ? movie.durationSecs : null),
    tmdbVote: vote,
  };
}

function present(...values: (string | null)[]): string[] {
  return [...new Set(values.filter((v): v is string => !!v))];
}

const VIDEO_KEY = /^[A-Za-z0-9_-]{11}$/;

// YouTube's watch address of a trailer given as a video key or as an
// address holding one; null when no valid key can be found.
export function trailerUrl(trailer: string | null | undefined): string | null {
  const value = (trailer ?? '').trim();
  if (!value) return null;
  let key: string | null = value;
  if (/^(https?:)?\/\//i.test(value) || value.includes('/')) {
    key = null;
    try {
      const url = new URL(/^https?:/i.test(value) ? value : `https:${value.startsWith('//') ? '' : '//'}${value}`);
      const host = url.hostname.toLowerCase().replace(/^(www\.|m\.)/, '');
      if (host === 'youtube.com' || host === 'youtube-nocookie.com') {
        key = url.searchParams.get('v') ?? url.pathname.match(/^\/(?:embed|shorts|v)\/([^/]+)/)?.[1] ?? null;
      } else if (host === 'youtu.be') {
        key = url.pathname.slice(1).split('/')[0] || null;
      }
    } catch {
      key = null;
    }
  }
  return key && VIDEO_KEY.test(key) ? `https://www.youtube.com/watch?v=${key}` : null;
}

// A film is offered to resume between 2 and 92 per cent.
export function filmPlayLabel(progress: number | null | undefined): 'Reprendre' | 'Lire' {
  const p = typeof progress === 'number' ? progress : 0;
  return p > 0.02 && p < 0.92 ? 'Reprendre' : 'Lire';
}

// The title of an episode given to the player: "<series> S1E3".
export function episodePlayTitle(seriesName: string, e: { season: number; episode: number }): string {
  return `${seriesName} S${e.season}E${e.episode}`;
}

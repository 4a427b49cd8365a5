// Pure rules of the playlist pages: the working copy's preferences, hidden
// categories, the user agent choice and the lines that describe a playlist.
import type { Playlist } from '../../../api';
import { formatDayClock } from '../../../store/format';

export type HiddenKey = 'hiddenLiveGroups' | 'hiddenMovieCategories' | 'hiddenSeriesCategories';

export function prefOf(p: Playlist, key: string): unknown {
  return (p.prefs ?? {})[key];
}

export function withPref(p: Playlist, key: string, value: unknown): Playlist {
  return { ...p, prefs: { ...(p.prefs ?? {}), [key]: value } };
}

export function hiddenOf(p: Playlist, key: HiddenKey): string[] {
  const v = prefOf(p, key);
  return Array.isArray(v) ? v.map(String) : [];
}

// Shows or hides one category in the working copy.
export function withCategoryVisible(p: Playlist, key: HiddenKey, categoryId: string, visible: boolean): Playlist {
  const hidden = hiddenOf(p, key).filter((id) => id !== categoryId);
  return withPref(p, key, visible ? hidden : [...hidden, categoryId]);
}

export type AgentChoice = 'auto' | 'vlc' | 'custom';

export const VLC_AGENT = 'VLC/3.0.20 LibVLC/3.0.20';

export function agentChoiceOf(agent: string | null | undefined): AgentChoice {
  if (!agent) return 'auto';
  return agent.startsWith('VLC') ? 'vlc' : 'custom';
}

export function agentFor(choice: AgentChoice, current: string | null | undefined): string | null {
  if (choice === 'auto') return null;
  if (choice === 'vlc') return VLC_AGENT;
  return current ? current : 'Mozilla/5.0';
}

export function updatedText(p: Pick<Playlist, 'updatedAt'>): string {
  return typeof p.updatedAt === 'number' && p.updatedAt > 0 ? formatDayClock(p.updatedAt) : 'jamais';
}

export function countsText(p: Pick<Playlist, 'liveCount' | 'movieCount' | 'seriesCount'>): string {
  return `${p.liveCount ?? 0} chaînes · ${p.movieCount ?? 0} films · ${p.seriesCount ?? 0} séries`;
}

function expiryText(value: unknown): string {
  const n = typeof value === 'number' ? value : Number(value);
  if (value == null || value === '' || !Number.isFinite(n) || n <= 0) return 'jamais';
  return new Date(n < 1e12 ? n * 1000 : n).toLocaleDateString('fr-FR');
}

export function accountText(info: Record<string, unknown>): string {
  const status = info.status ?? '?';
  const active = info.activeConnections ?? 0;
  const max = info.maxConnections ?? '?';
  const trial = info.isTrial === true ? ' · essai' : '';
  return `Statut ${String(status)} · ${String(active)}/${String(max)} connexions · expire ${expiryText(info.expDate)}${trial}`;
}

export function epgSourceLine(s: Record<string, unknown>): string {
  let line = `${Number(s.channelsCount ?? 0)} chaînes · ${Number(s.programsCount ?? 0)} programmes`;
  if (typeof s.lastUpdate === 'number' && s.lastUpdate > 0) line += ` · ${formatDayClock(s.lastUpdate)}`;
  if (typeof s.lastError === 'string' && s.lastError) line += ` · erreur : ${s.lastError}`;
  return line;
}

// The provider's and the list header's guides belong to the playlist: they
// can be switched off, never deleted.
export function epgSourceRemovable(id: string): boolean {
  return !id.endsWith(':provider') && !id.endsWith(':m3u');
}

// The remote detail's TMDB lookup: up to three queries in turn, the first
// two results of the first query that answers any, plus the record's own
// TMDB id; of at most three candidates, the one with the most cast wins
// (the search stops at one with at least 5).
import { api } from '../../api';

export interface LookupQuery {
  query: string;
  year: string | null;
}

export const ENOUGH_CAST = 5;
export const MAX_CANDIDATES = 3;

const text = (v: unknown) => (typeof v === 'string' && v.trim() ? v.trim() : null);

export function lookupQueries(name: string, year: string | null, originalName: string | null): LookupQuery[] {
  const first = text(originalName) ?? name;
  const out: LookupQuery[] = [{ query: first, year }];
  if (year) out.push({ query: first, year: null });
  if (text(originalName) && originalName !== name) out.push({ query: name, year });
  return out.filter((q, i) => out.findIndex((o) => o.query === q.query && o.year === q.year) === i && q.query.trim() !== '');
}

export function castCount(details: unknown): number {
  const cast = (details as { credits?: { cast?: unknown } } | null)?.credits?.cast;
  return Array.isArray(cast) ? cast.length : 0;
}

function resultIds(reply: unknown): string[] {
  const results = Array.isArray(reply) ? reply : ((reply as { results?: unknown } | null)?.results ?? []);
  return (Array.isArray(results) ? results : [])
    .map((r) => (r && typeof r === 'object' ? (r as { id?: unknown }).id : null))
    .filter((id) => id !== null && id !== undefined)
    .map(String);
}

export interface LookupApi {
  search: (kind: string, query: string, year: string | null) => Promise<unknown>;
  details: (kind: string, id: string) => Promise<unknown>;
}

const realApi: LookupApi = { search: (k, q, y) => api.tmdbSearch(k, q, y), details: (k, id) => api.tmdbDetails(k, id) };

export async function remoteTmdbLookup(
  kind: 'movie' | 'series',
  item: { name: string; year?: string | null; tmdbId?: string | null },
  originalName: string | null,
  io: LookupApi = realApi,
): Promise<Record<string, unknown> | null> {
  const tmdbKind = kind === 'movie' ? 'movie' : 'tv';
  let ids: string[] = [];
  for (const q of lookupQueries(item.name, item.year ?? null, originalName)) {
    const found = resultIds(await io.search(tmdbKind, q.query, q.year).catch(() => null));
    if (found.length > 0) {
      ids = found.slice(0, 2);
      break;
    }
  }
  if (item.tmdbId && !ids.includes(String(item.tmdbId))) ids.push(String(item.tmdbId));
  let best: Record<string, unknown> | null = null;
  for (const id of ids.slice(0, MAX_CANDIDATES)) {
    const details = (await io.details(tmdbKind, id).catch(() => null)) as Record<string, unknown> | null;
    if (!details) continue;
    if (!best || castCount(details) > castCount(best)) best = details;
    if (castCount(best) >= ENOUGH_CAST) break;
  }
  return best;
}

// A YouTube video key as the embedded player accepts it.
export const YOUTUBE_KEY = /^[A-Za-z0-9_-]{11}$/;

export function youtubeVideos(details: unknown, limit = 6): Array<{ key: string; name: string; type: string }> {
  const results = (details as { videos?: { results?: unknown } } | null)?.videos?.results;
  return (Array.isArray(results) ? results : [])
    .filter((v): v is Record<string, unknown> => !!v && typeof v === 'object' && v.site === 'YouTube' && typeof v.key === 'string' && YOUTUBE_KEY.test(v.key))
    .slice(0, limit)
    .map((v) => ({ key: String(v.key), name: String(v.name ?? ''), type: String(v.type ?? '') }));
}

// The privacy-enhanced embedded player without controls, or null for a key that is not one.
export function trailerEmbedUrl(key: string): string | null {
  if (!YOUTUBE_KEY.test(key)) return null;
  return `https://www.youtube-nocookie.com/embed/${key}?autoplay=1&controls=0&mute=0&playsinline=1&rel=0`;
}

export interface CastMember {
  id: number | null;
  name: string;
  character: string;
  photo: string | null;
}

export function castOf(details: unknown, imageBase: string, limit = 20): CastMember[] {
  const cast = (details as { credits?: { cast?: unknown } } | null)?.credits?.cast;
  return (Array.isArray(cast) ? cast : [])
    .filter((c): c is Record<string, unknown> => !!c && typeof c === 'object' && typeof c.name === 'string')
    .slice(0, limit)
    .map((c) => ({
      id: typeof c.id === 'number' ? c.id : null,
      name: String(c.name),
      character: typeof c.character === 'string' ? c.character : '',
      photo: typeof c.profile_path === 'string' && c.profile_path ? `${imageBase}/w185${c.profile_path.startsWith('/') ? '' : '/'}${c.profile_path}` : null,
    }));
}

// The films and series screens' rules: sorts, the list query of a section,
// the header's texts and the progress badge of a card.
import type { VodQuery } from '../../api';
import type { Section } from '../../store/store';

export type VodKind = 'movie' | 'series';

export const PAGE_SIZE = 60;
export const TRAKT_LOOKUPS = 40;
export const CONTINUE_LIMIT = 200;
// The next page is asked when the bottom of the view comes this close to the end.
export const PAGE_AHEAD_PX = 600;

export const SORTS = [
  { value: 'added_desc', label: 'Récemment ajouté' },
  { value: 'added_asc', label: 'Plus ancien' },
  { value: 'name_asc', label: 'Nom A→Z' },
  { value: 'name_desc', label: 'Nom Z→A' },
  { value: 'rating_desc', label: 'Mieux notés' },
  { value: 'year_desc', label: 'Année' },
] as const;

export const DEFAULT_SORT = 'added_desc';

export function listQuery(section: Section, playlistId: string, search: string, sort: string, offset: number): VodQuery {
  return {
    playlistId,
    categoryId: section.kind === 'category' ? (section.id ?? null) : null,
    favorites: section.kind === 'favorites',
    search: search === '' ? null : search,
    sort,
    offset,
    limit: PAGE_SIZE,
  };
}

export function headerTitle(kind: VodKind, section: Section): string {
  switch (section.kind) {
    case 'category':
      return section.name ?? '';
    case 'favorites':
      return kind === 'movie' ? 'Films préférés' : 'Séries préférées';
    case 'continue':
      return 'Reprendre la lecture';
    case 'trakt':
      return 'Watchlist Trakt';
    default:
      return kind === 'movie' ? 'Tous les films' : 'Toutes les séries';
  }
}

export function headerCount(kind: VodKind, section: Section, total: number, continueCount: number): string {
  if (section.kind === 'continue') return `${continueCount} élément(s)`;
  return `${total} ${kind === 'movie' ? 'films' : 'séries'}`;
}

// A started title never shows less than a tenth of a bar.
export function progressBadge(progress: number | null | undefined, finished: boolean | null | undefined): { pct: number; seen: boolean } {
  if (finished) return { pct: 100, seen: true };
  const p = typeof progress === 'number' && Number.isFinite(progress) ? progress : 0;
  if (p <= 0) return { pct: 0, seen: false };
  return { pct: Math.min(100, Math.max(10, p * 100)), seen: false };
}

// The titles of a Trakt watchlist reply, empty ones dropped.
export function watchlistTitles(kind: VodKind, reply: unknown): string[] {
  if (!Array.isArray(reply)) return [];
  const field = kind === 'movie' ? 'movie' : 'show';
  const titles: string[] = [];
  for (const entry of reply) {
    const inner = entry && typeof entry === 'object' ? (entry as Record<string, unknown>)[field] : null;
    const title = inner && typeof inner === 'object' ? (inner as Record<string, unknown>).title : null;
    if (typeof title === 'string' && title.trim()) titles.push(title);
  }
  return titles;
}

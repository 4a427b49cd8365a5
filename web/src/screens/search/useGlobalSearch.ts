// The search window's queries: sent 180 ms after the last change, and only
// the answers to the newest query are shown; an older answer arriving late
// is dropped.
import { useEffect, useRef, useState } from 'react';
import { api, type EpgSearchHit, type SearchHit } from '../../api';

export const SEARCH_DELAY_MS = 180;
export const MIN_QUERY = 2;
export const TITLE_LIMIT = 150;
export const GUIDE_LIMIT = 100;
export const CAST_LIMIT = 300;

export type SearchScope = 'current' | 'all';
export type SearchMode = 'title' | 'actor';

export interface SearchResults {
  hits: SearchHit[];
  guideHits: EpgSearchHit[];
}

const list = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export function useGlobalSearch(query: string, scope: SearchScope, mode: SearchMode, playlistId: string | null): SearchResults {
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [guideHits, setGuideHits] = useState<EpgSearchHit[]>([]);
  const latest = useRef(0);

  useEffect(() => {
    const id = ++latest.current;
    const current = () => id === latest.current;
    const trimmed = query.trim();
    if (trimmed.length < MIN_QUERY) {
      setHits([]);
      setGuideHits([]);
      return;
    }
    const listId = scope === 'current' ? playlistId : null;
    const timer = setTimeout(() => {
      if (mode === 'actor') {
        setGuideHits([]);
        api.searchByCast(trimmed, null, listId, CAST_LIMIT).then(
          (r) => current() && setHits(list<SearchHit>(r)),
          () => current() && setHits([]),
        );
        return;
      }
      api.globalSearch(query, listId, TITLE_LIMIT).then(
        (r) => current() && setHits(list<SearchHit>(r)),
        () => current() && setHits([]),
      );
      if (playlistId) {
        api.searchEpg(playlistId, query, GUIDE_LIMIT).then(
          (r) => current() && setGuideHits(list<EpgSearchHit>(r)),
          () => current() && setGuideHits([]),
        );
      } else {
        setGuideHits([]);
      }
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query, scope, mode, playlistId]);

  return { hits, guideHits };
}

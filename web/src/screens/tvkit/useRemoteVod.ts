// Films or series of the remote layouts: the sections (all, favourites,
// "Reprendre", the visible categories), a list paged by 60 and the sort.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText, type ContinueWatchingItem, type Movie, type Series } from '../../api';
import { translate } from '../../i18n';
import { onPageEvent, PAGE_EVENTS } from '../../store/page';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { hiddenGroupsOf } from './liveListStore';

export const VOD_PAGE = 60;
// The sorts in the order the sort button cycles them, labelled for the
// television layout (`label`) and for the set-top box (`boxLabel`).
export const REMOTE_SORTS = [
  { value: 'added_desc', label: 'Ajout récent', boxLabel: 'par ajout' },
  { value: 'name_asc', label: 'Nom A → Z', boxLabel: 'A → Z' },
  { value: 'rating_desc', label: 'Note', boxLabel: 'par note' },
  { value: 'year_desc', label: 'Année', boxLabel: 'par année' },
] as const;

export type RemoteVodKind = 'movie' | 'series';

export interface VodSection {
  key: string;
  kind: 'all' | 'favorites' | 'continue' | 'category';
  name: string;
  categoryId: string | null;
}

export interface RemoteCard {
  id: string;
  kind: 'movie' | 'series' | 'episode';
  name: string;
  image: string | null;
  progress: number | null;
  finished: boolean;
  favorite: boolean;
  positionSecs?: number;
}

export function nextSort(sort: string): string {
  const at = REMOTE_SORTS.findIndex((s) => s.value === sort);
  return REMOTE_SORTS[(at + 1) % REMOTE_SORTS.length].value;
}

export function resumeCardName(item: Pick<ContinueWatchingItem, 'name' | 'kind' | 'season' | 'episode'>): string {
  const name = item.name ?? '';
  return item.kind === 'episode' && item.season != null && item.episode != null ? `${name} · S${item.season}E${item.episode}` : name;
}

export function cardOf(kind: RemoteVodKind, item: Movie | Series): RemoteCard {
  const m = item as Movie;
  const s = item as Series;
  return {
    id: item.id,
    kind,
    name: item.name,
    image: kind === 'movie' ? m.poster : s.cover,
    progress: kind === 'movie' ? m.progress : null,
    finished: kind === 'movie' ? m.finished : false,
    favorite: item.favorite,
  };
}

// A page shorter than a full page ends the list.
export function isLastPage(received: number): boolean {
  return received < VOD_PAGE;
}

export function useRemoteVod(kind: RemoteVodKind) {
  const playlistId = useAppStore((s) => s.playlistId);
  const playlist = useAppStore((s) => s.playlists.find((p) => p.id === s.playlistId) ?? null);
  const [sections, setSections] = useState<VodSection[]>([]);
  const [selected, setSelected] = useState(0);
  const [sort, setSort] = useState<string>(REMOTE_SORTS[0].value);
  const [cards, setCards] = useState<RemoteCard[]>([]);
  const [ended, setEnded] = useState(false);
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);
  const section = sections[selected];

  useEffect(() => {
    if (!playlistId) return;
    let gone = false;
    const fixed: VodSection[] = [
      { key: 'all', kind: 'all', name: kind === 'movie' ? translate('Tous les films') : translate('Toutes les séries'), categoryId: null },
      { key: 'favorites', kind: 'favorites', name: translate('Favoris'), categoryId: null },
      { key: 'continue', kind: 'continue', name: translate('Reprendre'), categoryId: null },
    ];
    setSections(fixed);
    setSelected(0);
    const hidden = hiddenGroupsOf(playlist, kind === 'movie' ? 'hiddenMovieCategories' : 'hiddenSeriesCategories');
    void api.getVodCategories(playlistId, kind).then(
      (cats) => {
        if (gone) return;
        const rows = (Array.isArray(cats) ? cats : []) as Array<{ categoryId?: unknown; name?: unknown }>;
        setSections([
          ...fixed,
          ...rows
            .filter((c) => c.categoryId != null && !hidden.includes(String(c.categoryId)))
            .map<VodSection>((c) => ({ key: `cat:${c.categoryId}`, kind: 'category', name: String(c.name ?? ''), categoryId: String(c.categoryId) })),
        ]);
      },
      () => {},
    );
    return () => {
      gone = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [playlistId, kind]);

  const load = useCallback(
    async (offset: number) => {
      if (!playlistId || !section) return;
      const mine = offset === 0 ? ++seq.current : seq.current;
      setLoading(true);
      try {
        let page: RemoteCard[];
        if (section.kind === 'continue') {
          const list = await api.continueWatching(playlistId, 200);
          page = (list ?? [])
            .filter((x) => !x.finished && (kind === 'movie' ? x.kind === 'movie' : x.kind === 'episode'))
            .map((x) => ({ id: x.itemId, kind: x.kind === 'episode' ? 'episode' : 'movie', name: resumeCardName(x), image: x.image, progress: x.durationSecs > 0 ? x.positionSecs / x.durationSecs : null, finished: false, favorite: false, positionSecs: x.positionSecs }));
          if (mine !== seq.current) return;
          setCards(page);
          setEnded(true);
          return;
        }
        const q = { playlistId, categoryId: section.categoryId, favorites: section.kind === 'favorites', search: null, sort, offset, limit: VOD_PAGE };
        const reply = kind === 'movie' ? await api.getMovies(q) : await api.getSeriesList(q);
        if (mine !== seq.current) return;
        const items = (reply?.items ?? []) as Array<Movie | Series>;
        page = items.map((x) => cardOf(kind, x));
        setCards((before) => (offset === 0 ? page : [...before, ...page]));
        setEnded(isLastPage(items.length));
      } catch (e) {
        store.getState().toast(kind === 'movie' ? translate('Films') : translate('Séries'), errorText(e), 'error');
      } finally {
        if (mine === seq.current) setLoading(false);
      }
    },
    [playlistId, section?.key, sort, kind],
  );

  useEffect(() => {
    setCards([]);
    setEnded(false);
    void load(0);
  }, [load]);

  useEffect(() => onPageEvent(PAGE_EVENTS.progress, () => section?.kind === 'continue' && void load(0)), [load, section?.kind]);

  const more = () => {
    if (!ended && !loading) void load(cards.length);
  };
  const setFavorite = (id: string, favorite: boolean) => setCards((cs) => cs.map((c) => (c.id === id ? { ...c, favorite } : c)));

  return { sections, selected, setSelected, sort, cycleSort: () => setSort(nextSort(sort)), cards, ended, loading, more, setFavorite, section };
}

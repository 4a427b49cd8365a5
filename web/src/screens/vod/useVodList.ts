// The films or series screen's data: the cards of the chosen section, page
// after page, reloaded when what they depend on changes. Only the answer to
// the newest request is shown: the search box sends a query on every
// keystroke, and an older answer arriving late is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText, on, EVENTS, type ContinueWatchingItem, type Movie, type Series } from '../../api';
import { player } from '../../player';
import { onPageEvent, PAGE_EVENTS, emitPageEvent } from '../../store/page';
import { store, type Section } from '../../store/store';
import { CONTINUE_LIMIT, DEFAULT_SORT, listQuery, TRAKT_LOOKUPS, watchlistTitles, type VodKind } from './vodRules';

export type VodCard = (Movie & { kind: 'movie' }) | (Series & { kind: 'series' });

export interface VodList {
  cards: VodCard[];
  continueItems: ContinueWatchingItem[];
  total: number;
  loading: boolean;
  search: string;
  sort: string;
  setSearch(text: string): void;
  setSort(sort: string): void;
  loadMore(): void;
  toggleFavorite(card: VodCard): void;
  // Bumped each time the first page is asked, so the grid goes back to its top.
  generation: number;
}

const tag = (kind: VodKind, items: unknown[]): VodCard[] =>
  items.map((item) => ({ ...(item as object), kind }) as VodCard);

export function useVodList(kind: VodKind, playlistId: string | null, section: Section): VodList {
  const [cards, setCards] = useState<VodCard[]>([]);
  const [continueItems, setContinueItems] = useState<ContinueWatchingItem[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState(DEFAULT_SORT);
  const [generation, setGeneration] = useState(0);

  // Read by the loader without waiting for a render.
  const latest = useRef(0);
  const busy = useRef(false);
  const cardsRef = useRef<VodCard[]>([]);
  const totalRef = useRef(0);
  const putCards = useCallback((next: VodCard[] | ((list: VodCard[]) => VodCard[])) => {
    cardsRef.current = typeof next === 'function' ? next(cardsRef.current) : next;
    setCards(cardsRef.current);
  }, []);
  const params = useRef({ kind, playlistId, section, search, sort });
  params.current = { kind, playlistId, section, search, sort };

  const load = useCallback(async (offset: number, append: boolean) => {
    const { kind, playlistId, section, search, sort } = params.current;
    if (!playlistId) return;
    const id = ++latest.current;
    const current = () => id === latest.current;
    const toast = store.getState().toast;
    const list = (q: ReturnType<typeof listQuery>) => (kind === 'movie' ? api.getMovies(q) : api.getSeriesList(q));

    busy.current = section.kind !== 'continue';
    setLoading(busy.current);
    if (section.kind === 'continue') {
      const items = await api.continueWatching(playlistId, CONTINUE_LIMIT);
      if (!current()) return;
      setContinueItems((Array.isArray(items) ? items : []).filter((i) => i.kind === (kind === 'movie' ? 'movie' : 'episode')));
      putCards([]);
      setTotal((totalRef.current = 0));
      return;
    }

    try {
      if (section.kind === 'trakt') {
        const reply = await api.traktCall('get', kind === 'movie' ? '/sync/watchlist/movies' : '/sync/watchlist/shows', null);
        const found: VodCard[] = [];
        for (const title of watchlistTitles(kind, reply).slice(0, TRAKT_LOOKUPS)) {
          if (!current()) return;
          const page = await list({ playlistId, search: title, limit: 1 });
          const first = page?.items?.[0];
          if (first) found.push(...tag(kind, [first]));
        }
        if (!current()) return;
        putCards(found);
        setTotal((totalRef.current = found.length));
        return;
      }
      const page = await list(listQuery(section, playlistId, search, sort, offset));
      if (!current()) return;
      const items = tag(kind, Array.isArray(page?.items) ? page.items : []);
      putCards((before) => (append ? [...before, ...items] : items));
      setTotal((totalRef.current = typeof page?.total === 'number' ? page.total : 0));
    } catch (e) {
      if (current()) toast(section.kind === 'trakt' ? 'Trakt' : 'Chargement', errorText(e), 'error');
    } finally {
      if (current()) {
        busy.current = false;
        setLoading(false);
      }
    }
  }, [putCards]);

  const reload = useCallback(() => {
    setGeneration((g) => g + 1);
    // A failed continue-watching list is left to the page's error handler.
    void load(0, false);
  }, [load]);

  // The first page, whenever what the list depends on changes.
  useEffect(reload, [kind, playlistId, section, search, sort, reload]);

  useEffect(() => {
    const stops = [
      onPageEvent(PAGE_EVENTS.favorites, () => void load(0, false)),
      onPageEvent(PAGE_EVENTS.ended, () => {
        void load(0, false);
        void player.stop();
      }),
    ];
    let stopCore: (() => Promise<void>) | null = null;
    let gone = false;
    on(EVENTS.playlistUpdated, () => void load(0, false)).then(
      (stop) => (gone ? void stop() : (stopCore = stop)),
      () => {},
    );
    return () => {
      gone = true;
      stops.forEach((stop) => stop());
      if (stopCore) void stopCore();
    };
  }, [load]);

  // Films: a film that stopped playing gets its new progress in place.
  useEffect(() => {
    if (kind !== 'movie') return;
    return onPageEvent<{ kind?: string; id?: string } | null>(PAGE_EVENTS.progress, (item) => {
      if (!item || item.kind !== 'movie' || !item.id) return;
      const id = item.id;
      api.getMovie(id, false).then(
        (movie) => {
          if (params.current.section.kind === 'continue') {
            void load(0, false);
            return;
          }
          if (!movie) return;
          putCards((list) =>
            list.map((c) => (c.id === id && c.kind === 'movie' ? { ...c, progress: movie.progress, finished: movie.finished } : c)),
          );
        },
        () => {},
      );
    });
  }, [kind, load, putCards]);

  const loadMore = useCallback(() => {
    const { section } = params.current;
    if (busy.current || section.kind === 'continue' || section.kind === 'trakt') return;
    if (cardsRef.current.length >= totalRef.current) return;
    void load(cardsRef.current.length, true);
  }, [load]);

  const toggleFavorite = useCallback((card: VodCard) => {
    api.toggleFavorite(card.kind, card.id).then(() => {
      putCards((list) => list.map((c) => (c.id === card.id && c.kind === card.kind ? { ...c, favorite: !c.favorite } : c)));
      emitPageEvent(PAGE_EVENTS.favorites, { kind: card.kind, id: card.id });
    });
  }, [putCards]);

  return { cards, continueItems, total, loading, search, sort, setSearch, setSort, loadMore, toggleFavorite, generation };
}

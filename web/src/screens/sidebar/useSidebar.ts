// Counts shown by the sidebar, asked again when the playlist or the section
// changes, on the favourites event and (live) every 30 seconds.
import { useEffect, useState } from 'react';
import { api } from '../../api';
import { onPageEvent, PAGE_EVENTS } from '../../store/page';

const totalOf = (page: unknown) => Number((page as { total?: unknown } | null)?.total) || 0;

export function useLiveCounts(playlistId: string, sectionKey: string) {
  const [counts, setCounts] = useState({ favorites: 0, recent: 0 });
  useEffect(() => {
    let live = true;
    const load = () => {
      const q = { playlistId, limit: 1, withEpg: false };
      Promise.all([
        api.getLiveChannels({ ...q, favorites: true }).then(totalOf, () => 0),
        api.getLiveChannels({ ...q, recent: true }).then(totalOf, () => 0),
      ]).then(([favorites, recent]) => live && setCounts({ favorites, recent }));
    };
    load();
    const stop = onPageEvent(PAGE_EVENTS.favorites, load);
    const timer = window.setInterval(load, 30_000);
    return () => {
      live = false;
      stop();
      window.clearInterval(timer);
    };
  }, [playlistId, sectionKey]);
  return counts;
}

export function useVodCounts(playlistId: string, kind: 'movie' | 'series', sectionKey: string) {
  const [counts, setCounts] = useState({ favorites: 0, continue: 0 });
  useEffect(() => {
    let live = true;
    const load = () => {
      const q = { playlistId, favorites: true, limit: 1 };
      const favorites = (kind === 'movie' ? api.getMovies(q) : api.getSeriesList(q)).then(totalOf, () => 0);
      const itemKind = kind === 'movie' ? 'movie' : 'episode';
      const resume = api.continueWatching(playlistId, 200).then(
        (items) => (Array.isArray(items) ? items.filter((i) => (i as { kind?: unknown })?.kind === itemKind).length : 0),
        () => 0,
      );
      Promise.all([favorites, resume]).then(([f, c]) => live && setCounts({ favorites: f, continue: c }));
    };
    load();
    const stop = onPageEvent(PAGE_EVENTS.favorites, load);
    return () => {
      live = false;
      stop();
    };
  }, [playlistId, kind, sectionKey]);
  return counts;
}

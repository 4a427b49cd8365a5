// Loads the channels of the live section, sorted in the page, and reloads
// them on favourite changes and playlist updates.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText, on, type LiveChannel } from '../../api';
import { onPageEvent, PAGE_EVENTS } from '../../store/page';
import { store, type Section } from '../../store/store';
import { sortChannels, type ChannelSort } from './sortChannels';

export const CHANNEL_LIMIT = 5000;

export function channelQuery(playlistId: string, section: Section, search: string, showHidden: boolean) {
  return {
    playlistId,
    categoryId: section.kind === 'category' ? (section.id ?? null) : null,
    favorites: section.kind === 'favorites',
    recent: section.kind === 'recent',
    search: search || null,
    offset: 0,
    limit: CHANNEL_LIMIT,
    withEpg: false,
    includeHidden: showHidden,
  };
}

export function useLiveChannels(playlistId: string | null, section: Section, search: string, sort: ChannelSort, showHidden: boolean) {
  const [channels, setChannels] = useState<LiveChannel[]>([]);
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);

  const load = useCallback(async () => {
    if (!playlistId || section.kind === 'recordings') return;
    const mine = ++seq.current;
    setLoading(true);
    try {
      const page = await api.getLiveChannels(channelQuery(playlistId, section, search, showHidden));
      // Only the answer to the newest request is shown.
      if (mine === seq.current) setChannels(sortChannels((page?.items ?? []) as unknown as LiveChannel[], sort));
    } catch (e) {
      if (mine === seq.current) store.getState().toast('Chargement des chaînes', errorText(e), 'error');
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, [playlistId, section, search, sort, showHidden]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    const off = onPageEvent(PAGE_EVENTS.favorites, () => void load());
    let stop: (() => Promise<void>) | null = null;
    let gone = false;
    void on('playlist:updated', () => void load()).then((s) => (gone ? void s() : (stop = s)), () => {});
    return () => {
      gone = true;
      off();
      void stop?.();
    };
  }, [load]);

  return { channels, setChannels, loading, reload: load };
}

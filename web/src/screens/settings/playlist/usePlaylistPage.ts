// The data of the playlist page: the working copy (replaced by the stored
// record whenever the store's playlists reload), and what the core says about
// the account, the guide sources, the categories and the hidden channels.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText, type EpgSource, type Playlist } from '../../../api';
import { store } from '../../../store/store';
import type { PlaylistSubPage } from '../tabs';

export interface Category {
  categoryId: string;
  name: string;
  count: number;
}

export interface HiddenChannel {
  id: string;
  name: string;
  groupName: string | null;
}

export interface PlaylistFacts {
  account: Record<string, unknown> | null;
  sources: EpgSource[];
  live: Category[];
  movie: Category[];
  series: Category[];
  hidden: HiddenChannel[];
}

const EMPTY: PlaylistFacts = { account: null, sources: [], live: [], movie: [], series: [], hidden: [] };

function categoriesOf(answer: unknown): Category[] {
  return Array.isArray(answer)
    ? answer.map((c) => ({ categoryId: String(c.categoryId ?? ''), name: String(c.name ?? ''), count: Number(c.count ?? 0) }))
    : [];
}

export function usePlaylistPage(stored: Playlist, sub: PlaylistSubPage) {
  const [copy, setCopy] = useState<Playlist>(stored);
  const [facts, setFacts] = useState<PlaylistFacts>(EMPTY);
  const id = stored.id;
  const live = useRef(true);

  useEffect(() => {
    setCopy(stored);
  }, [stored]);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const put = useCallback(
    (part: Partial<PlaylistFacts>) => {
      if (live.current) setFacts((f) => ({ ...f, ...part }));
    },
    [setFacts],
  );

  const loadSources = useCallback(() => api.listEpgSources(id).then((s) => put({ sources: Array.isArray(s) ? s : [] }), () => put({ sources: [] })), [id, put]);
  const loadHidden = useCallback(
    () =>
      api.getHiddenChannels(id).then(
        (list) =>
          put({
            hidden: Array.isArray(list)
              ? list.map((c) => ({ id: String(c.id ?? ''), name: String(c.name ?? ''), groupName: c.groupName == null ? null : String(c.groupName) }))
              : [],
          }),
        () => put({ hidden: [] }),
      ),
    [id, put],
  );

  useEffect(() => {
    setFacts(EMPTY);
    if (stored.kind === 'xtream' || stored.kind === 'm3u') {
      api.xtreamAccountInfo(id, false).then((a) => put({ account: a ?? null }), () => put({ account: null }));
    }
    void loadSources();
    void Promise.all([
      api.getLiveCategories(id, false).catch(() => []),
      api.getVodCategories(id, 'movie').catch(() => []),
      api.getVodCategories(id, 'series').catch(() => []),
    ]).then(([l, m, s]) => put({ live: categoriesOf(l), movie: categoriesOf(m), series: categoriesOf(s) }));
    void loadHidden();
  }, [id, sub, loadSources, loadHidden, put]);

  const checkAccount = async () => {
    try {
      put({ account: (await api.xtreamAccountInfo(id, true)) ?? null });
    } catch (e) {
      store.getState().toast('Compte', errorText(e), 'error');
    }
  };

  const save = async (refresh: boolean) => {
    try {
      await api.updatePlaylist(copy);
      await store.getState().reloadPlaylists();
      if (refresh) void api.refreshPlaylist(id).catch((e) => store.getState().toast('Actualisation', errorText(e), 'error'));
      store.getState().toast('Liste enregistrée', '', 'success');
    } catch (e) {
      store.getState().toast('Enregistrement', errorText(e), 'error');
    }
  };

  return { copy, setCopy, facts, checkAccount, save, loadSources, loadHidden };
}

export type PlaylistPageData = ReturnType<typeof usePlaylistPage>;

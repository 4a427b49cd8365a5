// The live lists of the remote layouts: the sections (favourites, all,
// recent, then the visible categories with their counts), the selected
// section, its channels and the focused channel.
import { createStore } from 'zustand/vanilla';
import { api, errorText, type LiveChannel, type Playlist } from '../../api';
import { translate } from '../../i18n';
import { store } from '../../store/store';

export interface LiveSection {
  key: string;
  kind: 'favorites' | 'all' | 'recent' | 'category';
  name: string;
  categoryId: string | null;
  count: number | null;
}

export interface LiveListState {
  playlistId: string | null;
  sections: LiveSection[];
  selected: number;
  channels: LiveChannel[];
  focused: number;
  loading: boolean;
  // how many channels a section loads
  limit: number;
}

export const CHANNEL_LIMIT = 5000;
// The set-top box loads its groups by 200 channels.
export const BOX_GROUP_LIMIT = 200;

export function fixedSections(): LiveSection[] {
  return [
    { key: 'favorites', kind: 'favorites', name: translate('Favoris'), categoryId: null, count: null },
    { key: 'all', kind: 'all', name: translate('Toutes les chaînes'), categoryId: null, count: null },
    { key: 'recent', kind: 'recent', name: translate('Récentes'), categoryId: null, count: null },
  ];
}

interface CategoryRow {
  categoryId?: unknown;
  name?: unknown;
  count?: unknown;
}

export function hiddenGroupsOf(playlist: Pick<Playlist, 'prefs'> | null | undefined, key = 'hiddenLiveGroups'): string[] {
  const v = (playlist?.prefs as Record<string, unknown> | undefined)?.[key];
  return Array.isArray(v) ? v.map(String) : [];
}

export function sectionsOf(categories: readonly CategoryRow[], hidden: readonly string[]): LiveSection[] {
  const cats = categories
    .filter((c) => c.categoryId != null && !hidden.includes(String(c.categoryId)))
    .map<LiveSection>((c) => ({ key: `cat:${c.categoryId}`, kind: 'category', name: String(c.name ?? ''), categoryId: String(c.categoryId), count: Number(c.count) || 0 }));
  return [...fixedSections(), ...cats];
}

export function channelQueryOf(playlistId: string, section: LiveSection | undefined, sort: string | null, limit = CHANNEL_LIMIT) {
  return {
    playlistId,
    categoryId: section?.kind === 'category' ? section.categoryId : null,
    favorites: section?.kind === 'favorites',
    recent: section?.kind === 'recent',
    sort: sort && sort !== 'default' ? sort : null,
    offset: 0,
    limit,
    withEpg: true,
  };
}

export function createLiveListStore() {
  const s = createStore<LiveListState>()(() => ({ playlistId: null, sections: [], selected: -1, channels: [], focused: 0, loading: false, limit: CHANNEL_LIMIT }));
  let seq = 0;

  const sort = () => {
    const v = store.getState().settings?.liveSort;
    return typeof v === 'string' ? v : null;
  };

  async function reloadChannels(): Promise<void> {
    const { playlistId, sections, selected, limit } = s.getState();
    if (!playlistId) return;
    const section = sections[selected >= 0 ? selected : 1];
    const mine = ++seq;
    s.setState({ loading: true });
    try {
      const page = await api.getLiveChannels(channelQueryOf(playlistId, section, sort(), limit));
      const now = s.getState();
      // A reply for another section or playlist is dropped.
      if (mine !== seq || now.playlistId !== playlistId || now.selected !== selected) return;
      const channels = (page?.items ?? []) as LiveChannel[];
      s.setState({ channels, focused: Math.min(now.focused, Math.max(0, channels.length - 1)), loading: false });
    } catch (e) {
      if (mine === seq) s.setState({ loading: false });
      store.getState().toast(translate('Chargement des chaînes'), errorText(e), 'error');
    }
  }

  async function loadSections(): Promise<void> {
    const { playlistId } = s.getState();
    if (!playlistId) return;
    const playlist = store.getState().playlists.find((p) => p.id === playlistId);
    try {
      const cats = (await api.getLiveCategories(playlistId)) as CategoryRow[];
      if (s.getState().playlistId !== playlistId) return;
      s.setState({ sections: sectionsOf(cats ?? [], hiddenGroupsOf(playlist)) });
    } catch {
      if (s.getState().playlistId === playlistId) s.setState({ sections: fixedSections() });
    }
  }

  return {
    store: s,
    reloadChannels,
    loadSections,
    async setPlaylist(playlistId: string | null, force = false) {
      if (!force && s.getState().playlistId === playlistId) return;
      seq++;
      s.setState({ playlistId, sections: fixedSections(), selected: -1, channels: [], focused: 0, loading: false });
      await loadSections();
      await reloadChannels();
    },
    async select(index: number) {
      s.setState({ selected: index, focused: 0, channels: [] });
      await reloadChannels();
    },
    // The layout shown sets how many channels a section loads; a change reloads them.
    async setLimit(limit: number) {
      if (s.getState().limit === limit) return;
      s.setState({ limit });
      await reloadChannels();
    },
    focus(index: number) {
      const n = s.getState().channels.length;
      s.setState({ focused: Math.max(0, Math.min(n - 1, index)) });
    },
    // A channel chosen elsewhere selects its category (else "all") when no section is selected yet.
    async selectFor(channel: LiveChannel) {
      const st = s.getState();
      if (st.selected >= 0) return;
      const at = st.sections.findIndex((x) => x.kind === 'category' && x.categoryId === channel.categoryId);
      s.setState({ selected: at >= 0 ? at : 1, focused: 0 });
      await reloadChannels();
      const i = s.getState().channels.findIndex((c) => c.id === channel.id);
      if (i >= 0) s.setState({ focused: i });
    },
  };
}

export const liveListStore = createLiveListStore();

// The one store of the page: the state that more than one screen needs.
// Screens read slices through the hooks of ./hooks; modules without React
// (the player module, the root's event handlers) use `store` directly.
import { createStore } from 'zustand/vanilla';
import { api, errorText, hostPlatform, type PlayerState, type Playlist, type Recording, type Reminder, type Settings } from '../api';
import { player } from '../player';
import { setTimeFormat } from './format';

export type Tab = 'live' | 'movies' | 'series';
export type ToastKind = 'error' | 'success' | 'info';
export type PlayerMode = 'embedded' | 'fullscreen' | 'detached' | 'multiview';

export type Section =
  | { kind: 'all' }
  | { kind: 'category'; id: string; name: string }
  | { kind: 'favorites' }
  | { kind: 'continue' }
  | { kind: 'trakt' }
  | { kind: string; id?: string; name?: string };

export interface Toast {
  id: number;
  title: string;
  message: string;
  kind: ToastKind;
}

export interface PlayingItem {
  kind: 'live' | 'catchup' | 'movie' | 'episode' | 'recording' | string;
  id: string;
  title: string;
  logo: string | null;
  channel?: Record<string, unknown> & { id: string; name?: string };
  url: string;
  startedAt: number;
  program?: Record<string, unknown>;
}

export interface AvailableUpdate {
  version: string;
  notes: string;
  date: string | null;
  android?: { url: string; sha256: string | null; fileName: string };
}

export interface RefreshProgress {
  current: number;
  total: number;
}

export interface StoreState {
  settings: Settings | null;
  playlists: Playlist[];
  playlistId: string | null;
  tab: Tab;
  liveSection: Section;
  movieSection: Section;
  seriesSection: Section;
  sidebarCollapsed: boolean;
  toasts: Toast[];
  settingsOpen: false | string;
  settingsPlaylist: Playlist | null;
  searchOpen: boolean;
  searchMode: string;
  notifOpen: boolean;
  addPlaylistOpen: boolean;
  addPlaylistEdit: Playlist | null;
  player: PlayerState | null;
  playing: PlayingItem | null;
  playerMode: PlayerMode;
  stableMode: boolean;
  recordings: Recording[];
  reminders: Reminder[];
  parentalUnlocked: boolean;
  detail: Record<string, unknown> | null;
  refreshing: Record<string, string>;
  refreshWaiting: Record<string, boolean>;
  refreshProgress: Record<string, RefreshProgress>;
  epgStage: Record<string, string>;
  bootRefresh: string | null;
  epgWindowHours: number;
  modalCount: number;
  lastPlayerError: string | null;
  reconnecting: boolean;
  platform: string;
  update: AvailableUpdate | null;
  updateProgress: number | null;
  profileGate: null | 'startup' | 'switch';
}

export interface StoreActions {
  load(): Promise<void>;
  setSettings(change: Partial<Settings> | ((current: Settings) => Settings)): Promise<void>;
  // Takes a settings record the core answered (no save); older save answers no longer replace it.
  replaceSettings(settings: Settings): void;
  reloadPlaylists(): Promise<void>;
  selectPlaylist(id: string | null): void;
  setTab(tab: Tab): void;
  setLiveSection(section: Section): void;
  setMovieSection(section: Section): void;
  setSeriesSection(section: Section): void;
  toggleSidebar(): void;
  toast(title: string, message: string, kind: ToastKind): number;
  dismissToast(id: number): void;
  openSettings(tab?: string, playlist?: Playlist | null): void;
  closeSettings(): void;
  setSearchOpen(open: boolean, mode?: string): void;
  setNotifOpen(open: boolean): void;
  setAddPlaylistOpen(open: boolean): void;
  setAddPlaylistEdit(playlist: Playlist | null): void;
  setPlayer(state: PlayerState | null): void;
  setPlaying(item: PlayingItem | null): void;
  setPlayerMode(mode: PlayerMode): void;
  setStableMode(on: boolean): void;
  setParentalUnlocked(unlocked: boolean): void;
  openDetail(detail: Record<string, unknown> | null): void;
  setBootRefresh(playlistId: string | null): void;
  setLastPlayerError(error: string | null): void;
  setReconnecting(on: boolean): void;
  setUpdate(update: AvailableUpdate | null): void;
  setUpdateProgress(progress: number | null): void;
  reloadRecordings(): Promise<void>;
  reloadReminders(): Promise<void>;
  setRefreshing(playlistId: string, text?: string | null, progress?: RefreshProgress | null, waiting?: boolean): void;
  setEpgStage(playlistId: string, text?: string | null): void;
  pushModal(delta: 1 | -1): void;
  openProfiles(): void;
  closeProfiles(): void;
  setEpgWindowHours(hours: number): void;
}

export type Store = StoreState & StoreActions;

export const TOAST_ERROR_MS = 9000;
export const TOAST_OTHER_MS = 5000;

export function initialState(): StoreState {
  return {
    settings: null,
    playlists: [],
    playlistId: null,
    tab: 'live',
    liveSection: { kind: 'all' },
    movieSection: { kind: 'all' },
    seriesSection: { kind: 'all' },
    sidebarCollapsed: false,
    toasts: [],
    settingsOpen: false,
    settingsPlaylist: null,
    searchOpen: false,
    searchMode: 'title',
    notifOpen: false,
    addPlaylistOpen: false,
    addPlaylistEdit: null,
    player: null,
    playing: null,
    playerMode: 'embedded',
    stableMode: false,
    recordings: [],
    reminders: [],
    parentalUnlocked: true,
    detail: null,
    refreshing: {},
    refreshWaiting: {},
    refreshProgress: {},
    epgStage: {},
    bootRefresh: null,
    epgWindowHours: 3,
    modalCount: 0,
    lastPlayerError: null,
    reconnecting: false,
    // Until app_info answers (or when it fails), the host descriptor's platform.
    platform: hostPlatform(),
    update: null,
    updateProgress: null,
    profileGate: null,
  };
}

// The channel logo size of the appearance settings, as a length.
export function logoSizeLength(size: unknown): string {
  return size === 'small' ? '28px' : size === 'large' ? '48px' : '36px';
}

// The look that follows the settings: theme attribute, clock format, and the
// text scale and logo size (from the start, not only once the appearance
// page has been opened).
function applyLook(settings: Settings) {
  if (typeof document !== 'undefined') {
    const root = document.documentElement;
    if (settings.theme) root.dataset.theme = String(settings.theme);
    const ui = (settings.ui ?? {}) as { textScale?: unknown; logoSize?: unknown };
    const scale = typeof ui.textScale === 'number' && ui.textScale > 0 ? ui.textScale : 1;
    root.style.setProperty('--text-scale', String(scale));
    root.style.setProperty('--logo-size', logoSizeLength(ui.logoSize));
  }
  setTimeFormat(settings.timeFormat);
}

function without<T>(map: Record<string, T>, key: string): Record<string, T> {
  if (!(key in map)) return map;
  const copy = { ...map };
  delete copy[key];
  return copy;
}

export function createAppStore() {
  let nextToastId = 1;
  // Settings saves may overlap (one per keystroke): only the answer to the
  // newest save may replace the record, so no keystroke is lost.
  let settingsSeq = 0;

  return createStore<Store>()((set, get) => ({
    ...initialState(),

    async load() {
      const [settings, playlists] = await Promise.all([api.getSettings(), api.listPlaylists()]);
      let parentalUnlocked = get().parentalUnlocked;
      try {
        parentalUnlocked = await api.parentalIsUnlocked();
      } catch (e) {
        console.warn('[orvane] parental_is_unlocked failed', errorText(e));
      }
      let platform = hostPlatform();
      try {
        const info = await api.appInfo();
        if (info && typeof info.platform === 'string' && info.platform) platform = info.platform;
      } catch {
        // no answer: the host descriptor's platform stays
      }
      const list = Array.isArray(playlists) ? playlists : [];
      const last = settings.lastPlaylistId;
      const playlistId = last && list.some((p) => p.id === last) ? last : (list[0]?.id ?? null);
      const profiles = settings.profiles;
      const profileGate = profiles && ((profiles.list?.length ?? 0) > 1 || profiles.askAtStartup === true) ? 'startup' : null;
      set({
        settings,
        playlists: list,
        playlistId,
        parentalUnlocked,
        epgWindowHours: settings.epgWindowHours ? settings.epgWindowHours : 3,
        platform,
        profileGate,
      });
      applyLook(settings);
      void get().reloadRecordings();
      void get().reloadReminders();
    },

    setSettings(change) {
      const current = get().settings;
      if (!current) return Promise.resolve();
      const next = typeof change === 'function' ? change(current) : ({ ...current, ...change } as Settings);
      set({ settings: next });
      applyLook(next);
      const seq = ++settingsSeq;
      return api.setSettings(next).then(
        (saved) => {
          if (seq !== settingsSeq || !saved) return;
          set({ settings: saved });
          applyLook(saved);
        },
        (e) => {
          get().toast('Réglages non enregistrés', errorText(e), 'error');
        },
      );
    },

    replaceSettings(settings) {
      settingsSeq++;
      set({ settings });
      applyLook(settings);
    },

    async reloadPlaylists() {
      const list = await api.listPlaylists();
      const playlists = Array.isArray(list) ? list : [];
      const keep = get().playlistId;
      const playlistId = keep && playlists.some((p) => p.id === keep) ? keep : (playlists[0]?.id ?? null);
      set({ playlists, playlistId });
    },

    selectPlaylist(id) {
      set({ playlistId: id, liveSection: { kind: 'all' }, movieSection: { kind: 'all' }, seriesSection: { kind: 'all' }, detail: null });
      if (id !== null) void get().setSettings({ lastPlaylistId: id });
    },

    setTab: (tab) => set({ tab, detail: null }),
    setLiveSection: (liveSection) => set({ liveSection }),
    setMovieSection: (movieSection) => set({ movieSection, detail: null }),
    setSeriesSection: (seriesSection) => set({ seriesSection, detail: null }),
    toggleSidebar: () => set({ sidebarCollapsed: !get().sidebarCollapsed }),

    toast(title, message, kind) {
      const id = nextToastId++;
      set({ toasts: [...get().toasts, { id, title, message, kind }] });
      setTimeout(() => get().dismissToast(id), kind === 'error' ? TOAST_ERROR_MS : TOAST_OTHER_MS);
      return id;
    },
    dismissToast(id) {
      const toasts = get().toasts;
      if (toasts.some((t) => t.id === id)) set({ toasts: toasts.filter((t) => t.id !== id) });
    },

    openSettings: (tab = 'general', playlist = null) => set({ settingsOpen: tab, settingsPlaylist: playlist }),
    closeSettings: () => set({ settingsOpen: false, settingsPlaylist: null }),
    setSearchOpen(open, mode) {
      if (open) set({ searchOpen: true, searchMode: mode ?? 'title' });
      else set({ searchOpen: false });
    },
    setNotifOpen: (notifOpen) => set({ notifOpen }),
    setAddPlaylistOpen: (addPlaylistOpen) => set({ addPlaylistOpen }),
    setAddPlaylistEdit: (addPlaylistEdit) => set({ addPlaylistEdit }),
    setPlayer: (state) => set({ player: state }),
    setPlaying: (playing) => set({ playing }),
    setPlayerMode: (playerMode) => set({ playerMode }),
    setStableMode: (stableMode) => set({ stableMode }),
    setParentalUnlocked: (parentalUnlocked) => set({ parentalUnlocked }),
    openDetail: (detail) => set({ detail }),
    setBootRefresh: (bootRefresh) => set({ bootRefresh }),
    setLastPlayerError: (lastPlayerError) => set({ lastPlayerError }),
    setReconnecting: (reconnecting) => set({ reconnecting }),
    setUpdate: (update) => set({ update }),
    setUpdateProgress: (updateProgress) => set({ updateProgress }),

    async reloadRecordings() {
      try {
        const recordings = await api.listRecordings(null);
        if (Array.isArray(recordings)) set({ recordings });
      } catch {
        // the list stays as it was
      }
    },
    async reloadReminders() {
      try {
        const reminders = await api.listReminders();
        if (Array.isArray(reminders)) set({ reminders });
      } catch {
        // the list stays as it was
      }
    },

    setRefreshing(playlistId, text, progress, waiting) {
      const s = get();
      if (text) {
        set({
          refreshing: { ...s.refreshing, [playlistId]: text },
          refreshProgress: progress ? { ...s.refreshProgress, [playlistId]: progress } : without(s.refreshProgress, playlistId),
          refreshWaiting: waiting ? { ...s.refreshWaiting, [playlistId]: true } : without(s.refreshWaiting, playlistId),
        });
      } else {
        set({
          refreshing: without(s.refreshing, playlistId),
          refreshProgress: without(s.refreshProgress, playlistId),
          refreshWaiting: without(s.refreshWaiting, playlistId),
        });
      }
    },
    setEpgStage(playlistId, text) {
      const epgStage = get().epgStage;
      set({ epgStage: text ? { ...epgStage, [playlistId]: text } : without(epgStage, playlistId) });
    },

    pushModal: (delta) => set({ modalCount: Math.max(0, get().modalCount + delta) }),

    openProfiles() {
      try {
        void player.stop().catch(() => {});
      } catch {
        // stopping is best effort
      }
      set({ profileGate: 'switch', settingsOpen: false, searchOpen: false, detail: null });
    },
    closeProfiles: () => set({ profileGate: null }),

    setEpgWindowHours(hours) {
      set({ epgWindowHours: hours });
      void get().setSettings({ epgWindowHours: hours });
    },
  }));
}

export const store = createAppStore();
export type AppStore = typeof store;

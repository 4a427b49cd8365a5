// Selector hooks: a screen re-renders only when its slice changes.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { store, type Store } from './store';

export function useAppStore<T>(selector: (state: Store) => T): T {
  return useStore(store, selector);
}

// Several fields at once, compared member by member.
export function useAppStoreShallow<T extends object>(selector: (state: Store) => T): T {
  return useStore(store, useShallow(selector));
}

export const useSettings = () => useAppStore((s) => s.settings);
export const usePlaylists = () => useAppStore((s) => s.playlists);
export const useCurrentPlaylist = () =>
  useAppStore((s) => s.playlists.find((p) => p.id === s.playlistId) ?? null);
export const useToasts = () => useAppStore((s) => s.toasts);

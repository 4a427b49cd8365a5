// Playlists and import, and the provider account.
import { call } from './call';
import type { AddPlaylistRequest, Playlist } from './types';

export const playlistsApi = {
  listPlaylists: () => call<Playlist[]>('list_playlists'),
  testPlaylistConnection: (req: AddPlaylistRequest) => call<Record<string, unknown>>('test_playlist_connection', { req }),
  addPlaylist: (req: AddPlaylistRequest) => call<Playlist>('add_playlist', { req }),
  updatePlaylist: (playlist: Playlist) => call<Playlist>('update_playlist', { playlist }),
  deletePlaylist: (id: string) => call<null>('delete_playlist', { id }),
  refreshPlaylist: (id: string, withEpg = true) => call<null>('refresh_playlist', { id, withEpg }),
  isRefreshing: (id: string) => call<boolean>('is_refreshing', { id }),
  startupRefresh: (playlistId: string) => call<boolean>('startup_refresh', { playlistId }),
  xtreamAccountInfo: (id: string, live = false) => call<Record<string, unknown> | null>('xtream_account_info', { id, live }),
};

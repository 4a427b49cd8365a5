// Programme guide.
import { call } from './call';
import type { EpgProgramme, EpgSearchHit, EpgSource, Json } from './types';

export interface EpgSourceChanges {
  name?: string | null;
  url?: string | null;
  enabled?: boolean | null;
}

export const epgApi = {
  listEpgSources: (playlistId: string) => call<EpgSource[]>('list_epg_sources', { playlistId }),
  addEpgSource: (playlistId: string, name: string, url: string | null, filePath: string | null) =>
    call<string>('add_epg_source', { playlistId, name, url, filePath }),
  // The changed fields travel at the top level, beside the id.
  updateEpgSource: (id: string, changes: EpgSourceChanges) => call<null>('update_epg_source', { ...changes, id }),
  removeEpgSource: (id: string) => call<null>('remove_epg_source', { id }),
  refreshEpg: (playlistId: string) => call<null>('refresh_epg', { playlistId }),
  getEpgWindow: (channelIds: string[], from: number, to: number) =>
    call<Record<string, EpgProgramme[]>>('get_epg_window', { channelIds, from, to }),
  searchEpg: (playlistId: string, query: string, limit = 200) => call<EpgSearchHit[]>('search_epg', { playlistId, query, limit }),
  listEpgChannels: (playlistId: string, search: string | null, limit = 100) =>
    call<Json[]>('list_epg_channels', { playlistId, search, limit }),
  getEpgMapping: (channelId: string) => call<Json | null>('get_epg_mapping', { channelId }),
  setEpgMapping: (channelId: string, sourceId: string | null, epgChannelId: string | null) =>
    call<null>('set_epg_mapping', { channelId, sourceId, epgChannelId }),
  xtreamShortEpg: (channelId: string) => call<EpgProgramme[]>('xtream_short_epg', { channelId }),
  channelDayEpg: (channelId: string, day: string, from: number, to: number) =>
    call<EpgProgramme[]>('channel_day_epg', { channelId, day, from, to }),
};

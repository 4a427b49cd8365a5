// Catalogue: channels, categories, films, series, favourites, history, search.
import { call } from './call';
import type { ChannelQuery, ContinueWatchingItem, Episode, ItemPage, Json, Movie, SearchHit, Series, VodExtra, VodQuery } from './types';

export type CatalogueKind = 'live' | 'movie' | 'series' | 'episode' | string;

export const catalogueApi = {
  getLiveCategories: (playlistId: string, archiveOnly = false) => call<Json[]>('get_live_categories', { playlistId, archiveOnly }),
  getLiveChannels: (q: ChannelQuery) => call<ItemPage<Record<string, unknown>>>('get_live_channels', { q }),
  getChannel: (id: string) => call<Record<string, unknown> | null>('get_channel', { id }),
  setChannelOrder: (playlistId: string, categoryId: string | null, favorites: boolean, ids: string[]) =>
    call<null>('set_channel_order', { playlistId, categoryId, favorites, ids }),
  setChannelHidden: (playlistId: string, channelId: string, hidden: boolean) =>
    call<null>('set_channel_hidden', { playlistId, channelId, hidden }),
  getHiddenChannels: (playlistId: string) => call<Record<string, unknown>[]>('get_hidden_channels', { playlistId }),
  renameChannel: (channelId: string, name: string) => call<null>('rename_channel', { channelId, name }),
  getVodCategories: (playlistId: string, kind: CatalogueKind) => call<Json[]>('get_vod_categories', { playlistId, kind }),
  getMovies: (q: VodQuery) => call<ItemPage<Movie>>('get_movies', { q }),
  getSeriesList: (q: VodQuery) => call<ItemPage<Series>>('get_series_list', { q }),
  getMovie: (id: string, fetchInfo = true) => call<Movie | null>('get_movie', { id, fetchInfo }),
  getVodExtra: (kind: CatalogueKind, id: string) => call<VodExtra | null>('get_vod_extra', { kind, id }),
  getSeriesDetail: (id: string, force = false) =>
    call<[Series | null, Episode[]]>('get_series_detail', { id, force }),
  toggleFavorite: (kind: CatalogueKind, itemId: string) => call<boolean>('toggle_favorite', { kind, itemId }),
  setFavoriteOrder: (kind: CatalogueKind, ids: string[]) => call<null>('set_favorite_order', { kind, ids }),
  setProgress: (kind: CatalogueKind, itemId: string, position: number, duration: number) =>
    call<null>('set_progress', { kind, itemId, position, duration }),
  getProgress: (kind: CatalogueKind, itemId: string) => call<[number, number] | null>('get_progress', { kind, itemId }),
  setWatched: (kind: CatalogueKind, itemId: string, watched: boolean) => call<null>('set_watched', { kind, itemId, watched }),
  continueWatching: (playlistId: string | null, limit = 50) => call<ContinueWatchingItem[]>('continue_watching', { playlistId, limit }),
  clearHistory: (kind: CatalogueKind | null) => call<null>('clear_history', { kind }),
  globalSearch: (query: string, playlistId: string | null, limit = 100) =>
    call<SearchHit[]>('global_search', { query, playlistId, limit }),
};

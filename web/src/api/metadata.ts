// Metadata services and maintenance: TMDB, TVmaze, OpenSubtitles, Trakt,
// reports, backups and the Android release record.
import { call } from './call';
import type { Json, SearchHit } from './types';

export interface ReportInput {
  kind: string;
  message: string;
  details: string;
  osVersion: string;
  deviceModel: string;
  [key: string]: unknown;
}

export const metadataApi = {
  tmdbSearch: (kind: string, query: string, year?: string | null) => call<Json>('tmdb_search', { kind, query, year: year ?? null }),
  tmdbDetails: (kind: string, id: string) => call<Json>('tmdb_details', { kind, id }),
  tmdbSeason: (id: string, season: number) => call<Json>('tmdb_season', { id, season }),
  searchByCast: (actor: string, personId?: number | null, playlistId?: string | null, limit = 200) =>
    call<SearchHit[]>('search_by_cast', { actor, personId: personId ?? null, playlistId: playlistId ?? null, limit }),
  tvmazeSearch: (query: string) => call<Json>('tvmaze_search', { query }),
  opensubtitlesSearch: (query: string, lang: string, tmdbId?: string | null, season?: number | null, episode?: number | null) =>
    call<Json>('opensubtitles_search', { query, lang, tmdbId: tmdbId ?? null, season: season ?? null, episode: episode ?? null }),
  opensubtitlesDownload: (fileId: number) => call<string>('opensubtitles_download', { fileId }),
  traktDeviceCode: () => call<Json>('trakt_device_code'),
  traktPollToken: (deviceCode: string) => call<boolean>('trakt_poll_token', { deviceCode }),
  traktCall: (method: string, path: string, body?: Json) => call<Json>('trakt_call', { method, path, body: body ?? null }),
  traktScrobble: (action: string, body: Json) => call<Json>('trakt_scrobble', { action, body }),
  reportError: (report: ReportInput) => call<boolean>('report_error', { report }),
  diagnosticsReport: () => call<string>('diagnostics_report'),
  backupExport: (path: string) => call<null>('backup_export', { path }),
  backupImport: (path: string) => call<string[]>('backup_import', { path }),
  checkAndroidUpdate: () => call<Json>('check_android_update'),
};

// The page's only road to the core: `api` (one method per command), `on`
// (core events), `withRetry`, `nativePlayer` and the host predicates.
import { catalogueApi } from './catalogue';
import { coreApi } from './core';
import { epgApi } from './epg';
import { metadataApi } from './metadata';
import { playbackApi } from './playback';
import { playlistsApi } from './playlists';
import { recordingApi } from './recording';
import { settingsApi } from './settings';

export { withRetry, errorText } from './retry';
export { hostDescriptor } from './host';
export { invoke } from './transport';
export { on, EVENTS } from './events';
export type * from './events';
export { nativePlayer, type NativeListener, type NativePlayer } from './native';
export * from './platform';
export type * from './types';
export type { Bounds } from './playback';
export type { ReportInput } from './metadata';
export type { EpgSourceChanges } from './epg';

export const api = {
  ...settingsApi,
  ...coreApi,
  ...playlistsApi,
  ...catalogueApi,
  ...playbackApi,
  ...epgApi,
  ...recordingApi,
  ...metadataApi,
};

export type Api = typeof api;

// Shell facilities, each helper loaded the first time it is needed.
export async function openDialog(options: Record<string, unknown>) {
  return (await import('./dialog')).open(options);
}

export async function saveDialog(options: Record<string, unknown>) {
  return (await import('./dialog')).save(options);
}

export async function openUrl(url: string) {
  return (await import('./opener')).openUrl(url);
}

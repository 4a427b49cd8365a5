// Playback: play addresses, external players and the mpv controller.
import { call } from './call';
import type { Json, PlayerState, ResolvedStream } from './types';

export interface Bounds {
  x: number;
  y: number;
  width: number;
  height: number;
  [key: string]: unknown;
}

export const playbackApi = {
  resolveLiveUrl: (channelId: string, format?: string | null) => call<ResolvedStream>('resolve_live_url', { channelId, format: format ?? null }),
  resolveCatchupUrl: (channelId: string, start: number, stop: number) =>
    call<ResolvedStream>('resolve_catchup_url', { channelId, start, stop }),
  resolveVodUrl: (kind: string, id: string) => call<ResolvedStream>('resolve_vod_url', { kind, id }),
  launchExternalPlayer: (playerId: string | null, url: string) => call<null>('launch_external_player', { playerId, url }),
  playerLaunch: (req: Record<string, unknown>) => call<null>('player_launch', { req }),
  playerLoad: (instance: string, url: string, title?: string | null, start?: number | null) =>
    call<null>('player_load', { instance, url, title: title ?? null, start: start ?? null }),
  playerCommand: (instance: string, cmd: Json[]) => call<Json>('player_command', { instance, cmd }),
  playerSet: (instance: string, prop: string, value: Json) => call<null>('player_set', { instance, prop, value }),
  playerGet: (instance: string, prop: string) => call<Json>('player_get', { instance, prop }),
  playerStop: (instance: string, quit = false) => call<null>('player_stop', { instance, quit }),
  playerState: (instance: string) => call<PlayerState | null>('player_state', { instance }),
  playerIsRunning: (instance: string) => call<boolean>('player_is_running', { instance }),
  playerScreenshot: (instance: string) => call<string>('player_screenshot', { instance }),
  playerAddSubtitle: (instance: string, path: string) => call<null>('player_add_subtitle', { instance, path }),
  playerAudioDevices: (instance: string) => call<Json>('player_audio_devices', { instance }),
  playerSetBounds: (instance: string, bounds: Bounds) => call<number>('player_set_bounds', { instance, bounds }),
  playerShowHost: (instance: string, visible: boolean) => call<null>('player_show_host', { instance, visible }),
  // The native video module; screens use `nativePlayer`, which sends this.
  macPlayerCall: (cmd: string, args: Record<string, unknown> = {}) => call<Json>('mac_player_call', { cmd, args }),
};

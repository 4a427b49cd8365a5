// The player module: the one place that starts, drives and stops playback.
// This is its minimal first form over the native player: the export names
// and the command set that the root and the screens call. The full module
// (play operations, recovery, progress, beats) replaces these bodies.
import { nativePlayer } from '../api';
import { store } from '../store/store';

export const instanceName = 'main';

let listenersInstalled = false;

export async function initPlayerListeners(): Promise<void> {
  listenersInstalled = true;
}

export function listenersReady() {
  return listenersInstalled;
}

export async function stop(): Promise<void> {
  await nativePlayer.stop();
}

export async function toggleFullscreen(): Promise<void> {}
export async function setFullscreen(_on: boolean): Promise<void> {}
export async function openPip(): Promise<void> {}
export async function closePip(): Promise<void> {}
export async function detach(): Promise<void> {}

export const cmd = {
  togglePause: () => nativePlayer.togglePause(),
  mute: () => nativePlayer.setMute(!store.getState().player?.muted),
  volume: (volume: number) => nativePlayer.setVolume(Math.max(0, Math.min(100, volume))),
  seek: (seconds: number) => nativePlayer.seek(seconds, true),
  subVisible: (visible: boolean) => nativePlayer.selectTrack('sub', visible ? 1 : null),
  speed: (speed: number) => nativePlayer.setSpeed(speed),
  showOsd: (_text: string) => {},
  screenshot: async (): Promise<string | null> => null,
};

export const player = {
  closePip,
  cmd,
  detach,
  initPlayerListeners,
  instanceName,
  openPip,
  setFullscreen,
  stop,
  toggleFullscreen,
};

export type PlayerModule = typeof player;

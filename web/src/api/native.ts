// The native video player of the host. In this program the module lives in
// the core and is reached through `mac_player_call`; its events come back as
// "orvane-player:<name>". A mobile shell instead offers a player plugin.
import { call } from './call';
import { invoke } from './transport';
import { nativeBridgeInCore } from './platform';
import { withRetry } from './retry';
import { transport } from './transport';

type Fields = Record<string, unknown>;

function bridge<T = unknown>(cmd: string, args: Fields = {}): Promise<T> {
  if (nativeBridgeInCore()) return call<T>('mac_player_call', { cmd, args });
  return invoke<T>(`plugin:orvane-player|${cmd}`, args);
}

export interface NativeListener {
  unregister(): Promise<void>;
}

export const nativePlayer = {
  load: (request: Fields) => bridge('load', request),
  play: () => bridge('play'),
  pause: () => bridge('pause'),
  togglePause: () => bridge('toggle_pause'),
  stop: () => bridge('stop'),
  seek: (position: number, relative: boolean) => bridge('seek', { position, relative }),
  setVolume: (volume: number) => bridge('set_volume', { volume }),
  setMute: (muted: boolean) => bridge('set_mute', { muted }),
  setSpeed: (speed: number) => bridge('set_speed', { speed }),
  selectTrack: (kind: string, id: number | null) => bridge('select_track', { kind, id }),
  setResizeMode: (mode: string) => bridge('set_resize_mode', { mode }),
  setBounds: (rect: Fields) => bridge('set_bounds', rect),
  getState: () => bridge('get_state'),
  installUpdate: (update: Fields) => bridge('install_update', update),
  async recognizeSpeech(language = 'fr-FR', prompt = 'Parlez…'): Promise<string | null> {
    const reply = (await bridge<{ text?: unknown } | null>('recognize_speech', { language, prompt })) ?? null;
    return reply && typeof reply.text === 'string' && reply.text ? reply.text : null;
  },
  openExternal: (request: Fields) => bridge('open_external', request),
  async on(event: string, callback: (payload: unknown) => void): Promise<NativeListener> {
    if (nativeBridgeInCore()) {
      const stop = await withRetry(() => transport().listen(`orvane-player:${event}`, callback));
      return { unregister: stop };
    }
    // A mobile shell's plugin listener: the registration answers its id.
    const id = await withRetry(() => invoke<number>('plugin:orvane-player|register_listener', { event }));
    const t = transport();
    const stop = await withRetry(() => t.listen(`plugin:orvane-player:${event}`, callback));
    return {
      unregister: async () => {
        await stop();
        await invoke('plugin:orvane-player|remove_listener', { event, id }).catch(() => {});
      },
    };
  },
};

export type NativePlayer = typeof nativePlayer;

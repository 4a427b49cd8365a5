// The desktop keyboard shortcuts and the mouse wheel over the video.
import { api, errorText } from '../api';
import { player } from '../player';
import { focusInField } from '../keys/remoteKeyLayer';
import { emitPageEvent, PAGE_EVENTS } from '../store/page';
import { actionOfKey, activeShortcuts, shortcutOfEvent } from '../store/shortcuts';
import { store } from '../store/store';

const ignore = (p: unknown) => {
  if (p && typeof (p as Promise<unknown>).catch === 'function') (p as Promise<unknown>).catch(() => {});
};

const ON_DEMAND = new Set(['movie', 'episode', 'recording', 'catchup']);

// Performs the action of a key; answers whether the key was handled (its
// default action is then prevented).
export function performShortcut(action: string, e: Pick<KeyboardEvent, 'ctrlKey'>): boolean {
  const s = store.getState();
  const state = s.player;
  const volume = typeof state?.volume === 'number' ? state.volume : 100;
  const speed = typeof state?.speed === 'number' ? state.speed : 1;
  switch (action) {
    case 'playPause':
      if (s.playing) ignore(player.cmd.togglePause());
      return true;
    case 'mute':
      ignore(player.cmd.mute());
      return true;
    case 'fullscreen':
      ignore(player.toggleFullscreen());
      return true;
    case 'volumeUp':
    case 'volumeDown':
      if (s.playerMode !== 'fullscreen' && !e.ctrlKey) return false;
      ignore(player.cmd.volume(volume + (action === 'volumeUp' ? 5 : -5)));
      return true;
    case 'seekBack':
    case 'seekForward':
      if (!s.playing || !ON_DEMAND.has(s.playing.kind)) return false;
      ignore(player.cmd.seek(action === 'seekBack' ? -10 : 10));
      return true;
    case 'subtitles':
      if (state) ignore(player.cmd.subVisible(!state.subVisible));
      return true;
    case 'audioMenu':
      ignore(api.playerCommand('main', ['cycle', 'aid']));
      player.cmd.showOsd('Piste audio suivante');
      return true;
    case 'screenshot':
      player.cmd
        .screenshot()
        .then((path) => {
          if (path) store.getState().toast('Capture enregistrée', String(path), 'success');
        })
        .catch(() => {});
      return true;
    case 'close':
      if (s.playerMode === 'fullscreen') ignore(player.setFullscreen(false));
      else if (s.playerMode === 'multiview') s.setPlayerMode('embedded');
      else if (s.detail) s.openDetail(null);
      else return false;
      return true;
    case 'search':
      s.setSearchOpen(true);
      return true;
    case 'record': {
      const channel = s.playing?.channel;
      if (channel?.id) {
        api.recordNow(channel.id).then(
          () => {
            store.getState().toast('Enregistrement démarré', '', 'success');
            void store.getState().reloadRecordings();
          },
          (err) => store.getState().toast('Enregistrement', errorText(err), 'error'),
        );
      }
      return true;
    }
    case 'pip':
      ignore(player.openPip());
      return true;
    case 'detach':
      ignore(player.detach());
      return true;
    case 'multiview':
      s.setPlayerMode(s.playerMode === 'multiview' ? 'embedded' : 'multiview');
      return true;
    case 'speedUp':
    case 'speedDown':
      ignore(player.cmd.speed(speed + (action === 'speedUp' ? 0.25 : -0.25)));
      return true;
    case 'speedReset':
      ignore(player.cmd.speed(1));
      return true;
    case 'prevChannel':
    case 'nextChannel':
      emitPageEvent(PAGE_EVENTS.channelStep, action === 'nextChannel' ? 1 : -1);
      return true;
    default:
      // guide and infoPanel belong to the live screen.
      return false;
  }
}

export function onDesktopKeyDown(e: KeyboardEvent) {
  if (focusInField(e.target) || focusInField()) return;
  if (e.ctrlKey && e.code === 'KeyB') {
    store.getState().toggleSidebar();
    e.preventDefault();
    return;
  }
  const map = activeShortcuts(store.getState().settings?.shortcuts);
  let action = actionOfKey(map, shortcutOfEvent(e));
  // Control with the volume keys raises or lowers the volume in every player
  // mode: those keys are bound without the modifier.
  if (!action && e.ctrlKey) {
    const plain = actionOfKey(map, shortcutOfEvent({ ctrlKey: false, shiftKey: e.shiftKey, altKey: e.altKey, code: e.code }));
    if (plain === 'volumeUp' || plain === 'volumeDown') action = plain;
  }
  if (!action) return;
  if (performShortcut(action, e)) e.preventDefault();
}

// Over the player surface, the wheel sets the volume by steps of 5.
export function onDesktopWheel(e: WheelEvent) {
  const target = e.target as Element | null;
  if (!target || typeof target.closest !== 'function' || !target.closest('[data-player-surface]')) return;
  if (e.deltaY === 0) return;
  const volume = store.getState().player?.volume;
  const base = typeof volume === 'number' ? volume : 100;
  ignore(player.cmd.volume(base + (e.deltaY < 0 ? 5 : -5)));
}

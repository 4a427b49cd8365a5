// The player module: the one place that starts, drives and stops playback.
// Screens call the play operations, `stop` and `cmd`; the player surface
// reports bounds. Two back ends: the native video module (this program) and
// external player instances driven by the core's player commands.
import { api, hasNativePlayer, invoke, isAndroid, isIos, nativePlayer, on, errorText, type PlayerState, type ResolvedStream } from '../api';
import type { EpgProgramme, LiveChannel } from '../api/types';
import { translate } from '../i18n';
import { pushPlayerLog, playerLogText } from '../reports/playerLogs';
import { reportUiError } from '../reports/reportUiError';
import { fileAddress } from './fileAddress';
import { emitPageEvent, PAGE_EVENTS } from '../store/page';
import { store, type PlayingItem } from '../store/store';
import {
  BEAT_MS,
  CLEAN_PLAY_RESET_MS,
  FROZEN_CHECK_MS,
  FROZEN_THRESHOLD_MS,
  ADVANCE_EPSILON_SECS,
  PROGRESS_REMEMBER_AFTER_MS,
  PROGRESS_SAVE_MS,
  VOD_RETRY_DELAY_MS,
  VOD_RETRY_KEEP_POSITION_ABOVE,
  VOD_RETRY_LIMIT,
  freshRecovery,
  isAccessFailure,
  isBusyFailure,
  lastErrorText,
  mayRetry,
  resizeModeOf,
  resumePosition,
  retryDelaySecs,
  type Recovery,
} from './recovery';

export const instanceName = 'main';
const PIP = 'pip';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
  visible?: boolean;
  r?: number;
}

type Stream = Pick<ResolvedStream, 'url'> & Partial<ResolvedStream>;

const now = () => Date.now();
const native = () => hasNativePlayer();
const ignore = (p: Promise<unknown> | unknown) => {
  if (p && typeof (p as Promise<unknown>).catch === 'function') (p as Promise<unknown>).catch(() => {});
};

// Module state, for the life of the page.
let listenersInstalled = false;
let listenersInstalling: Promise<void> | null = null;
let frozenTimer: ReturnType<typeof setInterval> | null = null;
let lastStream: Stream | null = null;
let lastBounds: Rect | null = null;
const cutouts = new Map<string, Rect>();
let rec: Recovery = freshRecovery(now());
let remembered: { id: string; pos: number; dur: number } | null = null;
let lastProgressSave = 0;
let lastBeat = 0;
let launched = false;
let launching: Promise<void> | null = null;
let vodRetries = 0;

const state = () => store.getState();
const playingItem = () => state().playing;

function logRecovery(level: string, text: string) {
  pushPlayerLog({ instance: instanceName, level, text: `[live] ${text}` });
}

// ---- listeners -------------------------------------------------------------

export async function initPlayerListeners(): Promise<void> {
  if (listenersInstalled) return;
  if (listenersInstalling) return listenersInstalling;
  listenersInstalled = true;
  listenersInstalling = (async () => {
    try {
      if (native()) {
        await nativePlayer.on('state', (p) => onState(p as PlayerState));
        await nativePlayer.on('end', (p) => onEnd(p as EndEvent));
        await nativePlayer.on('log', (p) => onLog(p));
        await nativePlayer.on('cues', (p) => emitPageEvent(PAGE_EVENTS.cues, (p as { text?: unknown })?.text ?? ''));
      } else {
        await on<PlayerState>('player:state', (p) => onState(p));
        await on<EndEvent>('player:end', (p) => onEnd(p));
        await on('player:log', (p) => onLog(p));
        await on<{ instance?: string }>('player:exit', (p) => {
          if (p?.instance !== instanceName) return;
          launched = false;
          state().setPlayer(null);
        });
      }
      if (!frozenTimer) frozenTimer = setInterval(frozenCheck, FROZEN_CHECK_MS);
    } catch (e) {
      listenersInstalled = false;
      throw e;
    } finally {
      listenersInstalling = null;
    }
  })();
  return listenersInstalling;
}

export function listenersReady() {
  return listenersInstalled;
}

interface EndEvent {
  instance?: string;
  reason?: 'eof' | 'error' | string;
  error?: string | null;
}

function onState(s: PlayerState) {
  if (!s || (s.instance && s.instance !== instanceName)) return;
  state().setPlayer(s);
  const item = playingItem();
  const t = now();
  if (item && !s.idle && !s.paused && !s.eof) beat(item.kind, false);

  // Clean play resets the counters of a run that needed retries.
  if (s.playing && !s.buffering) {
    if (!rec.cleanSince) rec.cleanSince = t;
    else if ((rec.retries > 0 || rec.firstFailureAt) && t - rec.cleanSince > CLEAN_PLAY_RESET_MS) {
      rec.retries = 0;
      rec.firstFailureAt = 0;
      rec.accessFailures = 0;
    }
  } else {
    rec.cleanSince = 0;
  }

  if (item && item.kind === 'live' && !s.idle && !s.paused) {
    const pos = typeof s.timePos === 'number' ? s.timePos : null;
    if (pos !== null) {
      if (rec.lastPos < 0) rec.lastPos = pos;
      else if (Math.abs(pos - rec.lastPos) > ADVANCE_EPSILON_SECS) {
        rec.lastPos = pos;
        rec.lastAdvanceAt = t;
        rec.advanceSeen = true;
        if (!rec.retryTimer && state().reconnecting) state().setReconnecting(false);
      }
    }
  }

  if (item && (item.kind === 'movie' || item.kind === 'episode')) {
    const dur = s.duration ?? 0;
    const pos = s.timePos ?? 0;
    if (dur > 0 && pos > 0) {
      if (t - item.startedAt > PROGRESS_REMEMBER_AFTER_MS) remembered = { id: item.id, pos, dur };
      if (t - lastProgressSave > PROGRESS_SAVE_MS) {
        lastProgressSave = t;
        ignore(api.setProgress(item.kind, item.id, pos, dur));
      }
    }
  }
}

function onEnd(e: EndEvent) {
  if (!e || (e.instance && e.instance !== instanceName)) return;
  const item = playingItem();
  const error = e.error ?? null;
  if (e.reason === 'error' && item) {
    void reportUiError('player', `Lecture impossible (${item.kind}) : ${error || 'erreur inconnue'}`, playerLogText(30));
  }
  if (!item) return;
  if (item.kind === 'live' && (e.reason === 'error' || e.reason === 'eof')) {
    const access = isAccessFailure(error);
    logRecovery('info', e.reason === 'eof' ? 'flux terminé par le serveur : nouvel essai' : 'erreur : nouvel essai');
    if (!scheduleRetry(item, access, null)) giveUp(e.reason === 'error');
    return;
  }
  if ((item.kind === 'movie' || item.kind === 'episode') && e.reason === 'error' && isBusyFailure(error) && vodRetries < VOD_RETRY_LIMIT) {
    vodRetries += 1;
    cancelRetry();
    const at = state().player?.timePos ?? 0;
    const id = item.id;
    rec.retryTimer = setTimeout(() => {
      rec.retryTimer = null;
      const current = playingItem();
      if (!current || current.id !== id) return;
      ignore(loadStream(current.url, current.title, at > VOD_RETRY_KEEP_POSITION_ABOVE ? at : null));
    }, VOD_RETRY_DELAY_MS);
    return;
  }
  if ((item.kind === 'movie' || item.kind === 'episode') && e.reason === 'eof') {
    ignore(api.setProgress(item.kind, item.id, 1, 1));
    remembered = null;
    emitPageEvent(PAGE_EVENTS.ended, item);
  }
}

function onLog(payload: unknown) {
  const entry = payload && typeof payload === 'object' ? (payload as Record<string, unknown>) : { text: String(payload) };
  if (native()) pushPlayerLog(entry);
  const inst = typeof entry.instance === 'string' ? entry.instance : instanceName;
  if (inst === instanceName && entry.level === 'error') {
    const text = typeof entry.text === 'string' ? entry.text : typeof entry.message === 'string' ? entry.message : '';
    console.error('[player]', text);
    state().setLastPlayerError(lastErrorText(text));
  }
}

// ---- recovery ----------------------------------------------------------------

function cancelRetry() {
  if (rec.retryTimer) clearTimeout(rec.retryTimer);
  rec.retryTimer = null;
}

function resetRecovery() {
  cancelRetry();
  rec = freshRecovery(now());
  vodRetries = 0;
  if (state().reconnecting) state().setReconnecting(false);
}

function scheduleRetry(item: PlayingItem, access: boolean, delaySecs: number | null): boolean {
  const t = now();
  if (!rec.firstFailureAt) rec.firstFailureAt = t;
  if (access) rec.accessFailures += 1;
  if (!mayRetry(rec, t)) return false;
  const delay = delaySecs ?? retryDelaySecs(rec.retries);
  rec.retries += 1;
  cancelRetry();
  state().setReconnecting(true);
  const id = item.id;
  rec.retryTimer = setTimeout(() => {
    rec.retryTimer = null;
    const current = playingItem();
    if (!current || current.id !== id) return;
    rec.lastPos = -1;
    rec.lastAdvanceAt = now();
    rec.advanceSeen = false;
    ignore(loadStream(current.url, current.title, null));
  }, delay * 1000);
  return true;
}

function giveUp(silent: boolean) {
  state().setReconnecting(false);
  cancelRetry();
  if (!silent) {
    state().toast(
      translate('Chaîne interrompue'),
      translate('La chaîne ne répond plus. Réessayez dans un moment ou choisissez une autre chaîne.'),
      'error',
    );
  }
}

function frozenCheck() {
  const item = playingItem();
  const s = state().player;
  const t = now();
  if (!item || item.kind !== 'live' || !s || s.paused || rec.retryTimer || document.hidden) {
    rec.lastAdvanceAt = t;
    return;
  }
  if (!rec.advanceSeen || t - rec.lastAdvanceAt < FROZEN_THRESHOLD_MS) return;
  logRecovery('warn', `image figée depuis ${Math.floor((t - rec.lastAdvanceAt) / 1000)} s : la chaîne est relancée`);
  if (!scheduleRetry(item, false, 0)) giveUp(false);
}

// ---- loading -------------------------------------------------------------------

function beat(kind: string | null, force: boolean) {
  const t = now();
  if (!force && t - lastBeat < BEAT_MS) return;
  lastBeat = t;
  ignore(api.playbackBeat(kind));
}

async function loadStream(url: string, title: string, start: number | null, stream?: Stream): Promise<void> {
  if (!listenersInstalled) await initPlayerListeners().catch(() => {});
  if (stream) lastStream = stream;
  const used = stream ?? lastStream;
  const item = playingItem();
  beat(item?.kind ?? 'other', true);
  if (native()) {
    const settings = state().settings as Record<string, unknown> | null;
    const audio = (settings?.mpvAudio ?? {}) as Record<string, unknown>;
    await nativePlayer.load({
      url,
      title,
      startSecs: start,
      userAgent: used?.userAgent ?? null,
      referer: used?.referer ?? null,
      headers: used?.headers ?? [],
      live: item?.kind === 'live' || item?.kind === 'catchup',
      audioPassthrough: audio.passthrough === true,
    });
    return;
  }
  await ensureRunning(title, used);
  await api.playerLoad(instanceName, url, title, start);
}

async function ensureRunning(title: string | null, stream: Stream | null): Promise<void> {
  if (launched && (await api.playerIsRunning(instanceName).catch(() => false))) return;
  if (launching) return launching;
  launching = (async () => {
    const s = state();
    await api.playerLaunch({
      instance: instanceName,
      detached: s.playerMode === 'detached',
      stable: s.stableMode,
      title: title || 'Orvane Player',
      userAgent: stream?.userAgent ?? null,
      referer: stream?.referer ?? null,
      headers: stream?.headers ?? [],
    });
    launched = true;
    if (lastBounds && s.playerMode !== 'detached') sendBounds();
  })();
  try {
    await launching;
  } finally {
    launching = null;
  }
}

// ---- play operations -------------------------------------------------------------

export async function playChannel(channel: LiveChannel): Promise<void> {
  resetRecovery();
  try {
    const stream = await api.resolveLiveUrl(channel.id, null);
    const settings = state().settings as Record<string, unknown> | null;
    const external = settings?.androidExternalPlayer;
    if (isAndroid() && (external === 'vlc' || external === 'mx')) {
      const opened = await nativePlayer.openExternal({ player: external, url: stream.url, title: channel.name }).catch(() => false);
      if (opened) {
        void state().setSettings({ lastChannelId: channel.id });
        return;
      }
      state().toast(external === 'vlc' ? 'VLC' : 'MX Player', "Cette application n'est pas installée : lecture avec le lecteur Orvane.", 'info');
    }
    state().setLastPlayerError(null);
    state().setPlaying({ kind: 'live', id: channel.id, title: channel.name, logo: channel.logo ?? null, channel, url: stream.url, startedAt: now() });
    void state().setSettings({ lastChannelId: channel.id });
    await loadStream(stream.url, channel.name, null, stream);
    ignore(api.setProgress('live', channel.id, 0, 0));
  } catch (e) {
    state().toast('Lecture impossible', errorText(e), 'error');
  }
}

export async function playCatchup(channel: LiveChannel, programme: EpgProgramme): Promise<void> {
  resetRecovery();
  try {
    const stream = await api.resolveCatchupUrl(channel.id, programme.start, programme.stop);
    const title = `${channel.name} · ${programme.title}`;
    state().setPlaying({ kind: 'catchup', id: channel.id, title, logo: channel.logo ?? null, channel, url: stream.url, startedAt: now(), program: programme as unknown as Record<string, unknown> });
    await loadStream(stream.url, title, null, stream);
  } catch (e) {
    state().toast('Rattrapage impossible', errorText(e), 'error');
  }
}

export async function playVod(kind: 'movie' | 'episode', id: string, title: string, logo: string | null, start: number | null = null): Promise<void> {
  resetRecovery();
  try {
    const stream = await api.resolveVodUrl(kind, id);
    const shown = stream.title ? stream.title : title;
    const settings = state().settings as Record<string, unknown> | null;
    const external = settings?.androidExternalPlayer;
    if (isAndroid() && (external === 'vlc' || external === 'mx')) {
      const opened = await nativePlayer.openExternal({ player: external, url: stream.url, title: shown }).catch(() => false);
      if (opened) return;
      state().toast(external === 'vlc' ? 'VLC' : 'MX Player', "Cette application n'est pas installée : lecture avec le lecteur Orvane.", 'info');
    }
    let at = start;
    if (at === null && settings?.autoResumeVod) {
      at = resumePosition(await api.getProgress(kind, id).catch(() => null));
    }
    state().setPlaying({ kind, id, title: shown, logo, url: stream.url, startedAt: now() });
    await loadStream(stream.url, shown, at, stream);
  } catch (e) {
    state().toast('Lecture impossible', errorText(e), 'error');
  }
}

export async function playFile(path: string, title: string): Promise<void> {
  resetRecovery();
  const url = fileAddress(path);
  state().setPlaying({ kind: 'recording', id: path, title, logo: null, url, startedAt: now() });
  state().setTab('live');
  await loadStream(url, title, null, { url, userAgent: null, referer: null, headers: [], title, kind: 'recording' });
}

export async function stop(): Promise<void> {
  const taken = remembered;
  remembered = null;
  const item = playingItem();
  resetRecovery();
  state().setPlaying(null);
  lastBeat = 0;
  ignore(api.playbackBeat(null));
  if (native()) await nativePlayer.stop().catch(() => {});
  else await api.playerStop(instanceName, false).catch(() => {});
  if (item && (item.kind === 'movie' || item.kind === 'episode')) {
    // The screens read the position back on this event: it follows the save.
    if (taken && taken.id === item.id) await api.setProgress(item.kind, item.id, taken.pos, taken.dur).catch(() => {});
    emitPageEvent(PAGE_EVENTS.progress, item);
  }
}

export async function relaunch(stable?: boolean): Promise<void> {
  const item = playingItem();
  const pos = state().player?.timePos ?? 0;
  if (native()) {
    if (item) await loadStream(item.url, item.title, item.kind === 'live' ? null : pos);
    return;
  }
  if (stable !== undefined) state().setStableMode(stable);
  await api.playerStop(instanceName, true).catch(() => {});
  launched = false;
  if (item) {
    await ensureRunning(item.title, null);
    await api.playerLoad(instanceName, item.url, item.title, item.kind === 'live' ? null : pos);
  }
}

// ---- commands ------------------------------------------------------------------------

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));
const set = (prop: string, value: unknown) => api.playerSet(instanceName, prop, value as never).catch(() => null);
const command = (...args: unknown[]) => api.playerCommand(instanceName, args as never).catch(() => null);
const bridge = (p: Promise<unknown>) => p.catch(() => null);

export const cmd = {
  togglePause: () => (native() ? bridge(nativePlayer.togglePause()) : command('cycle', 'pause')),
  pause: (on: boolean) => (native() ? bridge(on ? nativePlayer.pause() : nativePlayer.play()) : set('pause', on)),
  seek: (seconds: number, mode: 'relative' | 'absolute' = 'relative') =>
    native() ? bridge(nativePlayer.seek(seconds, mode === 'relative')) : command('seek', seconds, mode),
  volume: (v: number) => (native() ? bridge(nativePlayer.setVolume(clamp(v, 0, 100))) : set('volume', clamp(v, 0, 150))),
  mute: (on?: boolean) => {
    if (native()) return bridge(nativePlayer.setMute(on ?? !(state().player?.muted ?? false)));
    return on === undefined ? command('cycle', 'mute') : set('mute', on);
  },
  speed: (s: number) => (native() ? bridge(nativePlayer.setSpeed(clamp(s, 0.25, 4))) : set('speed', clamp(s, 0.25, 4))),
  audioTrack: (id: number | 'no') => {
    if (native()) return id === 'no' ? Promise.resolve(null) : bridge(nativePlayer.selectTrack('audio', id));
    return set('aid', id);
  },
  subTrack: (id: number | 'no') => (native() ? bridge(nativePlayer.selectTrack('sub', id === 'no' ? null : id)) : set('sid', id)),
  subVisible: async (on: boolean) => {
    const s = state().player;
    const firstSub = s?.tracks?.find((t) => t.type === 'sub')?.id ?? null;
    if (native()) return bridge(nativePlayer.selectTrack('sub', on ? (s?.sid ?? firstSub) : null));
    if (on && !s?.sid && firstSub !== null) await set('sid', firstSub);
    return set('sub-visibility', on);
  },
  subDelay: (d: number) => (native() ? Promise.resolve(null) : command('add', 'sub-delay', d)),
  audioDelay: (d: number) => (native() ? Promise.resolve(null) : command('add', 'audio-delay', d)),
  aspect: (v: string) => (native() ? bridge(nativePlayer.setResizeMode(resizeModeOf(v))) : set('video-aspect-override', v)),
  deinterlace: (v: string) => (native() ? Promise.resolve(null) : set('deinterlace', v)),
  screenshot: async (): Promise<string | null> => {
    if (native()) throw 'Capture non disponible avec ce lecteur';
    return api.playerScreenshot(instanceName);
  },
  addSubtitle: async (path: string): Promise<null> => {
    if (native()) throw 'Sous-titres externes non disponibles avec ce lecteur';
    return api.playerAddSubtitle(instanceName, path);
  },
  showOsd: (text: string) => (native() ? Promise.resolve(null) : command('show-text', text, 1500)),
  goLive: async () => {
    const item = playingItem();
    if (!item) return null;
    if (item.kind === 'live') {
      resetRecovery();
      await loadStream(item.url, item.title, null).catch(() => {});
    } else if (item.channel) {
      await playChannel(item.channel as unknown as LiveChannel);
    }
    return null;
  },
};

// ---- bounds, full screen, windows --------------------------------------------------------

function sendBounds() {
  if (!lastBounds) return;
  const b = lastBounds;
  const scale = window.devicePixelRatio || 1;
  const visible = b.visible !== false;
  if (native()) {
    ignore(nativePlayer.setBounds({ x: b.x, y: b.y, w: b.w, h: b.h, visible, scale, holes: [...cutouts.values()] }));
  } else {
    ignore(api.playerSetBounds(instanceName, { x: b.x, y: b.y, w: b.w, h: b.h, visible, scale, holes: [...cutouts.values()] } as never));
  }
}

export function setBounds(rect: Rect) {
  lastBounds = { ...rect };
  if (state().playerMode === 'detached') return;
  sendBounds();
}

export function showHost(visible: boolean) {
  if (state().playerMode === 'detached') return;
  if (native()) {
    if (!lastBounds) return;
    lastBounds = { ...lastBounds, visible };
    sendBounds();
    return;
  }
  ignore(api.playerShowHost(instanceName, visible));
}

// Page content lying over the video. The native module cuts these out of
// the video too, so menus and panels are never hidden under it.
export function cutout(key: string, rect: Rect | null) {
  const before = JSON.stringify(cutouts.get(key) ?? null);
  if (rect) cutouts.set(key, { x: rect.x, y: rect.y, w: rect.w, h: rect.h, r: rect.r ?? 0 });
  else cutouts.delete(key);
  if (JSON.stringify(cutouts.get(key) ?? null) !== before && lastBounds && state().playerMode !== 'detached') sendBounds();
}

export async function setFullscreen(on: boolean): Promise<void> {
  state().setPlayerMode(on ? 'fullscreen' : 'embedded');
  document.documentElement.classList.toggle('fullscreen-ui', on);
  if (on && !isAndroid() && !isIos()) await invoke('plugin:window|set_fullscreen', { value: true }).catch(() => {});
  if (!on && !isAndroid() && !isIos()) await invoke('plugin:window|set_fullscreen', { value: false }).catch(() => {});
  window.dispatchEvent(new Event('resize'));
}

export async function toggleFullscreen(): Promise<void> {
  return setFullscreen(state().playerMode !== 'fullscreen');
}

export async function detach(on = state().playerMode !== 'detached'): Promise<void> {
  if (native()) return;
  const pos = state().player?.timePos ?? null;
  state().setPlayerMode(on ? 'detached' : 'embedded');
  await api.playerStop(instanceName, true).catch((e) => console.warn(e));
  launched = false;
  const item = playingItem();
  if (!item) return;
  try {
    await ensureRunning(item.title, null);
    if (!on && lastBounds) {
      lastBounds = { ...lastBounds, visible: true };
      sendBounds();
    }
    await api.playerLoad(instanceName, item.url, item.title, item.kind === 'live' ? null : pos);
  } catch (e) {
    state().toast(on ? 'Détachement impossible' : 'Réattachement impossible', errorText(e), 'error');
  }
}

export async function openPip(): Promise<void> {
  const item = playingItem();
  if (native() || !item) return;
  await api.playerLaunch({ instance: PIP, detached: true, stable: state().stableMode, title: `PiP · ${item.title}`, geometry: '30%+-20+-20' });
  await api.playerLoad(PIP, item.url, item.title, item.kind === 'live' ? null : (state().player?.timePos ?? null));
  const settings = state().settings as Record<string, unknown> | null;
  ignore(api.playerSet(PIP, 'ontop', (settings?.pipAlwaysOnTop ?? true) as never));
}

export async function closePip(): Promise<void> {
  if (native()) return;
  await api.playerStop(PIP, true).catch(() => {});
}

export function isRunning() {
  return launched;
}

export const player = {
  closePip,
  cmd,
  cutout,
  detach,
  initPlayerListeners,
  instanceName,
  isRunning,
  openPip,
  playCatchup,
  playChannel,
  playFile,
  playVod,
  relaunch,
  setBounds,
  setFullscreen,
  showHost,
  stop,
  toggleFullscreen,
};

export type PlayerModule = typeof player;

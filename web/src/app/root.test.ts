import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The player module as the root drives it.
const player = vi.hoisted(() => ({
  stop: vi.fn(async () => {}),
  toggleFullscreen: vi.fn(async () => {}),
  setFullscreen: vi.fn(async () => {}),
  openPip: vi.fn(async () => {}),
  detach: vi.fn(async () => {}),
  initPlayerListeners: vi.fn(async () => {}),
  cmd: {
    togglePause: vi.fn(async () => {}),
    mute: vi.fn(async () => {}),
    volume: vi.fn(async () => {}),
    seek: vi.fn(async () => {}),
    subVisible: vi.fn(async () => {}),
    speed: vi.fn(async () => {}),
    showOsd: vi.fn(),
    screenshot: vi.fn(async () => '/home/u/Images/capture.png'),
  },
}));
vi.mock('../player', () => ({ player, ...player }));

import type { EpgProgress, PlayerState, Settings } from '../api';
import { setLanguage } from '../i18n';
import { initialState, store, type PlayingItem } from '../store/store';
import { installFakeTransport, settle, type FakeTransport } from '../testing/fakeTransport';
import { onEpgProgress, onPlaylistProgress, onReminderDue, onStartupRefresh } from './coreEvents';
import { onDesktopKeyDown, onDesktopWheel } from './desktopShortcuts';
import { onUnhandledRejection, startApp } from './startup';

let fake: FakeTransport;
beforeEach(() => {
  fake = installFakeTransport({ list_playlists: [{ id: 'p1', name: 'Un' }], list_reminders: [], list_recordings: [], record_now: 'r1' });
  store.setState(initialState());
  vi.clearAllMocks();
});
afterEach(() => {
  fake.uninstall();
  setLanguage('fr');
});

const titles = () => store.getState().toasts.map((t) => [t.title, t.message, t.kind]);

describe('core events', () => {
  it('playlist progress: waiting text translated, gentle pace marked, done clears and reloads', async () => {
    setLanguage('en');
    onPlaylistProgress({ playlistId: 'p1', message: 'Mise à jour en attente : une lecture est en cours', current: 0, total: 0, done: false, error: null, pace: 'waiting' });
    expect(store.getState()).toMatchObject({ refreshing: { p1: 'Update on hold: something is playing' }, refreshWaiting: { p1: true } });
    onPlaylistProgress({ playlistId: 'p1', message: 'Chaînes…', current: 5, total: 9, done: false, error: null, pace: 'gentle' });
    expect(store.getState()).toMatchObject({ refreshing: { p1: 'Chaînes… · slowed down during playback' }, refreshProgress: { p1: { current: 5, total: 9 } }, refreshWaiting: {} });
    onPlaylistProgress({ playlistId: 'p1', message: '', current: 9, total: 9, done: true, error: null });
    await settle();
    expect(store.getState()).toMatchObject({ refreshing: {}, refreshProgress: {}, refreshWaiting: {}, playlists: [{ id: 'p1' }] });
    expect(fake.calls('list_playlists')).toHaveLength(1);
  });

  it('playlist progress: a failed import shows its error; a done wait reloads nothing', async () => {
    onPlaylistProgress({ playlistId: 'p1', message: '', current: 0, total: 0, done: true, error: 'HTTP 404', pace: 'waiting' });
    onPlaylistProgress({ playlistId: 'p1', message: '', current: 0, total: 0, done: true, error: null, pace: 'waiting' });
    await settle();
    expect(titles()).toEqual([['Mise à jour de la liste', 'HTTP 404', 'error']]);
    expect(fake.calls('list_playlists')).toHaveLength(0);
  });

  it.each([
    [{ stage: 'waiting', done: false }, 'Guide TV en attente : une lecture est en cours'],
    [{ stage: 'download', done: false }, 'Téléchargement du guide TV…'],
    [{ stage: 'import', done: false, programs: 0, pace: 'gentle' }, 'Mise à jour du guide TV… · ralenti pendant la lecture'],
    [{ stage: 'import', done: false, programs: 12500, pace: null }, 'Mise à jour du guide TV… 12\u202f500'],
    [{ stage: 'other', done: false }, 'avant'],
    [{ stage: 'done', done: true }, undefined],
  ])('guide progress %j shows %j', (payload, text) => {
    store.getState().setEpgStage('p1', 'avant');
    onEpgProgress({ playlistId: 'p1', ...payload } as EpgProgress);
    expect(store.getState().epgStage.p1).toBe(text);
  });

  it('a failed guide source is a notice and clears the status', () => {
    store.getState().setEpgStage('p1', 'avant');
    onEpgProgress({ playlistId: 'p1', stage: 'error', error: 'XML invalide', done: true });
    expect(titles()).toEqual([['EPG', 'XML invalide', 'error']]);
    expect(store.getState().epgStage).toEqual({});
  });

  it('the start-up refresh of the booted playlist ends; a reminder shows and reloads the list', async () => {
    store.getState().setBootRefresh('p1');
    onStartupRefresh({ playlistId: 'p2', done: true });
    expect(store.getState().bootRefresh).toBe('p1');
    onStartupRefresh({ playlistId: 'p1', done: true });
    expect(store.getState().bootRefresh).toBeNull();
    onReminderDue({ id: 'm', title: 'Journal', channel: 'TF1', start: 0 });
    await settle();
    expect(titles()).toEqual([['Rappel : Journal', 'Commence bientôt sur TF1', 'info']]);
    expect(fake.calls('list_reminders')).toHaveLength(1);
  });
});

describe('desktop shortcuts', () => {
  const press = (code: string, mods: KeyboardEventInit = {}) => {
    const e = new KeyboardEvent('keydown', { code, cancelable: true, ...mods });
    onDesktopKeyDown(e);
    return e.defaultPrevented;
  };
  const live: PlayingItem = { kind: 'live', id: 'p::1', title: 'TF1', logo: null, url: 'u', startedAt: 0, channel: { id: 'p::1', name: 'TF1' } };

  beforeEach(() => {
    store.setState({ settings: { shortcuts: {} } as unknown as Settings, player: { volume: 40, speed: 1, subVisible: true } as PlayerState });
  });

  it('the up arrow in the embedded player scrolls the page; with Control it raises the volume by 5', () => {
    expect(press('ArrowUp')).toBe(false);
    expect(player.cmd.volume).not.toHaveBeenCalled();
    expect(press('ArrowUp', { ctrlKey: true })).toBe(true);
    expect(player.cmd.volume).toHaveBeenLastCalledWith(45);
    store.setState({ playerMode: 'fullscreen' });
    expect(press('ArrowDown')).toBe(true);
    expect(player.cmd.volume).toHaveBeenLastCalledWith(35);
    // Control with another bound key is another key: nothing happens.
    expect(press('KeyM', { ctrlKey: true })).toBe(false);
  });

  it('Escape does nothing without full screen, multiview or detail; else it closes them in that order', () => {
    expect(press('Escape')).toBe(false);
    store.setState({ detail: { id: 'm' }, playerMode: 'multiview' });
    expect(press('Escape')).toBe(true);
    expect(store.getState()).toMatchObject({ playerMode: 'embedded', detail: { id: 'm' } });
    expect(press('Escape')).toBe(true);
    expect(store.getState().detail).toBeNull();
  });

  it('a user shortcut S for mute wins over the screenshot', () => {
    store.setState({ settings: { shortcuts: { mute: 'KeyS' } } as unknown as Settings });
    expect(press('KeyS')).toBe(true);
    expect(player.cmd.mute).toHaveBeenCalled();
    expect(player.cmd.screenshot).not.toHaveBeenCalled();
  });

  it('seeking only while something on demand plays; recording the playing channel', async () => {
    store.setState({ playing: live });
    expect(press('ArrowRight')).toBe(false);
    expect(press('KeyR')).toBe(true);
    await settle();
    expect(fake.calls('record_now')[0].args).toStrictEqual({ channelId: 'p::1', durationSecs: null, title: null });
    expect(titles()).toEqual([['Enregistrement démarré', '', 'success']]);
    store.setState({ playing: { ...live, kind: 'movie' } });
    expect(press('ArrowLeft')).toBe(true);
    expect(player.cmd.seek).toHaveBeenCalledWith(-10);
  });

  it('Control+B folds the sidebar; keys in a text field are left alone', () => {
    press('KeyB', { ctrlKey: true });
    expect(store.getState().sidebarCollapsed).toBe(true);
    const input = document.createElement('input');
    document.body.appendChild(input);
    input.focus();
    const e = new KeyboardEvent('keydown', { code: 'KeyM', cancelable: true, bubbles: true });
    input.dispatchEvent(e);
    onDesktopKeyDown(e);
    expect(player.cmd.mute).not.toHaveBeenCalled();
    input.remove();
  });

  it('the wheel over the player surface changes the volume by 5', () => {
    const surface = document.createElement('div');
    surface.dataset.playerSurface = '';
    const inner = document.createElement('span');
    surface.appendChild(inner);
    document.body.appendChild(surface);
    const wheel = (target: Element, deltaY: number) => {
      const e = new WheelEvent('wheel', { deltaY, bubbles: true });
      Object.defineProperty(e, 'target', { value: target });
      onDesktopWheel(e);
    };
    wheel(inner, -100);
    wheel(document.body, -100);
    store.setState({ player: null });
    wheel(inner, 100);
    expect(player.cmd.volume.mock.calls).toEqual([[45], [95]]);
    surface.remove();
  });
});

describe('start-up', () => {
  it('subscribes in order, loads, follows the language and stops live playback when leaving the live tab', async () => {
    fake.set('get_settings', { language: 'ar', theme: 'dark', profiles: { list: [], current: 'main', askAtStartup: false } });
    fake.set('app_info', { platform: 'linux' });
    let loaded = false;
    const stop = startApp({ onLoaded: () => (loaded = true), onSchedule: () => {} });
    await vi.waitFor(() => expect(loaded).toBe(true));
    expect(player.initPlayerListeners).toHaveBeenCalled();
    expect([window.__orvaneReady, document.documentElement.lang]).toEqual([true, 'ar']);
    for (const event of ['playlist:progress', 'playlist:updated', 'epg:progress', 'startup:refresh', 'recording:changed', 'reminder:due', 'player:log']) {
      expect(fake.listening(event)).toBe(1);
    }
    fake.emit('reminder:due', { title: 'Journal', channel: 'TF1' });
    expect(titles()).toEqual([['Rappel : Journal', 'Commence bientôt sur TF1', 'info']]);
    expect(fake.calls('startup_refresh')).toEqual([]);

    store.setState({ playing: { kind: 'live', id: 'c', title: '', logo: null, url: '', startedAt: 0 }, playerMode: 'detached' });
    store.getState().setTab('movies');
    expect(player.stop).not.toHaveBeenCalled();
    store.setState({ playerMode: 'embedded' });
    store.getState().setTab('live');
    store.getState().setTab('series');
    expect(player.stop).toHaveBeenCalledTimes(1);
    stop();
  });

  it('on a remote platform the current playlist is refreshed at start; the desktop sends none', async () => {
    fake.set('get_settings', { language: 'fr', lastPlaylistId: 'p1', profiles: { list: [], current: 'main', askAtStartup: false } });
    fake.set('app_info', { platform: 'android' });
    fake.set('startup_refresh', true);
    let loaded = false;
    const stop = startApp({ onLoaded: () => (loaded = true), onSchedule: () => {} });
    await vi.waitFor(() => expect(store.getState().bootRefresh).toBe('p1'));
    expect(loaded).toBe(true);
    expect(fake.calls('startup_refresh')[0].args).toStrictEqual({ playlistId: 'p1' });
    fake.emit('startup:refresh', { playlistId: 'p1', done: true });
    expect(store.getState().bootRefresh).toBeNull();
    stop();
  });

  it('an unhandled rejection is a notice and a report; a second refresh of the same list is only information', async () => {
    const event = (reason: unknown) => {
      const e = new Event('unhandledrejection') as PromiseRejectionEvent;
      Object.defineProperty(e, 'reason', { value: reason });
      return e;
    };
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    onUnhandledRejection(event('Mise à jour déjà en cours'));
    onUnhandledRejection(event(new Error('boom')));
    await settle();
    error.mockRestore();
    expect(titles()).toEqual([
      ['Actualisation', 'Mise à jour déjà en cours', 'info'],
      ['Erreur interne', 'boom', 'error'],
    ]);
    const reports = fake.calls('report_error').map((c) => (c.args as { report: { message: string } }).report.message);
    expect(reports).toEqual(['Mise à jour déjà en cours', 'boom']);
  });
});

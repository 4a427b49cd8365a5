import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Settings } from '../api';
import { installFakeTransport, settle, type FakeTransport } from '../testing/fakeTransport';
import { createAppStore, TOAST_ERROR_MS, TOAST_OTHER_MS } from './store';

const baseSettings = (over: Partial<Settings> = {}) =>
  ({
    theme: 'luna',
    language: 'fr',
    timeFormat: '24',
    lastPlaylistId: null,
    epgWindowHours: 0,
    profiles: { list: [{ id: 'main', name: 'Moi', avatar: 'a', kids: false, createdAt: 0 }], current: 'main', askAtStartup: false },
    ...over,
  }) as unknown as Settings;

const playlists = [
  { id: 'p1', name: 'Un' },
  { id: 'p2', name: 'Deux' },
];

let fake: FakeTransport;
afterEach(() => {
  fake?.uninstall();
  delete window.__ORVANE_HOST__;
  vi.useRealTimers();
});

describe('load', () => {
  beforeEach(() => {
    window.__ORVANE_HOST__ = { transport: 'http', token: 't', platform: 'linux', nativePlayer: true };
  });

  it('asks settings and playlists together, then the parental state and app_info, then the lists', async () => {
    fake = installFakeTransport({
      get_settings: baseSettings({ lastPlaylistId: 'p2' }),
      list_playlists: playlists,
      parental_is_unlocked: false,
      app_info: { platform: 'linux', version: '0.2.37' },
      list_recordings: [{ id: 'r1' }],
      // list_reminders is unknown to this core: the list stays empty
    });
    const store = createAppStore();
    await store.getState().load();
    await settle();
    expect(fake.sent.map((c) => c.cmd)).toEqual([
      'get_settings', 'list_playlists', 'parental_is_unlocked', 'app_info', 'list_recordings', 'list_reminders',
    ]);
    const s = store.getState();
    expect([s.playlistId, s.parentalUnlocked, s.platform, s.epgWindowHours, s.profileGate]).toEqual(['p2', false, 'linux', 3, null]);
    expect(s.recordings).toEqual([{ id: 'r1' }]);
    expect(s.reminders).toEqual([]);
    expect(document.documentElement.dataset.theme).toBe('luna');
  });

  it.each([
    ['a deleted last playlist gives the first', baseSettings({ lastPlaylistId: 'gone' }), playlists, 'p1'],
    ['no playlists give none', baseSettings({ lastPlaylistId: 'p1' }), [], null],
  ])('%s', async (_name, settings, list, expected) => {
    fake = installFakeTransport({ get_settings: settings, list_playlists: list });
    const store = createAppStore();
    await store.getState().load();
    expect(store.getState().playlistId).toBe(expected);
  });

  it.each([
    ['one profile, no asking', [{ id: 'main' }], false, null],
    ['two profiles', [{ id: 'main' }, { id: 'kid' }], false, 'startup'],
    ['asking at start-up', [{ id: 'main' }], true, 'startup'],
  ])('profile gate: %s', async (_name, list, askAtStartup, gate) => {
    fake = installFakeTransport({
      get_settings: baseSettings({ profiles: { list, current: 'main', askAtStartup } as unknown as Settings['profiles'] }),
      list_playlists: [],
    });
    const store = createAppStore();
    await store.getState().load();
    expect(store.getState().profileGate).toBe(gate);
  });

  it('keeps the host platform when app_info fails, and unknown commands do not stop the start', async () => {
    fake = installFakeTransport({ get_settings: baseSettings({ epgWindowHours: 6 }), list_playlists: playlists });
    const store = createAppStore();
    expect(store.getState().platform).toBe('linux');
    await store.getState().load();
    const s = store.getState();
    expect([s.platform, s.settings?.epgWindowHours, s.epgWindowHours, s.parentalUnlocked]).toEqual(['linux', 6, 6, true]);
  });

  it('fails when the settings or the playlists fail, leaving the store unloaded', async () => {
    fake = installFakeTransport({ get_settings: baseSettings() });
    const store = createAppStore();
    await expect(store.getState().load()).rejects.toBe('Command list_playlists not found');
    expect(store.getState().settings).toBeNull();
  });
});

describe('setSettings', () => {
  it('does nothing before the settings are loaded', async () => {
    fake = installFakeTransport({ set_settings: (a) => a.settings });
    const store = createAppStore();
    await store.getState().setSettings({ theme: 'light' });
    expect(fake.sent).toEqual([]);
    expect(store.getState().settings).toBeNull();
  });

  it('shows the new record at once and keeps the newest when answers come back out of order', async () => {
    const answers: Array<(v: unknown) => void> = [];
    fake = installFakeTransport({ get_settings: baseSettings(), list_playlists: [], set_settings: () => new Promise((r) => answers.push(r)) });
    const store = createAppStore();
    await store.getState().load();
    const first = store.getState().setSettings({ userAgent: 'a' });
    const second = store.getState().setSettings((cur) => ({ ...cur, userAgent: `${cur.userAgent}b` }));
    expect(store.getState().settings?.userAgent).toBe('ab');
    expect((fake.calls('set_settings')[1].args as { settings: Settings }).settings.userAgent).toBe('ab');
    answers[1]({ ...baseSettings(), userAgent: 'ab', saved: 2 });
    await second;
    answers[0]({ ...baseSettings(), userAgent: 'a', saved: 1 });
    await first;
    expect(store.getState().settings).toMatchObject({ userAgent: 'ab', saved: 2 });
  });

  it('applies theme and clock format, and on failure keeps the record and shows the notice', async () => {
    fake = installFakeTransport({ get_settings: baseSettings(), list_playlists: [] });
    const store = createAppStore();
    await store.getState().load();
    fake.set('set_settings', () => {
      throw 'disque plein';
    });
    await store.getState().setSettings({ theme: 'light' });
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(store.getState().settings?.theme).toBe('light');
    expect(store.getState().toasts).toMatchObject([{ title: 'Réglages non enregistrés', message: 'disque plein', kind: 'error' }]);
  });
});

describe('actions', () => {
  beforeEach(() => {
    fake = installFakeTransport({ get_settings: baseSettings(), list_playlists: playlists, set_settings: (a) => a.settings });
  });

  it('notices go after 9 s for errors and 5 s for the others, unless dismissed', () => {
    vi.useFakeTimers();
    const store = createAppStore();
    const s = store.getState();
    const error = s.toast('Erreur', 'x', 'error');
    s.toast('Fait', '', 'success');
    const info = s.toast('Info', '', 'info');
    expect(error).toBe(1);
    s.dismissToast(info);
    vi.advanceTimersByTime(TOAST_OTHER_MS);
    expect(store.getState().toasts.map((t) => t.title)).toEqual(['Erreur']);
    vi.advanceTimersByTime(TOAST_ERROR_MS - TOAST_OTHER_MS);
    expect(store.getState().toasts).toEqual([]);
    expect(s.toast('Encore', '', 'info')).toBe(4);
  });

  it('refresh status: a text sets the three entries, none clears them all', () => {
    const store = createAppStore();
    store.getState().setRefreshing('p1', 'Chaînes…', { current: 1, total: 4 }, true);
    expect(store.getState()).toMatchObject({ refreshing: { p1: 'Chaînes…' }, refreshProgress: { p1: { current: 1, total: 4 } }, refreshWaiting: { p1: true } });
    store.getState().setRefreshing('p1');
    expect(store.getState()).toMatchObject({ refreshing: {}, refreshProgress: {}, refreshWaiting: {} });
  });

  it('modal count never goes below 0; search keeps its mode when closed', () => {
    const store = createAppStore();
    store.getState().pushModal(-1);
    expect(store.getState().modalCount).toBe(0);
    store.getState().setSearchOpen(true, 'actor');
    store.getState().setSearchOpen(false);
    expect(store.getState()).toMatchObject({ searchOpen: false, searchMode: 'actor' });
    store.getState().setSearchOpen(true);
    expect(store.getState().searchMode).toBe('title');
  });

  it('selecting a playlist resets the sections and saves it as the last one', async () => {
    const store = createAppStore();
    await store.getState().load();
    store.getState().setMovieSection({ kind: 'category', id: 'c', name: 'C' });
    store.getState().openDetail({ id: 'm' });
    store.getState().selectPlaylist('p2');
    await settle();
    expect(store.getState()).toMatchObject({ playlistId: 'p2', movieSection: { kind: 'all' }, detail: null });
    expect((fake.calls('set_settings')[0].args as { settings: Settings }).settings.lastPlaylistId).toBe('p2');
  });

  it('reloading the playlists keeps the current one while it exists', async () => {
    const store = createAppStore();
    await store.getState().load();
    store.getState().selectPlaylist('p2');
    await store.getState().reloadPlaylists();
    expect(store.getState().playlistId).toBe('p2');
    fake.set('list_playlists', [{ id: 'p3', name: 'Trois' }]);
    await store.getState().reloadPlaylists();
    expect(store.getState().playlistId).toBe('p3');
  });
});

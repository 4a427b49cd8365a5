import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayerState } from '../api';
import { initialState, store } from '../store/store';
import { installFakeTransport, type FakeTransport } from '../testing/fakeTransport';
import { isAccessFailure, resizeModeOf, resumePosition, retryDelaySecs } from './recovery';
import { cmd, initPlayerListeners, playChannel, playFile, playVod, stop } from './index';

// The page runs inside this program: native player reached through the core.
window.__ORVANE_HOST__ = Object.freeze({ transport: 'http', token: 't', platform: 'linux', nativePlayer: true });

const channel = { id: 'p1::7', name: 'Canal Sept', logo: null };
const stream = (url: string) => ({ url, userAgent: 'UA/1', referer: null, headers: ['X-Key: 1'], title: null, kind: 'live' });

let fake: FakeTransport;
const loads = () => fake.calls('mac_player_call').filter((c) => (c.args as { cmd: string }).cmd === 'load');
const state = (over: Partial<PlayerState>): PlayerState =>
  ({ instance: 'main', playing: true, paused: false, idle: false, buffering: false, eof: false, timePos: 0, duration: 0, tracks: [], muted: false, ...over }) as PlayerState;

// The module installs its listeners once for the life of the page: one
// transport for the whole file, its call log cleared before each test.
beforeAll(async () => {
  vi.useFakeTimers();
  fake = installFakeTransport({
    mac_player_call: null,
    resolve_live_url: stream('http://h/live/7.ts'),
    resolve_vod_url: { ...stream('http://h/movie/9.mkv'), title: 'Film Neuf', kind: 'movie' },
    set_progress: null,
    get_progress: [600, 1000],
    playback_beat: null,
    set_settings: (a: Record<string, unknown>) => a.settings ?? null,
    report_error: true,
  });
  await initPlayerListeners();
});

afterAll(() => {
  fake.uninstall();
  vi.useRealTimers();
});

beforeEach(() => {
  store.setState(initialState());
  store.setState({ settings: { autoResumeVod: true, mpvAudio: {} } as never });
  fake.sent.length = 0;
});

afterEach(async () => {
  await stop();
});

describe('recovery rules', () => {
  it.each([
    ['HTTP 403 Forbidden', true],
    ['HTTP 404', true],
    ['HTTP 4031', false],
    ['HTTP 500', false],
    [null, false],
  ])('%s is an access failure: %s', (text, expected) => expect(isAccessFailure(text)).toBe(expected));

  it('walks the retry ladder and keeps the last delay', () => {
    expect([0, 1, 2, 3, 4, 5, 6, 7, 8, 12].map(retryDelaySecs)).toEqual([2, 3, 5, 8, 10, 15, 20, 30, 30, 30]);
  });

  it.each([
    [[600, 1000], 600],
    [[950, 1000], null],
    [[25, 1000], null],
    [[100, 0], null],
    [null, null],
  ] as const)('resumes %j at %s', (saved, expected) => expect(resumePosition(saved as never)).toBe(expected));

  it.each([['-1', 'fit'], ['', 'fit'], ['16:9', '16:9'], ['4:3', '4:3'], ['2.35', 'zoom']])('aspect %s is %s', (v, mode) =>
    expect(resizeModeOf(v)).toBe(mode),
  );
});

describe('live playback', () => {
  it('loads the resolved stream with its identity and records the channel as recent', async () => {
    await playChannel(channel);
    const load = loads()[0].args as { args: Record<string, unknown> };
    expect(load.args).toMatchObject({ url: 'http://h/live/7.ts', title: 'Canal Sept', startSecs: null, userAgent: 'UA/1', headers: ['X-Key: 1'], live: true });
    expect(store.getState().playing).toMatchObject({ kind: 'live', id: 'p1::7' });
    expect(fake.calls('set_progress')[0].args).toEqual({ kind: 'live', itemId: 'p1::7', position: 0, duration: 0 });
    expect(fake.calls('playback_beat')[0].args).toEqual({ kind: 'live' });
  });

  it('retries a failing channel on the ladder until the give-up window, then shows the toast', async () => {
    await playChannel(channel);
    const waits: number[] = [];
    for (let i = 0; i < 12; i++) {
      const before = loads().length;
      fake.emit('orvane-player:end', { instance: 'main', reason: 'eof', error: null });
      if (!store.getState().reconnecting) break;
      let waited = 0;
      while (loads().length === before) {
        await vi.advanceTimersByTimeAsync(1000);
        waited += 1;
      }
      waits.push(waited);
    }
    expect(waits.slice(0, 9)).toEqual([2, 3, 5, 8, 10, 15, 20, 30, 30]);
    expect(store.getState().toasts.map((t) => t.title)).toContain('Chaîne interrompue');
  });

  it('gives up silently on the third access failure', async () => {
    await playChannel(channel);
    for (let i = 0; i < 3; i++) {
      fake.emit('orvane-player:end', { instance: 'main', reason: 'error', error: 'HTTP 403 Forbidden' });
      await vi.advanceTimersByTimeAsync(60_000);
    }
    expect(loads()).toHaveLength(3); // the first load and two retries
    expect(store.getState().reconnecting).toBe(false);
    expect(store.getState().toasts).toHaveLength(0);
  });

  it('a retry that fires after the user changed channel does nothing', async () => {
    await playChannel(channel);
    fake.emit('orvane-player:end', { instance: 'main', reason: 'eof' });
    store.setState({ playing: { ...store.getState().playing!, id: 'p1::8' } });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(loads()).toHaveLength(1);
  });

  it('reloads a picture frozen for ten seconds and starts the ladder afresh after clean play', async () => {
    await playChannel(channel);
    fake.emit('orvane-player:state', state({ timePos: 1 }));
    fake.emit('orvane-player:state', state({ timePos: 2 }));
    await vi.advanceTimersByTimeAsync(12_000);
    expect(loads()).toHaveLength(2);
    // Twenty-one seconds of clean play: a later failure waits 2 seconds again.
    for (let t = 3; t < 30; t++) {
      fake.emit('orvane-player:state', state({ timePos: t }));
      await vi.advanceTimersByTimeAsync(1000);
    }
    fake.emit('orvane-player:end', { instance: 'main', reason: 'eof' });
    await vi.advanceTimersByTimeAsync(2000);
    expect(loads()).toHaveLength(3);
  });

  it('beats at most once per ten seconds from state events', async () => {
    await playChannel(channel);
    const before = fake.calls('playback_beat').length;
    for (let i = 0; i < 50; i++) {
      fake.emit('orvane-player:state', state({ timePos: i }));
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(fake.calls('playback_beat').length - before).toBe(2);
  });
});

describe('films and episodes', () => {
  it('resumes at the saved position, saves progress every eight seconds and marks the end', async () => {
    await playVod('movie', 'p1::v9', 'Neuf', null);
    const load = loads()[0].args as { args: Record<string, unknown> };
    expect(load.args).toMatchObject({ url: 'http://h/movie/9.mkv', title: 'Film Neuf', startSecs: 600, live: false });
    for (let i = 0; i < 20; i++) {
      fake.emit('orvane-player:state', state({ timePos: 600 + i, duration: 1000 }));
      await vi.advanceTimersByTimeAsync(1000);
    }
    const saves = fake.calls('set_progress');
    expect(saves.length).toBeGreaterThanOrEqual(2);
    expect(saves.length).toBeLessThanOrEqual(3);
    const ended = vi.fn();
    window.addEventListener('korvalink:ended', ended);
    fake.emit('orvane-player:end', { instance: 'main', reason: 'eof' });
    expect(fake.calls('set_progress').at(-1)!.args).toEqual({ kind: 'movie', itemId: 'p1::v9', position: 1, duration: 1 });
    expect(ended).toHaveBeenCalled();
    window.removeEventListener('korvalink:ended', ended);
  });

  it('an explicit start wins over the saved position, and a busy server is tried twice more', async () => {
    await playVod('episode', 'p1::e1', 'Un', null, 42);
    expect((loads()[0].args as { args: Record<string, unknown> }).args.startSecs).toBe(42);
    for (let i = 0; i < 3; i++) {
      fake.emit('orvane-player:end', { instance: 'main', reason: 'error', error: 'HTTP 503 Service Unavailable' });
      await vi.advanceTimersByTimeAsync(4_000);
    }
    expect(loads()).toHaveLength(3);
  });

  it('tells the screens of a stop only once the position is saved', async () => {
    await playVod('movie', 'p1::v9', 'Neuf', null, 0);
    await vi.advanceTimersByTimeAsync(4_000);
    fake.emit('orvane-player:state', state({ timePos: 33, duration: 60 }));
    let saved = false;
    let release = () => {};
    fake.set('set_progress', () => new Promise<null>((r) => (release = () => { saved = true; r(null); })));
    const seenSaved: boolean[] = [];
    const progress = () => seenSaved.push(saved);
    window.addEventListener('orvane:progress', progress);
    const stopping = stop();
    await vi.advanceTimersByTimeAsync(0);
    release();
    await stopping;
    window.removeEventListener('orvane:progress', progress);
    fake.set('set_progress', null);
    expect(fake.calls('set_progress').at(-1)!.args).toEqual({ kind: 'movie', itemId: 'p1::v9', position: 33, duration: 60 });
    expect(seenSaved).toEqual([true]);
  });

  it('stopping two seconds in sends no position but still tells the screens', async () => {
    await playVod('movie', 'p1::v9', 'Neuf', null, 0);
    fake.emit('orvane-player:state', state({ timePos: 2, duration: 1000 }));
    const saved = fake.calls('set_progress').length;
    const progress = vi.fn();
    window.addEventListener('orvane:progress', progress);
    await stop();
    expect(fake.calls('set_progress').length).toBe(saved);
    expect(progress).toHaveBeenCalled();
    window.removeEventListener('orvane:progress', progress);
  });
});

describe('recordings', () => {
  it('plays a finished recording from its file, whatever its name holds', async () => {
    await playFile('/home/u/Vidéos/Orvane Player/Arte - Journal #2 · 100% ?.mkv', 'Journal');
    const load = loads().at(-1)!.args as { args: Record<string, unknown> };
    expect(load.args.url).toBe('file:///home/u/Vid%C3%A9os/Orvane%20Player/Arte%20-%20Journal%20%232%20%C2%B7%20100%25%20%3F.mkv');
    expect(store.getState().playing).toMatchObject({ kind: 'recording', title: 'Journal', url: load.args.url });
    expect(store.getState().tab).toBe('live');
  });
});

describe('commands on the native module', () => {
  it.each([
    [() => cmd.volume(140), 'set_volume', { volume: 100 }],
    [() => cmd.aspect('2.35'), 'set_resize_mode', { mode: 'zoom' }],
    [() => cmd.speed(9), 'set_speed', { speed: 4 }],
    [() => cmd.seek(30, 'absolute'), 'seek', { position: 30, relative: false }],
  ])('%#: sends %s', async (run, name, args) => {
    await run();
    const sent = fake.calls('mac_player_call').at(-1)!.args as { cmd: string; args: unknown };
    expect(sent).toEqual({ cmd: name, args });
  });

  it('refuses screenshots and external subtitles with the texts the user sees', async () => {
    await expect(cmd.screenshot()).rejects.toBe('Capture non disponible avec ce lecteur');
    await expect(cmd.addSubtitle('/tmp/a.srt')).rejects.toBe('Sous-titres externes non disponibles avec ce lecteur');
  });
});

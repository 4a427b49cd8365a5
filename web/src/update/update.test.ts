import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { store, initialState } from '../store/store';
import { installFakeTransport, settle, type FakeTransport } from '../testing/fakeTransport';
import { createUpdateChecker, isNewerVersion, type Updater, type UpdaterEvent, type UpdaterRelease } from './update';

describe('isNewerVersion', () => {
  it.each([
    ['0.2.40', '0.2.37', true],
    ['0.2.37', '0.2.37', false],
    ['0.3', '0.2.99', true],
    ['0.2', '0.2.0', false],
    ['0.2.37', '0.2.40', false],
    ['1.0.x', '1.0.0', false],
    ['1.0.1', '1.0.x', true],
  ])('%s newer than %s: %s', (a, b, newer) => expect(isNewerVersion(a, b)).toBe(newer));
});

function fakeUpdater(found: UpdaterRelease | null | Error) {
  const checks: number[] = [];
  let events: UpdaterEvent[] = [];
  let installError: unknown = null;
  let release: (() => void) | null = null;
  const updater: Updater & { restarted: number } = {
    restarted: 0,
    check: (timeout) => {
      checks.push(timeout);
      return new Promise((resolve, reject) => {
        release = () => (found instanceof Error ? reject(found.message) : resolve(found));
      });
    },
    async downloadAndInstall(_r, onEvent) {
      for (const e of events) onEvent(e);
      if (installError) throw installError;
    },
    async restart() {
      updater.restarted++;
    },
  };
  return {
    updater,
    checks,
    answer: () => release?.(),
    setEvents: (e: UpdaterEvent[]) => (events = e),
    failInstall: (e: unknown) => (installError = e),
  };
}

const notices: Array<[string, string, string]> = [];
const notify = (title: string, message: string, kind: string) => void notices.push([title, message, kind]);

beforeEach(() => {
  store.setState(initialState());
  notices.length = 0;
});

describe('desktop check', () => {
  it('two manual checks started together send one request and both get the answer', async () => {
    const f = fakeUpdater({ version: '0.2.40', body: 'Corrections', date: '2026-12-01' });
    const c = createUpdateChecker({ updater: f.updater, notify, platform: () => 'linux' });
    const a = c.updateCheck(true);
    const b = c.updateCheck(true);
    f.answer();
    const expected = { version: '0.2.40', notes: 'Corrections', date: '2026-12-01' };
    await expect(a).resolves.toEqual(expected);
    await expect(b).resolves.toEqual(expected);
    expect(f.checks).toEqual([30000]);
    expect(store.getState().update).toEqual(expected);
    expect(notices).toEqual([]);
    expect(c.running()).toBe(false);
  });

  it('no update: a manual check says so, an automatic one stays silent', async () => {
    const f = fakeUpdater(null);
    const c = createUpdateChecker({ updater: f.updater, notify, platform: () => 'linux' });
    store.getState().setUpdate({ version: '9', notes: '', date: null });
    const manual = c.updateCheck(true);
    f.answer();
    await expect(manual).resolves.toBeNull();
    const auto = c.updateCheck(false);
    f.answer();
    await auto;
    expect(store.getState().update).toBeNull();
    expect(notices).toEqual([['Mise à jour', 'Vous utilisez la dernière version.', 'success']]);
  });

  it('a failure keeps the stored update and is a notice only when manual', async () => {
    const f = fakeUpdater(new Error('timeout'));
    const c = createUpdateChecker({ updater: f.updater, notify, platform: () => 'linux' });
    store.getState().setUpdate({ version: '0.2.40', notes: '', date: null });
    const auto = c.updateCheck(false);
    f.answer();
    await auto;
    const manual = c.updateCheck(true);
    f.answer();
    await manual;
    expect(store.getState().update?.version).toBe('0.2.40');
    expect(notices).toEqual([['Mise à jour', 'Vérification impossible : timeout', 'error']]);
  });
});

describe('desktop installation', () => {
  it('shows the received part of a known length, then restarts', async () => {
    const f = fakeUpdater({ version: '0.2.40' });
    const c = createUpdateChecker({ updater: f.updater, notify, platform: () => 'linux' });
    const seen: Array<number | null> = [];
    const stop = store.subscribe((s, before) => s.updateProgress !== before.updateProgress && seen.push(s.updateProgress));
    f.setEvents([
      { event: 'Started', data: { contentLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 250 } },
      { event: 'Progress', data: { chunkLength: 750 } },
      { event: 'Finished' },
    ]);
    const install = c.installAppUpdate();
    await settle();
    f.answer();
    await install;
    stop();
    expect(seen).toEqual([0, 0.25, 0.99, 1]);
    expect(f.updater.restarted).toBe(1);
  });

  it('an unknown length shows 50 % until it finishes; a refused package goes back with a notice', async () => {
    const f = fakeUpdater({ version: '0.2.40' });
    const c = createUpdateChecker({ updater: f.updater, notify, platform: () => 'linux' });
    const check = c.updateCheck(false);
    f.answer();
    await check;
    const seen: Array<number | null> = [];
    const stop = store.subscribe((s, before) => s.updateProgress !== before.updateProgress && seen.push(s.updateProgress));
    f.setEvents([{ event: 'Started', data: { contentLength: null } }, { event: 'Progress', data: { chunkLength: 10 } }]);
    f.failInstall('signature verification failed');
    await c.installAppUpdate();
    stop();
    expect(seen).toEqual([0, 0.5, null]);
    expect(f.updater.restarted).toBe(0);
    expect(store.getState().update?.version).toBe('0.2.40');
    expect(notices).toEqual([['Mise à jour', 'Installation impossible : signature verification failed', 'error']]);
  });

  it('without any update nothing is installed', async () => {
    const f = fakeUpdater(null);
    const c = createUpdateChecker({ updater: f.updater, notify, platform: () => 'linux' });
    const install = c.installAppUpdate();
    await settle();
    f.answer();
    await install;
    expect(store.getState().updateProgress).toBeNull();
    expect(f.updater.restarted).toBe(0);
  });
});

describe('other hosts', () => {
  let fake: FakeTransport;
  afterEach(() => fake?.uninstall());

  it('iOS: the store brings updates', async () => {
    const f = fakeUpdater(null);
    const c = createUpdateChecker({ updater: f.updater, notify, platform: () => 'ios' });
    await expect(c.updateCheck(true)).resolves.toBeNull();
    expect(f.checks).toEqual([]);
    expect(notices).toEqual([['Mise à jour', 'Les mises à jour arrivent par la boutique.', 'info']]);
  });

  it('Android: a newer release is announced once per version, also by automatic checks', async () => {
    fake = installFakeTransport({
      check_android_update: { version: '0.2.40', url: 'https://example.org/o.apk', sha256: null, notes: 'N' },
      app_info: { version: '0.2.37' },
    });
    const c = createUpdateChecker({ notify, platform: () => 'android' });
    const first = await c.updateCheck(false);
    await c.updateCheck(false);
    expect(first).toEqual({
      version: '0.2.40',
      notes: 'N',
      date: null,
      android: { url: 'https://example.org/o.apk', sha256: null, fileName: 'Orvane Player_0.2.40_android.apk' },
    });
    expect(notices).toEqual([['Version 0.2.40 disponible', 'Réglages → À propos → Installer la mise à jour.', 'info']]);
    fake.set('check_android_update', { version: '0.2.37', url: 'https://example.org/o.apk' });
    await c.updateCheck(true);
    expect(store.getState().update).toBeNull();
    expect(notices.at(-1)).toEqual(['Mise à jour', 'Vous utilisez la dernière version (0.2.37).', 'success']);
  });
});

describe('the host decides the release path, not the reported platform', () => {
  let fake: FakeTransport;
  afterEach(() => {
    fake?.uninstall();
    delete window.__ORVANE_HOST__;
  });

  it.each([
    ['android', 'linux', 'desktop'],
    ['ios', 'linux', 'desktop'],
    ['linux', 'android', 'android'],
  ])('app_info says %s on a %s host: the %s path', async (reported, host, path) => {
    window.__ORVANE_HOST__ = { transport: 'http', token: 't', platform: host, nativePlayer: false };
    store.setState({ platform: reported });
    fake = installFakeTransport({ check_android_update: { version: '0.2.37', url: 'https://example.org/o.apk' }, app_info: { version: '0.2.37' } });
    const f = fakeUpdater(null);
    const c = createUpdateChecker({ updater: f.updater, notify });
    const done = c.updateCheck(true);
    await settle();
    f.answer();
    await done;
    expect({ desktop: f.checks.length, android: fake.calls('check_android_update').length }).toEqual(
      path === 'desktop' ? { desktop: 1, android: 0 } : { desktop: 0, android: 1 },
    );
    expect(notices.some(([, message]) => message.includes('boutique'))).toBe(false);
  });
});

describe('automatic checks', () => {
  it('run 20 s after start, then every 6 hours, until cancelled', () => {
    vi.useFakeTimers();
    const f = fakeUpdater(null);
    const c = createUpdateChecker({ updater: f.updater, notify, platform: () => 'linux' });
    const cancel = c.startUpdateChecks();
    vi.advanceTimersByTime(19_999);
    expect(f.checks).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(f.checks).toHaveLength(1);
    f.answer();
    return Promise.resolve().then(async () => {
      await vi.advanceTimersByTimeAsync(21_600_000);
      expect(f.checks).toHaveLength(2);
      cancel();
      await vi.advanceTimersByTimeAsync(21_600_000 * 2);
      expect(f.checks).toHaveLength(2);
      vi.useRealTimers();
    });
  });
});

// The update check: 20 s after start, then every 6 hours, and by hand from
// the settings. On this desktop host the shell's updater answers; it only
// installs a package whose signature verifies against the configured key.
import { api, errorText, hostDescriptor, invoke, isAndroid, nativePlayer, on, updatesFromStore, type NativeListener } from '../api';
import { store, type AvailableUpdate } from '../store/store';

export const FIRST_CHECK_MS = 20_000;
export const CHECK_EVERY_MS = 21_600_000;
export const CHECK_TIMEOUT_MS = 30_000;

// a newer than b: parts compared as decimal integers, a missing or
// non-numeric part counting as 0.
export function isNewerVersion(a: string, b: string): boolean {
  const parse = (v: string) => String(v ?? '').split('.').map((p) => (/^\d+$/.test(p.trim()) ? parseInt(p.trim(), 10) : 0));
  const x = parse(a);
  const y = parse(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d !== 0) return d > 0;
  }
  return false;
}

// What the shell's updater answers to a check: nothing, or the update it found.
export interface UpdaterRelease {
  rid?: number;
  version: string;
  body?: string | null;
  date?: string | null;
  [key: string]: unknown;
}

// The shell's updater, behind a small face so tests can stand in for it.
export interface Updater {
  check(timeoutMs: number): Promise<UpdaterRelease | null>;
  downloadAndInstall(release: UpdaterRelease, onEvent: (event: UpdaterEvent) => void): Promise<void>;
  restart(): Promise<void>;
}

export type UpdaterEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export const shellUpdater: Updater = {
  async check(timeoutMs) {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject('Délai dépassé'), timeoutMs);
    });
    try {
      const found = await Promise.race([invoke<UpdaterRelease | null>('plugin:updater|check', { timeout: timeoutMs }), timeout]);
      return found && typeof found === 'object' && typeof found.version === 'string' ? found : null;
    } finally {
      clearTimeout(timer);
    }
  },
  async downloadAndInstall(release, onEvent) {
    // The shell reports progress as the event "updater:progress" while the call runs.
    const stop = await on<UpdaterEvent>('updater:progress', onEvent);
    try {
      await invoke('plugin:updater|download_and_install', { rid: release.rid ?? null });
    } finally {
      await stop().catch(() => {});
    }
  },
  async restart() {
    await invoke('plugin:process|restart');
  },
};

type Notify = (title: string, message: string, kind: 'error' | 'success' | 'info') => void;

export interface UpdateCheckDeps {
  updater?: Updater;
  notify?: Notify;
  platform?: () => string;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (t: unknown) => void;
}

export function createUpdateChecker(deps: UpdateCheckDeps = {}) {
  const updater = deps.updater ?? shellUpdater;
  const notify: Notify = deps.notify ?? ((title, message, kind) => store.getState().toast(title, message, kind));
  // The host the program really runs on: the platform that app_info reports
  // may be overridden to try another layout, which must not change the release path.
  const platform = deps.platform ?? (() => hostDescriptor()?.platform ?? '');
  const setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimer ?? ((t) => clearTimeout(t as ReturnType<typeof setTimeout>));

  let running: Promise<AvailableUpdate | null> | null = null;
  let kept: UpdaterRelease | null = null;

  const onIos = () => platform() === 'ios' || updatesFromStore();
  const onAndroid = () => platform() === 'android' || isAndroid();

  async function checkAndroid(manual: boolean): Promise<AvailableUpdate | null> {
    const s = store.getState();
    try {
      const [release, info] = await Promise.all([api.checkAndroidUpdate(), api.appInfo()]);
      const r = (release ?? {}) as Record<string, unknown>;
      const version = typeof r.version === 'string' ? r.version : '';
      const url = typeof r.url === 'string' ? r.url : '';
      if (!version || !url || !isNewerVersion(version, info.version)) {
        s.setUpdate(null);
        if (manual) notify('Mise à jour', `Vous utilisez la dernière version (${info.version}).`, 'success');
        return null;
      }
      const update: AvailableUpdate = {
        version,
        notes: typeof r.notes === 'string' ? r.notes : '',
        date: r.publishedAt != null ? String(r.publishedAt) : r.date != null ? String(r.date) : null,
        android: {
          url,
          sha256: typeof r.sha256 === 'string' ? r.sha256 : null,
          fileName: typeof r.fileName === 'string' && r.fileName ? r.fileName : `Orvane Player_${version}_android.apk`,
        },
      };
      const before = store.getState().update;
      store.getState().setUpdate(update);
      if (before?.version !== version) notify(`Version ${version} disponible`, 'Réglages → À propos → Installer la mise à jour.', 'info');
      return update;
    } catch (e) {
      if (manual) notify('Mise à jour', `Vérification impossible : ${errorText(e)}`, 'error');
      return null;
    }
  }

  async function checkDesktop(manual: boolean): Promise<AvailableUpdate | null> {
    try {
      const found = await updater.check(CHECK_TIMEOUT_MS);
      if (!found) {
        kept = null;
        store.getState().setUpdate(null);
        if (manual) notify('Mise à jour', 'Vous utilisez la dernière version.', 'success');
        return null;
      }
      kept = found;
      const update: AvailableUpdate = { version: found.version, notes: found.body ?? '', date: found.date ?? null };
      store.getState().setUpdate(update);
      return update;
    } catch (e) {
      if (manual) notify('Mise à jour', `Vérification impossible : ${errorText(e)}`, 'error');
      return null;
    }
  }

  function updateCheck(manual = false): Promise<AvailableUpdate | null> {
    if (running) return running;
    const run = async () => {
      if (onIos()) {
        store.getState().setUpdate(null);
        if (manual) notify('Mise à jour', 'Les mises à jour arrivent par la boutique.', 'info');
        return null;
      }
      return onAndroid() ? checkAndroid(manual) : checkDesktop(manual);
    };
    running = run().finally(() => {
      running = null;
    });
    return running;
  }

  async function installAndroid() {
    let update = store.getState().update;
    if (!update?.android) update = await updateCheck(true);
    if (!update?.android || store.getState().updateProgress !== null) return;
    const s = store.getState();
    s.setUpdateProgress(0);
    let listener: NativeListener | null = null;
    const unregister = () => {
      const l = listener;
      listener = null;
      void l?.unregister().catch(() => {});
    };
    try {
      listener = await nativePlayer.on('update', (payload) => {
        const ev = (payload ?? {}) as { error?: string; done?: boolean; progress?: number };
        if (ev.error) {
          store.getState().setUpdateProgress(null);
          notify('Mise à jour', `Téléchargement impossible : ${ev.error}`, 'error');
          unregister();
        } else if (ev.done) {
          store.getState().setUpdateProgress(1);
          setTimer(() => store.getState().setUpdateProgress(null), 20_000);
          unregister();
        } else {
          store.getState().setUpdateProgress(Math.min(0.99, Number(ev.progress) || 0));
        }
      });
      const reply = (await nativePlayer.installUpdate({ ...update.android })) as { needsPermission?: boolean; permission?: boolean } | null;
      if (reply && (reply.needsPermission || reply.permission)) {
        store.getState().setUpdateProgress(null);
        unregister();
        notify(
          'Autorisation nécessaire',
          'Autorisez Orvane Player à installer des applications, puis revenez et touchez à nouveau Installer.',
          'info',
        );
      }
    } catch (e) {
      store.getState().setUpdateProgress(null);
      unregister();
      notify('Mise à jour', errorText(e), 'error');
    }
  }

  async function installDesktop() {
    if (!kept) await updateCheck(false);
    const release = kept;
    if (!release) return;
    store.getState().setUpdateProgress(0);
    let total = 0;
    let received = 0;
    try {
      await updater.downloadAndInstall(release, (ev) => {
        if (ev.event === 'Started') {
          total = ev.data?.contentLength ?? 0;
        } else if (ev.event === 'Progress') {
          received += ev.data?.chunkLength ?? 0;
          store.getState().setUpdateProgress(total > 0 ? Math.min(0.99, received / total) : 0.5);
        } else if (ev.event === 'Finished') {
          store.getState().setUpdateProgress(1);
        }
      });
      await updater.restart();
    } catch (e) {
      store.getState().setUpdateProgress(null);
      notify('Mise à jour', `Installation impossible : ${errorText(e)}`, 'error');
    }
  }

  async function installAppUpdate() {
    if (onIos()) return;
    if (onAndroid()) return installAndroid();
    return installDesktop();
  }

  // The automatic checks: once after 20 s, then every 6 hours. Answers the
  // function that cancels both.
  function startUpdateChecks(): () => void {
    let every: unknown = null;
    let cancelled = false;
    const tick = () => {
      if (cancelled) return;
      void updateCheck(false);
      every = setTimer(tick, CHECK_EVERY_MS);
    };
    const first = setTimer(tick, FIRST_CHECK_MS);
    return () => {
      cancelled = true;
      clearTimer(first);
      if (every !== null) clearTimer(every);
    };
  }

  return { updateCheck, installAppUpdate, startUpdateChecks, running: () => running !== null };
}

const checker = createUpdateChecker();
export const updateCheck = checker.updateCheck;
export const installAppUpdate = checker.installAppUpdate;
export const startUpdateChecks = checker.startUpdateChecks;
export const updateCheckRunning = checker.running;

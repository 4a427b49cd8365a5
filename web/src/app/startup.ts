// The page's start: player listeners, store load, the core's events, the
// update check, the global error handlers and the settings that the page
// follows (language, tab changes). Runs once for the page's life.
import { api, errorText, isRemotePlatform, on, EVENTS } from '../api';
import { setLanguage } from '../i18n';
import { player } from '../player';
import { reportUiError } from '../reports/reportUiError';
import { onPageEvent, PAGE_EVENTS } from '../store/page';
import { store } from '../store/store';
import { startUpdateChecks } from '../update/update';
import * as core from './coreEvents';
import { onDesktopKeyDown, onDesktopWheel } from './desktopShortcuts';

declare global {
  interface Window {
    __orvaneReady?: boolean;
  }
}

export interface StartHooks {
  onLoaded(): void;
  onSchedule(channel: unknown): void;
}

function messageOf(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

export function onUnhandledRejection(ev: PromiseRejectionEvent) {
  const reason = ev.reason;
  console.error('[orvane] unhandled rejection', reason);
  const text = messageOf(reason);
  const s = store.getState();
  if (text.includes('Mise à jour déjà en cours')) s.toast('Actualisation', text, 'info');
  else s.toast('Erreur interne', text, 'error');
  void reportUiError('js', text, reason instanceof Error ? (reason.stack ?? '') : '');
}

export function onUncaughtError(ev: ErrorEvent) {
  const message = ev.error instanceof Error ? ev.error.message : ev.message;
  store.getState().toast('Erreur interne', message, 'error');
  const stack = ev.error instanceof Error ? (ev.error.stack ?? '') : '';
  void reportUiError('js', message, `${ev.filename}:${ev.lineno}\n${stack}`);
}

export function startApp(hooks: StartHooks): () => void {
  const stops: Array<() => void> = [];
  let loaded = false;

  // 1. Player listeners, then the store, then the page counts as loaded.
  const sequence = async () => {
    try {
      await player.initPlayerListeners();
    } catch (e) {
      void reportUiError('js', `Player listeners: ${errorText(e)}`);
    }
    await store.getState().load();
    loaded = true;
    hooks.onLoaded();
    afterLoad();
  };
  // A failed load stays unhandled on purpose: the rejection handler shows and reports it.
  void sequence();

  // 2. The core's events, in this order, with the update check among them.
  const subscribe = <T>(event: string, handler: (payload: T) => void) => {
    on<T>(event, handler).then(
      (stop) => stops.push(() => void stop().catch(() => {})),
      (e) => void reportUiError('js', `Event ${event}: ${errorText(e)}`),
    );
  };
  subscribe(EVENTS.playlistProgress, core.onPlaylistProgress);
  subscribe(EVENTS.playlistUpdated, core.onPlaylistUpdated);
  stops.push(startUpdateChecks());
  subscribe(EVENTS.epgProgress, core.onEpgProgress);
  subscribe(EVENTS.startupRefresh, core.onStartupRefresh);
  subscribe(EVENTS.recordingChanged, core.onRecordingChanged);
  subscribe(EVENTS.reminderDue, core.onReminderDue);
  subscribe(EVENTS.playerLog, core.onPlayerLog);

  // 3. A channel to record by time opens the schedule dialog.
  stops.push(onPageEvent(PAGE_EVENTS.schedule, (channel) => hooks.onSchedule(channel)));

  // 4. Global error handlers.
  window.addEventListener('unhandledrejection', onUnhandledRejection);
  window.addEventListener('error', onUncaughtError);
  stops.push(() => window.removeEventListener('unhandledrejection', onUnhandledRejection));
  stops.push(() => window.removeEventListener('error', onUncaughtError));

  // 7. The language follows the settings; French until they are loaded.
  let language: unknown = undefined;
  const followLanguage = () => {
    const next = store.getState().settings?.language;
    if (next === language) return;
    language = next;
    setLanguage(next);
  };
  followLanguage();
  stops.push(store.subscribe(followLanguage));

  // Leaving the live tab stops a live channel unless the player is detached.
  stops.push(
    store.subscribe((now, before) => {
      if (now.tab === before.tab || now.tab === 'live') return;
      if (now.playing?.kind === 'live' && now.playerMode !== 'detached') void player.stop().catch(() => {});
    }),
  );

  function afterLoad() {
    const s = store.getState();
    // 5. Ready once loaded with settings.
    if (loaded && s.settings) window.__orvaneReady = true;
    if (isRemotePlatform(s.platform)) {
      // 6. Remote platforms refresh the current playlist at start.
      const id = s.playlistId;
      if (id) {
        api.startupRefresh(id).then(
          (started) => {
            if (started === true) store.getState().setBootRefresh(id);
          },
          (e) => void reportUiError('js', `Startup refresh: ${errorText(e)}`),
        );
      }
    } else {
      // 8. Desktop platforms: keyboard shortcuts and the wheel over the video.
      window.addEventListener('keydown', onDesktopKeyDown);
      window.addEventListener('wheel', onDesktopWheel, { passive: true });
      stops.push(() => window.removeEventListener('keydown', onDesktopKeyDown));
      stops.push(() => window.removeEventListener('wheel', onDesktopWheel));
    }
  }

  return () => {
    for (const stop of stops.splice(0)) stop();
  };
}

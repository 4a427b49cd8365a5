// The remote key layer: turns keyboard and remote keys into a small set of
// key names, filters key bursts, recognises a long press of OK, and hands
// each key to the topmost screen handler that takes it. Installed by the
// remote-control layouts; the desktop layout has its own shortcuts.

export type KeyHandler = (key: string, event?: KeyboardEvent) => boolean;
export type KeyLayer = 0 | 1 | 2;

export const BURST_SAME_KEY_MS = 90;
export const REPEAT_START_MS = 450;
export const LONG_PRESS_MS = 700;
export const KEY_LOG_LIMIT = 60;

const GLOBAL_KEYS = new Set(['Red', 'Green', 'Yellow', 'Blue', 'Info', 'Guide', 'Favorites', ...Array.from({ length: 10 }, (_, i) => `Digit${i}`)]);

const SAME_NAME = new Set(['ChannelUp', 'ChannelDown', 'Info', 'Guide', 'Captions', 'AudioTrack', 'Favorites']);
const COLOURS: Record<string, string> = { ColorF0Red: 'Red', ColorF1Green: 'Green', ColorF2Yellow: 'Yellow', ColorF3Blue: 'Blue' };
const DIRECT: Record<string, string> = {
  Enter: 'Enter',
  NumpadEnter: 'Enter',
  ' ': 'MediaPlayPause',
  Escape: 'Back',
  GoBack: 'Back',
  BrowserBack: 'Back',
  ContextMenu: 'Menu',
  PageUp: 'ChannelUp',
  PageDown: 'ChannelDown',
};

type KeyEventish = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>;

export function normalizeKey(e: KeyEventish): string | null {
  const key = e.key;
  if (key in DIRECT) return DIRECT[key];
  if (key.startsWith('Arrow')) return key;
  if (key in COLOURS) return COLOURS[key];
  if (key.startsWith('Media') || SAME_NAME.has(key)) return key;
  if (/^[0-9]$/.test(key)) return `Digit${key}`;
  if (!e.ctrlKey && !e.altKey && !e.metaKey) {
    if (key === 'i') return 'Info';
    if (key === 'm') return 'Menu';
  }
  return null;
}

// Text fields, text areas, drop-down lists and editable elements keep their keys.
export function focusInField(target: EventTarget | Element | null = typeof document !== 'undefined' ? document.activeElement : null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== 'string') return false;
  const tag = el.tagName.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') {
    const type = ((el as HTMLInputElement).type || 'text').toLowerCase();
    return !['button', 'checkbox', 'radio', 'range', 'submit', 'reset', 'color', 'file', 'image'].includes(type);
  }
  return el.isContentEditable === true;
}

interface Entry {
  handler: KeyHandler;
  layer: KeyLayer;
}

export interface KeyLayerOptions {
  now?: () => number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
  inField?: () => boolean;
}

export function createKeyLayer(options: KeyLayerOptions = {}) {
  const now = options.now ?? (() => performance.now());
  const setTimer = options.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = options.clearTimer ?? ((t) => clearTimeout(t as ReturnType<typeof setTimeout>));
  const inField = options.inField ?? (() => focusInField());

  const entries: Entry[] = [];
  const globalSubscribers = new Set<(key: string) => void>();
  const log: string[] = [];
  let lastLogAt: number | null = null;
  // While a PIN is typed the log keeps the timing of the keys, never which.
  let secretEntries = 0;
  let longPressMode = false;
  let okHeld = false;
  let longFired = false;
  let longTimer: unknown = null;
  let lastKey: string | null = null;
  let lastKeyAt = -Infinity;
  let sequenceStart = -Infinity;

  function logKey(key: string, repeated: boolean, ignored: boolean) {
    const t = now();
    const gap = lastLogAt === null ? 0 : Math.round(t - lastLogAt);
    lastLogAt = t;
    const shown = secretEntries > 0 ? '(code PIN)' : key;
    log.push(`+${gap}ms ${shown}${repeated ? ' (répété)' : ''}${ignored ? ' ignoré' : ''}`);
    if (log.length > KEY_LOG_LIMIT) log.splice(0, log.length - KEY_LOG_LIMIT);
  }

  function dispatch(key: string, event?: KeyboardEvent): boolean {
    if (GLOBAL_KEYS.has(key)) for (const fn of [...globalSubscribers]) fn(key);
    for (const layer of [2, 1, 0] as const) {
      for (let i = entries.length - 1; i >= 0; i--) {
        const entry = entries[i];
        if (entry?.layer === layer && entry.handler(key, event)) return true;
      }
    }
    return false;
  }

  function fireLong() {
    longTimer = null;
    if (!okHeld || longFired) return;
    longFired = true;
    dispatch('LongEnter');
  }

  function keyDown(e: KeyboardEvent) {
    if (e.repeat && (e.key === 'Enter' || e.key === 'NumpadEnter')) {
      if (longPressMode && okHeld && !longFired) {
        if (longTimer !== null) clearTimer(longTimer);
        fireLong();
      }
      e.preventDefault();
      return;
    }
    if (e.repeat && e.key === 'Escape') return;
    const key = normalizeKey(e);
    if (!key) return;
    const field = inField();
    if (field && !['ArrowUp', 'ArrowDown', 'Enter', 'Back'].includes(key)) return;
    if (key !== 'Enter') {
      const t = now();
      const newPress = !e.repeat && !(key === lastKey && t - lastKeyAt < BURST_SAME_KEY_MS);
      if (newPress) {
        sequenceStart = t;
      } else if (key !== lastKey || t - sequenceStart < REPEAT_START_MS || t - lastKeyAt < BURST_SAME_KEY_MS) {
        logKey(key, e.repeat, true);
        if (!field) e.preventDefault();
        return;
      }
      lastKey = key;
      lastKeyAt = t;
    }
    logKey(key, e.repeat, false);
    if (key === 'Enter' && longPressMode && !field) {
      e.preventDefault();
      if (okHeld) return;
      okHeld = true;
      longFired = false;
      longTimer = setTimer(fireLong, LONG_PRESS_MS);
      return;
    }
    if (dispatch(key, e) || (key.startsWith('Arrow') && !field)) e.preventDefault();
  }

  function keyUp(e: KeyboardEvent) {
    if ((e.key !== 'Enter' && e.key !== 'NumpadEnter') || !okHeld) return;
    okHeld = false;
    if (longTimer !== null) clearTimer(longTimer);
    longTimer = null;
    if (!longFired) dispatch('Enter', e);
    longFired = false;
  }

  return {
    keyDown,
    keyUp,
    dispatch,
    register(handler: KeyHandler, layer: KeyLayer = 1): () => void {
      const entry: Entry = { handler, layer };
      entries.push(entry);
      return () => {
        const at = entries.indexOf(entry);
        if (at >= 0) entries.splice(at, 1);
      };
    },
    setLongPressMode(on: boolean) {
      longPressMode = on;
    },
    subscribeGlobalKeys(fn: (key: string) => void): () => void {
      globalSubscribers.add(fn);
      return () => globalSubscribers.delete(fn);
    },
    keyLogText: () => log.join('\n'),
    // Hides the keys from the log until the answered function is called.
    hideKeysInLog(): () => void {
      secretEntries++;
      let released = false;
      return () => {
        if (released) return;
        released = true;
        secretEntries--;
      };
    },
  };
}

export type KeyLayerInstance = ReturnType<typeof createKeyLayer>;

declare global {
  interface Window {
    __orvaneKey?: (key: string) => 'ok' | 'exit';
  }
}

// The page's one layer; installing it is idempotent.
export const remoteKeyLayer = createKeyLayer();
let installed = false;

export function installKeyLayer() {
  if (installed) return;
  installed = true;
  window.addEventListener('keydown', remoteKeyLayer.keyDown);
  window.addEventListener('keyup', remoteKeyLayer.keyUp);
  window.__orvaneKey = (key: string) => (remoteKeyLayer.dispatch(key) ? 'ok' : 'exit');
}

export function keyLayerInstalled() {
  return installed;
}

export function keyLogText(): string {
  return installed ? remoteKeyLayer.keyLogText() : '';
}

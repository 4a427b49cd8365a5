// The set-top-box layout's own preferences, kept in local storage: skip
// interval, picture aspect, whether colour-key hints show, the two most
// recent channels; and the sleep timer (not kept).
import { createStore } from 'zustand/vanilla';
import { STORAGE_KEYS } from '../../store/page';

export const SKIP_CHOICES = [0, 10, 30, 60, 180, 300, 600] as const;
export const SLEEP_CHOICES = [0, 10, 20, 30, 45, 60, 90, 120, 180, 240] as const;
export const ASPECT_CHOICES = [
  { value: '-1', label: '16:9 Original' },
  { value: '2.35', label: 'Plein' },
  { value: '4:3', label: '4:3' },
  { value: '16:9', label: '16:9 forcé' },
] as const;

export interface BoxPrefs {
  skipSecs: number;
  skipChosen: boolean;
  aspect: string;
  shortcuts: boolean;
  lastChannelIds: string[];
  sleepMinutes: number;
  sleepEndsAt: number | null;
}

interface Stored {
  skipSecs?: unknown;
  skipChosen?: unknown;
  aspect?: unknown;
  shortcuts?: unknown;
  lastChannelIds?: unknown;
}

const DEFAULTS: BoxPrefs = { skipSecs: 10, skipChosen: false, aspect: '-1', shortcuts: false, lastChannelIds: [], sleepMinutes: 0, sleepEndsAt: null };

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

// A stored skip interval counts only once the user has chosen one.
export function readBoxPrefs(text: string | null): BoxPrefs {
  let stored: Stored = {};
  try {
    const parsed = text ? JSON.parse(text) : {};
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) stored = parsed as Stored;
  } catch {
    stored = {};
  }
  const chosen = stored.skipChosen === true && (SKIP_CHOICES as readonly number[]).includes(Number(stored.skipSecs));
  const aspect = ASPECT_CHOICES.some((a) => a.value === stored.aspect) ? String(stored.aspect) : DEFAULTS.aspect;
  const ids = Array.isArray(stored.lastChannelIds) ? stored.lastChannelIds.filter((x): x is string => typeof x === 'string').slice(0, 2) : [];
  return { ...DEFAULTS, skipSecs: chosen ? Number(stored.skipSecs) : DEFAULTS.skipSecs, skipChosen: chosen, aspect, shortcuts: stored.shortcuts === true, lastChannelIds: ids };
}

// Seconds skipped by one step: "Auto" (0) follows the title's duration.
export function skipSeconds(prefs: Pick<BoxPrefs, 'skipSecs'>, durationSecs: number | null | undefined): number {
  if (prefs.skipSecs > 0) return prefs.skipSecs;
  const d = Number(durationSecs);
  if (!(d > 0)) return 10;
  return Math.max(10, Math.min(120, Math.round(d / 50 / 5) * 5));
}

// Minutes below an hour, else hours and minutes.
export function sleepLabel(minutes: number): string {
  if (minutes < 60) return `${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m ? `${h} h ${String(m).padStart(2, '0')}` : `${h} h`;
}

export function skipLabel(secs: number): string {
  if (secs === 0) return 'Auto';
  return secs < 60 ? `${secs} s` : `${secs / 60} min`;
}

export function createBoxPrefsStore(read = () => storage()?.getItem(STORAGE_KEYS.boxPrefs) ?? null, write = (text: string) => storage()?.setItem(STORAGE_KEYS.boxPrefs, text)) {
  const store = createStore<BoxPrefs>()(() => readBoxPrefs(read()));
  const save = () => {
    const s = store.getState();
    try {
      write(JSON.stringify({ skipSecs: s.skipSecs, skipChosen: s.skipChosen, aspect: s.aspect, shortcuts: s.shortcuts, lastChannelIds: s.lastChannelIds }));
    } catch {
      // storage full or refused: the choice lasts for this session
    }
  };
  return {
    store,
    setSkip(secs: number) {
      store.setState({ skipSecs: secs, skipChosen: true });
      save();
    },
    setAspect(aspect: string) {
      store.setState({ aspect });
      save();
    },
    showShortcuts() {
      if (store.getState().shortcuts) return;
      store.setState({ shortcuts: true });
      save();
    },
    rememberChannel(id: string) {
      const ids = store.getState().lastChannelIds;
      if (ids[0] === id) return;
      store.setState({ lastChannelIds: [id, ...ids.filter((x) => x !== id)].slice(0, 2) });
      save();
    },
    setSleep(minutes: number, now = Date.now()) {
      store.setState({ sleepMinutes: minutes, sleepEndsAt: minutes > 0 ? now + minutes * 60_000 : null });
    },
  };
}

export const boxPrefsStore = createBoxPrefsStore();

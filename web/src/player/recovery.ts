// Live recovery rules: when a failing or frozen live channel is tried again,
// and when the page gives up on it. Pure values and decisions; the timers
// live in the player module.

export const RETRY_DELAYS_SECS = [2, 3, 5, 8, 10, 15, 20, 30];
export const GIVE_UP_WINDOW_MS = 180_000;
export const ACCESS_FAILURES_TOLERATED = 2;
export const CLEAN_PLAY_RESET_MS = 20_000;
export const FROZEN_CHECK_MS = 2_000;
export const FROZEN_THRESHOLD_MS = 10_000;
export const ADVANCE_EPSILON_SECS = 0.05;
export const VOD_RETRY_LIMIT = 2;
export const VOD_RETRY_DELAY_MS = 4_000;
export const VOD_RETRY_KEEP_POSITION_ABOVE = 5;
export const PROGRESS_SAVE_MS = 8_000;
export const PROGRESS_REMEMBER_AFTER_MS = 3_000;
export const BEAT_MS = 10_000;
export const LAST_ERROR_LIMIT = 160;

export interface Recovery {
  retries: number;
  firstFailureAt: number; // 0 = no failure in this run
  accessFailures: number;
  lastPos: number; // -1 = nothing observed yet
  lastAdvanceAt: number;
  advanceSeen: boolean;
  retryTimer: ReturnType<typeof setTimeout> | null;
  cleanSince: number; // 0 = not running clean
}

export function freshRecovery(now: number): Recovery {
  return { retries: 0, firstFailureAt: 0, accessFailures: 0, lastPos: -1, lastAdvanceAt: now, advanceSeen: false, retryTimer: null, cleanSince: 0 };
}

// An end whose error names HTTP with one of the statuses as a whole number.
function hasHttpStatus(error: string | null | undefined, statuses: number[]): boolean {
  if (!error) return false;
  const re = /HTTP\s+(\d+)(?!\d)/g;
  for (let m = re.exec(error); m; m = re.exec(error)) {
    if (statuses.includes(Number(m[1]))) return true;
  }
  return false;
}

export const isAccessFailure = (error: string | null | undefined) => hasHttpStatus(error, [401, 403, 404, 410]);
export const isBusyFailure = (error: string | null | undefined) => hasHttpStatus(error, [503, 429, 509]);

export function retryDelaySecs(retries: number): number {
  return RETRY_DELAYS_SECS[Math.min(retries, RETRY_DELAYS_SECS.length - 1)];
}

// Whether a new retry is still allowed, after counting this failure.
export function mayRetry(rec: Recovery, now: number): boolean {
  return now - rec.firstFailureAt <= GIVE_UP_WINDOW_MS && rec.accessFailures <= ACCESS_FAILURES_TOLERATED;
}

// Automatic resume: a saved position worth going back to.
export function resumePosition(saved: [number, number] | null | undefined): number | null {
  if (!saved) return null;
  const [pos, dur] = saved;
  return dur > 0 && pos / dur < 0.92 && pos > 30 ? pos : null;
}

// The native module's resize modes for an aspect value.
export function resizeModeOf(value: string | null | undefined): string {
  if (value === '-1' || !value) return 'fit';
  if (value === '16:9' || value === '4:3') return value;
  return 'zoom';
}

// A log line's text without its leading bracketed tag, cut for the store.
export function lastErrorText(text: string): string {
  return text.replace(/^\[[^\]]*\]\s*/, '').slice(0, LAST_ERROR_LIMIT);
}

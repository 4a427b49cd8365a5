// Channel numbers typed on the remote: digits collect (the last 4 kept) and,
// 2.5 seconds after the last one, the buffer is taken as a channel number.
export const DIGIT_ENTRY_MS = 2500;
export const DIGIT_ENTRY_MAX = 4;

export interface DigitEntryOptions {
  onNumber: (n: number) => void;
  onChange?: (buffer: string) => void;
  delayMs?: number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

export function createDigitEntry(options: DigitEntryOptions) {
  const delay = options.delayMs ?? DIGIT_ENTRY_MS;
  const setTimer = options.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = options.clearTimer ?? ((t) => clearTimeout(t as ReturnType<typeof setTimeout>));
  let buffer = '';
  let timer: unknown = null;

  const change = () => options.onChange?.(buffer);
  const commit = () => {
    timer = null;
    const taken = buffer;
    buffer = '';
    change();
    if (taken) options.onNumber(Number(taken));
  };

  return {
    push(digit: number | string) {
      const d = String(digit);
      if (!/^[0-9]$/.test(d)) return;
      buffer = (buffer + d).slice(-DIGIT_ENTRY_MAX);
      if (timer !== null) clearTimer(timer);
      timer = setTimer(commit, delay);
      change();
    },
    // A digit key name ("Digit7") or null.
    pushKey(key: string): boolean {
      const m = /^Digit([0-9])$/.exec(key);
      if (!m) return false;
      this.push(m[1]);
      return true;
    },
    buffer: () => buffer,
    cancel() {
      if (timer !== null) clearTimer(timer);
      timer = null;
      buffer = '';
      change();
    },
  };
}

export type DigitEntry = ReturnType<typeof createDigitEntry>;

// The channel of a typed number: its channel number, else its position in the list (1-based).
export function channelOfNumber<T extends object>(channels: readonly T[], n: number): T | null {
  return channels.find((c) => Number((c as { channelNumber?: unknown }).channelNumber) === n) ?? (n >= 1 && n <= channels.length ? channels[n - 1] : null);
}

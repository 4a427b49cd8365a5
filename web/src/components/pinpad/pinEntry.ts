// What one key does to the digits typed on the PIN pad.
import { PIN_MAX_DIGITS, PIN_MIN_DIGITS } from '../avatars/avatars';

export type PinKey = { digit: number } | 'erase' | 'ok' | 'cancel';

export type PinStep =
  | { kind: 'typing'; digits: string }
  | { kind: 'done'; digits: string }
  | { kind: 'cancelled' };

export function pinStep(digits: string, key: PinKey): PinStep {
  if (key === 'cancel') return { kind: 'cancelled' };
  if (key === 'erase') return { kind: 'typing', digits: digits.slice(0, -1) };
  if (key === 'ok') return digits.length >= PIN_MIN_DIGITS ? { kind: 'done', digits } : { kind: 'typing', digits };
  if (digits.length >= PIN_MAX_DIGITS) return { kind: 'typing', digits };
  return { kind: 'typing', digits: digits + String(key.digit) };
}

// The keyboard's keys that the pad takes on the desktop.
export function pinKeyOfKeyboard(key: string): PinKey | null {
  if (/^[0-9]$/.test(key)) return { digit: Number(key) };
  if (key === 'Backspace') return 'erase';
  if (key === 'Enter' || key === 'NumpadEnter') return 'ok';
  if (key === 'Escape') return 'cancel';
  return null;
}

// The remote layer's named keys that the pad takes.
export function pinKeyOfRemote(key: string): PinKey | null {
  const m = /^Digit([0-9])$/.exec(key);
  if (m) return { digit: Number(m[1]) };
  if (key === 'Back') return 'cancel';
  return null;
}

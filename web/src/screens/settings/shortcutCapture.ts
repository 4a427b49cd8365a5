// Capturing the next key press for a shortcut. The listener is installed
// when this module loads, before any dialog's own key handler, so a capture
// sees the key first (Escape included) and nothing else does.
import { shortcutOfEvent } from '../../store/shortcuts';

type KeyHandler = (e: KeyboardEvent) => void;

let active: KeyHandler | null = null;

if (typeof window !== 'undefined') {
  window.addEventListener(
    'keydown',
    (e) => {
      if (!active) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      active(e);
    },
    true,
  );
}

const MODIFIERS = new Set(['ControlLeft', 'ControlRight', 'ShiftLeft', 'ShiftRight', 'AltLeft', 'AltRight']);

// What a key press does to a running capture: a modifier alone is ignored,
// Escape cancels, any other key gives its combination.
export function captureOutcome(e: Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'shiftKey' | 'altKey'>): 'ignore' | 'cancel' | { combo: string } {
  if (MODIFIERS.has(e.code)) return 'ignore';
  if (e.code === 'Escape') return 'cancel';
  return { combo: shortcutOfEvent(e) };
}

// Takes every key press until `handler` answers true; answers the stop function.
export function captureKeys(handler: (e: KeyboardEvent) => boolean): () => void {
  const mine: KeyHandler = (e) => {
    if (handler(e) && active === mine) active = null;
  };
  active = mine;
  return () => {
    if (active === mine) active = null;
  };
}

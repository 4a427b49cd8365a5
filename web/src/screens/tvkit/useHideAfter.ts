import { useEffect } from 'react';

// Hides an overlay `ms` after it shows, counting again from the start
// whenever `restart` changes (a new channel, a key pressed).
export function useHideAfter(shown: boolean, ms: number, hide: () => void, restart?: unknown): void {
  useEffect(() => {
    if (!shown) return;
    const t = setTimeout(hide, ms);
    return () => clearTimeout(t);
    // `hide` only calls a state setter: a new closure each render is the same action.
  }, [shown, ms, restart]);
}

// Remote-control navigation for a screen or dialog, while it is active: the
// arrow keys and Enter on the remote key layer (layer 1), the focus put back
// inside the root when it becomes active or its refresh value changes.
import { useEffect, useRef } from 'react';
import { remoteKeyLayer } from '../../keys/remoteKeyLayer';
import { navigateKey, rememberFocus, restoreFocus } from './focusNavigator';

export function remoteFocusNavigation(findRoot: () => HTMLElement | null, active: boolean, refresh?: unknown) {
  const finder = useRef(findRoot);
  finder.current = findRoot;

  useEffect(() => {
    if (!active) return;
    const onFocus = (e: FocusEvent) => {
      const root = finder.current();
      if (root && e.target instanceof Element) rememberFocus(root, e.target);
    };
    document.addEventListener('focusin', onFocus);
    const stop = remoteKeyLayer.register((key) => {
      const root = finder.current();
      return root ? navigateKey(root, key) : false;
    }, 1);
    return () => {
      document.removeEventListener('focusin', onFocus);
      stop();
    };
  }, [active]);

  useEffect(() => {
    if (!active) return;
    const root = finder.current();
    if (root && !root.contains(document.activeElement)) restoreFocus(root);
  }, [active, refresh]);
}

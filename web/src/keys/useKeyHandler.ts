// A screen's key handler, registered while the screen is shown and enabled.
import { useEffect, useRef } from 'react';
import { remoteKeyLayer, type KeyHandler, type KeyLayer } from './remoteKeyLayer';

export function useKeyHandler(handler: KeyHandler, enabled = true, layer: KeyLayer = 1) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!enabled) return;
    return remoteKeyLayer.register((key, event) => latest.current(key, event), layer);
  }, [enabled, layer]);
}

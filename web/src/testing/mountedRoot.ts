// A React root on a fresh element for each test of a file, with the store
// reset before and the root unmounted after.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach } from 'vitest';
import { initialState, store } from '../store/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface MountedRoot {
  readonly host: HTMLDivElement;
  render(node: ReactNode): void;
}

export function useMountedRoot(): MountedRoot {
  let root: Root;
  const mounted = { host: null as unknown as HTMLDivElement, render: (node: ReactNode) => act(() => root.render(node)) };
  beforeEach(() => {
    store.setState(initialState());
    mounted.host = document.createElement('div');
    document.body.appendChild(mounted.host);
    root = createRoot(mounted.host);
  });
  afterEach(() => {
    act(() => root.unmount());
    mounted.host.remove();
  });
  return mounted;
}

// Lets the promises and timers of the moment run inside act, a few turns deep.
export async function flushTurns(turns = 1) {
  for (let i = 0; i < turns; i++) await act(async () => new Promise((r) => setTimeout(r, 0)));
}

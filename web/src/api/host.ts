// What the program that shows this page told it about itself: set before any
// script runs, frozen, by the desktop window ("webkit") or the local server ("http").
export interface HostDescriptor {
  transport: 'webkit' | 'http';
  // The secret presented with every call: the desktop window's invoke key,
  // or the local server's token.
  token: string;
  platform: string;
  nativePlayer: boolean;
}

declare global {
  interface Window {
    __ORVANE_HOST__?: HostDescriptor;
    __orvaneEvent?: (name: string, payload: unknown) => void;
    webkit?: { messageHandlers: Record<string, { postMessage(message: unknown): Promise<unknown> }> };
  }
}

export function hostDescriptor(): HostDescriptor | undefined {
  return window.__ORVANE_HOST__;
}

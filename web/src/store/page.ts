// In-page events between screens (never sent to the core), and the page's
// own storage keys.

export const PAGE_EVENTS = {
  favorites: 'korvalink:favorites',
  playlistUpdated: 'korvalink:playlist-updated',
  schedule: 'korvalink:schedule',
  epgMapped: 'korvalink:epg-mapped',
  channelStep: 'korvalink:channel-step',
  ended: 'korvalink:ended',
  progress: 'orvane:progress',
  sleep: 'orvane:sleep',
  cues: 'orvane:cues',
} as const;

export function emitPageEvent(name: string, detail?: unknown) {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

// Answers the function that stops listening.
export function onPageEvent<T = unknown>(name: string, listener: (detail: T) => void): () => void {
  const handler = (e: Event) => listener((e as CustomEvent<T>).detail);
  window.addEventListener(name, handler);
  return () => window.removeEventListener(name, handler);
}

export const STORAGE_KEYS = {
  playerHeight: 'playerH',
  liveGuide: 'liveGuide',
  syncPath: 'syncPath',
  boxPrefs: 'orvane.box.prefs',
  categoryOrder: (kind: 'live' | 'movie' | 'series', playlistId: string) => `catorder:${kind}:${playlistId}`,
} as const;

// The channel a dialog works on, read from whatever opened it (a channel of
// the live list, a hit of the channel picker, an in-page event's detail).

export interface DialogChannel {
  id: string;
  name: string;
  playlistId: string | null;
}

export function channelOfDetail(value: unknown): DialogChannel | null {
  if (!value || typeof value !== 'object') return null;
  const c = value as { id?: unknown; name?: unknown; playlistId?: unknown };
  if (typeof c.id !== 'string' || c.id === '') return null;
  return {
    id: c.id,
    name: typeof c.name === 'string' ? c.name : '',
    playlistId: typeof c.playlistId === 'string' && c.playlistId !== '' ? c.playlistId : null,
  };
}

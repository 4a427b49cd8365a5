// At start, with "resume the last channel" on, the last channel of the
// current playlist plays once.
import { useEffect } from 'react';
import { api, type LiveChannel } from '../../api';
import { player } from '../../player';
import { store } from '../../store/store';

let done = false;

export async function resumeLastChannelOnce(onPlay?: (c: LiveChannel) => void): Promise<boolean> {
  if (done) return false;
  const s = store.getState();
  const id = s.settings?.lastChannelId;
  if (!s.settings?.resumeLastChannel || !id || !s.playlistId || s.playing) return false;
  done = true;
  const channel = (await api.getChannel(String(id)).catch(() => null)) as LiveChannel | null;
  if (!channel || channel.playlistId !== store.getState().playlistId) return false;
  await player.playChannel(channel);
  onPlay?.(channel);
  return true;
}

export function useResumeLastChannel(onPlay?: (c: LiveChannel) => void) {
  useEffect(() => {
    void resumeLastChannelOnce(onPlay);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}

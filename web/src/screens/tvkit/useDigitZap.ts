// Channel numbers typed on the remote: the buffer shown on screen and, once
// taken, the channel of that number played.
import { useEffect, useRef, useState } from 'react';
import { api, type LiveChannel } from '../../api';
import { translate, translateWith } from '../../i18n';
import { player } from '../../player';
import { store } from '../../store/store';
import { channelOfNumber, createDigitEntry } from './digitEntry';
import { channelQueryOf, fixedSections, liveListStore } from './liveListStore';

export async function findChannelByNumber(n: number): Promise<LiveChannel | null> {
  const { channels, playlistId } = liveListStore.store.getState();
  const inList = channels.find((c) => Number(c.channelNumber) === n);
  if (inList) return inList;
  const id = playlistId ?? store.getState().playlistId;
  if (!id) return channelOfNumber(channels, n);
  const all = await api.getLiveChannels({ ...channelQueryOf(id, fixedSections()[1], null), withEpg: false }).catch(() => null);
  return channelOfNumber((all?.items ?? channels) as LiveChannel[], n);
}

export async function playNumber(n: number, onPlay?: (c: LiveChannel) => void) {
  const channel = await findChannelByNumber(n);
  if (!channel) {
    store.getState().toast(translateWith('Chaîne {n}', { n }), translate('Aucune chaîne ne porte ce numéro.'), 'info');
    return;
  }
  await player.playChannel(channel);
  onPlay?.(channel);
}

export function useDigitZap(onPlay?: (c: LiveChannel) => void) {
  const [buffer, setBuffer] = useState('');
  const played = useRef(onPlay);
  played.current = onPlay;
  const entry = useRef<ReturnType<typeof createDigitEntry> | null>(null);
  if (!entry.current) entry.current = createDigitEntry({ onNumber: (n) => void playNumber(n, (c) => played.current?.(c)), onChange: setBuffer });
  useEffect(() => () => entry.current?.cancel(), []);
  return { buffer, pushKey: (key: string) => entry.current!.pushKey(key) };
}

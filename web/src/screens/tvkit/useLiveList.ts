// The remote layouts' live list as React state, and the programmes of the
// focused channel, fetched once the focus has settled.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import type { EpgProgramme, LiveChannel } from '../../api';
import { nowSecs } from '../../store/format';
import { onPageEvent, PAGE_EVENTS } from '../../store/page';
import { useAppStore } from '../../store/hooks';
import { liveListStore, type LiveListState } from './liveListStore';
import { channelProgrammes } from './programmeActions';

export const FOCUS_SETTLE_MS = 350;
export const INFO_BEFORE_SECS = 3 * 3600;
export const INFO_AFTER_SECS = 12 * 3600;

export function useLiveList(): LiveListState {
  const playlistId = useAppStore((s) => s.playlistId);
  const sort = useAppStore((s) => s.settings?.liveSort);
  useEffect(() => {
    void liveListStore.setPlaylist(playlistId);
  }, [playlistId]);
  const first = useState(true);
  useEffect(() => {
    if (first[0]) {
      first[1](false);
      return;
    }
    void liveListStore.reloadChannels();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sort]);
  useEffect(() => {
    const offs = [
      onPageEvent(PAGE_EVENTS.favorites, () => void liveListStore.reloadChannels()),
      onPageEvent(PAGE_EVENTS.playlistUpdated, () => void liveListStore.setPlaylist(liveListStore.store.getState().playlistId, true)),
    ];
    return () => offs.forEach((off) => off());
  }, []);
  return useStore(liveListStore.store);
}

// The guide of one channel around now, asked after the focus settles.
export function useChannelProgrammes(channel: LiveChannel | null): EpgProgramme[] {
  const [list, setList] = useState<EpgProgramme[]>([]);
  useEffect(() => {
    setList([]);
    if (!channel) return;
    let gone = false;
    const t = setTimeout(() => {
      const now = nowSecs();
      void channelProgrammes(channel, now - INFO_BEFORE_SECS, now + INFO_AFTER_SECS).then((l) => !gone && setList(l));
    }, FOCUS_SETTLE_MS);
    return () => {
      gone = true;
      clearTimeout(t);
    };
  }, [channel?.id]);
  return list;
}

// The box's sleep timer: when it ends, playback stops and the page hears
// "orvane:sleep".
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { player } from '../../player';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { boxPrefsStore } from '../tvkit/boxPrefs';

export function useSleepTimer() {
  const endsAt = useStore(boxPrefsStore.store, (s) => s.sleepEndsAt);
  useEffect(() => {
    if (!endsAt) return;
    const t = setTimeout(() => {
      boxPrefsStore.setSleep(0);
      void player.stop().then(() => emitPageEvent(PAGE_EVENTS.sleep));
    }, Math.max(0, endsAt - Date.now()));
    return () => clearTimeout(t);
  }, [endsAt]);
}

// When the start-up wait screen shows, and what it says.
import type { Playlist } from '../../api';

export interface WaitInputs {
  playlist: Pick<Playlist, 'id' | 'kind' | 'updatedAt' | 'liveCount'> | null;
  refreshing: string | undefined;
  bootRefresh: string | null;
}

// A Stalker portal loads its films, series, index and guide in the background.
const STALKER_BACKGROUND = /film|s[ée]rie|movie|vod|index|guide|epg/i;

export function waitScreenShows({ playlist, refreshing, bootRefresh }: WaitInputs): boolean {
  if (!playlist) return false;
  const boot = bootRefresh === playlist.id;
  const firstLoad = !playlist.updatedAt && !!refreshing;
  if (!boot && !firstLoad) return false;
  if (playlist.kind === 'stalker' && refreshing && STALKER_BACKGROUND.test(refreshing)) return false;
  return true;
}

// Whether the user may start watching at once.
export function canWatchNow({ playlist, bootRefresh }: WaitInputs): boolean {
  return !!playlist && ((playlist.liveCount ?? 0) > 0 || bootRefresh === playlist.id);
}

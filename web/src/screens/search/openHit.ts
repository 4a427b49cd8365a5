// What a search hit does when opened: a channel plays, a film or series
// opens its detail over its screen, a guide programme plays live or from
// the archive when it has ended.
import { api, type EpgSearchHit, type LiveChannel, type SearchHit } from '../../api';
import { player } from '../../player';
import { nowSecs } from '../../store/format';
import { store } from '../../store/store';

// The detail opens after the tab change has closed any other.
export const DETAIL_DELAY_MS = 50;

export interface HitHooks {
  onTitle?: (kind: 'movie' | 'series', itemId: string) => void;
  onChannel?: (channel: LiveChannel) => void;
}

export async function openSearchHit(hit: SearchHit, hooks: HitHooks = {}): Promise<void> {
  const s = store.getState();
  if (hit.playlistId && hit.playlistId !== s.playlistId) s.selectPlaylist(hit.playlistId);
  if (hit.kind === 'live') {
    const channel = (await api.getChannel(hit.itemId)) as LiveChannel | null;
    if (!channel) return;
    s.setTab('live');
    await player.playChannel(channel);
    hooks.onChannel?.(channel);
    return;
  }
  const kind = hit.kind === 'series' ? 'series' : 'movie';
  if (hooks.onTitle) {
    hooks.onTitle(kind, hit.itemId);
    return;
  }
  s.setTab(kind === 'movie' ? 'movies' : 'series');
  setTimeout(() => store.getState().openDetail({ kind, id: hit.itemId }), DETAIL_DELAY_MS);
}

// Answers whether the programme's channel was found (the window stays open otherwise).
export async function openGuideHit(hit: EpgSearchHit, hooks: HitHooks = {}): Promise<boolean> {
  const channel = (await api.getChannel(hit.channelId)) as (LiveChannel & { tvArchive?: boolean }) | null;
  if (!channel) return false;
  store.getState().setTab('live');
  if (hit.stop <= nowSecs() && channel.tvArchive) {
    await player.playCatchup(channel, { channelId: hit.channelId, title: hit.title, start: hit.start, stop: hit.stop });
  } else {
    await player.playChannel(channel);
  }
  hooks.onChannel?.(channel);
  return true;
}

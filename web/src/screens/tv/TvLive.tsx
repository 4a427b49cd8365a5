// The television layout's live screen: sections and channels in two
// columns, with the programmes of the focused channel and a preview.
import { useEffect, useRef } from 'react';
import { Heart, Tv } from 'lucide-react';
import { type LiveChannel } from '../../api';
import { translate, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { player } from '../../player';
import { formatClock, nowSecs } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { PlayerSurface } from '../player/PlayerSurface';
import { toggleChannelFavorite } from '../tvkit/favorites';
import { liveListStore } from '../tvkit/liveListStore';
import { nowAndNext, programmeProgress } from '../tvkit/programmes';
import { useChannelProgrammes, useLiveList } from '../tvkit/useLiveList';

// ChannelUp/ChannelDown in the sections column move this many sections.
const SECTION_PAGE = 8;

export async function playOrFullscreen(channel: LiveChannel) {
  const playing = store.getState().playing;
  if (playing?.kind === 'live' && playing.id === channel.id) {
    await player.setFullscreen(true);
    return;
  }
  await player.playChannel(channel);
  void liveListStore.selectFor(channel);
}

export function TvLive({ grid }: { grid: boolean }) {
  useLanguage();
  const list = useLiveList();
  const playing = useAppStore((s) => s.playing);
  const fullscreen = useAppStore((s) => s.playerMode === 'fullscreen');
  const ref = useRef<HTMLElement>(null);
  const focusedChannel = list.channels[list.focused] ?? null;
  const programmes = useChannelProgrammes(focusedChannel);
  const showGrid = grid && list.selected < 0;

  // The focus starts on the channels once they are there (or on the sections
  // while there are none), and is placed again when the list changes under it.
  const placed = useRef(false);
  useEffect(() => {
    const root = ref.current;
    if (!root) return;
    const active = document.activeElement as HTMLElement | null;
    const onChannel = active && root.contains(active) && active.dataset.channelIndex !== undefined && active.isConnected;
    if (placed.current && (onChannel || (active && root.contains(active) && active.dataset.sectionIndex !== undefined))) return;
    const target =
      root.querySelector<HTMLElement>(`[data-channel-index="${list.focused}"]`) ??
      root.querySelector<HTMLElement>(`[data-section-index="${Math.max(0, list.selected)}"]`) ??
      root.querySelector<HTMLElement>('[data-section-index]');
    if (!target) return;
    placed.current = target.dataset.channelIndex !== undefined;
    target.focus({ preventScroll: true });
    target.scrollIntoView?.({ block: 'nearest' });
  }, [list.channels, list.selected, showGrid]);

  const focusSection = () => ref.current?.querySelector<HTMLElement>(`[data-section-index="${Math.max(0, list.selected)}"]`)?.focus();
  const focusChannels = () => ref.current?.querySelector<HTMLElement>(`[data-channel-index="${list.focused}"]`)?.focus();

  useKeyHandler((key) => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || !ref.current?.contains(el)) return false;
    const inChannels = el.dataset.channelIndex !== undefined;
    const inSections = el.dataset.sectionIndex !== undefined;
    const channel = inChannels ? list.channels[Number(el.dataset.channelIndex)] : null;
    if (inChannels && key === 'ArrowLeft') {
      focusSection();
      return true;
    }
    if (inSections && key === 'ArrowRight' && list.channels.length > 0) {
      focusChannels();
      return true;
    }
    if (inChannels && key === 'ArrowRight') {
      if (playing) void player.setFullscreen(true);
      return true;
    }
    if (channel && (key === 'MediaPlay' || key === 'MediaPlayPause')) {
      void playOrFullscreen(channel);
      return true;
    }
    if (channel && key === 'Menu') {
      void toggleChannelFavorite(channel);
      return true;
    }
    return false;
  });

  const now = nowSecs();
  const info = programmes.length > 0 ? nowAndNext(programmes, now) : { now: (focusedChannel?.now as never) ?? null, next: (focusedChannel?.next as never) ?? null };

  if (showGrid) {
    return (
      <section className="tv-live tv-category-grid" data-screen="tv-live" ref={ref}>
        {list.sections.map((sec, i) => (
          <button key={sec.key} type="button" className="tv-tile" data-section-index={i} onClick={() => void liveListStore.select(i)}>
            <strong>{sec.name}</strong>
            {sec.count !== null && <span>{sec.count}</span>}
          </button>
        ))}
      </section>
    );
  }

  return (
    <section className="tv-live" data-screen="tv-live" ref={ref}>
      <div className="tv-col tv-sections" data-nav-list data-nav-page={SECTION_PAGE}>
        {list.sections.map((sec, i) => (
          <button
            key={sec.key}
            type="button"
            className={`tv-row${i === (list.selected < 0 ? 1 : list.selected) ? ' selected' : ''}`}
            data-section-index={i}
            onClick={() => {
              void liveListStore.select(i).then(() => setTimeout(focusChannels, 0));
            }}
          >
            <span>{sec.name}</span>
            {sec.count !== null && <small>{sec.count}</small>}
          </button>
        ))}
      </div>
      <div className="tv-col tv-channels" data-nav-list>
        {list.channels.length === 0 && !list.loading && <p className="tv-muted">{translate('Aucune chaîne')}</p>}
        {list.channels.map((c, i) => (
          <button
            key={c.id}
            type="button"
            className={`tv-row channel${playing?.id === c.id ? ' playing' : ''}`}
            data-channel-index={i}
            data-channel-id={c.id}
            onFocus={() => liveListStore.focus(i)}
            onClick={() => void playOrFullscreen(c)}
          >
            <span className="tv-num">{c.channelNumber != null ? String(c.channelNumber) : i + 1}</span>
            {c.logo ? <img src={String(c.logo)} alt="" /> : <Tv size={22} />}
            <span className="tv-name">{c.name}</span>
            {Boolean(c.favorite) && <Heart size={16} className="fav" />}
          </button>
        ))}
      </div>
      <aside className="tv-live-info">
        <div className="tv-preview">{playing && !fullscreen && (playing.kind === 'live' || playing.kind === 'catchup') ? <PlayerSurface /> : <Tv size={48} />}</div>
        {focusedChannel && (
          <div className="tv-now-next">
            <h2>{focusedChannel.name}</h2>
            {info.now ? (
              <div className="tv-programme now">
                <span>
                  {formatClock(info.now.start)} – {formatClock(info.now.stop)}
                </span>
                <strong>{info.now.title}</strong>
                <i className="tv-progress">
                  <b style={{ width: `${programmeProgress(info.now, now) * 100}%` }} />
                </i>
              </div>
            ) : (
              <p className="tv-muted">{translate('Pas de programme TV')}</p>
            )}
            {info.next && (
              <div className="tv-programme next">
                <span>
                  {translate('Ensuite')} · {formatClock(info.next.start)}
                </span>
                <strong>{info.next.title}</strong>
              </div>
            )}
          </div>
        )}
      </aside>
    </section>
  );
}

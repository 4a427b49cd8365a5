// The television layout's full-screen player: the video, the information
// banner, the channel list, the action bar, the programme list and the
// options over it, all driven by the remote.
import { useEffect, useRef, useState } from 'react';
import { Pause, Play } from 'lucide-react';
import type { EpgProgramme, LiveChannel } from '../../api';
import { translate, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { player } from '../../player';
import { formatClock, formatDuration, nowSecs } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { PlayerSurface } from '../player/PlayerSurface';
import { useCutout } from '../player/useCutout';
import { toggleChannelFavorite } from '../tvkit/favorites';
import { liveListStore } from '../tvkit/liveListStore';
import { channelProgrammes, openProgramme, zap } from '../tvkit/programmeActions';
import { archiveDays, DAY_SECS, nowAndNext, programmeProgress, programmeTiming } from '../tvkit/programmes';
import { streamErrorHint } from '../tvkit/streamError';
import { SubtitleCues } from '../tvkit/SubtitleCues';
import { TrackOptions } from '../tvkit/TrackOptions';
import { useLiveList } from '../tvkit/useLiveList';
import { ProgrammeRow } from '../tvkit/ProgrammeRow';
import { useHideAfter } from '../tvkit/useHideAfter';

export const BANNER_MS = 5000;
export const ACTION_BAR_MS = 8000;
export const PROGRAMME_AHEAD_SECS = 36 * 3600;

type Overlay = null | 'channels' | 'actions' | 'programmes' | 'options' | 'controls';

const isVod = (kind: string | undefined) => kind === 'movie' || kind === 'episode' || kind === 'recording';

export function TvPlayer({ skipSecs }: { skipSecs?: (durationSecs: number | null) => number } = {}) {
  useLanguage();
  const playing = useAppStore((s) => s.playing);
  const state = useAppStore((s) => s.player);
  const reconnecting = useAppStore((s) => s.reconnecting);
  const list = useLiveList();
  const [overlay, setOverlay] = useState<Overlay>(null);
  const [banner, setBanner] = useState(true);
  const [actionIndex, setActionIndex] = useState(0);
  const [listIndex, setListIndex] = useState(0);
  const [programmes, setProgrammes] = useState<EpgProgramme[]>([]);
  const [progIndex, setProgIndex] = useState(0);
  const [controlIndex, setControlIndex] = useState(0);
  const [lastKeyAt, setLastKeyAt] = useState(Date.now());
  const overlayRef = useRef<HTMLDivElement>(null);
  const bannerRef = useRef<HTMLDivElement>(null);
  useCutout('tv-overlay', overlayRef, overlay !== null);
  useCutout('tv-banner', bannerRef, banner);

  const vod = isVod(playing?.kind);
  const channel = (playing?.channel as LiveChannel | undefined) ?? null;
  const now = nowSecs();
  const nowNext = channel ? nowAndNext(programmes, now) : { now: null, next: null };
  const shownProgramme = (playing?.program as EpgProgramme | undefined) ?? nowNext.now ?? ((channel?.now as EpgProgramme | undefined) ?? null);

  useEffect(() => {
    document.documentElement.classList.add('tv-fs');
    return () => document.documentElement.classList.remove('tv-fs');
  }, []);

  // The banner hides 5 seconds after it shows.
  useHideAfter(banner, BANNER_MS, () => setBanner(false), playing?.id);
  useEffect(() => setBanner(true), [playing?.id]);

  // The action bar hides after 8 seconds without a key.
  useHideAfter(overlay === 'actions', ACTION_BAR_MS, () => setOverlay(null), lastKeyAt);

  // The channel's programmes: its archive days back and 36 hours ahead.
  useEffect(() => {
    if (!channel) return;
    let gone = false;
    const days = Math.max(1, archiveDays(channel));
    const t = nowSecs();
    void channelProgrammes(channel, t - days * DAY_SECS, t + PROGRAMME_AHEAD_SECS).then((l) => !gone && setProgrammes(l));
    return () => {
      gone = true;
    };
  }, [channel?.id]);

  const leave = async () => {
    if (vod) await player.stop();
    await player.setFullscreen(false);
  };

  const openChannels = () => {
    const at = list.channels.findIndex((c) => c.id === channel?.id);
    setListIndex(Math.max(0, at));
    setOverlay('channels');
  };
  const openProgrammes = () => {
    const at = programmes.findIndex((p) => programmeTiming(p, nowSecs()) === 'now');
    setProgIndex(Math.max(0, at));
    setOverlay('programmes');
  };

  const actions: Array<{ id: string; label: string; run: () => void }> = channel
    ? [
        { id: 'channels', label: translate('Chaînes'), run: openChannels },
        { id: 'programmes', label: translate('Programme et rattrapage'), run: openProgrammes },
        {
          id: 'favorite',
          label: channel.favorite ? translate('Retirer des favoris') : translate('Ajouter aux favoris'),
          run: () => void toggleChannelFavorite(channel).then((f) => f !== null && store.getState().setPlaying({ ...playing!, channel: { ...channel, favorite: f } })),
        },
        { id: 'audio', label: translate('Pistes audio'), run: () => setOverlay('options') },
        { id: 'subtitles', label: translate('Sous-titres'), run: () => setOverlay('options') },
        { id: 'options', label: translate('Options'), run: () => setOverlay('options') },
        { id: 'exit', label: translate('Quitter le plein écran'), run: () => void leave() },
      ]
    : [];
  const controls: Array<{ id: string; label: string; run: () => void }> = [
    { id: 'pause', label: state?.paused ? translate('Lecture') : translate('Pause'), run: () => void player.cmd.togglePause() },
    { id: 'audio', label: translate('Pistes audio'), run: () => setOverlay('options') },
    { id: 'subtitles', label: translate('Sous-titres'), run: () => setOverlay('options') },
    { id: 'options', label: translate('Options'), run: () => setOverlay('options') },
  ];

  useKeyHandler(
    (key) => {
      setLastKeyAt(Date.now());
      if (key === 'Info') {
        setBanner((b) => !b);
        return true;
      }
      if (key === 'MediaStop') {
        void player.stop().then(() => player.setFullscreen(false));
        return true;
      }
      if (key === 'Back') {
        if (overlay) setOverlay(null);
        else void leave();
        return true;
      }
      if (overlay === 'options') return false; // the options panel navigates itself
      if (overlay === 'channels') {
        const n = list.channels.length;
        if (key === 'ArrowUp') setListIndex((i) => Math.max(0, i - 1));
        else if (key === 'ArrowDown') setListIndex((i) => Math.min(n - 1, i + 1));
        else if (key === 'ChannelUp') setListIndex((i) => Math.max(0, i - 10));
        else if (key === 'ChannelDown') setListIndex((i) => Math.min(n - 1, i + 10));
        else if (key === 'ArrowLeft' || key === 'ArrowRight') {
          const sections = list.sections.length;
          const cur = list.selected < 0 ? 1 : list.selected;
          void liveListStore.select((cur + (key === 'ArrowRight' ? 1 : -1) + sections) % sections).then(() => setListIndex(0));
        } else if (key === 'Enter') {
          const c = list.channels[listIndex];
          if (c) void player.playChannel(c);
          setOverlay(null);
        } else if (key === 'Menu') setOverlay('actions');
        return true;
      }
      if (overlay === 'programmes') {
        if (key === 'ArrowUp') setProgIndex((i) => Math.max(0, i - 1));
        else if (key === 'ArrowDown') setProgIndex((i) => Math.min(programmes.length - 1, i + 1));
        else if (key === 'Enter' && channel) {
          const p = programmes[progIndex];
          if (p) void openProgramme(channel, p, { fromStart: programmeTiming(p, nowSecs()) === 'now' });
          setOverlay(null);
        }
        return true;
      }
      if (overlay === 'actions' || overlay === 'controls') {
        const items = overlay === 'actions' ? actions : controls;
        const idx = overlay === 'actions' ? actionIndex : controlIndex;
        const set = overlay === 'actions' ? setActionIndex : setControlIndex;
        if (key === 'ArrowLeft') set(Math.max(0, idx - 1));
        else if (key === 'ArrowRight') set(Math.min(items.length - 1, idx + 1));
        else if (key === 'Enter') {
          const item = items[idx];
          if (overlay === 'actions') setOverlay(null);
          item?.run();
        } else if (key === 'ArrowUp') setOverlay(null);
        return true;
      }
      if (key === 'Menu') {
        setOverlay('options');
        return true;
      }
      if (vod) {
        if (key === 'Enter' || key === 'MediaPlayPause' || key === 'MediaPlay' || key === 'MediaPause') void player.cmd.togglePause();
        else if (key === 'ArrowDown') setOverlay('controls');
        else if (key === 'ArrowLeft' || key === 'ArrowRight') {
          const step = skipSecs ? skipSecs(state?.duration ?? null) : 10;
          void player.cmd.seek(key === 'ArrowLeft' ? -step : step);
        }
        else if (key === 'MediaRewind' || key === 'MediaFastForward') void player.cmd.seek(key === 'MediaRewind' ? -60 : 60);
        else if (key === 'ChannelUp' || key === 'ChannelDown') void player.cmd.seek(key === 'ChannelDown' ? -300 : 300);
        else if (key === 'ArrowUp') setBanner((b) => !b);
        return true;
      }
      if (key === 'Enter') openChannels();
      else if (key === 'ArrowDown') {
        setActionIndex(0);
        setOverlay('actions');
      } else if (key === 'ChannelUp' || key === 'ChannelDown') void zap(key === 'ChannelUp' ? 1 : -1);
      else if (key === 'ArrowLeft' || key === 'ArrowRight') openProgrammes();
      else if (key === 'ArrowUp') setBanner((b) => !b);
      else return key.startsWith('Digit') ? false : true;
      return true;
    },
    true,
    2,
  );

  const failed = !!state?.error && !reconnecting;
  const hint = streamErrorHint(state?.error);
  const timePos = state?.timePos ?? 0;
  const duration = state?.duration ?? 0;

  return (
    <section className="tv-player" data-screen="tv-player" data-overlay={overlay ?? ''}>
      <PlayerSurface />
      <SubtitleCues />
      {failed && (
        <div className="tv-player-error" role="alert">
          <strong>{translate('Flux indisponible')}</strong>
          <span>{state?.error}</span>
          {hint && <span>{hint}</span>}
        </div>
      )}
      {banner && playing && overlay !== 'actions' && overlay !== 'controls' && (
        <div className="tv-banner" ref={bannerRef} data-testid="tv-banner">
          {playing.logo && <img src={playing.logo} alt="" />}
          <div className="tv-banner-text">
            <strong>{channel?.name ?? playing.title}</strong>
            {shownProgramme && !vod && (
              <>
                <span>
                  {formatClock(shownProgramme.start)} – {formatClock(shownProgramme.stop)} · {shownProgramme.title}
                </span>
                <i className="tv-progress">
                  <b style={{ width: `${programmeProgress(shownProgramme, now) * 100}%` }} />
                </i>
              </>
            )}
            {vod && duration > 0 && (
              <>
                <span>
                  {formatDuration(timePos)} / {formatDuration(duration)}
                </span>
                <i className="tv-progress">
                  <b style={{ width: `${Math.min(100, (timePos / duration) * 100)}%` }} />
                </i>
              </>
            )}
          </div>
          {vod && (state?.paused ? <Pause size={28} /> : <Play size={28} />)}
        </div>
      )}
      {overlay && overlay !== 'options' && (
        <div className="tv-overlay" ref={overlayRef} data-overlay={overlay}>
          {overlay === 'channels' && (
            <div className="tv-fs-channels">
              <h3>{list.sections[list.selected < 0 ? 1 : list.selected]?.name}</h3>
              <ul>
                {list.channels.slice(Math.max(0, listIndex - 6), listIndex + 8).map((c) => {
                  const i = list.channels.indexOf(c);
                  return (
                    <li key={c.id} className={`${i === listIndex ? 'focused' : ''}${c.id === channel?.id ? ' playing' : ''}`} data-channel-id={c.id}>
                      <span className="tv-num">{c.channelNumber != null ? String(c.channelNumber) : i + 1}</span>
                      {c.name}
                    </li>
                  );
                })}
              </ul>
            </div>
          )}
          {overlay === 'programmes' && channel && (
            <div className="tv-fs-programmes">
              <h3>{channel.name}</h3>
              {programmes.length === 0 && <p className="tv-muted">{translate('Pas de programme TV')}</p>}
              <ul>
                {programmes.slice(Math.max(0, progIndex - 5), progIndex + 7).map((p) => {
                  const i = programmes.indexOf(p);
                  return (
                    <ProgrammeRow key={p.start} channel={channel} programme={p} focused={i === progIndex} now={now} />
                  );
                })}
              </ul>
            </div>
          )}
          {(overlay === 'actions' || overlay === 'controls') && (
            <div className="tv-action-bar">
              {(overlay === 'actions' ? actions : controls).map((a, i) => (
                <button key={a.id} type="button" className={`remote-btn${i === (overlay === 'actions' ? actionIndex : controlIndex) ? ' focused' : ''}`} onClick={a.run} data-action={a.id}>
                  {a.label}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
      {overlay === 'options' && <TrackOptions onClose={() => setOverlay(null)} />}
    </section>
  );
}

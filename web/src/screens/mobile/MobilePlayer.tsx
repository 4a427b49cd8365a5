// The touch layout's full-screen player: the video with a row of controls
// (previous channel, pause, next channel, tracks, subtitles, format).
import { useState } from 'react';
import { ArrowLeft, ChevronLeft, ChevronRight, Pause, Play, RectangleHorizontal, Rewind, FastForward, Subtitles, AudioLines } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { player } from '../../player';
import { formatDuration } from '../../store/format';
import { useAppStoreShallow } from '../../store/hooks';
import { PlayerSurface } from '../player/PlayerSurface';
import { ASPECT_CHOICES } from '../tvkit/boxPrefs';
import { zap } from '../tvkit/programmeActions';
import { streamErrorHint } from '../tvkit/streamError';
import { SubtitleCues } from '../tvkit/SubtitleCues';
import { TrackOptions } from '../tvkit/TrackOptions';

export function MobilePlayer() {
  useLanguage();
  const s = useAppStoreShallow((st) => ({ playing: st.playing, state: st.player, reconnecting: st.reconnecting }));
  const [options, setOptions] = useState(false);
  const [aspect, setAspect] = useState(0);
  const live = s.playing?.kind === 'live' || s.playing?.kind === 'catchup';
  const leave = async () => {
    if (!live) await player.stop();
    await player.setFullscreen(false);
  };
  useKeyHandler(
    (key) => {
      if (key === 'Back') {
        if (options) setOptions(false);
        else void leave();
        return true;
      }
      if (key === 'Enter' || key === 'MediaPlayPause') {
        void player.cmd.togglePause();
        return true;
      }
      if (live && (key === 'ChannelUp' || key === 'ChannelDown')) {
        void zap(key === 'ChannelUp' ? 1 : -1);
        return true;
      }
      return false;
    },
    true,
    2,
  );
  const nextAspect = () => {
    const next = (aspect + 1) % ASPECT_CHOICES.length;
    setAspect(next);
    void player.cmd.aspect(ASPECT_CHOICES[next].value);
  };
  const failed = !!s.state?.error && !s.reconnecting;
  const pos = s.state?.timePos ?? 0;
  const dur = s.state?.duration ?? 0;
  return (
    <section className="mobile-player" data-screen="mobile-player">
      <PlayerSurface />
      <SubtitleCues />
      {failed && (
        <div className="tv-player-error" role="alert">
          <strong>{translate('Flux indisponible')}</strong>
          <span>{s.state?.error}</span>
          {streamErrorHint(s.state?.error) && <span>{streamErrorHint(s.state?.error)}</span>}
        </div>
      )}
      <header className="mobile-player-head">
        <button type="button" className="mobile-icon" aria-label={translate('Retour')} onClick={() => void leave()}>
          <ArrowLeft size={26} />
        </button>
        <strong>{s.playing?.title}</strong>
      </header>
      <footer className="mobile-player-controls">
        {!live && dur > 0 && (
          <span className="mobile-time">
            {formatDuration(pos)} / {formatDuration(dur)}
          </span>
        )}
        {live ? (
          <button type="button" className="mobile-icon" aria-label={translate('Chaîne précédente')} onClick={() => void zap(-1)}>
            <ChevronLeft size={30} />
          </button>
        ) : (
          <button type="button" className="mobile-icon" aria-label="-10 s" onClick={() => void player.cmd.seek(-10)}>
            <Rewind size={28} />
          </button>
        )}
        <button type="button" className="mobile-icon big" aria-label={s.state?.paused ? translate('Lecture') : translate('Pause')} onClick={() => void player.cmd.togglePause()}>
          {s.state?.paused ? <Play size={34} /> : <Pause size={34} />}
        </button>
        {live ? (
          <button type="button" className="mobile-icon" aria-label={translate('Chaîne suivante')} onClick={() => void zap(1)}>
            <ChevronRight size={30} />
          </button>
        ) : (
          <button type="button" className="mobile-icon" aria-label="+10 s" onClick={() => void player.cmd.seek(10)}>
            <FastForward size={28} />
          </button>
        )}
        <button type="button" className="mobile-icon" aria-label={translate('Pistes audio')} onClick={() => setOptions(true)}>
          <AudioLines size={26} />
        </button>
        <button type="button" className="mobile-icon" aria-label={translate('Sous-titres')} onClick={() => setOptions(true)}>
          <Subtitles size={26} />
        </button>
        <button type="button" className="mobile-icon" aria-label={translate('Format')} onClick={nextAspect}>
          <RectangleHorizontal size={26} />
          <small>{translate(ASPECT_CHOICES[aspect].label)}</small>
        </button>
      </footer>
      {options && <TrackOptions onClose={() => setOptions(false)} />}
    </section>
  );
}

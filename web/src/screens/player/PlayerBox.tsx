// The player box: the video surface with its overlay buttons, reconnect
// pill, error panel, control bar, channel strip and menus.
import { Cast, Maximize, Settings2, Volume2, VolumeX } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { api, errorText, type LiveChannel } from '../../api';
import { ContextMenu, type MenuEntry, type MenuState } from '../../components/ContextMenu';
import { translate, useLanguage } from '../../i18n';
import { player } from '../../player';
import { formatDuration, qualityTags } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { explainPlayerError } from './explainPlayerError';
import { PlayerSurface } from './PlayerSurface';
import { useCutout } from './useCutout';

const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2];
const CONTROLS_HIDE_MS = 2500;

interface Props {
  channels: LiveChannel[];
  onSelect: (channel: LiveChannel) => void;
}

function trackLabel(t: { id: number; title: string | null; lang?: string | null; codec?: string | null }) {
  const text = [t.title ?? '', t.lang ? `[${t.lang}]` : '', t.codec ?? ''].join(' ').trim();
  return text || `Piste ${t.id}`;
}

export function recordNow(channel: { id: string; name?: string }) {
  const s = store.getState();
  api.recordNow(channel.id, null, null).then(
    () => {
      s.toast('Enregistrement démarré', channel.name ?? '', 'success');
      void s.reloadRecordings();
    },
    (e) => s.toast('Enregistrement', errorText(e), 'error'),
  );
}

export function PlayerBox({ channels, onSelect }: Props) {
  useLanguage();
  const playing = useAppStore((s) => s.playing);
  const state = useAppStore((s) => s.player);
  const mode = useAppStore((s) => s.playerMode);
  const reconnecting = useAppStore((s) => s.reconnecting);
  const lastError = useAppStore((s) => s.lastPlayerError);
  const badges = useAppStore((s) => (s.settings as { qualityBadges?: boolean } | null)?.qualityBadges !== false);
  const settingsVolume = useAppStore((s) => (s.settings as { mpvAudio?: { volume?: number } } | null)?.mpvAudio?.volume);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [dismissed, setDismissed] = useState<{ id: string; error: string } | null>(null);
  const [showControls, setShowControls] = useState(true);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const overlay = useRef<HTMLDivElement>(null);
  const pill = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);

  const reveal = useCallback(() => {
    setShowControls(true);
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => setShowControls(false), CONTROLS_HIDE_MS);
  }, []);
  useEffect(() => {
    reveal();
    return () => {
      if (hideTimer.current) clearTimeout(hideTimer.current);
    };
  }, [playing?.id, reveal]);

  // Ctrl+Up and Ctrl+Down change the volume from anywhere in the page.
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (!e.ctrlKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
      e.preventDefault();
      const v = store.getState().player?.volume ?? 100;
      void player.cmd.volume(v + (e.key === 'ArrowUp' ? 5 : -5));
    };
    window.addEventListener('keydown', key);
    return () => window.removeEventListener('keydown', key);
  }, []);

  const live = playing?.kind === 'live';
  const error = state?.error ?? null;
  const showError = !reconnecting && !!error && !!playing && !(dismissed && dismissed.id === playing.id && dismissed.error === error);
  const showPill = reconnecting && live;
  const showOverlay = !!playing && mode !== 'detached';
  useCutout('player-overlay', overlay, showOverlay, 12);
  useCutout('player-pill', pill, showPill, 12);
  useCutout('player-error', panel, showError, 12);

  const openMenu = (e: ReactMouseEvent, title: string | undefined, entries: MenuEntry[]) => {
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, title, entries });
  };

  const tracks = state?.tracks ?? [];
  const audioMenu = (e: ReactMouseEvent) => {
    const audio = tracks.filter((t) => t.type === 'audio');
    const entries: MenuEntry[] = audio.map((t) => ({
      label: `${t.selected ? '● ' : ''}${trackLabel(t)}`,
      action: () => void player.cmd.audioTrack(t.id),
    }));
    if (!audio.length) entries.push({ label: 'Aucune piste disponible', action: () => {}, disabled: true });
    openMenu(e, 'Pistes audio', entries);
  };
  const subMenu = (e: ReactMouseEvent) => {
    const subs = tracks.filter((t) => t.type === 'sub');
    openMenu(e, 'Sous-titres', [
      { label: 'Désactivés', action: () => void player.cmd.subTrack('no') },
      ...subs.map((t) => ({ label: `${t.selected ? '● ' : ''}${trackLabel(t)}`, action: () => void player.cmd.subTrack(t.id) })),
    ]);
  };
  const speedMenu = (e: ReactMouseEvent) => {
    const current = state?.speed ?? 1;
    openMenu(
      e,
      'Vitesse de lecture',
      SPEEDS.map((v) => ({ label: `${v === current ? '● ' : ''}${v}x`, action: () => void player.cmd.speed(v) })),
    );
  };
  // The delay, deinterlace, zoom and statistics entries belong to the
  // external player; the native video module has none of them, so they are
  // not offered here.
  const videoMenu = (e: ReactMouseEvent) =>
    openMenu(e, 'Réglages vidéo', [
      { label: "Format d'image : auto", action: () => void player.cmd.aspect('-1') },
      { label: 'Format 16:9', action: () => void player.cmd.aspect('16:9') },
      { label: 'Format 4:3', action: () => void player.cmd.aspect('4:3') },
      { label: 'Format 21:9', action: () => void player.cmd.aspect('2.35') },
      { separator: true },
      { label: 'Redémarrer le lecteur', action: () => void player.relaunch() },
    ]);
  const optionsMenu = (e: ReactMouseEvent) =>
    openMenu(e, undefined, [
      {
        label: "Copier l'URL du flux",
        action: () => void navigator.clipboard?.writeText(playing?.url ?? '').catch(() => {}),
      },
    ]);

  // The channel strip: two before, the playing one, two after.
  const index = playing?.channel ? channels.findIndex((c) => c.id === playing.channel!.id) : -1;
  const strip = index >= 0 ? channels.slice(Math.max(0, index - 2), index + 3) : [];
  const step = (delta: number) => {
    const next = channels[index + delta];
    if (index >= 0 && next) onSelect(next);
  };
  useEffect(() => {
    const onStep = (e: Event) => step(Number((e as CustomEvent).detail) || 0);
    window.addEventListener('korvalink:channel-step', onStep);
    return () => window.removeEventListener('korvalink:channel-step', onStep);
  });

  const duration = state?.duration ?? 0;
  const position = state?.timePos ?? 0;
  const volume = state?.volume ?? settingsVolume ?? 100;
  const name = playing?.channel?.name ?? playing?.title ?? '';
  const tags = qualityTags(String(name), badges).tags;
  const nothing = !playing;
  const paused = !state || state.paused || !state.playing;

  return (
    <div
      className={`player-box${showControls ? ' controls-shown' : ''}`}
      onMouseMove={reveal}
      onDoubleClick={() => void player.toggleFullscreen()}
      data-testid="player-box"
    >
      <div className="player-video">
        <PlayerSurface />
        {showOverlay && (
          <div ref={overlay} className="player-overlay" onDoubleClick={(e) => e.stopPropagation()}>
            {tags.map((t) => (
              <span key={t} className="badge">
                {t}
              </span>
            ))}
            <button
              title="Diffuser (Google Cast)"
              onClick={() => store.getState().toast('Google Cast', 'La diffusion Chromecast arrive dans une prochaine version.', 'info')}
            >
              <Cast size={16} />
            </button>
            <button title="Réglages vidéo" onClick={videoMenu}>
              <Settings2 size={16} />
            </button>
            <button title="Plein écran (F)" onClick={() => void player.toggleFullscreen()}>
              <Maximize size={16} />
            </button>
          </div>
        )}
        {showPill && (
          <div ref={pill} className="player-pill" role="status">
            <span className="spinner small" /> {translate('Reconnexion…')}
          </div>
        )}
        {showError && playing && error && (
          <div ref={panel} className="player-error" role="alert" onDoubleClick={(e) => e.stopPropagation()}>
            <strong>Flux introuvable ou interrompu</strong>
            <p>{explainPlayerError(error, lastError && lastError !== error ? lastError : null)}</p>
            <div className="player-error-actions">
              <button className="btn btn-primary" onClick={() => void player.relaunch()}>
                Réessayer
              </button>
              {playing.channel && (
                <button
                  className="btn"
                  onClick={() => {
                    const id = String((playing.channel as { playlistId?: string }).playlistId ?? playing.channel!.id.split('::')[0]);
                    api.refreshPlaylist(id, false).catch((e) => store.getState().toast('Actualisation', errorText(e), 'error'));
                  }}
                >
                  Actualiser la liste
                </button>
              )}
              <button className="btn" onClick={() => store.getState().openSettings('troubleshoot')}>
                Obtenir de l'aide
              </button>
              <button className="btn" onClick={() => setDismissed({ id: playing.id, error })}>
                Fermer
              </button>
            </div>
          </div>
        )}
      </div>
      <div className="player-controls" onDoubleClick={(e) => e.stopPropagation()}>
        {strip.length > 0 && (
          <div className="channel-strip">
            <button title="Chaîne précédente (Page ↑)" onClick={() => step(-1)}>
              ‹
            </button>
            {strip.map((c) => (
              <button key={c.id} className={`chip${c.id === playing?.channel?.id ? ' active' : ''}`} title={c.name} onClick={() => onSelect(c)}>
                {c.logo ? <img src={String(c.logo)} alt="" loading="lazy" /> : null}
                <span>{c.name}</span>
                {c.id === playing?.channel?.id && live && <em className="badge">DIRECT</em>}
              </button>
            ))}
            <button title="Chaîne suivante (Page ↓)" onClick={() => step(1)}>
              ›
            </button>
          </div>
        )}
        {!live && duration > 0 && (
          <div className="seek-row">
            <span>{formatDuration(position)}</span>
            <input
              type="range"
              min={0}
              max={1000}
              value={Math.round((position / duration) * 1000)}
              onChange={(e) => void player.cmd.seek((Number(e.target.value) / 1000) * duration, 'absolute')}
              aria-label="Position"
            />
            <span>{formatDuration(duration)}</span>
          </div>
        )}
        <div className="control-row">
          <button title="Lecture / Pause (Espace)" disabled={nothing} onClick={() => void player.cmd.togglePause()}>
            {paused ? '▶' : '❚❚'}
          </button>
          <button title="Reculer de 10 s (←)" disabled={nothing || live} onClick={() => void player.cmd.seek(-10)}>
            «
          </button>
          <button title="Avancer de 10 s (→)" disabled={nothing || live} onClick={() => void player.cmd.seek(10)}>
            »
          </button>
          <button title="Arrêter" disabled={nothing} onClick={() => void player.stop()}>
            ■
          </button>
          {playing?.channel && (
            <>
              <button title="Aller au direct" onClick={() => void player.cmd.goLive()}>
                ⇥
              </button>
              <button title="Enregistrer maintenant (R)" className="danger" onClick={() => recordNow(playing.channel!)}>
                ●
              </button>
            </>
          )}
          <span className="control-spacer" />
          {state?.buffering && (
            <span className="buffering">
              <span className="spinner small" /> Mise en mémoire tampon…
            </span>
          )}
          {!!state?.videoWidth && (
            <span
              className="video-tag"
              title={`${state.videoCodec ?? ''} · ${state.audioCodec ?? ''} · ${Math.round(state.fps ?? 0)} fps · hwdec ${state.hwdecCurrent || 'non'}`}
            >
              {state.videoWidth}×{state.videoHeight}
              {(state.bitrate ?? 0) > 0 ? ` · ${((state.bitrate ?? 0) / 1_000_000).toFixed(1)} Mb/s` : ''}
            </span>
          )}
          <button title="Vitesse de lecture" disabled={nothing} onClick={speedMenu}>
            1x
          </button>
          <button title="Pistes audio (A)" disabled={nothing} onClick={audioMenu}>
            ♪
          </button>
          <button title="Sous-titres (C)" disabled={nothing} onClick={subMenu}>
            CC
          </button>
          <button title="Couper / rétablir (M)" disabled={nothing} onClick={() => void player.cmd.mute()}>
            {state?.muted ? <VolumeX size={16} /> : <Volume2 size={16} />}
          </button>
          <input
            type="range"
            min={0}
            max={150}
            value={volume}
            title={`Volume ${volume}%`}
            aria-label="Volume"
            onChange={(e) => void player.cmd.volume(Number(e.target.value))}
          />
          <button title="Plus d'options" onClick={optionsMenu}>
            ⋯
          </button>
        </div>
      </div>
      {menu && <ContextMenu menu={menu} onClose={() => setMenu(null)} />}
    </div>
  );
}

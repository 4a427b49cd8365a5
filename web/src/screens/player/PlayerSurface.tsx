// The rectangle the native video is drawn under: measured on the next frame
// whenever it may have moved, and hidden while a dialog is open or the
// playback has failed.
import { useEffect, useRef } from 'react';
import { on } from '../../api';
import { player } from '../../player';
import { useAppStore } from '../../store/hooks';

export function PlayerSurface() {
  const box = useRef<HTMLDivElement>(null);
  const playing = useAppStore((s) => s.playing);
  const mode = useAppStore((s) => s.playerMode);
  const modalCount = useAppStore((s) => s.modalCount);
  // A failed playback leaves no black rectangle: while the player reports an
  // error and no reconnection runs, the video is hidden and the page's error
  // panel shows in its place.
  const failed = useAppStore((s) => !!s.player?.error && !s.reconnecting);
  const visible = mode !== 'detached' && mode !== 'multiview' && modalCount === 0 && !!playing && !failed;

  useEffect(() => {
    let frame = 0;
    const measure = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const r = box.current?.getBoundingClientRect();
        if (!r) return;
        player.setBounds({ x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height), visible });
      });
    };
    player.showHost(false);
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    if (box.current) observer?.observe(box.current);
    window.addEventListener('resize', measure);
    window.addEventListener('scroll', measure, true);
    const timer = setInterval(measure, 1500);
    let stopLayout: (() => Promise<void>) | null = null;
    let gone = false;
    void on('window:layout', measure).then((stop) => (gone ? void stop() : (stopLayout = stop)), () => {});
    return () => {
      gone = true;
      cancelAnimationFrame(frame);
      observer?.disconnect();
      window.removeEventListener('resize', measure);
      window.removeEventListener('scroll', measure, true);
      clearInterval(timer);
      void stopLayout?.();
      player.showHost(false);
    };
  }, [visible, playing?.id, playing?.url]);

  return (
    <div ref={box} className="player-surface" data-player-surface>
      {!playing && mode !== 'detached' && (
        <div className="player-empty">
          <strong>Rien ne joue</strong>
          <span>Sélectionnez une chaîne en cliquant dessus dans la liste des chaînes.</span>
        </div>
      )}
      {mode === 'detached' && (
        <div className="player-empty">
          <strong>Lecteur détaché</strong>
          <span>La vidéo est affichée dans une fenêtre séparée.</span>
          <button className="btn" onClick={() => void player.detach(false)}>
            Réattacher le lecteur
          </button>
        </div>
      )}
    </div>
  );
}

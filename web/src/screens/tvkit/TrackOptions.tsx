// The options panel over the video on the remote layouts: audio track,
// subtitles, audio delay and, on the set-top box, picture aspect, skip
// interval, sleep timer, stream facts and the complaint menu.
import { useRef, useState } from 'react';
import { useStore } from 'zustand';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, useLanguage } from '../../i18n';
import { player } from '../../player';
import { reportUiError } from '../../reports/reportUiError';
import { useAppStore } from '../../store/hooks';
import { store, type PlayingItem } from '../../store/store';
import { useCutout } from '../player/useCutout';
import { ASPECT_CHOICES, boxPrefsStore, SKIP_CHOICES, SLEEP_CHOICES, skipLabel, sleepLabel } from './boxPrefs';

export const COMPLAINTS = ['Sur le son', 'Sur la vidéo', 'Pas de programme TV', 'Programme TV erroné'] as const;

export function itemText(item: PlayingItem | null): string {
  return item ? `${item.kind} · ${item.title}` : translate('rien');
}

export async function sendComplaint(complaint: string): Promise<boolean> {
  const st = store.getState();
  const item = st.playing;
  const p = st.player;
  const facts = p ? `${p.videoWidth}×${p.videoHeight} ${p.videoCodec ?? '?'} / ${p.audioCodec ?? '?'}` : '';
  const sent = await reportUiError('manual', `Plainte client : ${complaint} — ${itemText(item)}`, [itemText(item), facts].filter(Boolean).join('\n')).catch(() => false);
  st.toast(sent ? translate('Plainte envoyée') : translate('Plainte non envoyée'), translate(complaint), sent ? 'success' : 'error');
  return sent;
}

export function TrackOptions({ onClose, box = false }: { onClose: () => void; box?: boolean }) {
  useLanguage();
  const ref = useRef<HTMLDivElement>(null);
  useCutout('remote-options', ref, true);
  remoteFocusNavigation(() => ref.current, true);
  const state = useAppStore((s) => s.player);
  const playing = useAppStore((s) => s.playing);
  const prefs = useStore(boxPrefsStore.store);
  const [delay, setDelay] = useState(0);
  const audio = state?.tracks.filter((t) => t.type === 'audio') ?? [];
  const subs = state?.tracks.filter((t) => t.type === 'sub') ?? [];
  const label = (t: { title: string | null; lang: string | null; id: number }) => [t.title, t.lang].filter(Boolean).join(' · ') || `#${t.id}`;
  const vod = playing && playing.kind !== 'live' && playing.kind !== 'catchup';

  return (
    <div className="remote-options" ref={ref} role="dialog" aria-label={translate('Options')} data-screen="remote-options">
      <h3>{translate('Options')}</h3>
      <div className="remote-option-row">
        <span>{translate('Pistes audio')}</span>
        {audio.length === 0 && <em className="tv-muted">{translate('Aucune')}</em>}
        {audio.map((t) => (
          <button key={t.id} type="button" className={`remote-btn${state?.aid === t.id ? ' chosen' : ''}`} onClick={() => void player.cmd.audioTrack(t.id)}>
            {label(t)}
          </button>
        ))}
      </div>
      <div className="remote-option-row">
        <span>{translate('Sous-titres')}</span>
        <button type="button" className={`remote-btn${!state?.sid ? ' chosen' : ''}`} onClick={() => void player.cmd.subTrack('no')}>
          {translate('Désactivés')}
        </button>
        {subs.map((t) => (
          <button key={t.id} type="button" className={`remote-btn${state?.sid === t.id ? ' chosen' : ''}`} onClick={() => void player.cmd.subTrack(t.id)}>
            {label(t)}
          </button>
        ))}
      </div>
      <div className="remote-option-row">
        <span>{translate('Décalage audio')}</span>
        <button type="button" className="remote-btn" onClick={() => (setDelay((d) => d - 0.1), void player.cmd.audioDelay(-0.1))}>
          −0,1 s
        </button>
        <em>{delay.toFixed(1)} s</em>
        <button type="button" className="remote-btn" onClick={() => (setDelay((d) => d + 0.1), void player.cmd.audioDelay(0.1))}>
          +0,1 s
        </button>
      </div>
      {box && (
        <>
          <div className="remote-option-row">
            <span>{translate('Format')}</span>
            {ASPECT_CHOICES.map((a) => (
              <button
                key={a.value}
                type="button"
                className={`remote-btn${prefs.aspect === a.value ? ' chosen' : ''}`}
                onClick={() => {
                  boxPrefsStore.setAspect(a.value);
                  void player.cmd.aspect(a.value);
                }}
              >
                {translate(a.label)}
              </button>
            ))}
          </div>
          <div className="remote-option-row">
            <span>{translate('Saut')}</span>
            {SKIP_CHOICES.map((s) => (
              <button key={s} type="button" className={`remote-btn${prefs.skipChosen && prefs.skipSecs === s ? ' chosen' : ''}`} onClick={() => boxPrefsStore.setSkip(s)}>
                {skipLabel(s)}
              </button>
            ))}
          </div>
          <div className="remote-option-row">
            <span>{translate('Mise en veille')}</span>
            {SLEEP_CHOICES.map((m) => (
              <button key={m} type="button" className={`remote-btn${prefs.sleepMinutes === m ? ' chosen' : ''}`} onClick={() => boxPrefsStore.setSleep(m)}>
                {m === 0 ? translate('Désactivé') : sleepLabel(m)}
              </button>
            ))}
          </div>
          {vod && state && (
            <div className="remote-option-row facts">
              <span>{translate('Vidéo')}</span>
              <em>
                {state.videoWidth}×{state.videoHeight} · {state.videoCodec ?? '?'} · {state.audioCodec ?? '?'} · {String(state.audioOutput ?? '?')}
              </em>
            </div>
          )}
          <div className="remote-option-row">
            <span>{translate('Plainte')}</span>
            {COMPLAINTS.map((c) => (
              <button key={c} type="button" className="remote-btn" onClick={() => void sendComplaint(c).then(onClose)}>
                {translate(c)}
              </button>
            ))}
          </div>
        </>
      )}
      <button type="button" className="remote-btn close" onClick={onClose}>
        {translate('Fermer')}
      </button>
    </div>
  );
}

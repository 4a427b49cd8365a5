// "Veuillez patienter": shown over the remote layouts while the current
// playlist loads for the first time or its start-up refresh runs.
import { useEffect, useState } from 'react';
import { translate, translateWith, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { useAppStoreShallow } from '../../store/hooks';
import { canWatchNow, waitScreenShows } from './waitScreen';

export const LATE_BACK_MS = 12_000;

export function WaitScreen() {
  useLanguage();
  const s = useAppStoreShallow((st) => {
    const playlist = st.playlists.find((p) => p.id === st.playlistId) ?? null;
    const id = playlist?.id ?? '';
    return {
      playlist,
      refreshing: st.refreshing[id],
      progress: st.refreshProgress[id],
      stage: st.epgStage[id],
      bootRefresh: st.bootRefresh,
    };
  });
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [late, setLate] = useState(false);
  const shows = waitScreenShows(s) && dismissed !== s.playlist?.id;
  const watchNow = canWatchNow(s);

  useEffect(() => {
    if (!shows) return;
    setLate(false);
    const t = setTimeout(() => setLate(true), LATE_BACK_MS);
    return () => clearTimeout(t);
  }, [shows]);

  const dismiss = () => setDismissed(s.playlist?.id ?? null);
  useKeyHandler(
    (key) => {
      if ((key === 'Enter' && watchNow) || (key === 'Back' && (watchNow || late))) {
        dismiss();
        return true;
      }
      return true; // the screen holds the keys while it shows
    },
    shows,
    2,
  );
  if (!shows || !s.playlist) return null;

  const pct = s.progress && s.progress.total > 0 ? Math.min(100, Math.round((s.progress.current / s.progress.total) * 100)) : null;
  const name = s.playlist.name;
  const text = s.playlist.updatedAt
    ? translateWith('Les chaînes, films, séries et le guide TV de « {name} » se mettent à jour.', { name })
    : translateWith('Les chaînes, films et séries de « {name} » se chargent une première fois.', { name });
  return (
    <div className="remote-wait" data-screen="wait" role="dialog" aria-modal="true">
      <div className="remote-wait-box">
        <h1>{translate('Veuillez patienter')}</h1>
        <div className={`remote-wait-bar${pct === null ? ' indeterminate' : ''}`}>
          <span style={{ width: pct === null ? undefined : `${pct}%` }} />
        </div>
        <p className="remote-wait-message">{s.refreshing || s.stage || translate('Vérification…')}</p>
        <p className="remote-wait-text">{text}</p>
        {watchNow ? (
          <button type="button" className="remote-btn primary" onClick={dismiss} autoFocus>
            {translate('OK : regarder maintenant, le chargement continue en arrière-plan')}
          </button>
        ) : (
          late && (
            <button type="button" className="remote-btn" onClick={dismiss}>
              {translate('Retour : continuer sans attendre')}
            </button>
          )
        )}
      </div>
    </div>
  );
}

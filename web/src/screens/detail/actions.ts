// The title detail's actions that go beyond the view: downloads, the
// external player and the trailer.
import { api, errorText, openUrl } from '../../api';
import { store } from '../../store/store';

export function startDownload(kind: 'movie' | 'episode', id: string, label: string) {
  const s = store.getState();
  api.downloadVod(kind, id).then(
    () => {
      void s.reloadRecordings();
      s.toast('Téléchargement démarré', `${label} · suivez-le dans TV en direct → Enregistrements → En cours.`, 'success');
    },
    (e) => s.toast('Téléchargement', errorText(e), 'error'),
  );
}

export async function openInExternalPlayer(movieId: string) {
  try {
    const stream = await api.resolveVodUrl('movie', movieId);
    await api.launchExternalPlayer(null, stream.url);
  } catch (e) {
    store.getState().toast('Lecteur externe', errorText(e), 'error');
  }
}

// Whether the settings name an external player to launch.
export function hasExternalPlayer(settings: unknown): boolean {
  const players = (settings as { externalPlayers?: unknown } | null)?.externalPlayers;
  return Array.isArray(players) && players.length > 0;
}

// The trailer opens in the system browser; a failure goes to the page's error handler.
export function openTrailer(url: string) {
  void openUrl(url);
}

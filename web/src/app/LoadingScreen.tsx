// Shown until the settings and the playlists have answered; a failure of
// either shows as a notice over it.
import { Toasts } from '../components/Toasts';

export function LoadingScreen() {
  return (
    <main className="loading-screen" data-screen="loading">
      <img src="/logo.png" alt="" className="loading-logo" />
      <h1>Orvane Player</h1>
      <div className="loading-bar" aria-hidden="true">
        <span />
      </div>
      <p className="loading-text">Chargement…</p>
      <Toasts />
    </main>
  );
}

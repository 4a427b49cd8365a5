// Shown until the settings and the playlists have answered.
export function LoadingScreen() {
  return (
    <main className="loading-screen" data-screen="loading">
      <img src="/logo.png" alt="" className="loading-logo" />
      <h1>Orvane Player</h1>
      <div className="loading-bar" aria-hidden="true">
        <span />
      </div>
      <p className="loading-text">Chargement…</p>
    </main>
  );
}

import { useEffect, useState } from 'react';
import { api, on, type AppInfo } from './api';
import { errorText } from './api/retry';

// The first screen: proves the road to the core (app_info) and back (events).
export function App() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [layoutEvents, setLayoutEvents] = useState(0);

  useEffect(() => {
    let stop: (() => Promise<void>) | undefined;
    let gone = false;
    on('window:layout', () => setLayoutEvents((n) => n + 1))
      .then((unlisten) => {
        if (gone) void unlisten();
        else stop = unlisten;
      })
      .catch((e) => setError(errorText(e)));
    api
      .appInfo()
      .then(setInfo)
      .catch((e) => setError(errorText(e)));
    return () => {
      gone = true;
      void stop?.();
    };
  }, []);

  const state = error ? 'error' : info ? 'ready' : 'loading';
  return (
    <main className="app-start" data-state={state} data-layout-events={layoutEvents}>
      <img src="/logo.png" alt="" />
      <h1>Orvane Player</h1>
      {state === 'ready' && <p className="app-line">Version {info!.version}</p>}
      {state === 'loading' && <div className="spinner" aria-label="Chargement…" />}
      {state === 'error' && <p className="app-error">{error}</p>}
    </main>
  );
}

// Shows or hides the live, film and series categories of the current
// playlist. A kids profile with a parental PIN first answers the PIN.
import { useEffect, useRef, useState } from 'react';
import { api, errorText, type Playlist } from '../../api';
import { PinPad } from '../../components/pinpad/PinPad';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, translateWith, useLanguage } from '../../i18n';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { hiddenOf, withPref, type HiddenKey } from '../settings/playlist/workingCopy';
import { currentProfile } from '../../components/avatars/ProfileChip';

const GROUPS: Array<{ key: HiddenKey; title: string; kind: 'live' | 'movie' | 'series' }> = [
  { key: 'hiddenLiveGroups', title: 'TV en direct', kind: 'live' },
  { key: 'hiddenMovieCategories', title: 'Films', kind: 'movie' },
  { key: 'hiddenSeriesCategories', title: 'Séries', kind: 'series' },
];

interface Row {
  categoryId: string;
  name: string;
}

export function needsPin(settings: unknown): boolean {
  const hasPin = Boolean((settings as { parental?: { pinHash?: unknown } } | null)?.parental?.pinHash);
  return hasPin && Boolean(currentProfile(settings)?.kids);
}

export function HideCategories() {
  useLanguage();
  const ref = useRef<HTMLElement>(null);
  const playlist = useAppStore((s) => s.playlists.find((p) => p.id === s.playlistId) ?? null);
  const settings = useAppStore((s) => s.settings);
  const [unlocked, setUnlocked] = useState(() => !needsPin(settings));
  const [padSeq, setPadSeq] = useState(0);
  const [rows, setRows] = useState<Record<string, Row[]>>({});
  const [copy, setCopy] = useState<Playlist | null>(playlist);
  remoteFocusNavigation(() => ref.current, unlocked, `${Object.keys(rows).length}`);

  useEffect(() => setCopy(playlist), [playlist?.id]);
  useEffect(() => {
    if (!playlist || !unlocked) return;
    void Promise.all([
      api.getLiveCategories(playlist.id).catch(() => []),
      api.getVodCategories(playlist.id, 'movie').catch(() => []),
      api.getVodCategories(playlist.id, 'series').catch(() => []),
    ]).then(([live, movie, series]) => {
      const norm = (list: unknown) => ((Array.isArray(list) ? list : []) as Array<{ categoryId?: unknown; name?: unknown }>).filter((r) => r.categoryId != null).map((r) => ({ categoryId: String(r.categoryId), name: String(r.name ?? '') }));
      setRows({ live: norm(live), movie: norm(movie), series: norm(series) });
    });
  }, [playlist?.id, unlocked]);

  // The unlock lasts only while this screen shows.
  useEffect(() => () => void (needsPin(store.getState().settings) && api.parentalLock().catch(() => {})), []);

  const answer = async (pin: string | null) => {
    if (pin === null) return;
    const ok = await api.verifyParentalPin(pin).catch(() => false);
    if (ok) setUnlocked(true);
    else {
      store.getState().toast(translate('Code incorrect.'), '', 'error');
      setPadSeq((n) => n + 1);
    }
  };

  const save = async (next: Playlist) => {
    setCopy(next);
    try {
      const saved = await api.updatePlaylist(next);
      store.getState().reloadPlaylists();
      setCopy(saved ?? next);
    } catch (e) {
      store.getState().toast(translate('Masquer des catégories (direct, VOD, séries)'), errorText(e), 'error');
    }
  };

  if (!unlocked) {
    return (
      <section className="remote-hide" data-screen="remote-hide" ref={ref}>
        <PinPad key={padSeq} prompt={translate('Entrez le code PIN du contrôle parental')} onDone={(pin) => void answer(pin)} />
      </section>
    );
  }
  if (!copy) return <section className="remote-hide" data-screen="remote-hide" ref={ref} />;
  const hiddenCount = GROUPS.reduce((n, g) => n + hiddenOf(copy, g.key).length, 0);
  return (
    <section className="remote-hide" data-screen="remote-hide" ref={ref}>
      <header>
        <h1>{translate('Masquer des catégories (direct, VOD, séries)')}</h1>
        <span className="tv-muted">{translateWith('{n} masquée(s)', { n: hiddenCount })}</span>
        <button type="button" className="remote-btn" onClick={() => void save(GROUPS.reduce((p, g) => withPref(p, g.key, []), copy))}>
          {translate('Tout afficher')}
        </button>
      </header>
      <div className="remote-hide-columns">
        {GROUPS.map((g) => (
          <div key={g.key} className="tv-col" data-nav-col>
            <h2>{translate(g.title)}</h2>
            {(rows[g.kind] ?? []).map((r) => {
              const hidden = hiddenOf(copy, g.key).includes(r.categoryId);
              return (
                <button
                  key={r.categoryId}
                  type="button"
                  role="switch"
                  aria-checked={!hidden}
                  className={`tv-row switch${hidden ? ' off' : ''}`}
                  onClick={() => void save(withPref(copy, g.key, hidden ? hiddenOf(copy, g.key).filter((x) => x !== r.categoryId) : [...hiddenOf(copy, g.key), r.categoryId]))}
                >
                  <span>{r.name}</span>
                  <small>{hidden ? translate('Masquée') : translate('Affichée')}</small>
                </button>
              );
            })}
          </div>
        ))}
      </div>
    </section>
  );
}

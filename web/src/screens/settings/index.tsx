// The settings window: a side list of pages, the open page, and the search
// box that filters the sections of the page "general". When the parental
// control locks the settings, the parental PIN is asked first.
import { Search, Settings as Gear } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { api, type Playlist } from '../../api';
import { useAppStore, useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';
import { ModalWindow } from '../dialogs/ModalWindow';
import { ParentalPinDialog } from '../dialogs/ParentalPinDialog';
import { AboutPage } from './AboutPage';
import { AppearancePage } from './AppearancePage';
import { BackupPage } from './BackupPage';
import { FeaturesPage } from './FeaturesPage';
import { GeneralPage } from './GeneralPage';
import { StateDot } from './inputs';
import { PlaylistPage } from './playlist/PlaylistPage';
import { PlaylistsPage } from './PlaylistsPage';
import { RecordingsPage } from './RecordingsPage';
import { ShortcutsPage } from './ShortcutsPage';
import { SyncPage } from './SyncPage';
import { openingPlace, settingsLocked, subtitleOf, visibleTabs, type PlaylistSubPage, type SettingsTab } from './tabs';
import { TroubleshootPage } from './TroubleshootPage';
import './settings.css';

type Gate = 'checking' | 'pin' | 'open';

// Whether the window may show: asks the core when the settings are locked,
// since the timed unlock may have run out since the page last looked.
function useSettingsGate(): [Gate, () => void] {
  const [gate, setGate] = useState<Gate>(() => (settingsLocked(store.getState().settings) ? 'checking' : 'open'));
  useEffect(() => {
    if (gate !== 'checking') return;
    let live = true;
    api.parentalIsUnlocked().then(
      (unlocked) => live && setGate(unlocked === true ? 'open' : 'pin'),
      () => live && setGate('pin'),
    );
    return () => {
      live = false;
    };
  }, [gate]);
  return [gate, () => setGate('open')];
}

export function SettingsWindow({ tab, playlist, onClose }: { tab: string; playlist: Playlist | null; onClose: () => void }) {
  const [gate, unlock] = useSettingsGate();
  const unlocked = useRef(false);
  if (gate === 'checking') return null;
  if (gate === 'pin') {
    return (
      <ParentalPinDialog
        onUnlocked={() => {
          unlocked.current = true;
          unlock();
        }}
        onClose={() => {
          if (!unlocked.current) onClose();
        }}
      />
    );
  }
  return <SettingsFrame tab={tab} playlist={playlist} onClose={onClose} />;
}

function SettingsFrame({ tab, playlist, onClose }: { tab: string; playlist: Playlist | null; onClose: () => void }) {
  // The window keeps its own place once open; the store only names where it opens.
  const [place, setPlace] = useState(() => openingPlace(tab, playlist !== null));
  const [playlistId, setPlaylistId] = useState<string | null>(playlist?.id ?? null);
  const [search, setSearch] = useState('');
  const { playlists, platform } = useAppStoreShallow((s) => ({ playlists: s.playlists, platform: s.platform }));
  const chosen = useAppStore((s) => s.playlists.find((p) => p.id === playlistId) ?? null);

  const go = (next: SettingsTab, sub: PlaylistSubPage = 'general') => setPlace({ tab: next, sub });
  const openPlaylist = (id: string, sub: PlaylistSubPage = 'general') => {
    setPlaylistId(id);
    go('playlist', sub);
  };

  // A deleted (or vanished) playlist sends the window back to the list.
  const tabNow: SettingsTab = place.tab === 'playlist' && !chosen ? 'playlists' : place.tab;

  let page: React.ReactNode;
  switch (tabNow) {
    case 'playlists':
      page = <PlaylistsPage onOpen={(id) => openPlaylist(id)} />;
      break;
    case 'playlist':
      page = (
        <PlaylistPage
          playlist={chosen!}
          sub={place.sub}
          onSub={(sub) => go('playlist', sub)}
          onDeleted={() => {
            setPlaylistId(null);
            go('playlists');
          }}
        />
      );
      break;
    case 'general':
      page = <GeneralPage search={search} />;
      break;
    case 'recordings':
      page = <RecordingsPage />;
      break;
    case 'sync':
      page = <SyncPage />;
      break;
    case 'backup':
      page = <BackupPage />;
      break;
    case 'appearance':
      page = <AppearancePage />;
      break;
    case 'features':
      page = <FeaturesPage />;
      break;
    case 'shortcuts':
      page = <ShortcutsPage />;
      break;
    case 'troubleshoot':
      page = <TroubleshootPage />;
      break;
    case 'about':
      page = <AboutPage />;
      break;
  }

  return (
    <ModalWindow
      title="Paramètres"
      subtitle={subtitleOf(tabNow)}
      icon={<Gear size={20} />}
      onClose={onClose}
      screen="settings"
      bodyClass="settings-body"
      head={
        <label className="settings-search">
          <Search size={15} />
          <input type="search" placeholder="Rechercher un réglage" aria-label="Rechercher un réglage" value={search} onChange={(e) => setSearch(e.target.value)} />
        </label>
      }
    >
      <nav className="settings-nav" aria-label="Pages des paramètres">
        {visibleTabs(platform).map((t) => (
          <div key={t.id} className="settings-nav-group">
            <button
              type="button"
              className={`settings-nav-entry${tabNow === t.id ? ' active' : ''}`}
              data-tab={t.id}
              onClick={() => {
                if (t.id === 'playlists') setPlaylistId(null);
                go(t.id);
              }}
            >
              <span>{t.label}</span>
              {t.badge && <span className="settings-badge">{t.badge}</span>}
            </button>
            {t.id === 'playlists' &&
              playlists.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  className={`settings-nav-entry sub${tabNow === 'playlist' && playlistId === p.id ? ' active' : ''}`}
                  data-playlist={p.id}
                  onClick={() => openPlaylist(p.id)}
                >
                  <StateDot error={!!p.lastError} />
                  <span>{p.name}</span>
                </button>
              ))}
          </div>
        ))}
      </nav>
      <div className="settings-page" data-page={tabNow}>
        {page}
      </div>
    </ModalWindow>
  );
}

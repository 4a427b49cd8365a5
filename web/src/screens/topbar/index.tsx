// Top bar of the desktop layout: the three tabs, search, notifications and
// settings. First form; the full bar (playlist switcher, profiles, clock)
// comes with its own work.
import { Bell, Film, Search, Settings as SettingsIcon, Tv, Clapperboard } from 'lucide-react';
import { useAppStore } from '../../store/hooks';
import { store, type Tab } from '../../store/store';

const TABS: Array<{ tab: Tab; label: string; Icon: typeof Tv }> = [
  { tab: 'live', label: 'TV en direct', Icon: Tv },
  { tab: 'movies', label: 'Films', Icon: Film },
  { tab: 'series', label: 'Séries', Icon: Clapperboard },
];

export function TopBar() {
  const tab = useAppStore((s) => s.tab);
  const hasPlaylist = useAppStore((s) => s.playlists.length > 0);
  const s = store.getState();
  return (
    <header className="topbar" data-screen="topbar">
      <div className="topbar-brand">
        <img src="/logo.png" alt="" />
        <span>Orvane Player</span>
      </div>
      {hasPlaylist && (
        <nav className="topbar-tabs" role="tablist">
          {TABS.map(({ tab: id, label, Icon }) => (
            <button key={id} role="tab" aria-selected={tab === id} className={tab === id ? 'active' : ''} onClick={() => s.setTab(id)}>
              <Icon size={18} />
              <span>{label}</span>
            </button>
          ))}
        </nav>
      )}
      <div className="topbar-actions">
        <button aria-label="Recherche globale" onClick={() => s.setSearchOpen(true)}>
          <Search size={18} />
        </button>
        <button aria-label="Notifications" onClick={() => s.setNotifOpen(!store.getState().notifOpen)}>
          <Bell size={18} />
        </button>
        <button aria-label="Réglages" onClick={() => s.openSettings()}>
          <SettingsIcon size={18} />
        </button>
      </div>
    </header>
  );
}

export function NotificationsPanel({ onClose }: { onClose: () => void }) {
  return (
    <aside className="panel notifications-panel" data-screen="notifications">
      <button onClick={onClose}>Fermer</button>
    </aside>
  );
}

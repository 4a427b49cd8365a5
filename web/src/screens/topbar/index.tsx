// Top bar of the desktop layout: sidebar toggle, brand and clock, refresh and
// update chips, the three tabs, the playlist switcher, and the profile,
// search, notifications and settings buttons.
import { Bell, Check, ChevronDown, Clapperboard, Download, Film, Loader2, PanelLeft, Plus, Search, Settings as SettingsIcon, Tv, User } from 'lucide-react';
import { profileDisplayName } from '../../components/avatars/avatars';
import { useAppStoreShallow } from '../../store/hooks';
import { store, type Tab } from '../../store/store';
import { KIND_LABELS, useClock, usePlaylistMenu } from './usePlaylistMenu';

const TABS: Array<{ tab: Tab; label: string; Icon: typeof Tv }> = [
  { tab: 'live', label: 'TV en direct', Icon: Tv },
  { tab: 'movies', label: 'Films', Icon: Film },
  { tab: 'series', label: 'Séries', Icon: Clapperboard },
];

function PlaylistSwitcher() {
  const { playlists, playlistId } = useAppStoreShallow((s) => ({ playlists: s.playlists, playlistId: s.playlistId }));
  const menu = usePlaylistMenu();
  const current = playlists.find((p) => p.id === playlistId) ?? null;
  const s = store.getState();
  return (
    <div className="playlist-switcher" ref={menu.ref}>
      <button className="switcher-button" aria-expanded={menu.open} onClick={() => menu.setOpen(!menu.open)}>
        <span className="switcher-text">
          <strong>{current ? current.name : 'Aucune liste'}</strong>
          <small>{current ? (KIND_LABELS[current.kind] ?? current.kind) : 'Ajoutez une liste'}</small>
        </span>
        <ChevronDown size={16} />
      </button>
      {menu.open && (
        <div className="switcher-menu" role="menu">
          <div className="switcher-head">VOTRE LISTE DE LECTURE ({playlists.length})</div>
          {playlists.map((p) => (
            <button
              key={p.id}
              role="menuitem"
              className={`switcher-row${p.id === playlistId ? ' current' : ''}`}
              data-playlist={p.id}
              onClick={() => {
                s.selectPlaylist(p.id);
                menu.setOpen(false);
              }}
              onContextMenu={(e) => {
                e.preventDefault();
                menu.setOpen(false);
                s.openSettings('playlist', p);
              }}
            >
              <span className="switcher-text">
                <strong>{p.name}</strong>
                <small>
                  {p.liveCount} chaînes · {KIND_LABELS[p.kind] ?? p.kind}
                  {p.lastError ? ' · erreur' : ''}
                </small>
              </span>
              {p.id === playlistId && <Check size={16} />}
            </button>
          ))}
          <button
            role="menuitem"
            className="switcher-row accent"
            onClick={() => {
              menu.setOpen(false);
              s.setAddPlaylistEdit(null);
              s.setAddPlaylistOpen(true);
            }}
          >
            <Plus size={16} /> Ajouter une nouvelle liste de lecture
          </button>
        </div>
      )}
    </div>
  );
}

export function TopBar() {
  const v = useAppStoreShallow((s) => ({
    tab: s.tab,
    hasPlaylist: s.playlists.length > 0,
    collapsed: s.sidebarCollapsed,
    refreshText: s.playlistId ? (s.refreshing[s.playlistId] ?? null) : null,
    update: s.update,
    updateProgress: s.updateProgress,
    notifOpen: s.notifOpen,
    badge: s.recordings.filter((r) => r.status === 'recording').length + s.reminders.length,
    profiles: s.settings?.profiles,
  }));
  const clock = useClock();
  const s = store.getState();
  const profileList = (v.profiles as { list?: Array<{ id: string; name: string }>; current?: string } | undefined) ?? {};
  const profiles = Array.isArray(profileList.list) ? profileList.list : [];
  const profileName = profileDisplayName(profiles.find((p) => p.id === profileList.current) ?? profiles[0]);
  const sidebarTitle = v.collapsed ? 'Afficher le menu (Ctrl+B)' : 'Masquer le menu (Ctrl+B)';
  return (
    <header className="topbar" data-screen="topbar">
      <div className="topbar-brand">
        <button className={`icon-btn${v.collapsed ? ' active' : ''}`} title={sidebarTitle} aria-label={sidebarTitle} onClick={() => s.toggleSidebar()}>
          <PanelLeft size={18} />
        </button>
        <img src="/logo.png" alt="Orvane Player" />
        <div className="topbar-clock">
          <strong>{clock.time}</strong>
          <small>{clock.date}</small>
        </div>
        {v.refreshText && (
          <span className="refresh-tag" data-testid="refresh-tag">
            <Loader2 size={14} className="spin" /> {v.refreshText}
          </span>
        )}
        {v.update && (
          <button
            className="update-chip"
            title={`Orvane Player ${v.update.version} est disponible · cliquez pour installer`}
            onClick={() => s.openSettings('about')}
          >
            {v.updateProgress !== null ? <Loader2 size={14} className="spin" /> : <Download size={14} />}
            {v.updateProgress !== null ? `Mise à jour… ${Math.round(v.updateProgress)} %` : `Mise à jour ${v.update.version}`}
          </button>
        )}
      </div>
      {v.hasPlaylist && (
        <nav className="topbar-tabs" role="tablist">
          {TABS.map(({ tab: id, label, Icon }) => (
            <button key={id} role="tab" aria-selected={v.tab === id} className={v.tab === id ? 'active' : ''} onClick={() => s.setTab(id)}>
              <Icon size={18} />
              <span>{label}</span>
            </button>
          ))}
        </nav>
      )}
      <div className="topbar-actions">
        <PlaylistSwitcher />
        <button title={`Profils · ${profileName}`} aria-label="Profils" onClick={() => s.openProfiles()}>
          <User size={18} />
          {profiles.length > 1 && <span>{profileName}</span>}
        </button>
        <button title="Recherche globale (Ctrl+K)" aria-label="Recherche globale" onClick={() => s.setSearchOpen(true)}>
          <Search size={18} />
        </button>
        <button title="Notifications" aria-label="Notifications" data-notif-toggle className={v.notifOpen ? 'active' : ''} onClick={() => s.setNotifOpen(!store.getState().notifOpen)}>
          <Bell size={18} />
          {v.badge > 0 && <span className="badge">{v.badge}</span>}
        </button>
        <button title="Paramètres" aria-label="Réglages" onClick={() => s.openSettings('general')}>
          <SettingsIcon size={18} />
        </button>
      </div>
    </header>
  );
}

export { NotificationsPanel } from './NotificationsPanel';

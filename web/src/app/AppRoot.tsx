// The page's top view: starts the page once, then picks the layout and the
// gates that come first, and places the desktop layout's parts and dialogs.
import { useEffect, useState } from 'react';
import { Toasts } from '../components/Toasts';
import { useLanguage } from '../i18n';
import { PlaylistForm, ScheduleRecordingDialog } from '../screens/dialogs';
import { LiveScreen } from '../screens/live';
import { ModeChooser, Onboarding } from '../screens/onboarding';
import { ProfileScreen } from '../screens/profiles';
import { GlobalSearch } from '../screens/search';
import { SettingsWindow } from '../screens/settings';
import { TermsGate } from '../screens/terms';
import { Sidebar } from '../screens/sidebar';
import { NotificationsPanel, TopBar } from '../screens/topbar';
import { VodScreen } from '../screens/vod';
import { useAppStoreShallow } from '../store/hooks';
import { store } from '../store/store';
import { chooseLayout } from './layout';
import { LoadingScreen } from './LoadingScreen';
import { RemoteLayout } from './RemoteLayout';
import { startApp } from './startup';

let started: (() => void) | null = null;

export function AppRoot() {
  const [loaded, setLoaded] = useState(false);
  const [scheduleChannel, setScheduleChannel] = useState<unknown>(null);
  useLanguage();

  useEffect(() => {
    // Once for the page's life, even if the view is mounted again.
    if (!started) started = startApp({ onLoaded: () => setLoaded(true), onSchedule: setScheduleChannel });
    else if (store.getState().settings) setLoaded(true);
  }, []);

  const s = useAppStoreShallow((st) => ({
    settings: st.settings,
    hasPlaylists: st.playlists.length > 0,
    tab: st.tab,
    sidebarCollapsed: st.sidebarCollapsed,
    settingsOpen: st.settingsOpen,
    settingsPlaylist: st.settingsPlaylist,
    searchOpen: st.searchOpen,
    notifOpen: st.notifOpen,
    addPlaylistOpen: st.addPlaylistOpen,
    platform: st.platform,
    profileGate: st.profileGate,
  }));

  const layout = chooseLayout({ loaded, ...s });
  if (layout === 'loading') return <LoadingScreen />;
  if (layout === 'terms') return gate(<TermsGate />, layout);
  if (layout === 'mode') return gate(<ModeChooser />, layout);
  if (layout === 'profiles') return gate(<ProfileScreen />, layout);
  if (layout === 'box' || layout === 'mobile' || layout === 'tv') return gate(<RemoteLayout mode={layout} />, layout);

  const st = store.getState();
  return (
    <div className="app desktop" data-layout={layout}>
      <TopBar />
      <div className={`app-main${s.sidebarCollapsed ? ' sidebar-collapsed' : ''}`}>
        {s.hasPlaylists ? (
          <>
            <Sidebar />
            {s.tab === 'live' && <LiveScreen />}
            {s.tab === 'movies' && <VodScreen kind="movie" />}
            {s.tab === 'series' && <VodScreen kind="series" />}
          </>
        ) : (
          <Onboarding />
        )}
      </div>
      {s.settingsOpen !== false && (
        <SettingsWindow tab={s.settingsOpen} playlist={s.settingsPlaylist} onClose={() => st.closeSettings()} />
      )}
      {s.searchOpen && <GlobalSearch onClose={() => st.setSearchOpen(false)} />}
      {s.notifOpen && <NotificationsPanel onClose={() => st.setNotifOpen(false)} />}
      {s.addPlaylistOpen && <PlaylistForm onClose={() => st.setAddPlaylistOpen(false)} />}
      {scheduleChannel != null && <ScheduleRecordingDialog channel={scheduleChannel} onClose={() => setScheduleChannel(null)} />}
      <Toasts />
    </div>
  );
}

function gate(content: React.ReactNode, layout: string) {
  return (
    <div className="app gate" data-layout={layout}>
      {content}
      <Toasts />
    </div>
  );
}

// The television layout: a tab bar over the home, live, guide, films,
// series, replay and settings screens, and the full-screen player.
import { useEffect, useRef, useState } from 'react';
import { exitApp } from '../../api';
import { navigateKey } from '../../components/remoteNav/focusNavigator';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { restoreFocus } from '../../components/remoteNav/focusNavigator';
import { useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { player } from '../../player';
import { useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';
import { closeTopModal } from '../dialogs';
import { ParentalScreen } from '../remote';
import { Onboarding } from '../onboarding';
import { HideCategories } from '../tvkit/HideCategories';
import { RemoteModals } from '../tvkit/RemoteModals';
import { RemoteSettings } from '../tvkit/RemoteSettings';
import { ReplayScreen } from '../tvkit/ReplayScreen';
import { useDigitZap } from '../tvkit/useDigitZap';
import { useRemoteLook } from '../tvkit/useRemoteLook';
import { useResumeLastChannel } from '../tvkit/useResumeLastChannel';
import { WaitScreen } from '../tvkit/WaitScreen';
import { TvGuide } from './TvGuide';
import { TvHome } from './TvHome';
import { TvLive } from './TvLive';
import { TvPlayer } from './TvPlayer';
import { TvTopBar } from './TvTopBar';
import { TvVod } from './TvVod';
import { backTarget, ownsLivePlayback, type TvScreen } from './tvScreens';
import '../tvkit/remote.css';
import './tv.css';

export function TvLayout() {
  useLanguage();
  const ref = useRef<HTMLElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const [screen, setScreen] = useState<TvScreen>('home');
  const [settingsSection, setSettingsSection] = useState<string | undefined>(undefined);
  const s = useAppStoreShallow((st) => ({
    hasPlaylists: st.playlists.length > 0,
    fullscreen: st.playerMode === 'fullscreen' && !!st.playing,
    modalOpen: st.modalCount > 0,
    categoryLayout: st.settings?.categoryLayout,
  }));
  useRemoteLook('tv', ref);
  useResumeLastChannel();
  const zap = useDigitZap(() => setScreen((cur) => (ownsLivePlayback(cur) ? cur : 'live')));
  remoteFocusNavigation(() => (s.fullscreen ? null : ref.current), !s.modalOpen, `${screen}:${s.fullscreen}`);

  const go = (next: TvScreen) => {
    setScreen((cur) => {
      // Leaving the live and guide screens stops a live or catch-up playback.
      const kind = store.getState().playing?.kind;
      if (ownsLivePlayback(cur) && !ownsLivePlayback(next) && store.getState().playerMode !== 'fullscreen' && (kind === 'live' || kind === 'catchup')) void player.stop();
      return next;
    });
    setTimeout(() => contentRef.current && restoreFocus(contentRef.current), 0);
  };

  const onTab = (id: string) => {
    if (id === 'search') store.getState().setSearchOpen(true, 'title');
    else if (id === 'quit') void player.stop().then(() => exitApp());
    else {
      setSettingsSection(undefined);
      go(id as TvScreen);
    }
  };

  // Open windows take the keys first; Back closes the newest.
  useKeyHandler(
    (key) => {
      if (key === 'Back') return closeTopModal();
      const tops = document.querySelectorAll<HTMLElement>('.modal-backdrop');
      const top = tops[tops.length - 1];
      if (top && navigateKey(top, key)) return true;
      return !key.startsWith('Digit');
    },
    s.modalOpen,
    2,
  );

  // The tab bar keeps its keys: Left and Right along it, OK chooses, Down or
  // Back return to the screen.
  useKeyHandler(
    (key) => {
      const bar = ref.current?.querySelector<HTMLElement>('.tv-topbar');
      if (!bar || !bar.contains(document.activeElement)) return false;
      if (key === 'Back' || key === 'ArrowDown') {
        if (contentRef.current) restoreFocus(contentRef.current);
        return true;
      }
      if (key === 'ArrowLeft' || key === 'ArrowRight' || key === 'Enter') return navigateKey(bar, key) || true;
      return key === 'ArrowUp';
    },
    !s.fullscreen && !s.modalOpen,
    2,
  );

  // The layout's own keys, when no screen took them.
  useKeyHandler(
    (key) => {
      if (zap.pushKey(key)) return true;
      if (key === 'Guide') {
        go(screen === 'guide' ? 'live' : 'guide');
        return true;
      }
      if (key === 'Back') {
        const active = document.activeElement;
        if (active?.closest('.tv-topbar') && contentRef.current) {
          restoreFocus(contentRef.current);
          return true;
        }
        const back = backTarget(screen);
        if (!back) return false;
        go(back);
        return true;
      }
      return false;
    },
    true,
    0,
  );

  useEffect(() => {
    if (!s.fullscreen) setTimeout(() => contentRef.current && !contentRef.current.contains(document.activeElement) && restoreFocus(contentRef.current), 0);
  }, [s.fullscreen]);

  let content: React.ReactNode;
  if (!s.hasPlaylists && screen !== 'settings') content = <Onboarding />;
  else if (screen === 'home') content = <TvHome go={go} openSearch={() => store.getState().setSearchOpen(true, 'title')} />;
  else if (screen === 'live') content = <TvLive grid={s.categoryLayout === 'grid'} />;
  else if (screen === 'guide') content = <TvGuide onLeave={() => go('home')} />;
  else if (screen === 'movies') content = <TvVod kind="movie" />;
  else if (screen === 'series') content = <TvVod kind="series" />;
  else if (screen === 'replay') content = <ReplayScreen />;
  else if (screen === 'hide') content = <HideCategories />;
  else if (screen === 'parental') content = <ParentalScreen onBack={() => go('settings')} />;
  else
    content = (
      <RemoteSettings
        initialSection={settingsSection}
        onHide={() => go('hide')}
        onParental={() => go('parental')}
        onBack={() => go('home')}
      />
    );

  return (
    <section className="remote-layout tv-layout" data-screen="remote-tv" data-tv-screen={screen} ref={ref}>
      {s.fullscreen && <TvPlayer />}
      {/* The screens stay mounted under the player, so Back finds them as they were. */}
      {screen !== 'replay' && !s.fullscreen && (
        <TvTopBar
          screen={screen}
          onTab={onTab}
          onUpdate={() => {
            setSettingsSection('about');
            go('settings');
          }}
        />
      )}
      <div className="tv-content" ref={contentRef} hidden={s.fullscreen}>
        {content}
      </div>
      {zap.buffer && <div className="remote-digits" aria-live="polite">{zap.buffer}</div>}
      <WaitScreen />
      <RemoteModals />
    </section>
  );
}

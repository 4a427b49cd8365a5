// The set-top-box layout: the live channel fills the screen; the channel
// list, the programme list, the side menu, the quick action bar and the
// options float over it; the colour keys act directly.
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { api, exitApp, type EpgProgramme, type LiveChannel } from '../../api';
import { profileDisplayName } from '../../components/avatars/avatars';
import { currentProfile } from '../../components/avatars/ProfileChip';
import { PinPad } from '../../components/pinpad/PinPad';
import { navigateKey } from '../../components/remoteNav/focusNavigator';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, useLanguage } from '../../i18n';
import { remoteKeyLayer } from '../../keys/remoteKeyLayer';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { player } from '../../player';
import { formatClock, nowSecs } from '../../store/format';
import { useAppStore, useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';
import { closeTopModal } from '../dialogs';
import { PlayerSurface } from '../player/PlayerSurface';
import { ParentalScreen } from '../remote';
import { TvGuide } from '../tv/TvGuide';
import { TvPlayer } from '../tv/TvPlayer';
import { TvVod } from '../tv/TvVod';
import { refreshNow } from '../tv/TvHome';
import { boxPrefsStore, skipSeconds } from '../tvkit/boxPrefs';
import { toggleChannelFavorite } from '../tvkit/favorites';
import { HideCategories } from '../tvkit/HideCategories';
import { BOX_GROUP_LIMIT, CHANNEL_LIMIT, liveListStore } from '../tvkit/liveListStore';
import { channelProgrammes, openProgramme, zap } from '../tvkit/programmeActions';
import { archiveDays, DAY_SECS, nowAndNext, programmeProgress, programmeTiming } from '../tvkit/programmes';
import { RemoteModals } from '../tvkit/RemoteModals';
import { RemoteSettings } from '../tvkit/RemoteSettings';
import { streamErrorHint } from '../tvkit/streamError';
import { SubtitleCues } from '../tvkit/SubtitleCues';
import { TrackOptions } from '../tvkit/TrackOptions';
import { useDigitZap } from '../tvkit/useDigitZap';
import { useLiveList } from '../tvkit/useLiveList';
import { useRemoteLook } from '../tvkit/useRemoteLook';
import { resumeLastChannelOnce } from '../tvkit/useResumeLastChannel';
import { WaitScreen } from '../tvkit/WaitScreen';
import { BoxChannelList, BoxProgrammeList } from './BoxLists';
import { BoxSearch } from './BoxSearch';
import { isRadioCategory, quickActions, sideMenuEntries, toggledLocks, type BoxView } from './boxMenus';
import { BoxPlaylists, BoxReminders } from '../tvkit/PlaylistPanels';
import { useSleepTimer } from './useSleepTimer';
import { useHideAfter } from '../tvkit/useHideAfter';
import '../tvkit/remote.css';
import '../tv/tv.css';
import './box.css';

export const BANNER_MS = 5000;
export const QUICK_BAR_MS = 8000;
const PROGRAMME_AHEAD_SECS = 36 * 3600;

type Overlay = null | 'list' | 'compact' | 'programmes' | 'actions' | 'options';

// Yellow: locks or unlocks the channel's category, after the parental PIN.
async function toggleCategoryLock(channel: LiveChannel) {
  const st = store.getState();
  const settings = st.settings;
  if (!settings?.parental?.pinHash) {
    st.toast(translate('Verrouiller'), translate("Définissez d'abord un code PIN : Réglages → Réglages avancés → Contrôle parental."), 'info');
    return;
  }
  const unlocked = await api.parentalIsUnlocked().catch(() => false);
  if (!unlocked) {
    st.setParentalUnlocked(false);
    st.toast(translate('Verrouiller'), translate('Entrez le code PIN du contrôle parental'), 'info');
    return 'pin' as const;
  }
  const group = String(channel.categoryId ?? '');
  if (!group) return;
  const locked = toggledLocks(settings.parental.lockedGroups ?? [], group);
  await st.setSettings({ parental: { ...settings.parental, lockedGroups: locked } });
  st.toast(locked.includes(group) ? translate('Catégorie verrouillée') : translate('Catégorie déverrouillée'), String(channel.groupName ?? ''), 'success');
}

export function BoxLayout() {
  useLanguage();
  const ref = useRef<HTMLElement>(null);
  const [view, setView] = useState<BoxView>('live');
  const [overlay, setOverlay] = useState<Overlay>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [menuAt, setMenuAt] = useState(0);
  const [zone, setZone] = useState<'groups' | 'channels'>('channels');
  const [groupAt, setGroupAt] = useState(1);
  const [channelAt, setChannelAt] = useState(0);
  const [programmes, setProgrammes] = useState<EpgProgramme[]>([]);
  const [progAt, setProgAt] = useState(0);
  const [actionAt, setActionAt] = useState(0);
  const [banner, setBanner] = useState(true);
  const [keyAt, setKeyAt] = useState(0);
  const [pinFor, setPinFor] = useState<LiveChannel | null>(null);
  const [searchMode, setSearchMode] = useState<'title' | 'actor'>('title');
  // The box's groups load 200 channels each; the other layouts load whole sections.
  useEffect(() => {
    void liveListStore.setLimit(BOX_GROUP_LIMIT);
    return () => void liveListStore.setLimit(CHANNEL_LIMIT);
  }, []);
  const list = useLiveList();
  const prefs = useStore(boxPrefsStore.store);
  const s = useAppStoreShallow((st) => ({
    playing: st.playing,
    state: st.player,
    reconnecting: st.reconnecting,
    modalOpen: st.modalCount > 0,
    settings: st.settings,
    fullscreen: st.playerMode === 'fullscreen',
  }));
  const hasPlaylists = useAppStore((st) => st.playlists.length > 0);
  useRemoteLook('box', ref);
  const panelRef = useRef<HTMLDivElement>(null);
  remoteFocusNavigation(() => panelRef.current, view !== 'live' && !menuOpen && !s.modalOpen, view);
  useSleepTimer();
  const zapDigits = useDigitZap(() => setView('live'));

  const live = s.playing && (s.playing.kind === 'live' || s.playing.kind === 'catchup') ? s.playing : null;
  const channel = (live?.channel as LiveChannel | undefined) ?? null;
  const vodPlaying = !!s.playing && !live && s.fullscreen;
  const focusedChannel = list.channels[channelAt] ?? null;
  const hasRadio = list.sections.some((x) => x.kind === 'category' && isRadioCategory(x.name));
  const menu = sideMenuEntries(hasRadio, profileDisplayName(currentProfile(s.settings)));
  const actions = quickActions(Boolean(channel?.favorite));

  // The live channel fills the screen: the last one plays at start, else the list opens.
  useEffect(() => {
    void player.setFullscreen(true);
    void resumeLastChannelOnce().then((played) => {
      if (!played && !store.getState().playing) setOverlay('list');
    });
  }, []);

  // The two most recent channels, for the LastChannel key.
  useEffect(() => {
    if (channel) boxPrefsStore.rememberChannel(channel.id);
  }, [channel?.id]);

  // Colour keys seen once make their hints show from then on.
  useEffect(() => remoteKeyLayer.subscribeGlobalKeys((k) => ['Red', 'Green', 'Yellow', 'Blue'].includes(k) && boxPrefsStore.showShortcuts()), []);

  useHideAfter(banner, BANNER_MS, () => setBanner(false), channel?.id);
  useEffect(() => setBanner(true), [channel?.id]);

  useHideAfter(overlay === 'actions', QUICK_BAR_MS, () => setOverlay(null), keyAt);

  // The programmes of the channel in the list (or the one playing for the programme list).
  const infoChannel = overlay === 'programmes' ? channel : overlay === 'list' ? focusedChannel : null;
  useEffect(() => {
    setProgrammes([]);
    if (!infoChannel) return;
    let gone = false;
    const days = Math.max(1, archiveDays(infoChannel));
    const now = nowSecs();
    const t = setTimeout(() => void channelProgrammes(infoChannel, now - days * DAY_SECS, now + PROGRAMME_AHEAD_SECS).then((l) => {
      if (gone) return;
      setProgrammes(l);
      setProgAt(Math.max(0, l.findIndex((p) => programmeTiming(p, nowSecs()) === 'now')));
    }), 350);
    return () => {
      gone = true;
      clearTimeout(t);
    };
  }, [infoChannel?.id, overlay]);

  const openList = (compact = false) => {
    const at = list.channels.findIndex((c) => c.id === channel?.id);
    setChannelAt(Math.max(0, at));
    setGroupAt(list.selected < 0 ? 1 : list.selected);
    setZone('channels');
    setOverlay(compact ? 'compact' : 'list');
  };
  const goView = (next: BoxView) => {
    setMenuOpen(false);
    setOverlay(null);
    setView(next);
    if (next === 'live') void player.setFullscreen(true);
  };
  const runMenu = (id: string) => {
    setMenuOpen(false);
    if (id === 'refresh') {
      const pid = store.getState().playlistId;
      if (pid) void refreshNow(pid);
    } else if (id === 'profile') store.getState().openProfiles();
    else if (id === 'quit') void player.stop().then(() => exitApp());
    else if (id === 'radio') {
      const at = list.sections.findIndex((x) => x.kind === 'category' && isRadioCategory(x.name));
      goView('live');
      if (at >= 0) void liveListStore.select(at).then(() => openList());
    } else goView(id as BoxView);
  };
  const runAction = (id: string) => {
    setOverlay(null);
    if (id === 'menu') setMenuOpen(true);
    else if (id === 'channels') openList();
    else if (id === 'epg') goView('guide');
    else if (id === 'history') {
      const at = list.sections.findIndex((x) => x.kind === 'recent');
      void liveListStore.select(at).then(() => openList());
    } else if (id === 'settings') setOverlay('options');
    else if (id === 'search') openSearch('title');
    else if (id === 'lock' && channel) void toggleCategoryLock(channel).then((r) => r === 'pin' && setPinFor(channel));
    else if (id === 'favorite' && channel) void toggleChannelFavorite(channel).then((f) => f !== null && live && store.getState().setPlaying({ ...live, channel: { ...channel, favorite: f } }));
    else if (id === 'number') store.getState().toast(translate('Numéro'), translate('Tapez le numéro de la chaîne avec les chiffres de la télécommande.'), 'info');
    else if (id === 'live') void player.cmd.goLive();
  };
  const colourKey = (key: string): boolean => {
    if (key === 'Red') setOverlay('options');
    else if (key === 'Green') openSearch('title');
    else if (key === 'Yellow') runAction('lock');
    else if (key === 'Blue') runAction('favorite');
    else return false;
    return true;
  };

  // Open windows first; Back closes the newest.
  useKeyHandler(
    (key) => {
      if (key === 'Back') return closeTopModal();
      const tops = document.querySelectorAll<HTMLElement>('.modal-backdrop');
      const top = tops[tops.length - 1];
      return (top && navigateKey(top, key)) || !key.startsWith('Digit');
    },
    s.modalOpen,
    2,
  );

  // The side menu, over every view.
  useKeyHandler(
    (key) => {
      if (key === 'Back' || key === 'Menu' || key === 'ArrowLeft') setMenuOpen(false);
      else if (key === 'ArrowUp') setMenuAt((i) => Math.max(0, i - 1));
      else if (key === 'ArrowDown') setMenuAt((i) => Math.min(menu.length - 1, i + 1));
      else if (key === 'ChannelUp') setMenuAt(0);
      else if (key === 'ChannelDown') setMenuAt(menu.length - 1);
      else if (key === 'Enter') runMenu(menu[menuAt]?.id ?? '');
      return true;
    },
    menuOpen && !s.modalOpen,
    2,
  );

  // The live screen's keys.
  useKeyHandler(
    (key) => {
      setKeyAt(Date.now());
      if (colourKey(key)) return true;
      if (overlay === 'options') return key === 'Back' ? (setOverlay(null), true) : false;
      if (overlay === 'list' || overlay === 'compact') {
        const n = list.channels.length;
        if (key === 'Back') setOverlay(null);
        else if (zone === 'groups') {
          if (key === 'ArrowUp') setGroupAt((i) => Math.max(0, i - 1));
          else if (key === 'ArrowDown') setGroupAt((i) => Math.min(list.sections.length - 1, i + 1));
          else if (key === 'Enter' || key === 'ArrowRight') {
            void liveListStore.select(groupAt);
            setChannelAt(0);
            setZone('channels');
          }
        } else if (key === 'ArrowUp') setChannelAt((i) => Math.max(0, i - 1));
        else if (key === 'ArrowDown') setChannelAt((i) => Math.min(n - 1, i + 1));
        else if (key === 'ChannelUp') setChannelAt((i) => Math.max(0, i - 10));
        else if (key === 'ChannelDown') setChannelAt((i) => Math.min(n - 1, i + 10));
        else if (key === 'ArrowLeft' && overlay === 'list') setZone('groups');
        else if (key === 'Enter') {
          const c = list.channels[channelAt];
          // OK previews a channel; OK on the one playing closes the list.
          if (c && c.id === channel?.id) setOverlay(null);
          else if (c) void player.playChannel(c);
        } else if (key === 'LongEnter' || key === 'Menu') setMenuOpen(true);
        return true;
      }
      if (overlay === 'programmes') {
        if (key === 'Back' || key === 'ArrowLeft') setOverlay(null);
        else if (key === 'ArrowUp') setProgAt((i) => Math.max(0, i - 1));
        else if (key === 'ArrowDown') setProgAt((i) => Math.min(programmes.length - 1, i + 1));
        else if (key === 'Enter' && channel) {
          const p = programmes[progAt];
          if (p) void openProgramme(channel, p);
          setOverlay(null);
        }
        return true;
      }
      if (overlay === 'actions') {
        if (key === 'Back' || key === 'ArrowUp') setOverlay(null);
        else if (key === 'ArrowLeft') setActionAt((i) => Math.max(0, i - 1));
        else if (key === 'ArrowRight') setActionAt((i) => Math.min(actions.length - 1, i + 1));
        else if (key === 'Enter') runAction(actions[actionAt]?.id ?? '');
        return true;
      }
      switch (key) {
        case 'Enter':
          openList();
          return true;
        case 'LongEnter':
        case 'Menu':
        case 'Back':
          setMenuOpen(true);
          return true;
        case 'ArrowLeft':
          openList(true);
          return true;
        case 'ArrowRight':
          if (channel) setOverlay('programmes');
          return true;
        case 'ArrowDown':
          setActionAt(0);
          setOverlay('actions');
          return true;
        case 'ArrowUp':
        case 'Info':
          setBanner((b) => !b);
          return true;
        case 'Guide':
          goView('guide');
          return true;
        case 'ChannelUp':
        case 'ChannelDown':
          void zap(key === 'ChannelUp' ? 1 : -1);
          return true;
        case 'MediaStop':
          void player.stop();
          return true;
        case 'Captions':
        case 'AudioTrack':
          setOverlay('options');
          return true;
        case 'LastChannel': {
          const previous = boxPrefsStore.store.getState().lastChannelIds[1];
          if (previous) void api.getChannel(previous).then((c) => c && player.playChannel(c as LiveChannel));
          return true;
        }
        default:
          return false;
      }
    },
    view === 'live' && !vodPlaying && !menuOpen && !s.modalOpen,
    1,
  );

  // Every view: digits pick a channel; Back from a view returns to the live channel.
  useKeyHandler(
    (key) => {
      if (zapDigits.pushKey(key)) return true;
      if (key === 'Menu' || key === 'LongEnter') {
        setMenuOpen(true);
        return true;
      }
      if (key === 'Back' && view !== 'live') {
        goView(view === 'hide' || view === 'parental' ? 'settings' : 'live');
        return true;
      }
      return false;
    },
    true,
    0,
  );

  const failed = !!s.state?.error && !s.reconnecting && !!live;
  const hint = streamErrorHint(s.state?.error);
  const now = nowSecs();
  const nn = nowAndNext(programmes, now);
  const shown = nn.now ?? ((channel?.now as EpgProgramme | undefined) ?? null);

  let panel: React.ReactNode = null;
  const openSearch = (mode: 'title' | 'actor') => {
    setSearchMode(mode);
    goView('search');
  };
  if (view === 'vod' || view === 'series') panel = <TvVod kind={view === 'vod' ? 'movie' : 'series'} onSearch={openSearch} sortLabels="box" />;
  else if (view === 'guide') panel = <TvGuide onLeave={() => goView('live')} />;
  else if (view === 'search') panel = <BoxSearch key={searchMode} initialMode={searchMode} onClose={() => goView('live')} onChannel={() => goView('live')} />;
  else if (view === 'reminders') panel = <BoxReminders />;
  else if (view === 'playlists') panel = <BoxPlaylists />;
  else if (view === 'settings' || view === 'about')
    panel = <RemoteSettings initialSection={view === 'about' ? 'about' : undefined} onHide={() => setView('hide')} onParental={() => setView('parental')} onBack={() => goView('live')} />;
  else if (view === 'hide') panel = <HideCategories />;
  else if (view === 'parental') panel = <ParentalScreen onBack={() => setView('settings')} />;

  return (
    <section className="remote-layout box-layout" data-screen="remote-box" data-box-view={view} ref={ref}>
      {vodPlaying && <TvPlayer skipSecs={(d) => skipSeconds(prefs, d)} />}
      {view === 'live' ? (
        <div className="box-live" data-overlay={overlay ?? ''} hidden={vodPlaying}>
          {live && <PlayerSurface />}
          <SubtitleCues />
          {!live && !hasPlaylists && <p className="box-empty">{translate('Ajouter une liste de lecture')}</p>}
          {failed && (
            <div className="tv-player-error" role="alert">
              <strong>{translate('Flux indisponible')}</strong>
              <span>{s.state?.error}</span>
              {hint && <span>{hint}</span>}
              <span className="box-hints">
                <b>OK</b> {translate('Chaînes')} · <b>▼</b> {translate('Coller au direct = réessayer')}
              </span>
            </div>
          )}
          {banner && channel && !overlay && (
            <div className="tv-banner" data-testid="box-banner">
              {channel.logo ? <img src={String(channel.logo)} alt="" /> : null}
              <div className="tv-banner-text">
                <strong>
                  {channel.channelNumber != null ? `${String(channel.channelNumber)} · ` : ''}
                  {channel.name}
                </strong>
                {shown && (
                  <>
                    <span>
                      {formatClock(shown.start)} – {formatClock(shown.stop)} · {shown.title}
                    </span>
                    <i className="tv-progress">
                      <b style={{ width: `${programmeProgress(shown, now) * 100}%` }} />
                    </i>
                  </>
                )}
              </div>
              {prefs.shortcuts && (
                <div className="box-colour-hints">
                  <span className="red">{translate('Options')}</span>
                  <span className="green">{translate('Rechercher')}</span>
                  <span className="yellow">{translate('Verrouiller')}</span>
                  <span className="blue">{channel.favorite ? translate('Retirer des favoris') : translate('Favoris')}</span>
                </div>
              )}
            </div>
          )}
          {(overlay === 'list' || overlay === 'compact') && (
            <BoxChannelList list={list} zone={zone} groupAt={groupAt} channelAt={channelAt} playingId={channel?.id ?? null} programmes={programmes} compact={overlay === 'compact'} />
          )}
          {overlay === 'programmes' && channel && <BoxProgrammeList channel={channel} programmes={programmes} at={progAt} />}
          {overlay === 'actions' && (
            <div className="box-quick-bar" data-testid="box-quick-bar">
              {actions.map((a, i) => (
                <button key={a.id} type="button" data-action={a.id} className={`remote-btn${i === actionAt ? ' focused' : ''}${a.colour ? ` colour-${a.colour}` : ''}`} onClick={() => runAction(a.id)}>
                  {translate(a.label)}
                </button>
              ))}
            </div>
          )}
          {overlay === 'options' && <TrackOptions box onClose={() => setOverlay(null)} />}
        </div>
      ) : (
        // The screen stays mounted under a playing film, so Back finds it as it was.
        <div className="box-panel" ref={panelRef} hidden={vodPlaying}>
          {panel}
        </div>
      )}
      {menuOpen && (
        <nav className="box-side-menu" data-testid="box-side-menu">
          {menu.map((m, i) => (
            <button key={m.id} type="button" data-menu={m.id} className={`tv-row${i === menuAt ? ' selected' : ''}`} onClick={() => runMenu(m.id)}>
              {m.id === 'profile' ? m.label : translate(m.label)}
            </button>
          ))}
        </nav>
      )}
      {pinFor && <BoxPin channel={pinFor} onDone={() => setPinFor(null)} />}
      {zapDigits.buffer && <div className="remote-digits">{zapDigits.buffer}</div>}
      {prefs.sleepEndsAt && <div className="box-sleep">{translate('Mise en veille')} · {formatClock(Math.floor(prefs.sleepEndsAt / 1000))}</div>}
      <WaitScreen />
      <RemoteModals search={false} />
    </section>
  );
}

// The parental PIN before the yellow key locks or unlocks a category.
function BoxPin({ channel, onDone }: { channel: LiveChannel; onDone: () => void }) {
  const answer = async (pin: string | null) => {
    if (pin === null) return onDone();
    const ok = await api.verifyParentalPin(pin).catch(() => false);
    if (!ok) {
      store.getState().toast(translate('Code incorrect.'), '', 'error');
      return onDone();
    }
    store.getState().setParentalUnlocked(true);
    await toggleCategoryLock(channel);
    onDone();
  };
  return (
    <div className="box-pin" role="dialog">
      <PinPad prompt={translate('Entrez le code PIN du contrôle parental')} onDone={(pin) => void answer(pin)} />
    </div>
  );
}

// The touch layout: a tab header over a stack of pages; Back pops the
// stack, Menu or a long OK opens the settings page.
import { useEffect, useRef, useState } from 'react';
import { CalendarClock, Clapperboard, Film, ListVideo, Settings, Tv } from 'lucide-react';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { player } from '../../player';
import { useAppStore, useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';
import { closeTopModal } from '../dialogs';
import { ParentalScreen } from '../remote';
import { TvGuide } from '../tv/TvGuide';
import { HideCategories } from '../tvkit/HideCategories';
import { BoxPlaylists } from '../tvkit/PlaylistPanels';
import { RemoteDetail } from '../tvkit/RemoteDetail';
import { RemoteModals } from '../tvkit/RemoteModals';
import { RemoteSettings } from '../tvkit/RemoteSettings';
import { useRemoteLook } from '../tvkit/useRemoteLook';
import { WaitScreen } from '../tvkit/WaitScreen';
import { MobileLive } from './MobileLive';
import { MobilePlayer } from './MobilePlayer';
import { MobileSearch } from './MobileSearch';
import { MobileVod } from './MobileVod';
import { openTab, ownsLive, popPage, pushPage, startStack, type MobilePage } from './pageStack';
import '../tvkit/remote.css';
import '../tv/tv.css';
import './mobile.css';

export const REMOTE_HINT_MS = 3000;

const TABS: Array<{ page: MobilePage; label: string }> = [
  { page: { kind: 'home' }, label: 'Accueil' },
  { page: { kind: 'live' }, label: 'En direct' },
  { page: { kind: 'guide' }, label: 'Guide TV' },
  { page: { kind: 'movies' }, label: 'Films' },
  { page: { kind: 'series' }, label: 'Séries' },
];

export function MobileLayout() {
  useLanguage();
  const ref = useRef<HTMLElement>(null);
  const hasPlaylists = useAppStore((s) => s.playlists.length > 0);
  const [stack, setStack] = useState<MobilePage[]>(() => startStack(store.getState().playlists.length > 0));
  const [query, setQuery] = useState('');
  const s = useAppStoreShallow((st) => ({ fullscreen: st.playerMode === 'fullscreen' && !!st.playing, modalOpen: st.modalCount > 0 }));
  useRemoteLook('mobile', ref);
  const page = stack[stack.length - 1];
  remoteFocusNavigation(() => ref.current, !s.fullscreen && !s.modalOpen, `${stack.length}:${page.kind}`);

  // Live and catch-up stop when the user leaves the live and guide pages.
  const change = (next: MobilePage[]) => {
    const kind = store.getState().playing?.kind;
    if (ownsLive(page) && !ownsLive(next[next.length - 1]) && (kind === 'live' || kind === 'catchup') && store.getState().playerMode !== 'fullscreen') void player.stop();
    setStack(next);
  };
  const push = (p: MobilePage) => change(pushPage(stack, p));

  useEffect(() => {
    if (!hasPlaylists && page.kind === 'home') setStack(startStack(false));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hasPlaylists]);

  // On a device without touch, a hint about the remote's keys.
  useEffect(() => {
    if (navigator.maxTouchPoints > 0) return;
    const t = setTimeout(
      () => store.getState().toast(translate('Mode Mobile sur une box'), translate('Flèches pour se déplacer, OK pour choisir, Retour pour revenir, Menu pour les réglages.'), 'info'),
      REMOTE_HINT_MS,
    );
    return () => clearTimeout(t);
  }, []);

  useKeyHandler(
    (key) => {
      if (key === 'Back') return closeTopModal();
      return false;
    },
    s.modalOpen,
    2,
  );
  useKeyHandler(
    (key) => {
      if (key === 'Back') {
        const next = popPage(stack);
        if (!next) return false;
        change(next);
        return true;
      }
      if (key === 'Menu' || key === 'LongEnter') {
        push({ kind: 'settings' });
        return true;
      }
      return false;
    },
    !s.fullscreen && !s.modalOpen,
    0,
  );

  const openTitle = (kind: 'movie' | 'series', id: string) => push(kind === 'movie' ? { kind: 'film', id } : { kind: 'seriesPage', id });
  const back = () => {
    const next = popPage(stack);
    if (next) change(next);
  };

  let body: React.ReactNode;
  switch (page.kind) {
    case 'home':
      body = (
        <section className="mobile-home" data-screen="mobile-home">
          {[
            { p: { kind: 'live' } as MobilePage, Icon: Tv, label: 'En direct' },
            { p: { kind: 'movies' } as MobilePage, Icon: Film, label: 'Films' },
            { p: { kind: 'series' } as MobilePage, Icon: Clapperboard, label: 'Séries' },
            { p: { kind: 'guide' } as MobilePage, Icon: CalendarClock, label: 'Guide TV' },
            { p: { kind: 'playlists' } as MobilePage, Icon: ListVideo, label: 'Listes de lecture' },
            { p: { kind: 'settings' } as MobilePage, Icon: Settings, label: 'Réglages' },
          ].map(({ p, Icon, label }) => (
            <button key={p.kind} type="button" className="tv-tile" data-tile={p.kind} onClick={() => push(p)}>
              <Icon size={34} />
              <strong>{translate(label)}</strong>
            </button>
          ))}
        </section>
      );
      break;
    case 'live':
      body = <MobileLive />;
      break;
    case 'guide':
      body = <TvGuide onLeave={back} />;
      break;
    case 'movies':
    case 'series':
      body = <MobileVod kind={page.kind === 'movies' ? 'movie' : 'series'} open={(c) => openTitle(c.kind === 'series' ? 'series' : 'movie', c.id)} />;
      break;
    case 'film':
    case 'seriesPage':
      body = <RemoteDetail key={page.id} kind={page.kind === 'film' ? 'movie' : 'series'} id={page.id} onBack={back} askResume />;
      break;
    case 'search':
      body = <MobileSearch key={`${page.mode}:${page.query}`} initialQuery={page.query} mode={page.mode} personId={page.personId} open={openTitle} />;
      break;
    case 'settings':
      body = <RemoteSettings look="tiles" onHide={() => push({ kind: 'hide' })} onParental={() => push({ kind: 'parental' })} onBack={back} />;
      break;
    case 'playlists':
      body = <BoxPlaylists />;
      break;
    case 'hide':
      body = <HideCategories />;
      break;
    case 'parental':
      body = <ParentalScreen onBack={back} />;
      break;
  }

  return (
    <section className="remote-layout mobile-layout" data-screen="remote-mobile" data-mobile-page={page.kind} ref={ref}>
      {s.fullscreen && <MobilePlayer />}
      <div className="mobile-shell" hidden={s.fullscreen}>
        <header className="mobile-head">
          <nav className="mobile-tabs">
            {TABS.map((t) => (
              <button key={t.page.kind} type="button" className={`tv-tab${stack[1]?.kind === t.page.kind || (t.page.kind === 'home' && stack.length === 1 && page.kind === 'home') ? ' active' : ''}`} onClick={() => change(openTab(t.page))}>
                {translate(t.label)}
              </button>
            ))}
          </nav>
          <form
            className="mobile-search-form"
            onSubmit={(e) => {
              e.preventDefault();
              if (query.trim()) push({ kind: 'search', query: query.trim(), mode: 'title' });
            }}
          >
            <input type="search" value={query} onChange={(e) => setQuery(e.target.value)} placeholder={translate('Rechercher un titre, un acteur, une chaîne')} aria-label={translate('Recherche')} />
          </form>
        </header>
        <div className="mobile-page">{body}</div>
      </div>
      <WaitScreen />
      <RemoteModals />
    </section>
  );
}

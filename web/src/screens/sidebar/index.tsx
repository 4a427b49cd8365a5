// Sidebar of the desktop layout: the sections of the current tab.
import { useCallback, useState, type ReactNode } from 'react';
import { Clock, FolderCog, Heart, History, List, PanelLeftClose, Pin, PlayCircle, Download, Star, Trash2, Video } from 'lucide-react';
import { api, errorText } from '../../api';
import type { Playlist } from '../../api/types';
import { useAppStore, useAppStoreShallow } from '../../store/hooks';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { store, type Section } from '../../store/store';
import { CategoryList } from './CategoryList';
import { sameSection, type CategoryRow } from './categoryOrder';
import { useLiveCounts, useVodCounts } from './useSidebar';

function Row({ icon, label, count, active, onClick, title, extra, data }: {
  icon: ReactNode; label: string; count?: ReactNode; active?: boolean; onClick: () => void; title?: string; extra?: ReactNode; data?: string;
}) {
  return (
    <div className={`side-row${active ? ' active' : ''}`} data-section={data} title={title} onClick={onClick} role="button" tabIndex={0}>
      {icon}
      <span className="name">{label}</span>
      {extra}
      {count !== undefined && <span className="count">{count}</span>}
    </div>
  );
}

function SidebarHead() {
  return (
    <div className="sidebar-head">
      <span className="pin-mark">
        <Pin size={13} /> Épingler l'en-tête
      </span>
      <button className="icon-btn" title="Réduire la barre latérale" aria-label="Réduire la barre latérale" onClick={() => store.getState().toggleSidebar()}>
        <PanelLeftClose size={16} />
      </button>
    </div>
  );
}

const sumOf = (rows: CategoryRow[]) => rows.reduce((n, r) => n + r.count, 0);

const RECORDING_ROWS: Array<{ status: string; label: string; statuses: string[] }> = [
  { status: 'scheduled', label: 'Planifié', statuses: ['scheduled'] },
  { status: 'recording', label: 'En cours', statuses: ['recording'] },
  { status: 'completed', label: 'Terminé', statuses: ['completed'] },
  { status: 'failed', label: 'Échec', statuses: ['failed', 'cancelled'] },
];

export function LiveSidebar({ playlist }: { playlist: Playlist }) {
  const { section, recordings } = useAppStoreShallow((s) => ({ section: s.liveSection, recordings: s.recordings }));
  const counts = useLiveCounts(playlist.id, JSON.stringify(section));
  const [rows, setRows] = useState<CategoryRow[]>([]);
  const [recOpen, setRecOpen] = useState(true);
  const pick = (s: Section) => store.getState().setLiveSection(s);
  const is = (s: Section) => sameSection(section, s);
  const running = recordings.some((r) => r.status === 'recording');
  const clear = async () => {
    try {
      await api.clearHistory('live');
      emitPageEvent(PAGE_EVENTS.favorites);
    } catch (e) {
      store.getState().toast('Historique', errorText(e), 'error');
    }
  };
  return (
    <aside className="sidebar" data-screen="sidebar" data-tab="live">
      <SidebarHead />
      <Row data="favorites" icon={<Star size={16} className="star" />} label="Favoris" count={counts.favorites} active={is({ kind: 'favorites' })} onClick={() => pick({ kind: 'favorites' })} />
      <Row
        data="recordings"
        icon={<Video size={16} />}
        label="Enregistrements"
        extra={<span className={`rec-dot${running ? ' on' : ''}`} />}
        onClick={() => setRecOpen(!recOpen)}
      />
      {recOpen && (
        <div className="side-sub">
          <Row icon={<Clock size={14} />} label="Règles de programmation" active={is({ kind: 'recordings', status: 'rules' } as Section)} onClick={() => pick({ kind: 'recordings', status: 'rules' } as Section)} />
          {RECORDING_ROWS.map((r) => (
            <Row
              key={r.status}
              icon={<span className="sub-dot" />}
              label={r.label}
              count={recordings.filter((x) => r.statuses.includes(x.status)).length}
              active={is({ kind: 'recordings', status: r.status } as Section)}
              onClick={() => pick({ kind: 'recordings', status: r.status } as Section)}
            />
          ))}
        </div>
      )}
      <Row
        data="recent"
        icon={<History size={16} />}
        label="Récemment consulté"
        count={counts.recent}
        active={is({ kind: 'recent' })}
        onClick={() => pick({ kind: 'recent' })}
        extra={
          <button className="icon-btn" title="Vider l'historique" aria-label="Vider l'historique" onClick={(e) => { e.stopPropagation(); void clear(); }}>
            <Trash2 size={14} />
          </button>
        }
      />
      <CategoryList kind="live" playlist={playlist} section={section} onPick={pick} onRows={setRows} />
      <Row icon={<FolderCog size={16} />} label="Gérer les dossiers" title="Gérer les catégories et dossiers" onClick={() => store.getState().openSettings('playlist-visibility', playlist)} />
      <Row data="all" icon={<List size={16} />} label="Toutes les chaînes" count={sumOf(rows)} active={is({ kind: 'all' })} onClick={() => pick({ kind: 'all' })} />
    </aside>
  );
}

export function VodSidebar({ playlist, kind }: { playlist: Playlist; kind: 'movie' | 'series' }) {
  const { section, recordings, trakt } = useAppStoreShallow((s) => ({
    section: kind === 'movie' ? s.movieSection : s.seriesSection,
    recordings: s.recordings,
    trakt: Boolean((s.settings?.metadata as { traktAccessToken?: unknown } | undefined)?.traktAccessToken),
  }));
  const counts = useVodCounts(playlist.id, kind, JSON.stringify(section));
  const [rows, setRows] = useState<CategoryRow[]>([]);
  const [traktNote, setTraktNote] = useState(false);
  const pick = useCallback(
    (s: Section) => (kind === 'movie' ? store.getState().setMovieSection(s) : store.getState().setSeriesSection(s)),
    [kind],
  );
  const is = (s: Section) => sameSection(section, s);
  const downloads = recordings.filter((r) => r.status === 'completed' && !r.channelId).length;
  return (
    <aside className="sidebar" data-screen="sidebar" data-tab={kind}>
      <SidebarHead />
      <Row data="favorites" icon={<Star size={16} className="star" />} label={kind === 'movie' ? 'Films préférés' : 'Séries préférées'} count={counts.favorites} active={is({ kind: 'favorites' })} onClick={() => pick({ kind: 'favorites' })} />
      <Row
        data="trakt"
        icon={<Heart size={16} className="heart" />}
        label="Trakt"
        count={trakt ? '' : '–'}
        active={is({ kind: 'trakt' })}
        onClick={() => (trakt ? pick({ kind: 'trakt' }) : setTraktNote(!traktNote))}
      />
      {traktNote && !trakt && (
        <div className="side-note">
          <p>Associez votre compte Trakt dans Paramètres → Fonctionnalités pour voir votre watchlist ici.</p>
          <button className="btn" onClick={() => store.getState().openSettings('features')}>
            Ouvrir les paramètres
          </button>
        </div>
      )}
      <Row data="continue" icon={<PlayCircle size={16} />} label="Reprendre la lecture" count={counts.continue} active={is({ kind: 'continue' })} onClick={() => pick({ kind: 'continue' })} />
      <Row
        icon={<Download size={16} />}
        label="Téléchargements"
        title="Les téléchargements VOD sont gérés comme des enregistrements"
        count={downloads}
        onClick={() => {
          store.getState().setTab('live');
          store.getState().setLiveSection({ kind: 'recordings', status: 'completed' } as Section);
        }}
      />
      <CategoryList kind={kind} playlist={playlist} section={section} onPick={pick} onRows={setRows} />
      <Row icon={<FolderCog size={16} />} label="Gérer les dossiers" title="Gérer les catégories et dossiers" onClick={() => store.getState().openSettings('playlist-visibility', playlist)} />
      <Row data="all" icon={<List size={16} />} label={kind === 'movie' ? 'Tous les films' : 'Toutes les séries'} count={sumOf(rows)} active={is({ kind: 'all' })} onClick={() => pick({ kind: 'all' })} />
    </aside>
  );
}

export function Sidebar() {
  const tab = useAppStore((s) => s.tab);
  const playlist = useAppStore((s) => s.playlists.find((p) => p.id === s.playlistId) ?? null);
  if (!playlist) return <aside className="sidebar" data-screen="sidebar" />;
  if (tab === 'live') return <LiveSidebar key={playlist.id} playlist={playlist} />;
  return <VodSidebar key={`${tab}:${playlist.id}`} playlist={playlist} kind={tab === 'movies' ? 'movie' : 'series'} />;
}

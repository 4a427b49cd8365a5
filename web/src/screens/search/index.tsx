// The global search window: channels, films and series of the current
// playlist or of all of them, the current playlist's guide, or the films and
// series in which an actor plays; hits grouped by kind behind filter tabs.
import { Clock, Film, Search, Tv } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import type { EpgSearchHit, SearchHit } from '../../api';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { classNames, formatDayClock } from '../../store/format';
import { useAppStoreShallow } from '../../store/hooks';
import { ModalWindow } from '../dialogs/ModalWindow';
import { openGuideHit, openSearchHit, type HitHooks } from './openHit';
import { MIN_QUERY, useGlobalSearch, type SearchMode, type SearchScope } from './useGlobalSearch';

export type Filter = 'all' | 'live' | 'movie' | 'series' | 'epg';

const FILTERS: Filter[] = ['all', 'live', 'movie', 'series', 'epg'];

// The next filter tab in a direction whose count is not 0, or null.
export function nextFilter(current: Filter, step: -1 | 1, counts: Record<Filter, number>): Filter | null {
  for (let i = FILTERS.indexOf(current) + step; i >= 0 && i < FILTERS.length; i += step) {
    if (counts[FILTERS[i]] > 0) return FILTERS[i];
  }
  return null;
}

const KIND_TEXT: Record<string, string> = { live: 'Chaîne', movie: 'Film', series: 'Série' };

interface Props extends HitHooks {
  onClose(): void;
}

export function GlobalSearch({ onClose, onTitle, onChannel }: Props) {
  const s = useAppStoreShallow((st) => ({ playlistId: st.playlistId, playlists: st.playlists, searchMode: st.searchMode }));
  const [query, setQuery] = useState('');
  const [scope, setScope] = useState<SearchScope>('current');
  const [mode, setMode] = useState<SearchMode>(s.searchMode === 'actor' ? 'actor' : 'title');
  const [filter, setFilter] = useState<Filter>('all');
  const { hits, guideHits } = useGlobalSearch(query, scope, mode, s.playlistId);
  const hooks: HitHooks = { onTitle, onChannel };
  const results = useRef<HTMLDivElement>(null);

  const counts = useMemo(
    () => ({
      all: hits.length,
      live: hits.filter((h) => h.kind === 'live').length,
      movie: hits.filter((h) => h.kind === 'movie').length,
      series: hits.filter((h) => h.kind === 'series').length,
      epg: guideHits.length,
    }),
    [hits, guideHits],
  );
  // Remote keys: Left and Right in the results move to the next tab that has hits.
  useKeyHandler(
    (key) => {
      const list = results.current;
      if ((key !== 'ArrowLeft' && key !== 'ArrowRight') || !list?.contains(document.activeElement)) return false;
      const next = nextFilter(filter, key === 'ArrowLeft' ? -1 : 1, counts);
      if (next) {
        setFilter(next);
        requestAnimationFrame(() => {
          list.scrollTop = 0;
          list.querySelector<HTMLElement>('.search-row')?.focus();
        });
      }
      return true;
    },
    true,
    2,
  );

  const shown = filter === 'all' ? hits : filter === 'epg' ? [] : hits.filter((h) => h.kind === filter);
  const trimmed = query.trim();
  const playlistName = (id: string) => s.playlists.find((p) => p.id === id)?.name ?? '';

  const openHit = (hit: SearchHit) => {
    void openSearchHit(hit, hooks).finally(onClose);
  };
  const openGuide = (hit: EpgSearchHit) => {
    void openGuideHit(hit, hooks).then((found) => found && onClose());
  };

  const tabs: [Filter, string][] = [
    ['all', 'Tout'],
    ['live', 'Chaînes'],
    ['movie', 'Films'],
    ['series', 'Séries'],
    ['epg', 'Guide TV'],
  ];

  let empty: string | null = null;
  if (trimmed.length < MIN_QUERY) empty = 'Tapez au moins deux caractères.';
  else if (filter !== 'epg' && shown.length === 0) empty = mode === 'actor' ? `Aucun film ni série avec « ${trimmed} » dans la liste.` : 'Aucun résultat';

  return (
    <ModalWindow title="Recherche globale" subtitle="Chaînes, films, séries et programmes TV" size="md" bodyClass="search-body" screen="search" onClose={onClose}>
      <div className="search-bar">
        <label className="search-input">
          <Search size={16} />
          <input
            autoFocus
            type="search"
            value={query}
            placeholder={mode === 'actor' ? "Nom d'un acteur ou d'une actrice" : 'Rechercher…'}
            onChange={(e) => setQuery(e.target.value)}
          />
        </label>
        <div className="segment" role="group" aria-label="Mode">
          <button className={classNames(mode === 'title' && 'active')} aria-pressed={mode === 'title'} onClick={() => setMode('title')}>
            Titre
          </button>
          <button className={classNames(mode === 'actor' && 'active')} aria-pressed={mode === 'actor'} onClick={() => setMode('actor')}>
            Acteur
          </button>
        </div>
        <div className="segment" role="group" aria-label="Listes">
          <button className={classNames(scope === 'current' && 'active')} aria-pressed={scope === 'current'} onClick={() => setScope('current')}>
            Liste actuelle
          </button>
          <button className={classNames(scope === 'all' && 'active')} aria-pressed={scope === 'all'} onClick={() => setScope('all')}>
            Toutes
          </button>
        </div>
      </div>
      <div className="search-tabs" role="tablist">
        {tabs.map(([key, label]) => (
          <button key={key} role="tab" aria-selected={filter === key} className={classNames(filter === key && 'active')} onClick={() => setFilter(key)}>
            {label} ({counts[key]})
          </button>
        ))}
      </div>
      <div className="search-results" ref={results}>
        {filter === 'epg'
          ? guideHits.map((g, i) => (
              <button key={`${g.channelId}:${g.start}:${i}`} className="search-row" onClick={() => openGuide(g)}>
                <span className="search-icon">
                  <Clock size={18} />
                </span>
                <span className="search-text">
                  <strong>{g.title}</strong>
                  <small>
                    {g.channelName} · {formatDayClock(g.start)}
                    {g.category ? ` · ${g.category}` : ''}
                  </small>
                </span>
              </button>
            ))
          : shown.map((h) => (
              <button key={`${h.kind}:${h.itemId}`} className="search-row" onClick={() => openHit(h)}>
                {h.image ? (
                  <span className={classNames('search-image', h.kind === 'live' ? 'logo' : 'poster')}>
                    <img src={h.image} alt="" loading="lazy" onError={(e) => (e.currentTarget.style.visibility = 'hidden')} />
                  </span>
                ) : (
                  <span className="search-icon">{h.kind === 'live' ? <Tv size={18} /> : <Film size={18} />}</span>
                )}
                <span className="search-text">
                  <strong>{h.name}</strong>
                  <small>
                    {KIND_TEXT[h.kind] ?? h.kind}
                    {h.extra ? ` · ${h.extra}` : ''}
                    {scope === 'all' ? ` · ${playlistName(h.playlistId)}` : ''}
                  </small>
                </span>
              </button>
            ))}
        {empty && <p className="search-empty">{empty}</p>}
      </div>
    </ModalWindow>
  );
}

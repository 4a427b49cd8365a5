// Categories of the current tab: search, hidden ones, the user's order by drag and drop.
import { useEffect, useMemo, useState } from 'react';
import { GripVertical } from 'lucide-react';
import { api, errorText } from '../../api';
import type { Playlist } from '../../api/types';
import { onPageEvent, PAGE_EVENTS } from '../../store/page';
import { store, type Section } from '../../store/store';
import { categoryRowsOf, moveBefore, readOrder, saveOrder, sameSection, visibleCategories, type CategoryRow } from './categoryOrder';

type HiddenKey = 'hiddenLiveGroups' | 'hiddenMovieCategories' | 'hiddenSeriesCategories';

interface Props {
  kind: 'live' | 'movie' | 'series';
  playlist: Playlist;
  section: Section;
  onPick: (s: Section) => void;
  onRows?: (rows: CategoryRow[]) => void;
}

const HIDDEN_KEY: Record<Props['kind'], HiddenKey> = { live: 'hiddenLiveGroups', movie: 'hiddenMovieCategories', series: 'hiddenSeriesCategories' };

export function CategoryList({ kind, playlist, section, onPick, onRows }: Props) {
  const [rows, setRows] = useState<CategoryRow[]>([]);
  const [search, setSearch] = useState('');
  const [showHidden, setShowHidden] = useState(false);
  const [dragged, setDragged] = useState<string | null>(null);
  const orderKey = `catorder:${kind}:${playlist.id}`;
  const [order, setOrder] = useState<string[]>(() => readOrder(orderKey));
  useEffect(() => setOrder(readOrder(orderKey)), [orderKey]);

  useEffect(() => {
    let live = true;
    const load = () => {
      const ask = kind === 'live' ? api.getLiveCategories(playlist.id, false) : api.getVodCategories(playlist.id, kind);
      ask.then(
        (raw) => live && setRows(categoryRowsOf(raw)),
        () => live && setRows([]),
      );
    };
    load();
    const stop = onPageEvent(PAGE_EVENTS.playlistUpdated, load);
    return () => {
      live = false;
      stop();
    };
  }, [kind, playlist.id]);

  useEffect(() => onRows?.(rows), [rows, onRows]);

  const hiddenList = useMemo(() => {
    const v = (playlist.prefs ?? {})[HIDDEN_KEY[kind]];
    return Array.isArray(v) ? v.map(String) : [];
  }, [playlist.prefs, kind]);
  const hidden = useMemo(() => new Set(hiddenList), [hiddenList]);
  const shown = visibleCategories(rows, order, search, hidden, showHidden);
  const hiddenCount = rows.filter((r) => hidden.has(r.id)).length;

  const toggleHidden = async (id: string) => {
    const next = hidden.has(id) ? hiddenList.filter((x) => x !== id) : [...hiddenList, id];
    try {
      await api.updatePlaylist({ ...playlist, prefs: { ...(playlist.prefs ?? {}), [HIDDEN_KEY[kind]]: next } });
      await store.getState().reloadPlaylists();
    } catch (e) {
      store.getState().toast('Catégories', errorText(e), 'error');
    }
  };

  const drop = (target: string) => {
    const next = dragged ? moveBefore(shown.map((r) => r.id), dragged, target) : null;
    if (next) {
      setOrder(next);
      saveOrder(orderKey, next);
    }
    setDragged(null);
  };

  return (
    <div className="category-list">
      <div className="category-head">
        <span>Catégories</span>
        <span className="count">{rows.length}</span>
      </div>
      <input className="category-search" placeholder="Rechercher des catégories" value={search} onChange={(e) => setSearch(e.target.value)} />
      {hiddenCount > 0 && (
        <button className="link-btn" onClick={() => setShowHidden(!showHidden)}>
          {showHidden ? 'Masquer les catégories cachées' : `${hiddenCount} catégorie(s) masquée(s)`}
        </button>
      )}
      <ul>
        {shown.map((r) => {
          const isHidden = hidden.has(r.id);
          const current = sameSection(section, { kind: 'category', id: r.id, name: r.name });
          return (
            <li
              key={r.id}
              className={`side-row category-row${current ? ' active' : ''}${isHidden ? ' hidden-category' : ''}`}
              data-category={r.id}
              title={isHidden ? 'Catégorie masquée (clic droit pour afficher)' : 'Clic droit : masquer cette catégorie'}
              draggable
              onClick={() => onPick({ kind: 'category', id: r.id, name: r.name })}
              onContextMenu={(e) => {
                e.preventDefault();
                void toggleHidden(r.id);
              }}
              onDragStart={() => setDragged(r.id)}
              onDragOver={(e) => e.preventDefault()}
              onDrop={(e) => {
                e.preventDefault();
                drop(r.id);
              }}
              onDragEnd={() => setDragged(null)}
            >
              <span className="name">{r.name}</span>
              <span className="count">{r.count}</span>
              <GripVertical size={14} className="grip" />
            </li>
          );
        })}
      </ul>
    </div>
  );
}

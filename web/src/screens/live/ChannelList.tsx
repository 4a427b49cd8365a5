// The channel column: head, search and sort, and the windowed rows.
import { Eye, EyeOff, RefreshCw } from 'lucide-react';
import { useState, type MouseEvent } from 'react';
import type { LiveChannel } from '../../api';
import { ContextMenu, type MenuEntry, type MenuState } from '../../components/ContextMenu';
import { WindowedList } from '../../components/WindowedList';
import { reorderIds } from '../../components/windowRange';
import { useAppStore } from '../../store/hooks';
import { ChannelCell } from './ChannelCell';
import type { ChannelSort } from './sortChannels';

export const ROW_HEIGHT = 64;

export interface ChannelListProps {
  channels: LiveChannel[];
  loading: boolean;
  search: string;
  setSearch: (text: string) => void;
  sort: ChannelSort;
  setSort: (sort: ChannelSort) => void;
  showHidden: boolean;
  setShowHidden: (on: boolean) => void;
  title: string;
  onPlay: (channel: LiveChannel) => void;
  onReorder: (ids: string[]) => void;
  onRefresh: () => void;
  onFavorite: (channel: LiveChannel) => void;
  menuOf: (channel: LiveChannel) => MenuEntry[];
}

export function ChannelList(p: ChannelListProps) {
  const badges = useAppStore((s) => (s.settings as { qualityBadges?: boolean } | null)?.qualityBadges !== false);
  const playingId = useAppStore((s) => s.playing?.channel?.id ?? null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [drag, setDrag] = useState<{ id: string; over: string | null } | null>(null);

  const drop = (target: string) => {
    if (drag) {
      const order = reorderIds(
        p.channels.map((c) => c.id),
        drag.id,
        target,
      );
      if (order) p.onReorder(order);
    }
    setDrag(null);
  };

  return (
    <div className="channel-list" data-testid="channel-list">
      <div className="channel-list-head">
        <strong title={p.title}>{p.title}</strong>
        <span className="count">{p.channels.length}</span>
        <button title="Actualiser la liste et l'EPG" onClick={p.onRefresh}>
          <RefreshCw size={14} />
        </button>
        <button
          className={p.showHidden ? 'active' : ''}
          title={p.showHidden ? 'Masquer les chaînes cachées' : 'Afficher les chaînes cachées'}
          onClick={() => p.setShowHidden(!p.showHidden)}
        >
          {p.showHidden ? <EyeOff size={14} /> : <Eye size={14} />}
        </button>
      </div>
      <div className="channel-list-tools">
        <input type="search" placeholder="Chaînes" value={p.search} onChange={(e) => p.setSearch(e.target.value)} />
        <select title="Trier" value={p.sort} onChange={(e) => p.setSort(e.target.value as ChannelSort)}>
          <option value="default">Trier</option>
          <option value="name_asc">Nom A→Z</option>
          <option value="name_desc">Nom Z→A</option>
          <option value="number">Numéro</option>
          <option value="favorites">Favoris d'abord</option>
        </select>
      </div>
      {p.loading && (
        <div className="list-note">
          <span className="spinner small" /> Chargement des chaînes…
        </div>
      )}
      {!p.loading && p.channels.length === 0 && (
        <div className="list-note">
          <strong>Aucune chaîne</strong>
          <span>Cette catégorie est vide ou la liste n'a pas encore été chargée.</span>
        </div>
      )}
      <WindowedList
        className="channel-rows"
        count={p.channels.length}
        rowHeight={ROW_HEIGHT}
        renderRow={(i) => {
          const c = p.channels[i];
          return (
            <div
              key={c.id}
              className="channel-row"
              style={{ height: ROW_HEIGHT, outline: drag && drag.over === c.id && drag.id !== c.id ? '2px dashed var(--accent)' : undefined }}
              onDragOver={(e) => {
                if (!drag) return;
                e.preventDefault();
                if (drag.over !== c.id) setDrag({ ...drag, over: c.id });
              }}
              onDrop={(e) => {
                e.preventDefault();
                drop(c.id);
              }}
            >
              <ChannelCell
                channel={c}
                active={c.id === playingId}
                badges={badges}
                onPlay={() => p.onPlay(c)}
                onMenu={(e: MouseEvent) => setMenu({ x: e.clientX, y: e.clientY, title: c.name, entries: p.menuOf(c) })}
                onFavorite={() => p.onFavorite(c)}
                onDragStart={(e) => {
                  e.dataTransfer.effectAllowed = 'move';
                  e.dataTransfer.setData('text/plain', c.id);
                  setDrag({ id: c.id, over: null });
                }}
                onDragEnd={() => setDrag(null)}
              />
            </div>
          );
        }}
      />
      {menu && <ContextMenu menu={menu} onClose={() => setMenu(null)} />}
    </div>
  );
}

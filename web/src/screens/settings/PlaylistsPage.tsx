// The page "playlists": every source with its counts and state.
import { ListVideo, RefreshCw } from 'lucide-react';
import { api, errorText } from '../../api';
import { SettingGroup } from '../../components/controls';
import { formatDayClock } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { StateDot } from './inputs';
import { countsText } from './playlist/workingCopy';

export function PlaylistsPage({ onOpen }: { onOpen: (id: string) => void }) {
  const playlists = useAppStore((s) => s.playlists);
  const refresh = (id: string) => void api.refreshPlaylist(id).catch((e) => store.getState().toast('Actualisation', errorText(e), 'error'));
  return (
    <SettingGroup
      title="Listes de lecture"
      icon={<ListVideo size={18} />}
      extra={
        <button className="btn btn-primary" onClick={() => store.getState().setAddPlaylistOpen(true)}>
          + Ajouter
        </button>
      }
    >
      {playlists.length === 0 && <p className="settings-empty">Aucune liste. Ajoutez une source Xtream, M3U ou Stalker.</p>}
      {playlists.map((p) => (
        <div
          key={p.id}
          className="settings-row playlist-row"
          data-playlist={p.id}
          role="button"
          tabIndex={0}
          onClick={() => onOpen(p.id)}
          onKeyDown={(e) => {
            if (e.target === e.currentTarget && (e.key === 'Enter' || e.key === ' ')) onOpen(p.id);
          }}
        >
          <StateDot error={!!p.lastError} />
          <div className="settings-row-text">
            <div className="settings-row-title">
              {p.name} <span className="playlist-kind">{String(p.kind).toUpperCase()}</span>
            </div>
            <div className="settings-row-description">
              {countsText(p)}
              {typeof p.updatedAt === 'number' && p.updatedAt > 0 ? ` · mis à jour ${formatDayClock(p.updatedAt)}` : ''}
            </div>
            {p.lastError && <div className="settings-row-description danger-text">{p.lastError}</div>}
          </div>
          <button
            className="btn"
            onClick={(e) => {
              e.stopPropagation();
              refresh(p.id);
            }}
          >
            <RefreshCw size={15} />
            Actualiser
          </button>
        </div>
      ))}
    </SettingGroup>
  );
}

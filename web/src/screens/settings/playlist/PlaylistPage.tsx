// The page "playlist": one playlist on six sub-pages. The sub-pages general,
// limits, guide and visibility edit a working copy saved by "Enregistrer".
import type { Playlist } from '../../../api';
import { StateDot } from '../inputs';
import { PLAYLIST_SUB_PAGES, type PlaylistSubPage } from '../tabs';
import { DiagnosticsTab } from './DiagnosticsTab';
import { EpgTab } from './EpgTab';
import { GeneralTab } from './GeneralTab';
import { LimitsTab } from './LimitsTab';
import { NamesTab } from './NamesTab';
import { usePlaylistPage } from './usePlaylistPage';
import { VisibilityTab } from './VisibilityTab';

interface Props {
  playlist: Playlist;
  sub: PlaylistSubPage;
  onSub: (sub: PlaylistSubPage) => void;
  onDeleted: () => void;
}

export function PlaylistPage({ playlist, sub, onSub, onDeleted }: Props) {
  const data = usePlaylistPage(playlist, sub);
  const saveButton = (
    <div className="settings-save">
      <button className="btn btn-primary" onClick={() => void data.save(false)}>
        Enregistrer
      </button>
    </div>
  );

  return (
    <div className="playlist-page" data-playlist={playlist.id} data-sub={sub}>
      <div className="playlist-path">
        <span>Listes de lecture › </span>
        <strong>{playlist.name}</strong>
        <span className="playlist-kind">{String(playlist.kind).toUpperCase()}</span>
      </div>
      <div className="sub-strip" role="tablist">
        {PLAYLIST_SUB_PAGES.map((p) => (
          <button key={p.id} type="button" role="tab" aria-selected={sub === p.id} className={sub === p.id ? 'active' : ''} data-sub={p.id} onClick={() => onSub(p.id)}>
            {p.id === 'diagnostics' && <StateDot error={!!playlist.lastError} />}
            {p.label}
          </button>
        ))}
      </div>
      {sub === 'general' && <GeneralTab data={data} onDeleted={onDeleted} footer={saveButton} />}
      {sub === 'limits' && (
        <>
          <LimitsTab data={data} />
          {saveButton}
        </>
      )}
      {sub === 'epg' && (
        <>
          <EpgTab data={data} />
          {saveButton}
        </>
      )}
      {sub === 'visibility' && (
        <>
          <VisibilityTab data={data} />
          {saveButton}
        </>
      )}
      {sub === 'names' && <NamesTab />}
      {sub === 'diagnostics' && <DiagnosticsTab data={data} />}
    </div>
  );
}

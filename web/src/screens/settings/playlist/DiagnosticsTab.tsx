// Sub-page "diagnostics": the playlist's last error, its contents and the
// state of its guide sources.
import { Stethoscope } from 'lucide-react';
import { api, errorText } from '../../../api';
import { SettingGroup, SettingRow } from '../../../components/controls';
import { store } from '../../../store/store';
import { StateDot } from '../inputs';
import type { PlaylistPageData } from './usePlaylistPage';
import { countsText, updatedText } from './workingCopy';

export function DiagnosticsTab({ data }: { data: PlaylistPageData }) {
  // The stored record, not the working copy: these are facts of the last import.
  const p = store.getState().playlists.find((x) => x.id === data.copy.id) ?? data.copy;
  return (
    <SettingGroup title="Diagnostics" icon={<Stethoscope size={18} />}>
      <SettingRow title="État" description={p.lastError || 'Aucune erreur enregistrée.'}>
        <StateDot error={!!p.lastError} />
      </SettingRow>
      <SettingRow title="Contenu" description={countsText(p)} />
      <SettingRow title="Dernière mise à jour" description={updatedText(p)}>
        <button className="btn" onClick={() => void api.refreshPlaylist(p.id).catch((e) => store.getState().toast('Actualisation', errorText(e), 'error'))}>
          Actualiser maintenant
        </button>
      </SettingRow>
      {data.facts.sources.map((s) => (
        <SettingRow
          key={s.id}
          title={`EPG : ${s.name}`}
          description={typeof s.lastError === 'string' && s.lastError ? `Erreur : ${s.lastError}` : `${Number(s.channelsCount ?? 0)} chaînes · ${Number(s.programsCount ?? 0)} programmes`}
        />
      ))}
    </SettingGroup>
  );
}

// Sub-page "limits": how many streams this provider may have open at once.
import { Gauge } from 'lucide-react';
import { SettingGroup, SettingRow } from '../../../components/controls';
import { NumberInput } from '../inputs';
import type { PlaylistPageData } from './usePlaylistPage';
import { prefOf, withPref } from './workingCopy';

export function LimitsTab({ data }: { data: PlaylistPageData }) {
  const { copy, setCopy, facts } = data;
  const stored = prefOf(copy, 'maxConnections');
  const accountMax = facts.account?.maxConnections;
  return (
    <SettingGroup title="Connexions" icon={<Gauge size={18} />}>
      <SettingRow
        title="Connexions simultanées maximum"
        description="Limite les flux ouverts en parallèle (lecture + enregistrements) pour ce fournisseur. Vide = valeur du compte."
      >
        <NumberInput
          optional
          min={1}
          label="Connexions simultanées maximum"
          value={typeof stored === 'number' ? stored : null}
          onChange={(n) => setCopy(withPref(copy, 'maxConnections', n))}
        />
      </SettingRow>
      {accountMax != null && accountMax !== '' && (
        <SettingRow title="Compte" description={`Le fournisseur autorise ${String(accountMax)} connexion(s).`} />
      )}
    </SettingGroup>
  );
}

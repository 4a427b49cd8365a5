// Sub-page "names": channel name clean-up and variants, for every playlist
// (saved at once with the settings).
import { Layers, Scissors } from 'lucide-react';
import { SettingGroup, SettingRow } from '../../../components/controls';
import { SwitchSetting } from '../fields';
import { LinesInput } from '../inputs';
import { useSetting } from '../useSetting';

function LinesSetting({ path, title, description }: { path: string; title: string; description: string }) {
  const [value, set] = useSetting(path);
  return (
    <SettingRow title={title} description={description} stacked>
      <LinesInput value={Array.isArray(value) ? value.map(String) : []} label={title} onChange={set} />
    </SettingRow>
  );
}

export function NamesTab() {
  return (
    <>
      <SettingGroup title="Nettoyage automatique des noms" icon={<Scissors size={18} />}>
        <LinesSetting
          path="channelNamePrefixesToRemove"
          title="Préfixes à supprimer"
          description="Un préfixe par ligne, par exemple « FR: » ou « |FR| ». Appliqué lors de la prochaine actualisation."
        />
        <LinesSetting path="channelNameSuffixesToRemove" title="Suffixes à supprimer" description="Un suffixe par ligne, par exemple « HD » ou « (Backup) »." />
      </SettingGroup>
      <SettingGroup title="Variantes" icon={<Layers size={18} />}>
        <SwitchSetting
          path="collapseChannelVariants"
          fallback
          title="Regrouper les variantes de chaînes"
          description="Rapproche « TF1 HD », « TF1 FHD » et « TF1 4K » lors de l'association EPG."
        />
        <SwitchSetting path="hidePlusOneChannels" fallback={false} title="Masquer les chaînes +1" description="Cache les chaînes de rediffusion décalée (« +1 »)." />
      </SettingGroup>
    </>
  );
}

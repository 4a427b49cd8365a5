// The page "recordings": where and how recordings are written.
import { Cast, Clock, Film, HardDrive } from 'lucide-react';
import { errorText, openDialog } from '../../api';
import { SettingGroup, SettingRow } from '../../components/controls';
import { formatSize } from '../../store/format';
import { store } from '../../store/store';
import { ChoiceSetting, NumberSetting, SwitchSetting, TextSetting } from './fields';
import { useAppInfo } from './useAppInfo';
import { saveSetting, useSettingValue } from './useSetting';

// Where recordings go when the core cannot say.
const DEFAULT_FOLDER_TEXT = '~/Vidéos/Orvane Player';

export function RecordingsPage() {
  const info = useAppInfo();
  const directory = useSettingValue('recording.directory');
  const chosen = typeof directory === 'string' && directory !== '' ? directory : null;

  const choose = async () => {
    try {
      const picked = await openDialog({ directory: true, multiple: false });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) await saveSetting('recording.directory', path);
    } catch (e) {
      store.getState().toast('Dossier des enregistrements', errorText(e), 'error');
    }
  };

  return (
    <>
      <SettingGroup title="Stockage" icon={<HardDrive size={18} />}>
        <SettingRow
          title="Dossier des enregistrements"
          description={chosen ?? info?.recordingsDir ?? DEFAULT_FOLDER_TEXT}
          note={typeof info?.freeSpaceBytes === 'number' ? `${formatSize(info.freeSpaceBytes)} libres` : undefined}
        >
          <button className="btn" onClick={() => void choose()}>
            Choisir…
          </button>
          {chosen && (
            <button className="btn" onClick={() => void saveSetting('recording.directory', null)}>
              Par défaut
            </button>
          )}
        </SettingRow>
        <TextSetting path="recording.filenameTemplate" fallback="{channel} - {title} - {date}" title="Modèle de nom de fichier" description="Variables : {channel}, {title}, {date}." />
        <ChoiceSetting
          path="recording.container"
          fallback="ts"
          options={[
            { value: 'ts', label: 'MPEG-TS (.ts)' },
            { value: 'mkv', label: 'Matroska (.mkv)' },
            { value: 'mp4', label: 'MP4 (.mp4)' },
          ]}
          title="Conteneur"
          description="TS est le plus robuste pour le direct. MKV/MP4 sont lisibles partout."
        />
      </SettingGroup>
      <SettingGroup title="Programmation" icon={<Clock size={18} />}>
        <NumberSetting path="recording.bufferBeforeSecs" fallback={60} min={0} title="Marge avant (secondes)" description="Démarre l'enregistrement un peu avant l'heure du guide." />
        <NumberSetting path="recording.bufferAfterSecs" fallback={300} min={0} title="Marge après (secondes)" description="Prolonge l'enregistrement après l'heure de fin." />
        <NumberSetting
          path="recording.maxConcurrent"
          fallback={2}
          min={1}
          max={8}
          title="Enregistrements simultanés maximum"
          description="Respectez le nombre de connexions de votre abonnement."
        />
      </SettingGroup>
      <SettingGroup title="Qualité de sortie (transcodage)" icon={<Film size={18} />}>
        <SettingRow
          title="Enregistrements TV en direct (sortie)"
          description="Le direct est enregistré à la qualité d'origine (sans transcodage) : aucune perte, charge CPU minimale."
        >
          <span className="settings-tag">Auto (flux d'origine)</span>
        </SettingRow>
        <SwitchSetting
          path="recording.remuxOnFinish"
          fallback
          title="Finaliser les enregistrements pour la recherche"
          description="Reconditionne les enregistrements terminés en MKV (sans réencodage) pour une durée correcte et une recherche fonctionnelle."
        />
      </SettingGroup>
      <SettingGroup title="Google Cast" icon={<Cast size={18} />}>
        <SettingRow
          title="Diffusion Chromecast"
          description="Prévue dans une prochaine version : la diffusion vers Chromecast nécessite un relais local des flux TS en HLS."
        />
      </SettingGroup>
    </>
  );
}

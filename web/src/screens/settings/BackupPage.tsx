// The page "backup": export the data to a JSON file and restore it.
import { Archive } from 'lucide-react';
import { api, errorText, openDialog, saveDialog } from '../../api';
import { SettingGroup, SettingRow } from '../../components/controls';
import { store } from '../../store/store';
import { backupFileName, JSON_FILTER, restoreBackup } from './backupFile';

async function exportBackup() {
  try {
    const path = await saveDialog({ defaultPath: backupFileName(), filters: JSON_FILTER });
    if (!path) return;
    await api.backupExport(path);
    store.getState().toast('Sauvegarde exportée', path, 'success');
  } catch (e) {
    store.getState().toast('Export', errorText(e), 'error');
  }
}

async function importBackup() {
  try {
    const picked = await openDialog({ multiple: false, filters: JSON_FILTER });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    const n = await restoreBackup(path);
    store.getState().toast('Sauvegarde restaurée', `${n} liste(s)`, 'success');
  } catch (e) {
    store.getState().toast('Restauration', errorText(e), 'error');
  }
}

export function BackupPage() {
  return (
    <SettingGroup title="Sauvegarde et restauration" icon={<Archive size={18} />}>
      <SettingRow
        title="Exporter une sauvegarde"
        description="Listes de lecture (avec identifiants), favoris, ordre des chaînes, règles et réglages dans un fichier JSON."
      >
        <button className="btn btn-primary" onClick={() => void exportBackup()}>
          Exporter
        </button>
      </SettingRow>
      <SettingRow title="Restaurer une sauvegarde" description="Les listes existantes avec le même identifiant sont mises à jour.">
        <button className="btn" onClick={() => void importBackup()}>
          Restaurer
        </button>
      </SettingRow>
    </SettingGroup>
  );
}

// The page "sync": this device's data written to a shared file and read back
// on another one. The file's path stays in this page's local storage.
import { FolderSync } from 'lucide-react';
import { useState } from 'react';
import { api, errorText, saveDialog } from '../../api';
import { SettingGroup, SettingRow } from '../../components/controls';
import { STORAGE_KEYS } from '../../store/page';
import { store } from '../../store/store';
import { JSON_FILTER, restoreBackup } from './backupFile';

function storedPath(): string {
  try {
    return localStorage.getItem(STORAGE_KEYS.syncPath) ?? '';
  } catch {
    return '';
  }
}

function keepPath(path: string) {
  try {
    localStorage.setItem(STORAGE_KEYS.syncPath, path);
  } catch {
    // without local storage the path lasts for this visit
  }
}

export function SyncPage() {
  const [path, setPath] = useState(storedPath);
  const change = (next: string) => {
    setPath(next);
    keepPath(next);
  };
  const fail = (e: unknown) => store.getState().toast('Synchronisation', errorText(e), 'error');

  const browse = async () => {
    try {
      const chosen = await saveDialog({ defaultPath: 'orvane-sync.json', filters: JSON_FILTER });
      if (chosen) change(chosen);
    } catch (e) {
      fail(e);
    }
  };
  const send = async () => {
    try {
      await api.backupExport(path);
      store.getState().toast('Synchronisation', 'Réglages envoyés vers le fichier partagé.', 'success');
    } catch (e) {
      fail(e);
    }
  };
  const fetchBack = async () => {
    try {
      const n = await restoreBackup(path);
      store.getState().toast('Synchronisation', `${n} liste(s) importée(s)`, 'success');
    } catch (e) {
      fail(e);
    }
  };

  return (
    <SettingGroup title="Synchronisation entre appareils" icon={<FolderSync size={18} />} extra={<span className="settings-badge">BÊTA</span>}>
      <SettingRow
        title="Fichier partagé"
        description="Choisissez un fichier dans un dossier synchronisé (OneDrive, Google Drive, Dropbox, NAS…). Les listes, favoris et réglages y sont écrits et peuvent être relus sur un autre PC."
        stacked
      >
        <input
          className="settings-input wide"
          placeholder="/home/…/Dropbox/orvane-sync.json"
          aria-label="Fichier partagé"
          value={path}
          onChange={(e) => change(e.target.value)}
        />
        <button className="btn" onClick={() => void browse()}>
          Parcourir…
        </button>
      </SettingRow>
      <SettingRow title="Envoyer cet appareil vers le fichier">
        <button className="btn btn-primary" disabled={path === ''} onClick={() => void send()}>
          Envoyer
        </button>
      </SettingRow>
      <SettingRow title="Récupérer depuis le fichier" description="Importe les listes et favoris du fichier dans cette installation.">
        <button className="btn" disabled={path === ''} onClick={() => void fetchBack()}>
          Récupérer
        </button>
      </SettingRow>
    </SettingGroup>
  );
}

// Onboarding events: the kind chosen for the form and restoring a backup.
import { useState } from 'react';
import { api, errorText, openDialog } from '../../api';
import { store } from '../../store/store';
import type { SourceKind } from '../dialogs/playlistRequest';

export async function restoreBackup(): Promise<void> {
  const s = store.getState();
  const path = await openDialog({ multiple: false, filters: [{ name: 'Sauvegarde Orvane Player', extensions: ['json'] }] });
  if (typeof path !== 'string' || path === '') return;
  try {
    const ids = await api.backupImport(path);
    const restored = Array.isArray(ids) ? ids : [];
    await store.getState().load();
    for (const id of restored) api.refreshPlaylist(id, true).catch(() => undefined);
    s.toast('Sauvegarde importée', `${restored.length} liste(s) restaurée(s)`, 'success');
  } catch (e) {
    s.toast('Import', errorText(e), 'error');
  }
}

export function useOnboarding() {
  const [kind, setKind] = useState<SourceKind | null>(null);
  return { kind, choose: setKind, close: () => setKind(null), restore: () => void restoreBackup() };
}

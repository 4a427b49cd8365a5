// Reading a backup or sync file back: the core restores it, the page loads
// again and refreshes each restored playlist without waiting for it.
import { api } from '../../api';
import { store } from '../../store/store';

export async function restoreBackup(path: string): Promise<number> {
  const ids = await api.backupImport(path);
  const list = Array.isArray(ids) ? ids : [];
  await store.getState().load();
  for (const id of list) void api.refreshPlaylist(id).catch(() => {});
  return list.length;
}

// "orvane-backup-" and the UTC date as year-month-day.
export function backupFileName(now: Date = new Date()): string {
  return `orvane-backup-${now.toISOString().slice(0, 10)}.json`;
}

export const JSON_FILTER = [{ name: 'JSON', extensions: ['json'] }];

// The settings window. First form.
import type { Playlist } from '../../api';
import { PendingDialog } from '../../components/PendingDialog';

export function SettingsWindow({ tab, playlist, onClose }: { tab: string; playlist: Playlist | null; onClose: () => void }) {
  return <PendingDialog screen="settings" onClose={onClose} data={{ tab, playlist: playlist?.id ?? '' }} />;
}

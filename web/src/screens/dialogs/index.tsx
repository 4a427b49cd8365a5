// Dialogs shared by several screens. First form.
import { PendingDialog } from '../../components/PendingDialog';

export function PlaylistForm({ onClose }: { onClose: () => void }) {
  return <PendingDialog screen="playlist-form" onClose={onClose} />;
}

export function ScheduleRecordingDialog({ channel, onClose }: { channel: unknown; onClose: () => void }) {
  const id = String((channel as { id?: string } | null)?.id ?? '');
  return <PendingDialog screen="schedule-recording" onClose={onClose} data={{ channel: id }} />;
}

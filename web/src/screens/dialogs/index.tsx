// Dialogs shared by several screens.
import { PendingDialog } from '../../components/PendingDialog';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { PlaylistFormDialog } from './PlaylistForm';
import type { SourceKind } from './playlistRequest';

export { ModalWindow, closeTopModal } from './ModalWindow';
export { PlaylistFormDialog } from './PlaylistForm';

// The form the root opens: on the playlist held in addPlaylistEdit when set.
export function PlaylistForm({ onClose, kind = null }: { onClose: () => void; kind?: SourceKind | null }) {
  const edit = useAppStore((s) => s.addPlaylistEdit);
  const close = () => {
    if (store.getState().addPlaylistEdit) store.getState().setAddPlaylistEdit(null);
    onClose();
  };
  return <PlaylistFormDialog onClose={close} kind={kind} playlist={edit} />;
}

export function ScheduleRecordingDialog({ channel, onClose }: { channel: unknown; onClose: () => void }) {
  const id = String((channel as { id?: string } | null)?.id ?? '');
  return <PendingDialog screen="schedule-recording" onClose={onClose} data={{ channel: id }} />;
}

// Dialogs shared by several screens.
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { PlaylistFormDialog } from './PlaylistForm';
import type { SourceKind } from './playlistRequest';

export { ModalWindow, closeTopModal } from './ModalWindow';
export { PlaylistFormDialog } from './PlaylistForm';
export { EpgMappingDialog } from './EpgMappingDialog';
export { RenameChannelDialog } from './RenameChannelDialog';
export { ScheduleRecordingDialog } from './ScheduleRecordingDialog';
export { channelOfDetail, type DialogChannel } from './channelOfDetail';

// The form the root opens: on the playlist held in addPlaylistEdit when set.
export function PlaylistForm({ onClose, kind = null }: { onClose: () => void; kind?: SourceKind | null }) {
  const edit = useAppStore((s) => s.addPlaylistEdit);
  const close = () => {
    if (store.getState().addPlaylistEdit) store.getState().setAddPlaylistEdit(null);
    onClose();
  };
  return <PlaylistFormDialog onClose={close} kind={kind} playlist={edit} />;
}

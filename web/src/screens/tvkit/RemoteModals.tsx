// The windows the remote layouts open over themselves: the playlist form,
// the settings window and the search window.
import { GlobalSearch } from '../search';
import { PlaylistForm } from '../dialogs';
import { SettingsWindow } from '../settings';
import { useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';

export function RemoteModals({ search = true }: { search?: boolean }) {
  const s = useAppStoreShallow((st) => ({
    addPlaylistOpen: st.addPlaylistOpen,
    settingsOpen: st.settingsOpen,
    settingsPlaylist: st.settingsPlaylist,
    searchOpen: st.searchOpen,
  }));
  const st = store.getState();
  return (
    <>
      {s.settingsOpen !== false && <SettingsWindow tab={s.settingsOpen} playlist={s.settingsPlaylist} onClose={() => st.closeSettings()} />}
      {search && s.searchOpen && <GlobalSearch onClose={() => st.setSearchOpen(false)} />}
      {s.addPlaylistOpen && <PlaylistForm onClose={() => st.setAddPlaylistOpen(false)} />}
    </>
  );
}

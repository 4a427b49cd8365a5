// Sidebar of the desktop layout: sections of the current tab. First form.
import { useAppStore } from '../../store/hooks';

export function Sidebar() {
  const playlist = useAppStore((s) => s.playlists.find((p) => p.id === s.playlistId) ?? null);
  return (
    <aside className="sidebar" data-screen="sidebar">
      <div className="sidebar-playlist">{playlist?.name}</div>
    </aside>
  );
}

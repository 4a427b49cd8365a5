// The television layout's tab bar: logo, tabs, update chip, profile chip,
// playlist chip and clock.
import { useEffect, useState } from 'react';
import { ArrowUpCircle, ListVideo } from 'lucide-react';
import { isIos } from '../../api';
import { translate, translateWith, useLanguage } from '../../i18n';
import { formatClock, nowSecs } from '../../store/format';
import { useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';
import { ProfileChip } from '../../components/avatars/ProfileChip';
import { TV_TABS, type TvScreen } from './tvScreens';

export interface TvTopBarProps {
  screen: TvScreen;
  onTab: (id: (typeof TV_TABS)[number]['id']) => void;
  onUpdate: () => void;
}

function useClock(everyMs = 10_000) {
  const [now, setNow] = useState(nowSecs());
  useEffect(() => {
    const t = setInterval(() => setNow(nowSecs()), everyMs);
    return () => clearInterval(t);
  }, [everyMs]);
  return now;
}

export function nextPlaylistId(ids: readonly string[], current: string | null): string | null {
  if (ids.length === 0) return null;
  const at = current ? ids.indexOf(current) : -1;
  return ids[(at + 1) % ids.length];
}

export function TvTopBar({ screen, onTab, onUpdate }: TvTopBarProps) {
  useLanguage();
  const now = useClock();
  const s = useAppStoreShallow((st) => ({
    update: st.update,
    playlists: st.playlists,
    playlistId: st.playlistId,
  }));
  const current = s.playlists.find((p) => p.id === s.playlistId);
  const tabs = TV_TABS.filter((t) => t.id !== 'quit' || !isIos());
  const cycle = () => {
    const next = nextPlaylistId(
      s.playlists.map((p) => p.id),
      s.playlistId,
    );
    if (next && next !== s.playlistId) store.getState().selectPlaylist(next);
  };
  return (
    <header className="tv-topbar" data-nav-topbar>
      <img src="/logo.png" alt="Orvane Player" className="tv-logo" />
      <nav className="tv-tabs" role="tablist">
        {tabs.map((t) => (
          <button key={t.id} type="button" role="tab" className={`tv-tab${t.id === screen ? ' active' : ''}`} aria-selected={t.id === screen} data-tab={t.id} onClick={() => onTab(t.id)}>
            {translate(t.label)}
          </button>
        ))}
      </nav>
      <div className="tv-topbar-right">
        {s.update && (
          <button type="button" className="tv-chip update" onClick={onUpdate}>
            <ArrowUpCircle size={18} />
            {translateWith('Mise à jour {version}', { version: s.update.version })}
          </button>
        )}
        <ProfileChip />
        {current && (
          <button type="button" className="tv-chip" onClick={cycle} title={translate('Changer de liste')}>
            <ListVideo size={18} />
            {current.name}
          </button>
        )}
        <span className="tv-clock">{formatClock(now)}</span>
      </div>
    </header>
  );
}

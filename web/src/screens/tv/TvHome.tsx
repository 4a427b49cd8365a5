// The television layout's home: tiles to the screens, the "Reprendre" side
// with the last channel and unfinished titles, the action buttons and the
// playlist footer.
import { useEffect, useRef, useState } from 'react';
import { CalendarClock, Film, History, ListPlus, Play, RefreshCw, Search, Settings, Tv, Clapperboard } from 'lucide-react';
import { api, errorText, type ContinueWatchingItem, type LiveChannel } from '../../api';
import { translate, translateWith, useLanguage } from '../../i18n';
import { player } from '../../player';
import { useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';
import { accountFacts, type AccountFacts } from '../tvkit/account';
import type { TvScreen } from './tvScreens';

export const HOME_CONTINUE_LIMIT = 6;

export interface TvHomeProps {
  go: (screen: TvScreen) => void;
  openSearch: () => void;
}

export function episodeLabel(item: Pick<ContinueWatchingItem, 'name' | 'season' | 'episode' | 'kind'>): string {
  const name = item.name ?? '';
  if (item.kind !== 'episode' || item.season == null || item.episode == null) return name;
  return `${name} · S${item.season}E${item.episode}`;
}

export async function refreshNow(playlistId: string) {
  const st = store.getState();
  try {
    if (await api.isRefreshing(playlistId)) {
      st.toast(translate('Actualisation en cours'), '', 'info');
      return;
    }
    await api.refreshPlaylist(playlistId);
    st.toast(translate('Actualisation lancée'), '', 'success');
  } catch (e) {
    st.toast(translate('Actualisation'), errorText(e), 'error');
  }
}

export function TvHome({ go, openSearch }: TvHomeProps) {
  useLanguage();
  const s = useAppStoreShallow((st) => ({
    playlists: st.playlists,
    playlistId: st.playlistId,
    lastChannelId: st.settings?.lastChannelId ?? null,
    refreshing: st.playlistId ? st.refreshing[st.playlistId] : undefined,
  }));
  const playlist = s.playlists.find((p) => p.id === s.playlistId) ?? null;
  const [lastChannel, setLastChannel] = useState<LiveChannel | null>(null);
  const [resume, setResume] = useState<ContinueWatchingItem[]>([]);
  const [facts, setFacts] = useState<AccountFacts | null>(null);
  const [hasReplay, setHasReplay] = useState(false);
  const ref = useRef<HTMLElement>(null);

  // The focus starts on the first tile.
  useEffect(() => {
    const root = ref.current;
    if (root && !root.contains(document.activeElement)) root.querySelector<HTMLElement>('.tv-tile')?.focus({ preventScroll: true });
  }, []);

  useEffect(() => {
    let gone = false;
    setLastChannel(null);
    if (s.lastChannelId && playlist) {
      void api.getChannel(String(s.lastChannelId)).then(
        (c) => !gone && c && c.playlistId === playlist.id && setLastChannel(c as LiveChannel),
        () => {},
      );
    }
    if (playlist) {
      void api.continueWatching(playlist.id, 12).then(
        (list) => !gone && setResume((list ?? []).filter((x) => !x.finished).slice(0, HOME_CONTINUE_LIMIT)),
        () => {},
      );
      void accountFacts(playlist).then((f) => !gone && setFacts(f));
      void api.getLiveCategories(playlist.id, true).then(
        (cats) => !gone && setHasReplay(Array.isArray(cats) && cats.length > 0),
        () => !gone && setHasReplay(false),
      );
    }
    return () => {
      gone = true;
    };
  }, [s.lastChannelId, playlist?.id]);

  const playResume = async (item: ContinueWatchingItem) => {
    await player.playVod(item.kind === 'episode' ? 'episode' : 'movie', item.itemId, episodeLabel(item), item.image, item.positionSecs || null);
    await player.setFullscreen(true);
  };
  const playLast = async () => {
    if (!lastChannel) return;
    await player.playChannel(lastChannel);
    await player.setFullscreen(true);
  };
  const several = s.playlists.length > 1;

  return (
    <section className="tv-home" data-screen="tv-home" ref={ref}>
      <div className="tv-home-tiles">
        <button type="button" className="tv-tile big" data-tile="live" onClick={() => go('live')}>
          <Tv size={40} />
          <strong>{translate('TV en direct')}</strong>
          {lastChannel && <span>{translateWith('Dernière chaîne : {name}', { name: lastChannel.name })}</span>}
        </button>
        <button type="button" className="tv-tile" data-tile="movies" onClick={() => go('movies')}>
          <Film size={36} />
          <strong>{translate('Films')}</strong>
        </button>
        <button type="button" className="tv-tile" data-tile="series" onClick={() => go('series')}>
          <Clapperboard size={36} />
          <strong>{translate('Séries')}</strong>
        </button>
        <button type="button" className="tv-tile" data-tile="guide" onClick={() => go('guide')}>
          <CalendarClock size={36} />
          <strong>{translate('Guide TV')}</strong>
          <span>{translate('Programme et rattrapage')}</span>
        </button>
        {hasReplay && (
          <button type="button" className="tv-tile" data-tile="replay" onClick={() => go('replay')}>
            <History size={36} />
            <strong>{translate('Replay')}</strong>
            <span>{translate('Revoir une émission passée')}</span>
          </button>
        )}
        {several ? (
          <button type="button" className="tv-tile" data-tile="playlists" onClick={() => go('settings')}>
            <ListPlus size={36} />
            <strong>{translate('Changer de liste')}</strong>
          </button>
        ) : (
          <button type="button" className="tv-tile" data-tile="add" onClick={() => store.getState().setAddPlaylistOpen(true)}>
            <ListPlus size={36} />
            <strong>{translate('Ajouter une liste')}</strong>
          </button>
        )}
      </div>
      <aside className="tv-home-resume">
        <h2>{translate('Reprendre')}</h2>
        {!lastChannel && resume.length === 0 && <p className="tv-muted">{translate('Les chaînes et les films que vous regardez apparaîtront ici.')}</p>}
        <div className="tv-resume-list" data-nav-list>
          {lastChannel && (
            <button type="button" className="tv-resume-item" onClick={() => void playLast()}>
              {lastChannel.logo ? <img src={String(lastChannel.logo)} alt="" /> : <Tv size={28} />}
              <span>{lastChannel.name}</span>
              <Play size={18} />
            </button>
          )}
          {resume.map((item) => (
            <button key={`${item.kind}:${item.itemId}`} type="button" className="tv-resume-item" onClick={() => void playResume(item)}>
              {item.image ? <img src={item.image} alt="" /> : <Film size={28} />}
              <span>{episodeLabel(item)}</span>
              {item.durationSecs > 0 && (
                <i className="tv-progress">
                  <b style={{ width: `${Math.min(100, (item.positionSecs / item.durationSecs) * 100)}%` }} />
                </i>
              )}
            </button>
          ))}
        </div>
      </aside>
      <div className="tv-home-actions">
        <button type="button" className="remote-btn" onClick={openSearch}>
          <Search size={20} /> {translate('Recherche')}
        </button>
        <button type="button" className="remote-btn" onClick={() => go('settings')}>
          <Settings size={20} /> {translate('Réglages')}
        </button>
        {playlist && (
          <button type="button" className="remote-btn" onClick={() => void refreshNow(playlist.id)}>
            <RefreshCw size={20} /> {translate('Actualiser')}
          </button>
        )}
      </div>
      {playlist && (
        <footer className="tv-home-footer">
          <span className="tv-muted">{translate('Liste')}</span>
          <strong>{playlist.name}</strong>
          {facts && <span className={facts.expiresSoon ? 'warn' : ''}>{facts.expiry}</span>}
          {facts?.connections && <span>{facts.connections}</span>}
          {s.refreshing ? (
            <span>{s.refreshing}</span>
          ) : (
            playlist.lastError && <span className="warn">{translateWith('Dernière mise à jour en échec : {error}', { error: playlist.lastError })}</span>
          )}
        </footer>
      )}
    </section>
  );
}

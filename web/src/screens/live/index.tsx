// The live screen: the channel list, the player box and the programme on air.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText, type LiveChannel } from '../../api';
import type { MenuEntry } from '../../components/ContextMenu';
import { player } from '../../player';
import { useAppStore } from '../../store/hooks';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { store } from '../../store/store';
import { PlayerBox, recordNow } from '../player/PlayerBox';
import { RecordingsScreen } from '../recordings';
import { ChannelList } from './ChannelList';
import { NowPanel } from './NowPanel';
import { listTitle, type ChannelSort } from './sortChannels';
import { useLiveChannels } from './useLiveChannels';

export function LiveScreen() {
  const section = useAppStore((s) => s.liveSection);
  if (section.kind === 'recordings') return <RecordingsScreen />;
  return <ChannelsScreen />;
}

function ChannelsScreen() {
  const playlistId = useAppStore((s) => s.playlistId);
  const section = useAppStore((s) => s.liveSection);
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<ChannelSort>('default');
  const [showHidden, setShowHidden] = useState(false);
  const { channels, setChannels, loading, reload } = useLiveChannels(playlistId, section, search, sort, showHidden);
  const resumed = useRef(false);

  // The last channel starts again once per visit, when a shown list holds it.
  useEffect(() => {
    if (resumed.current) return;
    const settings = store.getState().settings as { resumeLastChannel?: boolean; lastChannelId?: string | null } | null;
    if (!settings?.resumeLastChannel || !settings.lastChannelId) return;
    const last = channels.find((c) => c.id === settings.lastChannelId);
    if (!last) return;
    resumed.current = true;
    if (store.getState().playing?.id !== last.id) void player.playChannel(last);
  }, [channels]);

  const toggleFavorite = useCallback((channel: { id: string }) => {
    api.toggleFavorite('live', channel.id).then(
      () => {
        emitPageEvent(PAGE_EVENTS.favorites);
        const playing = store.getState().playing;
        if (playing?.channel?.id === channel.id) {
          store.getState().setPlaying({ ...playing, channel: { ...playing.channel, favorite: !playing.channel.favorite } });
        }
      },
      (e) => store.getState().toast('Favoris', errorText(e), 'error'),
    );
  }, []);

  const reorder = useCallback(
    (ids: string[]) => {
      if (!playlistId) return;
      const byId = new Map(channels.map((c) => [c.id, c]));
      setChannels(ids.map((id) => byId.get(id)).filter((c): c is LiveChannel => !!c));
      const categoryId = section.kind === 'category' ? (section.id ?? null) : null;
      api.setChannelOrder(playlistId, categoryId, section.kind === 'favorites', ids).catch(() => {});
    },
    [channels, playlistId, section, setChannels],
  );

  const menuOf = useCallback(
    (c: LiveChannel): MenuEntry[] => {
      const ids = channels.map((x) => x.id).filter((id) => id !== c.id);
      return [
        { label: 'Lire', action: () => void player.playChannel(c) },
        { label: c.favorite ? 'Retirer des favoris' : 'Ajouter aux favoris', action: () => toggleFavorite(c) },
        { separator: true },
        { label: 'Déplacer en tête', action: () => reorder([c.id, ...ids]) },
        { label: 'Déplacer à la fin', action: () => reorder([...ids, c.id]) },
        { separator: true },
        { label: 'Enregistrer maintenant', action: () => recordNow(c) },
        { separator: true },
        {
          label: showHidden ? 'Afficher cette chaîne' : 'Masquer cette chaîne',
          action: () => {
            if (!playlistId) return;
            api.setChannelHidden(playlistId, c.id, !showHidden).then(() => void reload(), () => void reload());
          },
        },
      ];
    },
    [channels, playlistId, reload, reorder, showHidden, toggleFavorite],
  );

  const refresh = () => {
    if (playlistId) api.refreshPlaylist(playlistId, true).catch((e) => store.getState().toast('Actualisation', errorText(e), 'error'));
  };

  return (
    <section className="content live-screen" data-screen="live">
      <ChannelList
        channels={channels}
        loading={loading}
        search={search}
        setSearch={setSearch}
        sort={sort}
        setSort={setSort}
        showHidden={showHidden}
        setShowHidden={setShowHidden}
        title={listTitle(section)}
        onPlay={(c) => void player.playChannel(c)}
        onReorder={reorder}
        onRefresh={refresh}
        onFavorite={toggleFavorite}
        menuOf={menuOf}
      />
      <div className="live-main">
        <div className="live-top">
          <PlayerBox channels={channels} onSelect={(c) => void player.playChannel(c)} />
          <NowPanel
            onFavorite={() => {
              const c = store.getState().playing?.channel;
              if (c) toggleFavorite(c);
            }}
          />
        </div>
      </div>
    </section>
  );
}

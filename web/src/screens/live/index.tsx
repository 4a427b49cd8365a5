// The live screen: the channel list (list mode) or the guide grid (guide
// mode), the player box and the programme on air, and under them, past a
// splitter, the playing channel's schedule or the grid.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { api, errorText, type EpgProgramme, type LiveChannel } from '../../api';
import type { MenuEntry } from '../../components/ContextMenu';
import { player } from '../../player';
import { formatClock, nowSecs } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { emitPageEvent, PAGE_EVENTS, STORAGE_KEYS } from '../../store/page';
import { store } from '../../store/store';
import { channelOfDetail, EpgMappingDialog, RenameChannelDialog, ScheduleRecordingDialog, type DialogChannel } from '../dialogs';
import { PlayerBox, recordNow } from '../player/PlayerBox';
import { RecordingsScreen } from '../recordings';
import { ChannelList } from './ChannelList';
import { ChannelSchedule } from './ChannelSchedule';
import { GuideGrid } from './GuideGrid';
import { statusOf } from './guideMath';
import { NowPanel } from './NowPanel';
import { splitHeight, topRowSize } from './playerLayout';
import { listTitle, type ChannelSort } from './sortChannels';
import { useLiveChannels } from './useLiveChannels';

export const TVMAZE_EVENT = 'korvalink:tvmaze';

function readNumber(key: string): number {
  try {
    const v = Number(localStorage.getItem(key));
    return Number.isFinite(v) && v > 0 ? v : 0;
  } catch {
    return 0;
  }
}

function store1(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage refused: the choice lasts for this visit only
  }
}

// The programme menu of both guide views, built from the time it opens.
export function programmeEntries(
  channel: LiveChannel,
  p: EpgProgramme,
  now: number,
  actions: { catchup: (c: LiveChannel, p: EpgProgramme) => void; play: (c: LiveChannel) => void },
): MenuEntry[] {
  const s = store.getState();
  const entries: MenuEntry[] = [];
  const status = statusOf(p, now);
  if (status === 'past' && channel.tvArchive) entries.push({ label: 'Regarder en rattrapage', action: () => actions.catchup(channel, p) });
  if (status === 'future') {
    entries.push(
      {
        label: "Programmer l'enregistrement",
        action: () =>
          api.scheduleRecording(channel.id, p.title, p.start, p.stop).then(() => {
            s.toast('Enregistrement programmé', `${p.title} · ${formatClock(p.start)}`, 'success');
            void s.reloadRecordings();
          }, () => {}),
      },
      {
        label: 'Me rappeler',
        action: () =>
          api.addReminder(channel.id, p.title, p.start, p.stop).then(() => {
            s.toast('Rappel ajouté', p.title, 'success');
            void s.reloadReminders();
          }, () => {}),
      },
    );
  }
  if (status === 'onair') {
    entries.push({
      label: 'Enregistrer ce programme',
      action: () =>
        api.recordNow(channel.id, p.stop - nowSecs() + 120, p.title).then(
          () => {
            s.toast('Enregistrement démarré', p.title, 'success');
            void s.reloadRecordings();
          },
          (e) => s.toast('Enregistrement', errorText(e), 'error'),
        ),
    });
  }
  entries.push(
    { label: 'Lire la chaîne', action: () => actions.play(channel) },
    { label: 'Chercher ce titre (TVMaze)', action: () => emitPageEvent(TVMAZE_EVENT, p.title) },
  );
  return entries;
}

type ChannelDialog = { kind: 'map' | 'rename' | 'schedule'; channel: DialogChannel } | null;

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
  const [dialog, setDialog] = useState<ChannelDialog>(null);
  const [guide, setGuideState] = useState(() => {
    try {
      return localStorage.getItem(STORAGE_KEYS.liveGuide) === '1';
    } catch {
      return false;
    }
  });
  const [userHeight, setUserHeight] = useState(() => readNumber(STORAGE_KEYS.playerHeight));
  const [size, setSize] = useState({ width: 0, height: 0 });
  const sizeRef = useRef(size);
  const screen = useRef<HTMLElement>(null);
  const top = useRef<HTMLDivElement>(null);

  const setGuide = useCallback((on: boolean) => {
    setGuideState(on);
    store1(STORAGE_KEYS.liveGuide, on ? '1' : '0');
  }, []);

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

  const play = useCallback((c: LiveChannel) => void player.playChannel(c), []);
  const catchup = useCallback((c: LiveChannel, p: EpgProgramme) => void player.playCatchup(c, p), []);
  const programmeMenu = useCallback(
    (c: LiveChannel, p: EpgProgramme) => programmeEntries(c, p, nowSecs(), { catchup, play }),
    [catchup, play],
  );

  const openDialog = useCallback((kind: 'map' | 'rename' | 'schedule', c: LiveChannel) => {
    const channel = channelOfDetail(c);
    if (channel) setDialog({ kind, channel });
  }, []);
  const closeDialog = useCallback(() => setDialog(null), []);
  const reloadChannels = useCallback(() => void reload(), [reload]);

  const menuOf = useCallback(
    (c: LiveChannel): MenuEntry[] => {
      const ids = channels.map((x) => x.id).filter((id) => id !== c.id);
      return [
        { label: 'Lire', action: () => play(c) },
        { label: c.favorite ? 'Retirer des favoris' : 'Ajouter aux favoris', action: () => toggleFavorite(c) },
        { separator: true },
        { label: 'Déplacer en tête', action: () => reorder([c.id, ...ids]) },
        { label: 'Déplacer à la fin', action: () => reorder([...ids, c.id]) },
        { separator: true },
        { label: 'Attribuer un EPG', action: () => openDialog('map', c) },
        { label: 'Modifier le nom de la chaîne', action: () => openDialog('rename', c) },
        { label: 'Enregistrer maintenant', action: () => recordNow(c) },
        { label: "Programmer l'enregistrement", action: () => openDialog('schedule', c) },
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
    [channels, openDialog, play, playlistId, reload, reorder, showHidden, toggleFavorite],
  );

  const refresh = useCallback(() => {
    if (playlistId) api.refreshPlaylist(playlistId, true).catch((e) => store.getState().toast('Actualisation', errorText(e), 'error'));
  }, [playlistId]);
  const openSearch = useCallback(() => store.getState().setSearchOpen(true), []);
  const editGuide = useCallback(() => {
    const s = store.getState();
    s.openSettings('playlist-epg', s.playlists.find((p) => p.id === s.playlistId) ?? null);
  }, []);

  // The top row's size follows the screen, the row, the controls and the
  // window; computed again two frames after a change.
  const computeSize = useCallback(() => {
    const el = screen.current;
    const row = top.current;
    if (!el || !row) return;
    const twoColumns = getComputedStyle(row).gridTemplateColumns.trim().split(/\s+/).length === 2;
    const controls = row.querySelector<HTMLElement>('.player-controls')?.offsetHeight ?? 0;
    const next = topRowSize({
      screenHeight: el.clientHeight,
      topWidth: row.clientWidth + 28,
      windowWidth: window.innerWidth,
      twoColumns,
      controlsHeight: controls,
      userHeight,
    });
    const prev = sizeRef.current;
    if (prev.width === next.width && prev.height === next.height) return;
    sizeRef.current = next;
    setSize(next);
    requestAnimationFrame(() => requestAnimationFrame(() => computeSizeRef.current()));
  }, [userHeight]);
  const computeSizeRef = useRef(computeSize);
  computeSizeRef.current = computeSize;
  useLayoutEffect(() => {
    computeSize();
  }, [computeSize, guide]);
  useEffect(() => {
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(() => computeSizeRef.current()) : null;
    for (const el of [screen.current, top.current, top.current?.querySelector('.player-controls')]) if (el) observer?.observe(el);
    const onResize = () => computeSizeRef.current();
    window.addEventListener('resize', onResize);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', onResize);
    };
  }, [guide]);

  // The splitter between the top row and the guide.
  const startSplit = (e: ReactPointerEvent) => {
    e.preventDefault();
    const startY = e.clientY;
    const startH = top.current?.offsetHeight || 400;
    const move = (m: PointerEvent) => {
      const h = splitHeight(startH, m.clientY - startY, window.innerHeight);
      setUserHeight(h);
      store1(STORAGE_KEYS.playerHeight, String(h));
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  const shownHeight = userHeight || size.height;
  const topStyle = {
    ...(shownHeight ? { '--player-h': `${shownHeight}px` } : {}),
    ...(size.width ? { '--player-w': `${size.width}px` } : {}),
  } as React.CSSProperties;

  const listProps = {
    channels,
    loading,
    search,
    setSearch,
    sort,
    setSort,
    showHidden,
    setShowHidden,
    title: listTitle(section),
    onPlay: play,
    onReorder: reorder,
    onRefresh: refresh,
    onFavorite: toggleFavorite,
    menuOf,
  };

  return (
    <section ref={screen} className={`content live-screen ${guide ? 'guide-mode' : 'list-mode'}`} data-screen="live" data-guide={guide ? '1' : '0'}>
      {!guide && <ChannelList {...listProps} />}
      <div className="live-main">
        <div ref={top} className="live-top" style={topStyle}>
          <PlayerBox channels={channels} onSelect={play} />
          <NowPanel
            onFavorite={() => {
              const c = store.getState().playing?.channel;
              if (c) toggleFavorite(c);
            }}
          />
        </div>
        <div className="live-splitter" role="separator" aria-orientation="horizontal" title="Redimensionner" onPointerDown={startSplit} />
        <div className="live-guide">
          {guide ? (
            <GuideGrid
              {...listProps}
              onCatchup={catchup}
              programmeMenu={programmeMenu}
              onOpenSearch={openSearch}
              onEditGuide={editGuide}
              onBackToList={() => setGuide(false)}
            />
          ) : (
            <ChannelSchedule
              onCatchup={catchup}
              programmeMenu={programmeMenu}
              onOpenSearch={openSearch}
              onEditGuide={editGuide}
              onShowGrid={() => setGuide(true)}
            />
          )}
        </div>
      </div>
      {dialog?.kind === 'map' && <EpgMappingDialog channel={dialog.channel} onClose={closeDialog} onSaved={reloadChannels} />}
      {dialog?.kind === 'rename' && <RenameChannelDialog channel={dialog.channel} onClose={closeDialog} onSaved={reloadChannels} />}
      {dialog?.kind === 'schedule' && <ScheduleRecordingDialog channel={dialog.channel} onClose={closeDialog} />}
    </section>
  );
}

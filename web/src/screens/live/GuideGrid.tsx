// The guide grid: every channel of the shown list as a row of programmes on
// a time axis of 2 to 12 hours, with the current time, paging by half a
// window and by day, catch-up of past programmes and the context menus.
import { useCallback, useMemo, useState, type MouseEvent } from 'react';
import { ChevronLeft, ChevronRight, Eye, EyeOff, List, Pencil, RefreshCw, Search } from 'lucide-react';
import type { EpgProgramme, LiveChannel } from '../../api';
import { ContextMenu, type MenuEntry, type MenuState } from '../../components/ContextMenu';
import { WindowedList } from '../../components/WindowedList';
import { reorderIds, type RowRange } from '../../components/windowRange';
import { formatClock, formatDay, nowSecs } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { ChannelCell } from './ChannelCell';
import type { ChannelListProps } from './ChannelList';
import {
  axisTicks,
  baseStartOf,
  blockOf,
  GUIDE_CHANNEL_COLUMN,
  GUIDE_HOURS,
  GUIDE_ROW_HEIGHT,
  guideWindow,
  progressOf,
  statusOf,
  stepSecs,
  xOf,
} from './guideMath';
import type { ChannelSort } from './sortChannels';
import { useGuideProgrammes } from './useGuideProgrammes';

const HEAD_HEIGHT = 44;

export interface GuideProps extends ChannelListProps {
  onCatchup: (channel: LiveChannel, programme: EpgProgramme) => void;
  programmeMenu: (channel: LiveChannel, programme: EpgProgramme) => MenuEntry[];
  onOpenSearch: () => void;
  onEditGuide: () => void;
  onBackToList: () => void;
}

export function SortChoice({ sort, setSort }: { sort: ChannelSort; setSort: (sort: ChannelSort) => void }) {
  return (
    <select title="Trier" value={sort} onChange={(e) => setSort(e.target.value as ChannelSort)}>
      <option value="default">Trier</option>
      <option value="name_asc">Nom A→Z</option>
      <option value="name_desc">Nom Z→A</option>
      <option value="number">Numéro</option>
      <option value="favorites">Favoris d'abord</option>
    </select>
  );
}

function programmeTooltip(p: EpgProgramme) {
  const times = `${formatClock(p.start)} – ${formatClock(p.stop)}`;
  return `${p.title}\n${times}${p.description ? `\n\n${p.description}` : ''}`;
}

export function GuideGrid(p: GuideProps) {
  const hours = useAppStore((s) => s.epgWindowHours || 3);
  const setHours = useAppStore((s) => s.setEpgWindowHours);
  const badges = useAppStore((s) => (s.settings as { qualityBadges?: boolean } | null)?.qualityBadges !== false);
  const rounded = useAppStore((s) => (s.settings as { roundedEpg?: boolean } | null)?.roundedEpg === true);
  const playingId = useAppStore((s) => s.playing?.channel?.id ?? null);
  const [dayOffset, setDayOffset] = useState(0);
  const [baseStart, setBaseStart] = useState(() => baseStartOf(nowSecs()));
  const [clock, setClock] = useState(nowSecs);
  const [range, setRange] = useState<RowRange>({ first: 0, last: 30 });
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [drag, setDrag] = useState<{ id: string; over: string | null } | null>(null);

  const win = guideWindow(baseStart, dayOffset, hours);
  const ids = useMemo(() => p.channels.map((c) => c.id), [p.channels]);
  const programmes = useGuideProgrammes(ids, win.start, win.end, range, setClock);
  const onRange = useCallback((r: RowRange) => setRange(r), []);
  const rowWidth = GUIDE_CHANNEL_COLUMN + win.width;
  const nowX = xOf(clock, win.start);
  const showNow = nowX >= 0 && nowX <= win.width;

  const drop = (target: string) => {
    if (drag) {
      const order = reorderIds(ids, drag.id, target);
      if (order) p.onReorder(order);
    }
    setDrag(null);
  };

  const openMenu = (e: MouseEvent, title: string, entries: MenuEntry[]) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, title, entries });
  };

  const header = (
    <div className="guide-head" style={{ width: rowWidth, height: HEAD_HEIGHT }}>
      <div className="guide-head-channels" style={{ width: GUIDE_CHANNEL_COLUMN }}>
        <strong title={p.title}>{p.title}</strong>
        <input type="search" placeholder="Chaînes" value={p.search} onChange={(e) => p.setSearch(e.target.value)} />
        <SortChoice sort={p.sort} setSort={p.setSort} />
      </div>
      <div className="guide-axis" style={{ width: win.width }}>
        {axisTicks(win.start, win.end).map((t) => (
          <span key={t} className="guide-tick" style={{ left: xOf(t, win.start) }}>
            {formatClock(t)}
          </span>
        ))}
        {showNow && (
          <span className="guide-now-pill" style={{ left: nowX }}>
            {formatClock(clock)}
          </span>
        )}
      </div>
    </div>
  );

  const renderRow = (i: number) => {
    const c = p.channels[i];
    const known = programmes[c.id];
    const blocks = (known ?? [])
      .map((prog) => ({ prog, box: blockOf(prog, win.start, win.width) }))
      .filter((b): b is { prog: EpgProgramme; box: { left: number; width: number } } => b.box !== null);
    const archive = !!c.tvArchive;
    return (
      <div
        key={c.id}
        className="guide-row"
        data-channel-id={c.id}
        style={{
          height: GUIDE_ROW_HEIGHT,
          width: rowWidth,
          outline: drag && drag.over === c.id && drag.id !== c.id ? '2px dashed var(--accent)' : undefined,
        }}
        onDragOver={(e) => {
          if (!drag) return;
          e.preventDefault();
          if (drag.over !== c.id) setDrag({ ...drag, over: c.id });
        }}
        onDrop={(e) => {
          e.preventDefault();
          drop(c.id);
        }}
      >
        <div className="guide-channel" style={{ width: GUIDE_CHANNEL_COLUMN }}>
          <ChannelCell
            channel={c}
            active={c.id === playingId}
            badges={badges}
            onPlay={() => p.onPlay(c)}
            onMenu={(e) => openMenu(e, c.name, p.menuOf(c))}
            onFavorite={() => p.onFavorite(c)}
            onDragStart={(e) => {
              e.dataTransfer.effectAllowed = 'move';
              e.dataTransfer.setData('text/plain', c.id);
              setDrag({ id: c.id, over: null });
            }}
            onDragEnd={() => setDrag(null)}
          />
        </div>
        <div className="guide-times" style={{ width: win.width }}>
          {known && blocks.length === 0 && (
            <div className="guide-block empty" style={{ left: 0, width: win.width - 4 }}>
              <strong>Aucune information disponible</strong>
              {c.playlistId ? <small>Associez un EPG via le menu contextuel</small> : null}
            </div>
          )}
          {blocks.map(({ prog, box }) => {
            const status = statusOf(prog, clock);
            const catchup = status === 'past' && archive;
            return (
              <div
                key={`${prog.start}-${prog.title}`}
                className={`guide-block ${status}${catchup ? ' catchup' : ''}${rounded ? ' rounded' : ''}`}
                style={{ left: box.left, width: rounded ? box.width - 4 : box.width }}
                title={programmeTooltip(prog)}
                data-start={prog.start}
                onClick={() => (catchup ? p.onCatchup(c, prog) : p.onPlay(c))}
                onContextMenu={(e) => openMenu(e, prog.title, p.programmeMenu(c, prog))}
              >
                {status === 'onair' && <span className="guide-progress" style={{ width: `${progressOf(prog, clock) * 100}%` }} />}
                <strong>
                  {catchup && <span className="catchup-dot" />}
                  {prog.title}
                </strong>
                <small>
                  {formatClock(prog.start)} – {formatClock(prog.stop)}
                </small>
              </div>
            );
          })}
          {showNow && <span className="guide-now-line" style={{ left: nowX }} />}
        </div>
      </div>
    );
  };

  return (
    <div className="guide-grid" data-testid="guide-grid">
      <div className="guide-toolbar">
        <button title="Revenir à la liste des chaînes en colonne" onClick={p.onBackToList}>
          <List size={15} /> Liste des chaînes
        </button>
        <button title="Recherche globale (Ctrl+K)" onClick={p.onOpenSearch}>
          <Search size={15} /> Recherche globale
        </button>
        <button onClick={p.onEditGuide}>
          <Pencil size={15} /> Modifier l'EPG
        </button>
        <button title="Actualiser la liste et l'EPG" onClick={p.onRefresh}>
          <RefreshCw size={15} />
        </button>
        <button
          className={p.showHidden ? 'active' : ''}
          title={p.showHidden ? 'Masquer les chaînes cachées' : 'Afficher les chaînes cachées'}
          onClick={() => p.setShowHidden(!p.showHidden)}
        >
          {p.showHidden ? <EyeOff size={15} /> : <Eye size={15} />}
        </button>
        <select title="Heures affichées" value={hours} onChange={(e) => setHours(Number(e.target.value))}>
          {GUIDE_HOURS.map((h) => (
            <option key={h} value={h}>
              {h}h
            </option>
          ))}
        </select>
        <span className="control-spacer" />
        <span className="guide-day">{formatDay(win.start)}</span>
        <button title="Jour précédent" onClick={() => setDayOffset(dayOffset - 1)}>
          <ChevronLeft size={15} /> Jour précédent
        </button>
        <button
          onClick={() => {
            setDayOffset(0);
            setBaseStart(baseStartOf(nowSecs()));
            setClock(nowSecs());
          }}
        >
          Maintenant
        </button>
        <button title="Jour suivant" onClick={() => setDayOffset(dayOffset + 1)}>
          Jour suivant <ChevronRight size={15} />
        </button>
        <button title="Reculer" onClick={() => setBaseStart(baseStart - stepSecs(hours))}>
          <ChevronLeft size={15} /> Reculer
        </button>
        <button title="Avancer" onClick={() => setBaseStart(baseStart + stepSecs(hours))}>
          Avancer <ChevronRight size={15} />
        </button>
      </div>
      {p.loading && (
        <div className="list-note">
          <span className="spinner small" /> Chargement des chaînes…
        </div>
      )}
      <WindowedList
        className="guide-body"
        count={p.channels.length}
        rowHeight={GUIDE_ROW_HEIGHT}
        renderRow={renderRow}
        header={header}
        headerHeight={HEAD_HEIGHT}
        footerHeight={20}
        innerWidth={rowWidth}
        onRange={onRange}
      />
      {menu && <ContextMenu menu={menu} onClose={() => setMenu(null)} />}
    </div>
  );
}

// The playing channel's programmes for one calendar day, under the player in
// list mode: catch-up of past programmes, the programme menu, day paging.
import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { ChevronLeft, ChevronRight, LayoutGrid, Pencil, Search } from 'lucide-react';
import { api, type EpgProgramme, type LiveChannel } from '../../api';
import { ContextMenu, type MenuEntry, type MenuState } from '../../components/ContextMenu';
import { formatClock, formatDay, nowSecs } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { cleanProgrammes, DAY, dayStartOf, progressOf, statusOf } from './guideMath';
import { onGuideChange } from './guideChanges';

const TICK_MS = 30_000;

interface Props {
  onCatchup: (channel: LiveChannel, programme: EpgProgramme) => void;
  programmeMenu: (channel: LiveChannel, programme: EpgProgramme) => MenuEntry[];
  onOpenSearch: () => void;
  onEditGuide: () => void;
  onShowGrid: () => void;
}

// The day's programmes: the guide window of the day; for today, when it is
// empty, the provider's short guide. Failures give an empty list.
export async function loadDaySchedule(channelId: string, dayStart: number, dayOffset: number): Promise<EpgProgramme[]> {
  let list: EpgProgramme[] = [];
  try {
    list = (await api.getEpgWindow([channelId], dayStart, dayStart + DAY))?.[channelId] ?? [];
  } catch {
    list = [];
  }
  if (!list.length && dayOffset === 0) {
    try {
      list = (await api.xtreamShortEpg(channelId)) ?? [];
    } catch {
      list = [];
    }
  }
  return cleanProgrammes(list);
}

export function ChannelSchedule(p: Props) {
  const channel = useAppStore((s) => (s.playing?.channel as LiveChannel | undefined) ?? null);
  const channelId = channel?.id ?? null;
  const [dayOffset, setDayOffset] = useState(0);
  const [list, setList] = useState<EpgProgramme[]>([]);
  const [clock, setClock] = useState(nowSecs);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const body = useRef<HTMLDivElement>(null);
  const dayStart = dayStartOf(nowSecs(), dayOffset);

  // Another channel starts on today.
  useEffect(() => setDayOffset(0), [channelId]);
  useEffect(() => {
    const timer = setInterval(() => setClock(nowSecs()), TICK_MS);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    if (!channelId) {
      setList([]);
      return;
    }
    let current = true;
    const load = () => void loadDaySchedule(channelId, dayStart, dayOffset).then((l) => current && setList(l));
    load();
    const stop = onGuideChange(() => {
      setClock(nowSecs());
      load();
    });
    return () => {
      current = false;
      stop();
    };
  }, [channelId, dayStart, dayOffset]);

  // After each new list the programme on air comes to the middle of the view.
  useLayoutEffect(() => {
    const el = body.current;
    const row = el?.querySelector<HTMLElement>('.schedule-row.onair');
    if (!el || !row) return;
    el.scrollTop = Math.max(0, row.offsetTop - el.clientHeight / 2 + row.offsetHeight / 2);
  }, [list]);

  const openMenu = (e: MouseEvent, prog: EpgProgramme) => {
    e.preventDefault();
    if (!channel) return;
    setMenu({ x: e.clientX, y: e.clientY, title: prog.title, entries: p.programmeMenu(channel, prog) });
  };

  return (
    <div className="channel-schedule" data-testid="channel-schedule">
      <div className="guide-toolbar">
        <button title="Recherche globale (Ctrl+K)" onClick={p.onOpenSearch}>
          <Search size={15} /> Recherche globale
        </button>
        <button onClick={p.onEditGuide}>
          <Pencil size={15} /> Modifier l'EPG
        </button>
        <button title="Grille horaire de toutes les chaînes" onClick={p.onShowGrid}>
          <LayoutGrid size={15} /> Guide TV
        </button>
        <span className="control-spacer" />
        <span className="guide-day">{formatDay(dayStart)}</span>
        <button title="Jour précédent" onClick={() => setDayOffset(dayOffset - 1)}>
          <ChevronLeft size={15} /> Jour précédent
        </button>
        <button onClick={() => setDayOffset(0)}>Aujourd'hui</button>
        <button title="Jour suivant" onClick={() => setDayOffset(dayOffset + 1)}>
          Jour suivant <ChevronRight size={15} />
        </button>
      </div>
      <div className="schedule-body" ref={body}>
        {!channel ? (
          <div className="list-note">
            <strong>Programme</strong>
            <span>Choisissez une chaîne dans la liste : ses programmes apparaîtront ici.</span>
          </div>
        ) : list.length === 0 ? (
          <div className="list-note">
            <strong>Aucune information disponible</strong>
            <span>Associez un EPG à cette chaîne par un clic droit dans la liste.</span>
          </div>
        ) : (
          list.map((prog) => {
            const status = statusOf(prog, clock);
            const catchup = status === 'past' && !!channel.tvArchive;
            return (
              <div
                key={`${prog.start}-${prog.title}`}
                className={`schedule-row ${status}${catchup ? ' catchup' : ''}`}
                title={catchup ? 'Regarder en rattrapage' : undefined}
                data-start={prog.start}
                onClick={() => catchup && p.onCatchup(channel, prog)}
                onContextMenu={(e) => openMenu(e, prog)}
              >
                <span className="time">
                  {formatClock(prog.start)} – {formatClock(prog.stop)}
                </span>
                <div className="what">
                  <strong>
                    {prog.title}
                    {status === 'onair' && <em className="badge">EN COURS</em>}
                    {catchup && <em className="badge catchup">Rattrapage</em>}
                  </strong>
                  {prog.description ? <p>{prog.description}</p> : null}
                  {status === 'onair' && (
                    <div className="progress">
                      <span style={{ width: `${progressOf(prog, clock) * 100}%` }} />
                    </div>
                  )}
                </div>
              </div>
            );
          })
        )}
      </div>
      {menu && <ContextMenu menu={menu} onClose={() => setMenu(null)} />}
    </div>
  );
}

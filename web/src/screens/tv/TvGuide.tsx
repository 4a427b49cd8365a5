// The television guide: a channel-by-time grid of the selected section,
// with the focused day and programme above it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { EpgProgramme } from '../../api';
import { currentLocale, translate, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { formatClock, nowSecs } from '../../store/format';
import { liveListStore } from '../tvkit/liveListStore';
import { fetchBlock, fetchRange, gridStartFor, guideDays, HALF_HOUR, leftLeavesGrid, MIN_MINUTES, MIN_ROWS, programmeAt, stepTime, windowFor } from '../tvkit/guideMath';
import { guideWindows, openProgramme } from '../tvkit/programmeActions';
import { archiveDays, programmeTiming } from '../tvkit/programmes';
import { useLiveList } from '../tvkit/useLiveList';

const ROW_EM = 3.6;
const NAME_EM = 12;
const EM_PER_MINUTE = 0.22;

function useGridSize(ref: React.RefObject<HTMLElement | null>) {
  const [size, setSize] = useState({ rows: 6, minutes: 150 });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const em = parseFloat(getComputedStyle(el).fontSize) || 16;
      const rows = Math.max(MIN_ROWS, Math.floor(el.clientHeight / (ROW_EM * em)));
      const minutes = Math.max(MIN_MINUTES, Math.floor((el.clientWidth / em - NAME_EM) / EM_PER_MINUTE / 30) * 30);
      setSize((s) => (s.rows === rows && s.minutes === minutes ? s : { rows, minutes }));
    };
    measure();
    const ro = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => ro?.disconnect();
  }, [ref]);
  return size;
}

export function TvGuide({ onLeave }: { onLeave: () => void }) {
  const lang = useLanguage();
  const list = useLiveList();
  const gridRef = useRef<HTMLDivElement>(null);
  const { rows, minutes } = useGridSize(gridRef);
  const [start, setStart] = useState(() => gridStartFor(nowSecs()));
  const [focusTime, setFocusTime] = useState(() => nowSecs());
  const [row, setRow] = useState(0);
  const [top, setTop] = useState(0);
  const [programmes, setProgrammes] = useState<Record<string, EpgProgramme[]>>({});
  const [days, setDays] = useState<number[] | null>(null);
  const [dayIndex, setDayIndex] = useState(0);
  const [inSections, setInSections] = useState(false);
  const fetched = useRef(new Set<string>());

  const visible = list.channels.slice(top, top + rows);
  const block = fetchBlock(start);
  useEffect(() => {
    fetched.current.clear();
    setProgrammes({});
  }, [list.playlistId, list.selected]);
  useEffect(() => {
    const ids = visible.map((c) => c.id).filter((id) => !fetched.current.has(`${block}:${id}`));
    if (ids.length === 0) return;
    ids.forEach((id) => fetched.current.add(`${block}:${id}`));
    const { from, to } = fetchRange(start, minutes);
    void guideWindows(ids, from, to).then(
      (w) => setProgrammes((p) => ({ ...p, ...w })),
      () => ids.forEach((id) => fetched.current.delete(`${block}:${id}`)),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [visible.map((c) => c.id).join(','), block, minutes]);

  const channel = list.channels[row] ?? null;
  const focusList = channel ? (programmes[channel.id] ?? []) : [];
  const focused = programmeAt(focusList, focusTime);

  const moveRow = (to: number) => {
    const n = list.channels.length;
    if (n === 0) return;
    const r = Math.max(0, Math.min(n - 1, to));
    setRow(r);
    if (r < top) setTop(r);
    else if (r >= top + rows) setTop(r - rows + 1);
  };
  const moveTime = (t: number) => {
    setFocusTime(t);
    setStart((s) => windowFor(s, minutes, t));
  };
  const toNow = () => {
    const now = nowSecs();
    setStart(gridStartFor(now));
    setFocusTime(now);
  };

  const sectionRef = useRef<HTMLElement>(null);
  useEffect(() => {
    sectionRef.current?.querySelector<HTMLElement>('.tv-guide-grid')?.focus({ preventScroll: true });
  }, []);

  useKeyHandler((key) => {
    if (!sectionRef.current?.contains(document.activeElement)) return false;
    if (days) {
      if (key === 'ArrowUp') setDayIndex((i) => Math.max(0, i - 1));
      else if (key === 'ArrowDown') setDayIndex((i) => Math.min(days.length - 1, i + 1));
      else if (key === 'Enter') {
        const at = days[dayIndex];
        setStart(Math.floor(at / HALF_HOUR) * HALF_HOUR);
        setFocusTime(at);
        setDays(null);
      } else if (key === 'Back' || key === 'Menu') setDays(null);
      return true;
    }
    if (inSections) {
      const n = list.sections.length;
      const cur = list.selected < 0 ? 1 : list.selected;
      if (key === 'ArrowUp' || key === 'ArrowDown') void liveListStore.select(Math.max(0, Math.min(n - 1, cur + (key === 'ArrowUp' ? -1 : 1))));
      else if (key === 'ArrowRight' || key === 'Enter') {
        setInSections(false);
        setRow(0);
        setTop(0);
      } else if (key === 'Back') return false;
      return true;
    }
    switch (key) {
      case 'ArrowUp':
        if (row === 0) return false; // to the tab bar
        moveRow(row - 1);
        return true;
      case 'ArrowDown':
        moveRow(row + 1);
        return true;
      case 'ChannelUp':
        moveRow(row - rows);
        return true;
      case 'ChannelDown':
        moveRow(row + rows);
        return true;
      case 'ArrowLeft':
        if (leftLeavesGrid(focusList, focusTime, start) || (focusList.length === 0 && focusTime <= start)) {
          setInSections(true);
          return true;
        }
        moveTime(stepTime(focusList, focused ? focused.start : focusTime, -1));
        return true;
      case 'ArrowRight':
        moveTime(stepTime(focusList, focused ? focused.start : focusTime, 1));
        return true;
      case 'Enter':
        if (channel) void openProgramme(channel, focused);
        return true;
      case 'Menu': {
        const longest = Math.max(0, ...list.channels.slice(0, 200).map((c) => archiveDays(c)));
        const d = guideDays(longest, nowSecs());
        setDays(d);
        setDayIndex(d.findIndex((x) => x > nowSecs() - 86400 && new Date(x * 1000).toDateString() === new Date().toDateString()));
        return true;
      }
      case 'Info':
        toNow();
        return true;
      case 'Back':
        setInSections(true);
        return true;
      default:
        return false;
    }
  });

  // Back from the sections leaves the guide.
  useKeyHandler((key) => (inSections && key === 'Back' && !!sectionRef.current?.contains(document.activeElement) ? (onLeave(), true) : false), inSections, 1);

  const now = nowSecs();
  const end = start + minutes * 60;
  const ticks = useMemo(() => Array.from({ length: minutes / 30 }, (_, i) => start + i * HALF_HOUR), [start, minutes]);
  const dayText = new Date(focusTime * 1000).toLocaleDateString(currentLocale(), { weekday: 'long', day: 'numeric', month: 'long' });
  const pct = (t: number) => ((Math.max(start, Math.min(end, t)) - start) / (end - start)) * 100;

  return (
    <section className="tv-guide" data-screen="tv-guide" data-lang={lang} ref={sectionRef}>
      <header className="tv-guide-head">
        <div>
          <strong className="tv-guide-day">{dayText}</strong>
          {focused && (
            <span className="tv-guide-focused">
              {formatClock(focused.start)} – {formatClock(focused.stop)} · {focused.title}
            </span>
          )}
        </div>
        <small className="tv-muted">{translate('◀ ▶ émissions · ▲ ▼ chaînes · MENU jour · INFO maintenant')}</small>
      </header>
      <div className="tv-guide-body">
        <ul className={`tv-guide-sections${inSections ? ' active' : ''}`}>
          {list.sections.map((s, i) => (
            <li key={s.key} className={i === (list.selected < 0 ? 1 : list.selected) ? 'selected' : ''}>
              {s.name}
            </li>
          ))}
        </ul>
        <div className="tv-guide-grid" ref={gridRef} tabIndex={0} aria-label={translate('Guide TV')}>
          <div className="tv-guide-times">
            {ticks.map((t) => (
              <span key={t} style={{ left: `${pct(t)}%` }}>
                {formatClock(t)}
              </span>
            ))}
          </div>
          {visible.map((c, i) => {
            const r = top + i;
            const progs = (programmes[c.id] ?? []).filter((p) => p.stop > start && p.start < end);
            return (
              <div key={c.id} className={`tv-guide-row${r === row && !inSections ? ' focused-row' : ''}`} data-channel-id={c.id}>
                <span className="tv-guide-name">
                  <b>{c.channelNumber != null ? String(c.channelNumber) : r + 1}</b> {c.name}
                </span>
                <div className="tv-guide-cells">
                  {progs.length === 0 && <span className="tv-guide-cell empty" style={{ left: 0, width: '100%' }}>{translate('Pas de programme TV')}</span>}
                  {progs.map((p) => (
                    <span
                      key={p.start}
                      className={`tv-guide-cell ${programmeTiming(p, now)}${r === row && !inSections && focused?.start === p.start ? ' focused' : ''}`}
                      style={{ left: `${pct(p.start)}%`, width: `${pct(p.stop) - pct(p.start)}%` }}
                    >
                      {p.title}
                    </span>
                  ))}
                </div>
              </div>
            );
          })}
          {now >= start && now < end && <i className="tv-guide-now" style={{ left: `calc(${NAME_EM}em + (100% - ${NAME_EM}em) * ${pct(now) / 100})` }} />}
        </div>
      </div>
      {days && (
        <div className="tv-days" role="listbox" aria-label={translate('Jour')}>
          {days.map((d, i) => (
            <div key={d} role="option" aria-selected={i === dayIndex} className={i === dayIndex ? 'focused' : ''}>
              {new Date(d * 1000).toLocaleDateString(currentLocale(), { weekday: 'long', day: 'numeric', month: 'long' })}
            </div>
          ))}
        </div>
      )}
    </section>
  );
}

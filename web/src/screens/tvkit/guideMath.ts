// The television guide grid's arithmetic: where the grid starts, which
// block of programmes to ask for, and the steps of the focus.
import type { EpgProgramme } from '../../api';

export const HALF_HOUR = 1800;
export const FETCH_BLOCK_SECS = 6 * 3600;
export const FETCH_BEFORE_SECS = 12 * 3600;
export const FETCH_AFTER_SECS = 24 * 3600;
export const MIN_ROWS = 3;
export const MIN_MINUTES = 120;
export const DAY_START_HOUR = 6;
export const MAX_DAYS_BACK = 7;

// The half hour before now, less 30 minutes.
export function gridStartFor(now: number): number {
  return Math.floor(now / HALF_HOUR) * HALF_HOUR - HALF_HOUR;
}

export function fetchBlock(start: number): number {
  return Math.floor(start / FETCH_BLOCK_SECS);
}

export function fetchRange(start: number, minutes: number): { from: number; to: number } {
  return { from: start - FETCH_BEFORE_SECS, to: start + minutes * 60 + FETCH_AFTER_SECS };
}

export function programmeAt<T extends Pick<EpgProgramme, 'start' | 'stop'>>(list: readonly T[], t: number): T | null {
  return list.find((p) => p.start <= t && t < p.stop) ?? null;
}

// The focus time after Left or Right: the programme before or after the
// focused one, or 30 minutes further where the channel has none.
export function stepTime(list: readonly Pick<EpgProgramme, 'start' | 'stop'>[], t: number, dir: 1 | -1): number {
  const cur = programmeAt(list, t);
  if (dir === 1) {
    const target = cur ? cur.stop : t + HALF_HOUR;
    return programmeAt(list, target)?.start ?? target;
  }
  const edge = cur ? cur.start : t;
  const before = programmeAt(list, edge - 1);
  return before ? before.start : edge - HALF_HOUR;
}

// Left goes back to the sections when nothing of the channel lies before the
// focused time and the time is far before the grid.
export function leftLeavesGrid(list: readonly Pick<EpgProgramme, 'start' | 'stop'>[], t: number, gridStart: number): boolean {
  return list.every((p) => p.stop > t) && t < gridStart - 5.5 * 3600;
}

// Keeps the focus time inside the shown window, moving the window by half hours.
export function windowFor(start: number, minutes: number, t: number): number {
  const end = start + minutes * 60;
  if (t < start) return Math.floor(t / HALF_HOUR) * HALF_HOUR;
  if (t >= end) return Math.floor((t - minutes * 60) / HALF_HOUR) * HALF_HOUR + HALF_HOUR;
  return start;
}

// The days of the MENU list: from the longest archive back (1 to 7) to
// tomorrow, each from 06:00 local time (today from the grid's usual start
// when that is later).
export function guideDays(longestArchive: number, now: number): number[] {
  const back = Math.max(1, Math.min(MAX_DAYS_BACK, longestArchive || 1));
  const today = new Date(now * 1000);
  today.setHours(DAY_START_HOUR, 0, 0, 0);
  const days: number[] = [];
  for (let d = -back; d <= 1; d++) {
    const day = new Date(today);
    day.setDate(today.getDate() + d);
    let at = Math.floor(day.getTime() / 1000);
    if (d === 0) at = Math.max(at, gridStartFor(now));
    days.push(at);
  }
  return days;
}

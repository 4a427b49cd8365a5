// The guide views' arithmetic: the grid's window and scale, the blocks of a
// row, the time axis, the cleaning of overlapping programmes, the status of a
// programme, and which channels the grid asks the core for first.
import type { EpgProgramme } from '../../api';

export const HALF_HOUR = 1800;
export const DAY = 86400;
export const PX_PER_MINUTE = 6;
export const GUIDE_ROW_HEIGHT = 84;
export const GUIDE_CHANNEL_COLUMN = 300;
export const GUIDE_CHUNK = 150;
// Rows asked for around the visible ones before the rest of the list.
export const GUIDE_MARGIN_ROWS = 20;
// Programmes are asked for one hour beyond each edge of the window.
export const GUIDE_EDGE_SECS = 3600;
export const GUIDE_HOURS = [2, 3, 4, 6, 8, 10, 12] as const;
export const SHORT_PROGRAMME_SECS = 300;

// The grid opens at the current half hour, minus half an hour.
export function baseStartOf(nowSecs: number): number {
  return Math.floor(nowSecs / HALF_HOUR) * HALF_HOUR - HALF_HOUR;
}

export function guideWindow(baseStart: number, dayOffset: number, hours: number) {
  const start = baseStart + dayOffset * DAY;
  const end = start + hours * 3600;
  return { start, end, width: ((end - start) / 60) * PX_PER_MINUTE };
}

// "Reculer" and "Avancer" move by half the window, at least half an hour.
export function stepSecs(hours: number): number {
  return Math.max(HALF_HOUR, (hours * 3600) / 2);
}

export const xOf = (secs: number, windowStart: number) => ((secs - windowStart) / 60) * PX_PER_MINUTE;

// A programme's block in a row, or null when it is 2 pixels wide or less.
export function blockOf(p: { start: number; stop: number }, windowStart: number, timeWidth: number) {
  const left = Math.max(0, xOf(p.start, windowStart));
  const width = Math.min(timeWidth, xOf(p.stop, windowStart)) - left;
  return width > 2 ? { left, width } : null;
}

// Half-hour ticks from the first multiple of 1800 at or after the start.
export function axisTicks(windowStart: number, windowEnd: number): number[] {
  const out: number[] = [];
  for (let t = Math.ceil(windowStart / HALF_HOUR) * HALF_HOUR; t <= windowEnd; t += HALF_HOUR) out.push(t);
  return out;
}

export type ProgrammeStatus = 'past' | 'onair' | 'future';

// A programme ending exactly now is past; one starting exactly now is on air.
export function statusOf(p: { start: number; stop: number }, clock: number): ProgrammeStatus {
  if (p.stop <= clock) return 'past';
  if (p.start <= clock) return 'onair';
  return 'future';
}

export function progressOf(p: { start: number; stop: number }, clock: number): number {
  return Math.max(0, Math.min(1, (clock - p.start) / Math.max(1, p.stop - p.start)));
}

// Sorted by start (equal starts: the longer first); an overlapping programme
// is dropped when it lies inside the last kept one, replaces the last kept one
// when that one is shorter than five minutes, else starts when it stops.
export function cleanProgrammes<T extends { start: number; stop: number }>(list: readonly T[]): T[] {
  const sorted = [...list].sort((a, b) => a.start - b.start || b.stop - a.stop);
  const out: T[] = [];
  for (const p of sorted) {
    const last = out[out.length - 1];
    if (!last || p.start >= last.stop) {
      out.push(p);
    } else if (p.stop <= last.stop) {
      continue;
    } else if (last.stop - last.start < SHORT_PROGRAMME_SECS) {
      out.pop();
      out.push(p);
    } else {
      out.push({ ...p, start: last.stop });
    }
  }
  return out;
}

// The order in which the grid asks for the channels' programmes: first the
// visible rows with a margin around them (one request), then the rest of the
// list in chunks, nearest to the visible rows first. Ids already known are
// left out.
export function guideChunks(
  ids: readonly string[],
  first: number,
  last: number,
  known: ReadonlySet<string> = new Set(),
  chunk = GUIDE_CHUNK,
  margin = GUIDE_MARGIN_ROWS,
): string[][] {
  const lo = Math.max(0, first - margin);
  const hi = Math.min(ids.length, Math.max(last, first) + margin);
  const out: string[][] = [];
  const priority = ids.slice(lo, hi).filter((id) => !known.has(id));
  for (let i = 0; i < priority.length; i += chunk) out.push(priority.slice(i, i + chunk));
  const after = ids.slice(hi).filter((id) => !known.has(id));
  const before = ids.slice(0, lo).filter((id) => !known.has(id)).reverse();
  const rest: string[] = [];
  const half = Math.max(1, Math.floor(chunk / 2));
  for (let i = 0; i < Math.max(after.length, before.length); i += half) {
    rest.push(...after.slice(i, i + half), ...before.slice(i, i + half));
  }
  for (let i = 0; i < rest.length; i += chunk) out.push(rest.slice(i, i + chunk));
  return out;
}

// The rows a 30-second tick asks again: the visible ones, at most one chunk.
export function visibleIds(ids: readonly string[], first: number, last: number, chunk = GUIDE_CHUNK): string[] {
  return ids.slice(Math.max(0, first), Math.min(ids.length, Math.max(first, last), Math.max(0, first) + chunk));
}

export function programmeKey(p: EpgProgramme): string {
  return `${p.start}-${p.stop}-${p.title}`;
}

// Local midnight of the day holding `secs`, moved by whole days.
export function dayStartOf(nowSecs: number, dayOffset: number): number {
  const d = new Date(nowSecs * 1000);
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() + dayOffset);
  return Math.floor(d.getTime() / 1000);
}

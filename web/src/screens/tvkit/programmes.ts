// Programme rules shared by the television, set-top-box and touch layouts:
// how far back a channel's archive reaches, whether a programme is past, on
// now or still to come, which past programmes can be replayed, and how a
// provider's programme list is cleaned before it is shown.
import type { EpgProgramme, LiveChannel } from '../../api';

export const DAY_SECS = 86_400;
export const DEFAULT_ARCHIVE_DAYS = 7;
export const MAX_ARCHIVE_DAYS = 14;
// Overlaps up to a minute are the providers' rounding, not a clash.
export const OVERLAP_TOLERANCE_SECS = 60;
// Guide windows of many channels are asked in groups of this size.
export const GUIDE_GROUP = 60;

export type ProgrammeTiming = 'past' | 'now' | 'future';

// Days of archive of a channel; 0 without an archive. A missing or zero
// duration is the common default of 7 days.
export interface ArchiveFacts {
  tvArchive?: unknown;
  tvArchiveDuration?: unknown;
}

export function archiveDays(channel: ArchiveFacts | LiveChannel | null | undefined): number {
  if (!channel || !channel.tvArchive) return 0;
  const raw = Number(channel.tvArchiveDuration);
  const days = Number.isFinite(raw) && raw > 0 ? Math.floor(raw) : DEFAULT_ARCHIVE_DAYS;
  return Math.max(1, Math.min(MAX_ARCHIVE_DAYS, days));
}

export function programmeTiming(p: Pick<EpgProgramme, 'start' | 'stop'>, now: number): ProgrammeTiming {
  if (p.stop <= now) return 'past';
  if (p.start <= now) return 'now';
  return 'future';
}

export function canReplay(channel: Parameters<typeof archiveDays>[0], p: Pick<EpgProgramme, 'start' | 'stop'>, now: number): boolean {
  const days = archiveDays(channel);
  return days > 0 && programmeTiming(p, now) === 'past' && p.start >= now - days * DAY_SECS;
}

// Sorted by start; programmes that end before they start, and those that
// start more than a minute before the end of the last one kept, are dropped.
export function cleanProgrammes<T extends Pick<EpgProgramme, 'start' | 'stop'>>(list: readonly T[]): T[] {
  const sorted = list.filter((p) => Number.isFinite(p.start) && Number.isFinite(p.stop)).sort((a, b) => a.start - b.start);
  const kept: T[] = [];
  for (const p of sorted) {
    if (p.stop <= p.start) continue;
    const last = kept[kept.length - 1];
    if (last && p.start < last.stop - OVERLAP_TOLERANCE_SECS) continue;
    kept.push(p);
  }
  return kept;
}

// The programme on at a time, and the one after it.
export function nowAndNext<T extends Pick<EpgProgramme, 'start' | 'stop'>>(list: readonly T[], now: number): { now: T | null; next: T | null } {
  const at = list.findIndex((p) => p.start <= now && now < p.stop);
  if (at >= 0) return { now: list[at], next: list[at + 1] ?? null };
  return { now: null, next: list.find((p) => p.start > now) ?? null };
}

export function chunk<T>(items: readonly T[], size = GUIDE_GROUP): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

// Share of a programme already shown, 0 to 1.
export function programmeProgress(p: Pick<EpgProgramme, 'start' | 'stop'> | null | undefined, now: number): number {
  if (!p || p.stop <= p.start) return 0;
  return Math.max(0, Math.min(1, (now - p.start) / (p.stop - p.start)));
}

// Local date and time fields of the schedule dialog and the span they make.

const pad = (n: number) => String(n).padStart(2, '0');

// "YYYY-MM-DD" of the local date.
export function localDateText(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// "HH:MM" of the local time.
export function localTimeText(d: Date): string {
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// The duration field in whole minutes, at least 1 (an empty field too).
export function durationMinutes(text: string): number {
  const n = Math.floor(Number(text));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

// The recording's start (local date and time at second 0) and stop, in Unix
// seconds; null when the fields do not hold a date and a time.
export function scheduleSpan(date: string, time: string, minutes: number): { start: number; stop: number } | null {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  const t = /^(\d{1,2}):(\d{2})$/.exec(time.trim());
  if (!d || !t) return null;
  const [year, month, day, hour, minute] = [d[1], d[2], d[3], t[1], t[2]].map(Number);
  if (month < 1 || month > 12 || hour > 23 || minute > 59) return null;
  const when = new Date(year, month - 1, day, hour, minute, 0, 0);
  // 2026-02-31 would roll over into March: refuse it.
  if (when.getMonth() !== month - 1 || when.getDate() !== day) return null;
  const start = Math.floor(when.getTime() / 1000);
  return { start, stop: start + minutes * 60 };
}

// Pure rules of the settings fields: nested keys, numbers with a minimum,
// empty texts that mean "not set", and lists typed one entry a line.
import type { Settings } from '../../api';

type Bag = Record<string, unknown>;

// The value at a dotted path ("proxy.host"), or undefined.
export function readPath(record: unknown, path: string): unknown {
  let at: unknown = record;
  for (const key of path.split('.')) {
    if (!at || typeof at !== 'object') return undefined;
    at = (at as Bag)[key];
  }
  return at;
}

// A copy of the record with the value at a dotted path; the sub-records on
// the way are copied, the rest is shared.
export function withPath<T extends Bag>(record: T, path: string, value: unknown): T {
  const [key, ...rest] = path.split('.');
  if (rest.length === 0) return { ...record, [key]: value };
  const inner = record[key];
  const sub = inner && typeof inner === 'object' && !Array.isArray(inner) ? (inner as Bag) : {};
  return { ...record, [key]: withPath(sub, rest.join('.'), value) };
}

export function settingsWith(settings: Settings, path: string, value: unknown): Settings {
  return withPath(settings as Bag, path, value) as Settings;
}

// The number a field sends: whole, and never below its minimum; an empty or
// unreadable field sends the minimum (0 without one).
export function numberOfField(text: string, min?: number): number {
  const parsed = Number(text.trim());
  const floor = min ?? 0;
  if (text.trim() === '' || !Number.isFinite(parsed)) return floor;
  const whole = Math.trunc(parsed);
  return min !== undefined && whole < min ? min : whole;
}

// The number a field that may stay empty sends: null when empty.
export function optionalNumberOfField(text: string, min?: number): number | null {
  return text.trim() === '' ? null : numberOfField(text, min);
}

export function textOrNull(text: string): string | null {
  return text === '' ? null : text;
}

// The lines of a text area, trimmed, without the empty ones.
export function linesOf(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== '');
}

export function asText(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : value == null ? fallback : String(value);
}

export function asBool(value: unknown, fallback: boolean): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

export function asNumber(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

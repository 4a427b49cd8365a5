// Formatters and small helpers shared by the screens.

let twelveHour = false;

const two = (n: number) => String(n).padStart(2, '0');

// 12-hour clock when the value is the text "12", else 24-hour.
export function setTimeFormat(value: unknown) {
  twelveHour = value === '12';
}

const day = new Intl.DateTimeFormat('fr-FR', { weekday: 'short', day: 'numeric', month: 'short' });

// Local time: "9:05 PM" (US English) or "21:05" (French). Built by hand so
// that no locale data puts an unusual space before the AM/PM mark.
export function formatClock(secs: number): string {
  const date = new Date(secs * 1000);
  const h = date.getHours();
  const m = two(date.getMinutes());
  if (twelveHour) return `${h % 12 || 12}:${m} ${h < 12 ? 'AM' : 'PM'}`;
  return `${two(h)}:${m}`;
}

export function formatDay(secs: number): string {
  return day.format(new Date(secs * 1000));
}

export function formatDayClock(secs: number): string {
  return `${formatDay(secs)} ${formatClock(secs)}`;
}

export function formatDuration(seconds: number): string {
  const total = Number.isFinite(seconds) && seconds >= 0 ? Math.floor(seconds) : 0;
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h >= 1 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

export function formatSize(bytes: number): string {
  const k = 1024;
  if (bytes < k) return `${bytes} o`;
  if (bytes < k * k) return `${(bytes / k).toFixed(0)} Ko`;
  if (bytes < k * k * k) return `${(bytes / (k * k)).toFixed(1)} Mo`;
  return `${(bytes / (k * k * k)).toFixed(2)} Go`;
}

export function nowSecs(): number {
  return Math.floor(Date.now() / 1000);
}

export const QUALITY_TAG_RE = /\b(4K|UHD|FHD|HD|SD|HEVC|H265|H264|1080P|1080I|720P|576P|480P|8K|HDR)\b/gi;

export function qualityTags(name: string, enabled: boolean): { name: string; tags: string[] } {
  if (!enabled) return { name, tags: [] };
  const tags: string[] = [];
  for (const m of name.matchAll(QUALITY_TAG_RE)) {
    const tag = m[0].toUpperCase();
    if (!tags.includes(tag)) tags.push(tag);
  }
  return { name: name.replace(QUALITY_TAG_RE, ''), tags };
}

export function classNames(...values: unknown[]): string {
  return values.filter(Boolean).join(' ');
}

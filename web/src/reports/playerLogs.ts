// The player's log lines as the page received them (window global
// `__playerLogs`, the 200 most recent), read by the reports.

export interface PlayerLogEntry {
  at: number; // arrival time, page clock in milliseconds
  level?: string;
  text?: string;
  [key: string]: unknown;
}

export const PLAYER_LOG_LIMIT = 200;

declare global {
  interface Window {
    __playerLogs?: PlayerLogEntry[];
  }
}

export function playerLogs(): PlayerLogEntry[] {
  if (!window.__playerLogs) window.__playerLogs = [];
  return window.__playerLogs;
}

// Appends one payload with its arrival time, dropping the oldest beyond the limit.
export function pushPlayerLog(payload: unknown, at = Date.now()) {
  const logs = playerLogs();
  const fields = payload && typeof payload === 'object' ? (payload as Record<string, unknown>) : { text: String(payload) };
  logs.push({ ...fields, at });
  if (logs.length > PLAYER_LOG_LIMIT) logs.splice(0, logs.length - PLAYER_LOG_LIMIT);
}

const two = (n: number) => String(n).padStart(2, '0');

// "hh:mm:ss [level] text", the time in UTC and left out when unknown.
export function playerLogText(lines = 30): string {
  return playerLogs()
    .slice(-lines)
    .map((entry) => {
      const d = typeof entry.at === 'number' && Number.isFinite(entry.at) ? new Date(entry.at) : null;
      const time = d ? `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())} ` : '';
      const text = typeof entry.text === 'string' ? entry.text : typeof entry.message === 'string' ? entry.message : '';
      return `${time}[${entry.level ?? ''}] ${text}`;
    })
    .join('\n');
}

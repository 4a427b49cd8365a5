// The core's events and their payloads, and `on` to listen to them.
import { withRetry } from './retry';
import { transport } from './transport';

// Listens to a core event; the callback gets the payload alone. The
// registration is retried while the shell's permissions are not ready, and
// answers the function that stops listening.
export function on<T = unknown>(event: string, callback: (payload: T) => void): Promise<() => Promise<void>> {
  return withRetry(() => transport().listen(event, callback as (payload: unknown) => void));
}

export interface ImportProgress {
  playlistId: string;
  stage?: string;
  message: string;
  current: number;
  total: number;
  done: boolean;
  error: string | null;
  pace?: 'gentle' | 'waiting' | null;
}

export interface EpgProgress {
  playlistId: string;
  sourceId?: string;
  stage: 'waiting' | 'download' | 'import' | 'error' | 'done' | string;
  done: boolean;
  error?: string | null;
  channels?: number;
  programs?: number;
  pace?: 'gentle' | 'waiting' | null;
}

export interface PlaylistUpdated {
  playlistId: string;
}

export interface StartupRefresh {
  playlistId: string;
  done: boolean;
}

export interface ReminderDue {
  id: string;
  channel: string;
  title: string;
  start: number;
}

export interface PlayerLog {
  level?: string;
  text?: string;
  [key: string]: unknown;
}

export const EVENTS = {
  playlistProgress: 'playlist:progress',
  playlistUpdated: 'playlist:updated',
  startupRefresh: 'startup:refresh',
  epgProgress: 'epg:progress',
  epgUpdated: 'epg:updated',
  recordingChanged: 'recording:changed',
  reminderDue: 'reminder:due',
  windowLayout: 'window:layout',
  playerLog: 'player:log',
  playerState: 'player:state',
  playerEnd: 'player:end',
  playerExit: 'player:exit',
} as const;

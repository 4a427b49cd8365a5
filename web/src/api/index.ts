// The page's only road to the core: `api` (one method per command), `on`
// (core events) and `withRetry`.
import { transport, type Args } from './transport';
import { withRetry } from './retry';

export { withRetry } from './retry';
export { hostDescriptor } from './host';

export function invoke<T = unknown>(cmd: string, args?: Args): Promise<T> {
  return transport().invoke(cmd, args) as Promise<T>;
}

// Listens to a core event; the callback gets the payload alone. Answers the
// function that stops listening.
export function on<T = unknown>(event: string, callback: (payload: T) => void): Promise<() => Promise<void>> {
  return withRetry(() => transport().listen(event, callback as (payload: unknown) => void));
}

export interface AppInfo {
  version: string;
  platform: string;
  dataDir: string;
  binDir: string;
  mpvPath: string;
  ffmpegPath: string;
  mpvAvailable: boolean;
  ffmpegAvailable: boolean;
  recordingsDir: string;
  freeSpaceBytes: number | null;
}

export const api = {
  appInfo: () => invoke<AppInfo>('app_info'),
};

// Shell facilities, each helper loaded the first time it is needed.
export async function openDialog(options: Record<string, unknown>) {
  return (await import('./dialog')).open(options);
}

export async function saveDialog(options: Record<string, unknown>) {
  return (await import('./dialog')).save(options);
}

export async function openUrl(url: string) {
  return (await import('./opener')).openUrl(url);
}

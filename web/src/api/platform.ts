// Which kind of host runs the page. The host descriptor that the program
// injects says it first; the webview's user agent, platform and touch points
// are only the fallback for a page opened without one. Re-evaluated at each
// call.
import { hostDescriptor } from './host';
import { invoke } from './transport';

interface Navigatorish {
  userAgent: string;
  platform: string;
  maxTouchPoints: number;
}

const nav = (): Navigatorish => navigator;

function uaIsAndroid(n: Navigatorish) {
  return /android/i.test(n.userAgent);
}

function uaIsIos(n: Navigatorish) {
  return /iphone|ipad|ipod/i.test(n.userAgent) || (n.platform === 'MacIntel' && n.maxTouchPoints > 1);
}

export function isAndroid(n = nav()): boolean {
  const host = hostDescriptor();
  return host ? host.platform === 'android' : uaIsAndroid(n);
}

export function isIos(n = nav()): boolean {
  const host = hostDescriptor();
  return host ? host.platform === 'ios' : uaIsIos(n);
}

export function isMobileHost(n = nav()): boolean {
  return isAndroid(n) || isIos(n);
}

export function isMacHost(n = nav()): boolean {
  const host = hostDescriptor();
  if (host) return host.platform === 'macos';
  return /macintosh/i.test(n.userAgent) && n.maxTouchPoints <= 1 && !uaIsIos(n);
}

// The page plays through `nativePlayer`, else through the external-player commands.
export function hasNativePlayer(n = nav()): boolean {
  const host = hostDescriptor();
  if (host) return host.nativePlayer;
  return isMobileHost(n) || isMacHost(n);
}

// Bridge calls go to the core's `mac_player_call` (the native module inside
// this program) rather than to a host plugin of a mobile shell.
export function nativeBridgeInCore(n = nav()): boolean {
  const host = hostDescriptor();
  if (host) return host.nativePlayer && !isMobileHost(n);
  return isMacHost(n);
}

export function canPickLocalFiles(n = nav()): boolean {
  return !isMobileHost(n);
}

export function updatesFromStore(n = nav()): boolean {
  return isIos(n);
}

export function isRemotePlatform(platform: string | null | undefined): boolean {
  return platform === 'android' || platform === 'ios' || platform === 'tizen';
}

// The platform of the host descriptor: what the page assumes until app_info answers.
export function hostPlatform(): string {
  return hostDescriptor()?.platform ?? 'windows';
}

declare global {
  interface Window {
    OrvaneHost?: { exit?: () => void };
  }
}

export async function exitApp(): Promise<void> {
  const host = window.OrvaneHost;
  if (host && typeof host.exit === 'function') {
    host.exit();
    return;
  }
  if (!isIos()) await invoke('plugin:process|exit', { code: 0 });
}

// The touch layout's stack of pages: tabs start a new stack, pages open on
// top, Back pops and, at the bottom, returns home.
export type MobilePage =
  | { kind: 'home' }
  | { kind: 'live' }
  | { kind: 'guide' }
  | { kind: 'movies' }
  | { kind: 'series' }
  | { kind: 'film'; id: string }
  | { kind: 'seriesPage'; id: string }
  | { kind: 'search'; query: string; mode: 'title' | 'actor'; personId?: number | null }
  | { kind: 'settings' }
  | { kind: 'playlists' }
  | { kind: 'hide' }
  | { kind: 'parental' };

export const HOME: MobilePage = { kind: 'home' };

export function startStack(hasPlaylists: boolean): MobilePage[] {
  return hasPlaylists ? [HOME] : [{ kind: 'playlists' }];
}

export function pushPage(stack: readonly MobilePage[], page: MobilePage): MobilePage[] {
  return [...stack, page];
}

// A tab starts over from home with that page on top.
export function openTab(page: MobilePage): MobilePage[] {
  return page.kind === 'home' ? [HOME] : [HOME, page];
}

// Back: the page below, or home when the stack has one page that is not
// home; null when home is all there is (the host may close the program).
export function popPage(stack: readonly MobilePage[]): MobilePage[] | null {
  if (stack.length > 1) return stack.slice(0, -1);
  return stack[0]?.kind === 'home' ? null : [HOME];
}

export const ownsLive = (p: MobilePage | undefined) => p?.kind === 'live' || p?.kind === 'guide';

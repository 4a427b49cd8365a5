import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeTransport, type FakeTransport } from '../../testing/fakeTransport';
import { initialState, store } from '../../store/store';
import { remoteKeyLayer } from '../../keys/remoteKeyLayer';
import { GlobalSearch, nextFilter } from '.';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const hit = (itemId: string, kind: string, name: string) => ({ itemId, kind, playlistId: 'p1', name, image: null, extra: null });

interface Pending {
  cmd: string;
  args: Record<string, unknown>;
  answer(value: unknown): void;
}

let root: Root;
let host: HTMLDivElement;
let core: FakeTransport;
let pending: Pending[];
const onClose = vi.fn();

const deferred = (cmd: string) => (args: Record<string, unknown>) =>
  new Promise((resolve) => pending.push({ cmd, args, answer: resolve }));

beforeEach(() => {
  vi.useFakeTimers();
  store.setState({ ...initialState(), playlistId: 'p1', playlists: [{ id: 'p1', name: 'Maison' } as never] });
  pending = [];
  core = installFakeTransport({
    global_search: deferred('global_search'),
    search_epg: deferred('search_epg'),
    search_by_cast: deferred('search_by_cast'),
  });
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root.render(<GlobalSearch onClose={onClose} />));
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  core.uninstall();
  vi.useRealTimers();
  onClose.mockReset();
});

const input = () => host.querySelector('input') as HTMLInputElement;
function type(value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input(), value);
    input().dispatchEvent(new Event('input', { bubbles: true }));
  });
}
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const answer = async (p: Pending, value: unknown) => act(async () => p.answer(value));
const rows = () => [...host.querySelectorAll('.search-row strong')].map((n) => n.textContent);
const tabs = () => [...host.querySelectorAll('[role="tab"]')].map((n) => n.textContent);

describe('global search', () => {
  it('waits 180 ms after the last keystroke, then sends the title and guide searches', async () => {
    expect(host.textContent).toContain('Tapez au moins deux caractères.');
    type('a');
    await wait(100);
    type('ab');
    await wait(179);
    expect(core.sent).toEqual([]);
    await wait(1);
    expect(core.sent.map((c) => [c.cmd, c.args])).toEqual([
      ['global_search', { query: 'ab', playlistId: 'p1', limit: 150 }],
      ['search_epg', { playlistId: 'p1', query: 'ab', limit: 100 }],
    ]);
  });

  it('a query of one character after trimming sends nothing', async () => {
    type('  a ');
    await wait(500);
    expect(core.sent).toEqual([]);
    expect(host.textContent).toContain('Tapez au moins deux caractères.');
  });

  it('an older answer arriving after the newer one is dropped', async () => {
    type('ma');
    await wait(180);
    type('mat');
    await wait(180);
    const [oldTitles, oldGuide, newTitles, newGuide] = pending;
    expect([oldTitles.args.query, newTitles.args.query]).toEqual(['ma', 'mat']);
    await answer(newTitles, [hit('m1', 'movie', 'Matrix')]);
    await answer(newGuide, []);
    await answer(oldTitles, [hit('c1', 'live', 'Ma chaîne'), hit('m2', 'movie', 'Mars')]);
    await answer(oldGuide, [{ channelId: 'c1', channelName: 'Ma chaîne', logo: null, start: 0, stop: 60, title: 'Magazine', description: null, category: null }]);
    expect(rows()).toEqual(['Matrix']);
    expect(tabs()).toEqual(['Tout (1)', 'Chaînes (0)', 'Films (1)', 'Séries (0)', 'Guide TV (0)']);

    // Shortening below two characters empties both lists at once; a late answer stays dropped.
    type('mati');
    await wait(180);
    type('m');
    expect(rows()).toEqual([]);
    await answer(pending[4], [hit('m9', 'movie', 'Late')]);
    expect(rows()).toEqual([]);
  });

  it('actor mode sends the search by cast with the trimmed text and empties the guide hits', async () => {
    act(() => (host.querySelector('button[aria-pressed="false"]') as HTMLButtonElement).click());
    expect(input().placeholder).toBe("Nom d'un acteur ou d'une actrice");
    type(' Jean Reno ');
    await wait(180);
    expect(core.sent.map((c) => [c.cmd, c.args])).toEqual([
      ['search_by_cast', { actor: 'Jean Reno', personId: null, playlistId: 'p1', limit: 300 }],
    ]);
    await answer(pending[0], []);
    expect(host.textContent).toContain('Aucun film ni série avec « Jean Reno » dans la liste.');
    expect(tabs()[4]).toBe('Guide TV (0)');
  });

  it('scope "all" sends no playlist to the title search, but the guide search keeps the current one', async () => {
    const all = [...host.querySelectorAll('.segment button')].find((b) => b.textContent === 'Toutes') as HTMLButtonElement;
    act(() => all.click());
    type('ab');
    await wait(180);
    expect(core.sent.map((c) => c.args)).toEqual([
      { query: 'ab', playlistId: null, limit: 150 },
      { playlistId: 'p1', query: 'ab', limit: 100 },
    ]);
    await answer(pending[0], [hit('s1', 'series', 'Abysses')]);
    expect(host.querySelector('.search-row small')?.textContent).toBe('Série · Maison');
  });

  it('opening a film switches the tab, then opens its detail, and closes the window', async () => {
    store.setState({ tab: 'live' });
    type('ab');
    await wait(180);
    await answer(pending[0], [hit('m1', 'movie', 'Abyss')]);
    act(() => (host.querySelector('.search-row') as HTMLButtonElement).click());
    await wait(0);
    expect(store.getState().tab).toBe('movies');
    expect(store.getState().detail).toBeNull();
    await wait(50);
    expect(store.getState().detail).toEqual({ kind: 'movie', id: 'm1' });
    expect(onClose).toHaveBeenCalled();
  });
});

describe('remote keys', () => {
  it('Right in the results skips the empty tabs; Left from "Tout" does nothing', async () => {
    type('ab');
    await wait(180);
    await answer(pending[0], [hit('m1', 'movie', 'Abyss'), hit('m2', 'movie', 'Abba')]);
    await answer(pending[1], []);
    (host.querySelector('.search-row') as HTMLButtonElement).focus();
    const selected = () => host.querySelector('[role="tab"][aria-selected="true"]')?.textContent;
    act(() => void remoteKeyLayer.dispatch('ArrowLeft'));
    expect(selected()).toBe('Tout (2)');
    act(() => void remoteKeyLayer.dispatch('ArrowRight'));
    expect(selected()).toBe('Films (2)');
    // Outside the results the keys are left to others.
    input().focus();
    expect(remoteKeyLayer.dispatch('ArrowLeft')).toBe(false);
  });
});

describe('nextFilter', () => {
  const counts = (live: number, movie: number, series: number, epg: number) => ({ all: live + movie + series, live, movie, series, epg });
  it.each([
    ['all', -1, counts(1, 1, 0, 0), null],
    ['all', 1, counts(0, 2, 0, 0), 'movie'],
    ['movie', 1, counts(0, 2, 0, 3), 'epg'],
    ['movie', -1, counts(0, 2, 0, 3), 'all'],
    ['epg', 1, counts(1, 1, 1, 1), null],
    ['series', -1, counts(0, 0, 1, 0), 'all'],
    ['all', 1, counts(0, 0, 0, 0), null],
  ] as const)('%s step %i → %s', (current, step, c, expected) => {
    expect(nextFilter(current, step, c)).toBe(expected);
  });
});

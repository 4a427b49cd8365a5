import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeTransport, settle, type FakeTransport } from '../../testing/fakeTransport';
import { initialState, store } from '../../store/store';
import { VodScreen } from '.';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const movie = (id: string, name: string, extra: Record<string, unknown> = {}) => ({
  id, playlistId: 'p1', streamId: id, name, categoryId: null, poster: null, rating: null, year: null, added: null,
  containerExt: null, plot: null, genre: null, durationSecs: null, tmdbId: null, isAdult: false, favorite: false,
  progress: null, finished: false, ...extra,
});

interface Pending {
  q: Record<string, unknown>;
  answer(page: { items: unknown[]; total: number; offset: number }): void;
}

let root: Root;
let host: HTMLDivElement;
let core: FakeTransport;
let pending: Pending[];

beforeEach(() => {
  store.setState({ ...initialState(), playlistId: 'p1', tab: 'movies' });
  pending = [];
  core = installFakeTransport({
    get_movies: (args) => new Promise((resolve) => pending.push({ q: args.q as Record<string, unknown>, answer: resolve })),
    toggle_favorite: true,
  });
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  core.uninstall();
});

const titles = () => [...host.querySelectorAll('.vod-card-title')].map((n) => n.textContent);
const flush = () => act(async () => void (await settle()));

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('films screen', () => {
  it('shows only the answer to the newest search, whatever the order the answers arrive in', async () => {
    act(() => root.render(<VodScreen kind="movie" />));
    await flush();
    pending[0].answer({ items: [movie('m1', 'Tout')], total: 1, offset: 0 });
    await flush();
    expect(titles()).toEqual(['Tout']);

    const input = host.querySelector('input[type="search"]') as HTMLInputElement;
    type(input, 'a');
    type(input, 'ab');
    await flush();
    expect(pending.map((p) => p.q.search)).toEqual([null, 'a', 'ab']);

    pending[2].answer({ items: [movie('m3', 'Abba')], total: 1, offset: 0 });
    await flush();
    expect(titles()).toEqual(['Abba']);
    // The answer to "a" arrives late: dropped.
    pending[1].answer({ items: [movie('m2', 'Avatar'), movie('m4', 'Amélie')], total: 2, offset: 0 });
    await flush();
    expect(titles()).toEqual(['Abba']);
    expect(host.querySelector('.vod-count')?.textContent).toBe('1 films');
    expect(host.querySelector('.spinner')).toBeNull();

    // Clearing the box sends null, not an empty text.
    type(input, '');
    await flush();
    expect(pending[3].q).toMatchObject({ search: null, categoryId: null, favorites: false, offset: 0, limit: 60 });
  });

  it('asks the next page once while one is loading, and stops at the total', async () => {
    act(() => root.render(<VodScreen kind="movie" />));
    await flush();
    pending[0].answer({ items: Array.from({ length: 60 }, (_, i) => movie(`m${i}`, `Film ${i}`)), total: 120, offset: 0 });
    await flush();
    const scroller = host.querySelector('.vod-scroll') as HTMLDivElement;
    Object.defineProperty(scroller, 'scrollHeight', { value: 5000, configurable: true });
    Object.defineProperty(scroller, 'clientHeight', { value: 800, configurable: true });
    scroller.scrollTop = 3700;
    act(() => {
      scroller.dispatchEvent(new Event('scroll'));
      scroller.dispatchEvent(new Event('scroll'));
      scroller.dispatchEvent(new Event('scroll'));
    });
    expect(pending.map((p) => p.q.offset)).toEqual([0, 60]);
    pending[1].answer({ items: Array.from({ length: 60 }, (_, i) => movie(`n${i}`, `Suite ${i}`)), total: 120, offset: 60 });
    await flush();
    expect(host.querySelector('.vod-grid')?.getAttribute('data-loaded')).toBe('120');
    // Only the rows in view are drawn.
    expect(titles().length).toBeLessThan(120);
    expect(host.textContent).toContain('Fin des résultats');
    act(() => scroller.dispatchEvent(new Event('scroll')));
    expect(pending).toHaveLength(2);
  });

  it('a card shows its rating, its progress badge and toggles its heart without opening', async () => {
    act(() => root.render(<VodScreen kind="movie" />));
    await flush();
    pending[0].answer({
      items: [movie('m1', 'Commencé', { progress: 0.03, rating: 7.456 }), movie('m2', 'Fini', { finished: true, progress: 1 })],
      total: 2,
      offset: 0,
    });
    await flush();
    const [first, second] = [...host.querySelectorAll('.vod-card')];
    expect((first.querySelector('.vod-progress span') as HTMLElement).style.width).toBe('10%');
    expect(first.querySelector('.vod-rating')?.textContent).toContain('7.46');
    expect(second.querySelector('.vod-seen')?.textContent).toBe('Vu');
    expect(second.querySelector('.vod-progress')?.classList.contains('done')).toBe(true);
    expect(first.textContent).toContain("Pas d'affiche");

    act(() => (first.querySelector('.vod-heart') as HTMLButtonElement).click());
    await flush();
    expect(core.calls('toggle_favorite').map((c) => c.args)).toEqual([{ kind: 'movie', itemId: 'm1' }]);
    expect(store.getState().detail).toBeNull();

    act(() => (second as HTMLElement).click());
    expect(store.getState().detail).toEqual({ kind: 'movie', id: 'm2' });
    await flush();
  });
});

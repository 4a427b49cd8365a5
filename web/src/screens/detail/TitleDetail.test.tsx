import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeTransport, settle, type FakeTransport } from '../../testing/fakeTransport';
import { initialState, store } from '../../store/store';
import { TitleDetail } from '.';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const film = (extra: Record<string, unknown> = {}) => ({
  id: 'm1', playlistId: 'p1', streamId: '1', name: 'Le Film', categoryId: null, poster: null, rating: 6.44, year: '2020',
  added: null, containerExt: 'mp4', plot: 'Intrigue <i>fournie</i>', genre: 'Drame', durationSecs: 5400, tmdbId: null,
  isAdult: false, favorite: false, progress: 0, finished: false, ...extra,
});

let root: Root;
let host: HTMLDivElement;
let core: FakeTransport;

function setup(movie: Record<string, unknown>, settings: Record<string, unknown> = {}, extra: Record<string, unknown> | null = null) {
  store.setState({ ...initialState(), playlistId: 'p1', settings: { metadata: {}, externalPlayers: [], ...settings } as never });
  core = installFakeTransport({
    get_movie: movie,
    get_vod_extra: extra,
    tmdb_search: { results: [{ id: 55 }] },
    tmdb_details: { title: 'Titre TMDB', overview: 'Résumé TMDB' },
  });
}

beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  core.uninstall();
});

async function open() {
  act(() => root.render(<TitleDetail kind="movie" id="m1" onClose={() => {}} />));
  for (let i = 0; i < 5; i++) await act(async () => void (await settle()));
}
const buttons = () => [...host.querySelectorAll('button')].map((b) => b.textContent?.trim());
const tmdbCalls = () => core.sent.filter((c) => c.cmd.startsWith('tmdb_')).map((c) => [c.cmd, c.args]);

describe('title detail', () => {
  it('without a TMDB key: no TMDB command, the provider text shown as text', async () => {
    setup(film());
    await open();
    expect(tmdbCalls()).toEqual([]);
    expect(host.querySelector('h1')?.textContent).toBe('Le Film');
    expect(host.querySelector('.title-plot')?.textContent).toBe('Intrigue <i>fournie</i>');
    expect(host.querySelector('.title-plot i')).toBeNull();
    expect(host.querySelector('.title-facts')?.textContent).toContain('★ 6.4');
  });

  it('with a key and no TMDB id: a search by name and year, then the details', async () => {
    setup(film(), { metadata: { tmdbApiKey: 'k' } });
    await open();
    expect(tmdbCalls()).toEqual([
      ['tmdb_search', { kind: 'movie', query: 'Le Film', year: '2020' }],
      ['tmdb_details', { kind: 'movie', id: '55' }],
    ]);
    expect(host.querySelector('h1')?.textContent).toBe('Titre TMDB');
  });

  it('with a key and a TMDB id: no search', async () => {
    setup(film({ tmdbId: '603' }), { metadata: { tmdbApiKey: 'k' } });
    await open();
    expect(tmdbCalls()).toEqual([['tmdb_details', { kind: 'movie', id: '603' }]]);
  });

  it.each([
    [0.01, 'Lire'],
    [0.5, 'Reprendre'],
    [0.95, 'Lire'],
  ])('progress %s offers %s', async (progress, label) => {
    setup(film({ progress }));
    await open();
    expect(host.querySelector('.btn-primary')?.textContent?.trim()).toBe(label);
  });

  it('external player only when one is configured; the trailer only with a valid key', async () => {
    setup(film(), {}, { backdrop: null, cast: null, director: null, trailer: 'not a key' });
    await open();
    expect(buttons()).not.toContain('Lecteur externe');
    expect(buttons()).not.toContain('Bande-annonce');
    act(() => root.unmount());
    root = createRoot(host);
    core.uninstall();
    setup(film(), { externalPlayers: [{ id: 'x', name: 'VLC', path: '/usr/bin/vlc', args: '{url}' }] }, {
      backdrop: null, cast: null, director: null, trailer: 'https://youtu.be/dQw4w9WgXcQ',
    });
    await open();
    expect(buttons()).toContain('Lecteur externe');
    expect(buttons()).toContain('Bande-annonce');
  });

  it('a failed load shows its error with a retry', async () => {
    setup(film());
    core.set('get_movie', () => Promise.reject('Film introuvable'));
    await open();
    expect(host.querySelector('[role="alert"]')?.textContent).toContain('Film introuvable');
    core.set('get_movie', film());
    act(() => (host.querySelector('[role="alert"] button') as HTMLButtonElement).click());
    for (let i = 0; i < 5; i++) await act(async () => void (await settle()));
    expect(host.querySelector('[role="alert"]')).toBeNull();
    expect(host.querySelector('h1')?.textContent).toBe('Le Film');
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../../i18n';
import { episodeDisplayTitle, episodeStateText, isResumable, nextEpisode } from './episodes';
import { filmPlayLabel, titleFacts, trailerUrl } from './titleFacts';

afterEach(() => setLanguage('fr'));

type Ep = { id: string; progress: number | null; finished: boolean; watchedAt: number | null };
const ep = (id: string, progress: number | null, finished: boolean, watchedAt: number | null): Ep => ({ id, progress, finished, watchedAt });

describe('nextEpisode', () => {
  it.each<[string, Ep[], string | null]>([
    ['nothing watched: the first episode', [ep('a', 0, false, null), ep('b', 0, false, null)], 'a'],
    ['nothing watched, the first finished: the first unfinished', [ep('a', 0, true, null), ep('b', 0, false, null)], 'b'],
    ['everything finished without dates: the first', [ep('a', 0, true, null), ep('b', 0, true, null)], 'a'],
    ['last watched finished: the one after it', [ep('a', 1, true, 10), ep('b', 0, false, null), ep('c', 0, false, null)], 'b'],
    ['last watched unfinished: that one again', [ep('a', 1, true, 10), ep('b', 0.4, false, 20), ep('c', 0, false, null)], 'b'],
    ['last watched is the last and finished: the first', [ep('a', 1, true, 10), ep('b', 1, true, 30)], 'a'],
    ['the newest watch wins over list order', [ep('a', 0.5, false, 50), ep('b', 1, true, 20), ep('c', 0, false, null)], 'a'],
    ['a tie keeps the first', [ep('a', 0.3, false, 40), ep('b', 0.6, false, 40)], 'a'],
    ['a date without progress or finish does not count', [ep('a', 0, false, 90), ep('b', 1, true, 10), ep('c', 0, false, null)], 'c'],
    ['an empty list', [], null],
  ])('%s', (_name, list, expected) => {
    expect(nextEpisode(list)?.id ?? null).toBe(expected);
  });
});

describe('isResumable', () => {
  it.each([
    [0, false, false],
    [null, false, false],
    [0.01, false, true],
    [0.5, true, false],
    [1, false, true],
  ])('progress %s finished %s → %s', (progress, finished, expected) => {
    expect(isResumable({ progress, finished })).toBe(expected);
  });
});

describe('episodeDisplayTitle', () => {
  it.each([
    ['Les Voisins - S01E03 - Pilote', 'Les Voisins', 3, 'Pilote'],
    ['Les Voisins - S01E03', 'Les Voisins', 3, 'Épisode 3'],
    ['S01E03', 'Les Voisins', 3, 'Épisode 3'],
    ['les voisins: s1 e12 | La fin', 'Les Voisins', 12, 'La fin'],
    ['  Pilote  ', 'Les Voisins', 1, 'Pilote'],
    ['S01E0012345 Titre', '', 5, 'S01E0012345 Titre'],
    ['S2E1234. Retour', '  ', 4, 'Retour'],
    ['Autre série - S01E01 - Début', 'Les Voisins', 1, 'Autre série - S01E01 - Début'],
    ['— Épilogue', null, 9, 'Épilogue'],
    ['', 'X', 7, 'Épisode 7'],
  ])('%j of %j', (title, series, episode, expected) => {
    expect(episodeDisplayTitle({ title, episode }, series)).toBe(expected);
  });

  it('the fallback follows the language', () => {
    setLanguage('en');
    expect(episodeDisplayTitle({ title: 'S01E03', episode: 3 }, 'Les Voisins')).toBe('Episode 3');
  });
});

describe('episodeStateText', () => {
  it.each([
    [{ progress: 1, finished: true, durationSecs: 3000 }, 'Vu'],
    [{ progress: 0, finished: false, durationSecs: 3000 }, null],
    [{ progress: 0.5, finished: false, durationSecs: 3000 }, 'Reste 25 min'],
    [{ progress: 0.999, finished: false, durationSecs: 3000 }, 'Reste 1 min'],
    [{ progress: 0.5, finished: false, durationSecs: null }, '50 % vu'],
    [{ progress: 0.001, finished: false, durationSecs: null }, '1 % vu'],
  ])('%j → %s', (e, expected) => {
    expect(episodeStateText(e)).toBe(expected);
  });
});

describe('film play label', () => {
  it.each([
    [0.01, 'Lire'],
    [0.5, 'Reprendre'],
    [0.95, 'Lire'],
    [null, 'Lire'],
  ])('progress %s → %s', (progress, label) => {
    expect(filmPlayLabel(progress)).toBe(label);
  });
});

describe('trailerUrl', () => {
  it.each([
    ['dQw4w9WgXcQ', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ'],
    ['https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=3', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ'],
    ['https://youtu.be/a_b-c1234XY', 'https://www.youtube.com/watch?v=a_b-c1234XY'],
    ['www.youtube.com/embed/dQw4w9WgXcQ', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ'],
    ['javascript:alert(1)', null],
    ['https://evil.example/watch?v=dQw4w9WgXcQ', null],
    ['dQw4w9WgXc', null],
    ['dQw4w9WgXcQ"><b>', null],
    ['', null],
    [null, null],
  ])('%j → %s', (value, expected) => {
    expect(trailerUrl(value)).toBe(expected);
  });
});

describe('titleFacts', () => {
  const movie = {
    id: 'm1', playlistId: 'p', streamId: '1', name: 'Provider name', categoryId: null, poster: 'http://h/p.jpg', rating: 7,
    year: '2020', added: null, containerExt: null, plot: 'Provider plot', genre: 'Drame', durationSecs: 5400, tmdbId: null,
    isAdult: false, favorite: false, progress: 0, finished: false,
  };

  it('without TMDB details: the provider record and its extra facts', () => {
    const f = titleFacts('movie', movie, { backdrop: null, cast: 'A, B', director: 'D', trailer: 'dQw4w9WgXcQ' }, null);
    expect(f).toMatchObject({ backdrops: ['http://h/p.jpg'], posters: ['http://h/p.jpg'], title: 'Provider name', plot: 'Provider plot', cast: 'A, B', director: 'D', trailer: 'dQw4w9WgXcQ', genres: 'Drame', durationSecs: 5400, tmdbVote: null });
  });

  it('TMDB details come first', () => {
    const tmdb = {
      title: 'TMDB title', overview: 'TMDB plot', backdrop_path: '/b.jpg', poster_path: '/p.jpg', runtime: 100, vote_average: 7.84,
      genres: [{ name: 'Drame' }, { name: 'Histoire' }],
      credits: { cast: Array.from({ length: 10 }, (_, i) => ({ name: `Actor ${i}` })), crew: [{ job: 'Writer', name: 'W' }, { job: 'Director', name: 'Dir' }] },
      videos: { results: [{ site: 'Vimeo', type: 'Trailer', key: 'x' }, { site: 'YouTube', type: 'Teaser', key: 'y' }, { site: 'YouTube', type: 'Trailer', key: 'dQw4w9WgXcQ' }] },
    };
    const f = titleFacts('movie', movie, null, tmdb);
    expect(f.backdrops).toEqual(['https://image.tmdb.org/t/p/w1280/b.jpg', 'http://h/p.jpg']);
    expect(f.posters).toEqual(['https://image.tmdb.org/t/p/w500/p.jpg', 'http://h/p.jpg']);
    expect(f.title).toBe('TMDB title');
    expect(f.cast).toBe('Actor 0, Actor 1, Actor 2, Actor 3, Actor 4, Actor 5, Actor 6, Actor 7');
    expect(f.director).toBe('Dir');
    expect(f.trailer).toBe('dQw4w9WgXcQ');
    expect(f.genres).toBe('Drame, Histoire');
    expect(f.durationSecs).toBe(6000);
    expect(f.tmdbVote).toBe(7.84);
  });
});

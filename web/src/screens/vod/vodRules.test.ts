import { describe, expect, it } from 'vitest';
import { headerCount, headerTitle, listQuery, progressBadge, watchlistTitles } from './vodRules';

describe('progressBadge', () => {
  it.each([
    [0.03, false, { pct: 10, seen: false }],
    [0.5, false, { pct: 50, seen: false }],
    [0, false, { pct: 0, seen: false }],
    [-0.2, false, { pct: 0, seen: false }],
    [null, false, { pct: 0, seen: false }],
    [undefined, undefined, { pct: 0, seen: false }],
    [1.4, false, { pct: 100, seen: false }],
    [0.2, true, { pct: 100, seen: true }],
    [0, true, { pct: 100, seen: true }],
  ])('progress %s finished %s', (progress, finished, expected) => {
    expect(progressBadge(progress, finished)).toEqual(expected);
  });
});

describe('listQuery', () => {
  it.each([
    [{ kind: 'all' }, null, false],
    [{ kind: 'category', id: 'c7', name: 'Drames' }, 'c7', false],
    [{ kind: 'favorites' }, null, true],
  ])('section %j sends categoryId %s and favorites %s', (section, categoryId, favorites) => {
    expect(listQuery(section, 'p1', 'ab', 'name_asc', 120)).toEqual({
      playlistId: 'p1', categoryId, favorites, search: 'ab', sort: 'name_asc', offset: 120, limit: 60,
    });
  });

  it('an empty search box sends null', () => {
    expect(listQuery({ kind: 'all' }, 'p1', '', 'added_desc', 0).search).toBeNull();
  });
});

describe('header', () => {
  it.each([
    ['movie', { kind: 'all' }, 'Tous les films', '12 films'],
    ['series', { kind: 'all' }, 'Toutes les séries', '12 séries'],
    ['movie', { kind: 'category', id: 'c', name: 'Comédies' }, 'Comédies', '12 films'],
    ['movie', { kind: 'favorites' }, 'Films préférés', '12 films'],
    ['series', { kind: 'favorites' }, 'Séries préférées', '12 séries'],
    ['series', { kind: 'continue' }, 'Reprendre la lecture', '3 élément(s)'],
    ['movie', { kind: 'trakt' }, 'Watchlist Trakt', '12 films'],
  ] as const)('%s %j', (kind, section, title, count) => {
    expect(headerTitle(kind, section)).toBe(title);
    expect(headerCount(kind, section, 12, 3)).toBe(count);
  });
});

describe('watchlistTitles', () => {
  it('takes the film or show titles and drops empty ones', () => {
    const reply = [{ movie: { title: 'Un' } }, { movie: { title: ' ' } }, { show: { title: 'Série' } }, { movie: {} }, null, { movie: { title: 'Deux' } }];
    expect(watchlistTitles('movie', reply)).toEqual(['Un', 'Deux']);
    expect(watchlistTitles('series', reply)).toEqual(['Série']);
    expect(watchlistTitles('movie', { error: 'x' })).toEqual([]);
  });
});

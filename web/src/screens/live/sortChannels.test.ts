import { describe, expect, it } from 'vitest';
import type { LiveChannel } from '../../api';
import { channelQuery } from './useLiveChannels';
import { listTitle, sortChannels } from './sortChannels';

const ch = (id: string, name: string, channelNumber: number | null, favorite = false): LiveChannel => ({ id, name, channelNumber, favorite });
const list = [ch('1', 'Zéro', 3), ch('2', 'école', null, true), ch('3', 'Alpha', 1), ch('4', 'Éclair', null), ch('5', 'beta', 2, true)];

describe('channel sorts', () => {
  it.each([
    ['default', ['1', '2', '3', '4', '5']],
    ['name_asc', ['3', '5', '4', '2', '1']],
    ['name_desc', ['1', '2', '4', '5', '3']],
    ['number', ['3', '5', '1', '2', '4']],
    ['favorites', ['2', '5', '1', '3', '4']],
  ] as const)('%s', (sort, ids) => expect(sortChannels(list, sort).map((c) => c.id)).toEqual(ids));
});

describe('the channel query of a section', () => {
  it('asks for one category, favourites or recent, with the search and the hidden flag', () => {
    expect(channelQuery('p1', { kind: 'category', id: 'c9', name: 'Sport' }, 'ca', true)).toEqual({
      playlistId: 'p1', categoryId: 'c9', favorites: false, recent: false, search: 'ca', offset: 0, limit: 5000, withEpg: false, includeHidden: true,
    });
    expect(channelQuery('p1', { kind: 'favorites' }, '', false)).toMatchObject({ categoryId: null, favorites: true, recent: false, search: null });
    expect(channelQuery('p1', { kind: 'recent' }, '', false)).toMatchObject({ favorites: false, recent: true });
  });

  it.each([
    [{ kind: 'category', name: 'Sport' }, 'Sport'],
    [{ kind: 'favorites' }, 'Favoris'],
    [{ kind: 'recent' }, 'Récents'],
    [{ kind: 'all' }, 'Chaînes'],
  ])('titles %j as %s', (section, title) => expect(listTitle(section)).toBe(title));
});

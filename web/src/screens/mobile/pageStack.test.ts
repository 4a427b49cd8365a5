import { describe, expect, it } from 'vitest';
import { openTab, popPage, pushPage, startStack } from './pageStack';
import { hitLabel } from './MobileSearch';

describe('touch page stack', () => {
  it('starts on the playlists page without playlists, pops back to home, then gives Back away', () => {
    expect(startStack(false)).toEqual([{ kind: 'playlists' }]);
    expect(popPage(startStack(false))).toEqual([{ kind: 'home' }]);
    const deep = pushPage(openTab({ kind: 'movies' }), { kind: 'film', id: 'm1' });
    expect(deep.map((p) => p.kind)).toEqual(['home', 'movies', 'film']);
    expect(popPage(deep)?.map((p) => p.kind)).toEqual(['home', 'movies']);
    expect(popPage([{ kind: 'home' }])).toBeNull();
    expect(openTab({ kind: 'home' })).toEqual([{ kind: 'home' }]);
  });

  it('adds the extra to a hit name that does not hold it already', () => {
    expect(hitLabel({ name: 'Dune', extra: '2021' })).toBe('Dune (2021)');
    expect(hitLabel({ name: 'Dune (2021)', extra: '2021' })).toBe('Dune (2021)');
    expect(hitLabel({ name: 'Dune', extra: null })).toBe('Dune');
  });
});

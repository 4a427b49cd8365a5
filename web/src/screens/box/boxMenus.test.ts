import { describe, expect, it } from 'vitest';
import { isRadioCategory, quickActions, sideMenuEntries, toggledLocks } from './boxMenus';
import { resumeOffer } from '../tvkit/ResumeQuestion';
import { isWebAddress, nextEpgInterval } from '../tvkit/settingsRows';
import { backTarget } from '../tv/tvScreens';
import { nextPlaylistId } from '../tv/TvTopBar';

describe('box menus', () => {
  it('lists "Radios" only with a radio category, and quits off iOS', () => {
    const ids = (radio: boolean) => sideMenuEntries(radio, 'Léa').map((e) => e.id);
    expect(ids(false)).not.toContain('radio');
    expect(ids(true)).toContain('radio');
    expect(ids(false).at(-1)).toBe('quit');
    expect(isRadioCategory('Radios FM')).toBe(true);
    expect(quickActions(true).find((a) => a.colour === 'blue')?.label).toBe('Retirer des favoris');
    expect(quickActions(false).map((a) => a.colour).filter(Boolean)).toEqual(['red', 'green', 'yellow', 'blue']);
  });

  it('toggles a category in the locked groups', () => {
    expect(toggledLocks(['a'], 'b')).toEqual(['a', 'b']);
    expect(toggledLocks(['a', 'b'], 'a')).toEqual(['b']);
  });
});

describe('remote rules', () => {
  it.each([
    [null, null],
    [[20, 3600], null],
    [[600, 3600], 600],
    [[3400, 3600], null],
    [[45, 0], 45],
  ] as const)('offers to resume %j at %s', (saved, at) => {
    expect(resumeOffer(saved as [number, number] | null)).toBe(at);
  });

  it('cycles the guide interval, takes only web addresses, and knows where Back leads', () => {
    expect([6, 12, 24, 48, 7].map(nextEpgInterval)).toEqual([12, 24, 48, 6, 24]); // an unknown value goes to the default
    expect(isWebAddress('https://example.test/guide.xml')).toBe(true);
    for (const bad of ['file:///etc/passwd', 'javascript:alert(1)', 'guide.xml', '']) expect(isWebAddress(bad)).toBe(false);
    expect([backTarget('hide'), backTarget('parental'), backTarget('guide'), backTarget('home')]).toEqual(['settings', 'settings', 'home', null]);
    expect(nextPlaylistId(['a', 'b', 'c'], 'c')).toBe('a');
    expect(nextPlaylistId(['a'], null)).toBe('a');
  });
});

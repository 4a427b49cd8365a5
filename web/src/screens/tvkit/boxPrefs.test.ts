import { describe, expect, it } from 'vitest';
import { createBoxPrefsStore, readBoxPrefs, skipSeconds, sleepLabel } from './boxPrefs';

describe('box preferences', () => {
  it('uses 10 seconds while no skip interval was chosen, whatever is stored', () => {
    expect(readBoxPrefs(JSON.stringify({ skipSecs: 60 })).skipSecs).toBe(10);
    expect(readBoxPrefs(JSON.stringify({ skipSecs: 60, skipChosen: true })).skipSecs).toBe(60);
    expect(readBoxPrefs(JSON.stringify({ skipSecs: 7, skipChosen: true })).skipSecs).toBe(10);
  });

  it.each([
    [5400, 110],
    [300, 10],
    [20_000, 120],
    [null, 10],
  ])('with "Auto", a title of %s seconds skips %i', (duration, secs) => {
    expect(skipSeconds({ skipSecs: 0 }, duration)).toBe(secs);
  });

  it('reads junk as the defaults and keeps the two most recent channels', () => {
    for (const junk of ['{', '[]', 'null', JSON.stringify({ aspect: 'x', lastChannelIds: 'a', shortcuts: 'yes' })]) {
      expect(readBoxPrefs(junk)).toMatchObject({ skipSecs: 10, aspect: '-1', shortcuts: false, lastChannelIds: [] });
    }
    let saved = '';
    const prefs = createBoxPrefsStore(() => null, (t) => void (saved = t));
    prefs.rememberChannel('a');
    prefs.rememberChannel('b');
    prefs.rememberChannel('c');
    prefs.rememberChannel('b');
    prefs.setSkip(30);
    prefs.setSleep(45, 1000);
    expect(prefs.store.getState()).toMatchObject({ lastChannelIds: ['b', 'c'], skipSecs: 30, sleepEndsAt: 1000 + 45 * 60_000 });
    const back = readBoxPrefs(saved);
    expect(back).toMatchObject({ lastChannelIds: ['b', 'c'], skipSecs: 30, sleepMinutes: 0, sleepEndsAt: null });
  });

  it('names sleep times in minutes below an hour, else hours and minutes', () => {
    expect([45, 60, 90, 240].map(sleepLabel)).toEqual(['45 min', '1 h', '1 h 30', '4 h']);
  });
});

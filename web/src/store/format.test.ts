import { afterEach, describe, expect, it } from 'vitest';
import { classNames, formatClock, formatDuration, formatSize, qualityTags, setTimeFormat } from './format';
import { activeShortcuts, actionOfKey, shortcutLabel, shortcutOfEvent } from './shortcuts';

afterEach(() => setTimeFormat('24'));

describe('formatters', () => {
  it.each([
    [3725, '1:02:05'],
    [65, '1:05'],
    [-3, '0:00'],
    [NaN, '0:00'],
    [Infinity, '0:00'],
    [59.9, '0:59'],
    [36000, '10:00:00'],
  ])('formatDuration(%s) = %s', (secs, text) => expect(formatDuration(secs)).toBe(text));

  it.each([
    [0, '0 o'],
    [1023, '1023 o'],
    [1024, '1 Ko'],
    [1536, '2 Ko'],
    [1048576, '1.0 Mo'],
    [1572864, '1.5 Mo'],
    [1073741824, '1.00 Go'],
  ])('formatSize(%s) = %s', (bytes, text) => expect(formatSize(bytes)).toBe(text));

  it('formatClock follows the time format: 21:05 or 9:05 PM, midnight as 12 AM', () => {
    const at = (h: number, m: number) => new Date(2026, 11, 17, h, m).getTime() / 1000;
    expect(formatClock(at(21, 5))).toBe('21:05');
    expect(formatClock(at(0, 7))).toBe('00:07');
    setTimeFormat('12');
    expect([formatClock(at(21, 5)), formatClock(at(0, 7)), formatClock(at(12, 30))]).toEqual(['9:05 PM', '12:07 AM', '12:30 PM']);
    setTimeFormat(12);
    expect(formatClock(at(21, 5))).toBe('21:05');
  });

  it('qualityTags: whole words only, each tag once, the rest of the name kept as it stood', () => {
    expect(qualityTags('TF1 HD hd', true)).toEqual({ name: 'TF1  ', tags: ['HD'] });
    expect(qualityTags('HDMI', true)).toEqual({ name: 'HDMI', tags: [] });
    expect(qualityTags('Canal+ 4K HEVC uhd', true)).toEqual({ name: 'Canal+   ', tags: ['4K', 'HEVC', 'UHD'] });
    expect(qualityTags('TF1 HD', false)).toEqual({ name: 'TF1 HD', tags: [] });
    // the expression is global: a second call starts from the beginning again
    expect(qualityTags('M6 FHD', true).tags).toEqual(['FHD']);
  });

  it('classNames keeps the truthy values', () => {
    expect(classNames('a', false, null, 'b', undefined, 0, 'c')).toBe('a b c');
  });
});

describe('shortcuts', () => {
  const key = (code: string, mods: Partial<Record<'ctrlKey' | 'shiftKey' | 'altKey', boolean>> = {}) => ({
    code,
    ctrlKey: false,
    shiftKey: false,
    altKey: false,
    ...mods,
  });

  it('shortcutOfEvent and shortcutLabel', () => {
    expect(shortcutOfEvent(key('KeyK', { ctrlKey: true, shiftKey: true }))).toBe('Ctrl+Shift+KeyK');
    expect(shortcutOfEvent(key('Digit1', { altKey: true, ctrlKey: true }))).toBe('Ctrl+Alt+Digit1');
    expect(shortcutLabel('Ctrl+Shift+KeyK')).toBe('Ctrl + Shift + K');
    expect(
      ['ArrowUp', 'Space', 'Escape', 'BracketRight', 'Digit7', 'Alt+ArrowLeft', 'PageDown'].map(shortcutLabel),
    ).toEqual(['↑', 'Espace', 'Échap', ']', '7', 'Alt + ←', 'PageDown']);
  });

  it('a user override wins, and the first action of the map bound to a key takes it', () => {
    const map = activeShortcuts({ mute: 'KeyS' });
    expect(actionOfKey(map, 'KeyS')).toBe('mute');
    expect(actionOfKey(map, 'KeyM')).toBeNull();
    expect(actionOfKey(activeShortcuts(null), 'Ctrl+KeyK')).toBe('search');
  });
});

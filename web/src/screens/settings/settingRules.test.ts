import { describe, expect, it } from 'vitest';
import type { Playlist } from '../../api';
import { enginesText } from './AboutPage';
import { backupFileName } from './backupFile';
import { sectionMatches } from './GeneralPage';
import { agentChoiceOf, agentFor, withCategoryVisible } from './playlist/workingCopy';
import { captureOutcome } from './shortcutCapture';
import { linesOf, numberOfField, optionalNumberOfField, withPath } from './settingValues';
import { openingPlace, settingsLocked } from './tabs';

describe('number fields', () => {
  it.each([
    ['', 1, 1],
    ['0', 1, 1],
    ['-3', 1, 1],
    ['5', 1, 5],
    ['7.8', 1, 7],
    ['', undefined, 0],
    ['-', undefined, 0],
    ['-90', undefined, -90],
    ['abc', 0, 0],
  ])('%j with minimum %s sends %s', (text, min, sent) => {
    expect(numberOfField(text, min)).toBe(sent);
  });

  it('an optional field sends null when empty and the minimum otherwise', () => {
    expect(optionalNumberOfField('', 1)).toBeNull();
    expect(optionalNumberOfField('  ', 1)).toBeNull();
    expect(optionalNumberOfField('0', 1)).toBe(1);
    expect(optionalNumberOfField('4', 1)).toBe(4);
  });
});

describe('list and nested values', () => {
  it('keeps the trimmed, non-empty lines', () => {
    expect(linesOf('FR:\n\n  |FR|  \r\n')).toEqual(['FR:', '|FR|']);
  });

  it('writes a nested key without touching its siblings or the input', () => {
    const before = { proxy: { host: 'h', port: 1 }, theme: 'dark' };
    const after = withPath(before, 'proxy.username', null);
    expect(after).toEqual({ proxy: { host: 'h', port: 1, username: null }, theme: 'dark' });
    expect(before.proxy).toEqual({ host: 'h', port: 1 });
    expect(withPath({} as Record<string, unknown>, 'ui.textScale', 1.1)).toEqual({ ui: { textScale: 1.1 } });
  });
});

describe('where the window opens', () => {
  it.each([
    ['playlist-epg', true, 'playlist', 'epg'],
    ['playlist-visibility', true, 'playlist', 'visibility'],
    ['playlist', true, 'playlist', 'general'],
    ['playlist-visibility', false, 'playlists', 'general'],
    ['troubleshoot', false, 'troubleshoot', 'general'],
    ['', false, 'general', 'general'],
    ['nowhere', false, 'general', 'general'],
  ])('%j (playlist given: %s) opens %s / %s', (requested, has, tab, sub) => {
    expect(openingPlace(requested, has)).toEqual({ tab, sub });
  });

  it('is locked only when the switch is on and a PIN exists', () => {
    expect(settingsLocked({ parental: { lockSettings: true, pinHash: 'x' } })).toBe(true);
    expect(settingsLocked({ parental: { lockSettings: true, pinHash: null } })).toBe(false);
    expect(settingsLocked({ parental: { lockSettings: false, pinHash: 'x' } })).toBe(false);
    expect(settingsLocked(null)).toBe(false);
  });

  it('searches the keywords of a section, ignoring case', () => {
    expect(sectionMatches('proxy socks5 réseau user agent', 'PROXY')).toBe(true);
    expect(sectionMatches('contrôle parental pin adulte', 'proxy')).toBe(false);
    expect(sectionMatches('anything', '  ')).toBe(true);
  });
});

describe('shortcut capture', () => {
  const key = (code: string, mods: Partial<Record<'ctrlKey' | 'shiftKey' | 'altKey', boolean>> = {}) => ({
    code, ctrlKey: false, shiftKey: false, altKey: false, ...mods,
  });
  it.each([
    [key('ShiftLeft', { shiftKey: true }), 'ignore'],
    [key('ControlRight', { ctrlKey: true }), 'ignore'],
    [key('Escape'), 'cancel'],
    [key('KeyS', { shiftKey: true }), { combo: 'Shift+KeyS' }],
    [key('KeyK', { ctrlKey: true }), { combo: 'Ctrl+KeyK' }],
  ])('%j gives %j', (e, outcome) => {
    expect(captureOutcome(e)).toEqual(outcome);
  });
});

describe('playlist working copy', () => {
  it('VLC then custom keeps the VLC agent, which still reads as VLC', () => {
    const vlc = agentFor('vlc', null);
    const custom = agentFor('custom', vlc);
    expect(custom).toBe(vlc);
    expect(agentChoiceOf(custom)).toBe('vlc');
    expect(agentFor('custom', null)).toBe('Mozilla/5.0');
    expect(agentFor('auto', 'x')).toBeNull();
    expect(agentChoiceOf('')).toBe('auto');
  });

  it('hides and shows a category in the right list', () => {
    const p = { id: 'p', prefs: { hiddenLiveGroups: ['1'] } } as unknown as Playlist;
    const hidden = withCategoryVisible(p, 'hiddenLiveGroups', '2', false);
    expect(hidden.prefs.hiddenLiveGroups).toEqual(['1', '2']);
    expect(withCategoryVisible(hidden, 'hiddenLiveGroups', '1', true).prefs.hiddenLiveGroups).toEqual(['2']);
    expect(withCategoryVisible(p, 'hiddenMovieCategories', '9', false).prefs).toEqual({ hiddenLiveGroups: ['1'], hiddenMovieCategories: ['9'] });
  });
});

it('names the backup after the UTC date', () => {
  expect(backupFileName(new Date(Date.UTC(2026, 11, 15, 23, 30)))).toBe('orvane-backup-2026-12-15.json');
});

it('names libVLC and ffmpeg in the engines line', () => {
  const info = { ffmpegAvailable: false } as Parameters<typeof enginesText>[0];
  expect(enginesText(info, true)).toBe('libVLC : OK · ffmpeg : introuvable');
  expect(enginesText(null, false)).toBe('libVLC : introuvable · ffmpeg : …');
});

import { describe, expect, it } from 'vitest';
import type { Settings } from '../api';
import { chooseLayout, type LayoutInputs } from './layout';

const settings = (over: Record<string, unknown> = {}) => ({ termsAccepted: 0, uiMode: '', ...over }) as unknown as Settings;
const base: LayoutInputs = { loaded: true, settings: settings(), platform: 'linux', profileGate: null, hasPlaylists: false };

describe('chooseLayout', () => {
  it.each<[string, Partial<LayoutInputs>, string]>([
    ['not loaded', { loaded: false }, 'loading'],
    ['loaded without settings', { settings: null }, 'loading'],
    ['desktop without a playlist', {}, 'onboarding'],
    ['desktop with a playlist', { hasPlaylists: true }, 'desktop'],
    ['desktop ignores terms and mode', { hasPlaylists: true, platform: 'windows' }, 'desktop'],
    ['desktop profile gate first', { hasPlaylists: true, profileGate: 'startup' }, 'profiles'],
    ['macos is a desktop', { platform: 'macos' }, 'onboarding'],
    ['remote before the terms', { platform: 'android', profileGate: 'startup' }, 'terms'],
    ['remote without a mode', { platform: 'tizen', settings: settings({ termsAccepted: 1 }) }, 'mode'],
    ['remote profile gate', { platform: 'ios', settings: settings({ termsAccepted: 2, uiMode: 'box' }), profileGate: 'switch' }, 'profiles'],
    ['remote box', { platform: 'android', settings: settings({ termsAccepted: 1, uiMode: 'box' }) }, 'box'],
    ['remote mobile', { platform: 'ios', settings: settings({ termsAccepted: 1, uiMode: 'mobile' }) }, 'mobile'],
    ['remote other mode is the television', { platform: 'android', settings: settings({ termsAccepted: 1, uiMode: 'xyz' }) }, 'tv'],
    ['missing terms count as 0', { platform: 'android', settings: settings({ termsAccepted: undefined, uiMode: 'tv' }) }, 'terms'],
  ])('%s', (_name, over, layout) => expect(chooseLayout({ ...base, ...over })).toBe(layout));
});

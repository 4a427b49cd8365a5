import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { Settings } from '../../api/types';
import { remoteKeyLayer } from '../../keys/remoteKeyLayer';
import { store } from '../../store/store';
import { installFakeTransport } from '../../testing/fakeTransport';
import { flushTurns, useMountedRoot } from '../../testing/mountedRoot';
import { RemoteSettings } from './RemoteSettings';

const page = useMountedRoot();
const key = async (name: string) => {
  act(() => void remoteKeyLayer.dispatch(name));
  await flushTurns(3);
};
const focused = () => document.activeElement as HTMLElement;

const settings = {
  language: 'fr',
  uiMode: 'tv',
  theme: 'dark',
  timeFormat: '24',
  categoryLayout: 'list',
  liveSort: 'default',
  startupRefresh: 'always',
  epgUpdateIntervalHours: 24,
  subtitles: {},
  resumeLastChannel: false,
  autoResumeVod: true,
  errorReports: true,
  parental: { pinHash: null, lockedGroups: [] },
  profiles: { list: [{ id: 'main', name: '' }], current: 'main' },
} as unknown as Settings;

describe('remote settings navigation', () => {
  it('moves between sections, enters rows, opens a choice list and picks with the remote', async () => {
    const fake = installFakeTransport({
      app_info: { version: '1.2.3' },
      set_settings: (args) => (args as { settings: Settings }).settings,
      tmdb_search: { results: [] },
    });
    store.setState({ settings, playlists: [], playlistId: null });
    const onBack = vi.fn();
    page.render(<RemoteSettings onHide={vi.fn()} onParental={vi.fn()} onBack={onBack} />);
    await flushTurns(4);
    expect(focused().textContent).toBe('Listes de lecture');

    await key('ArrowDown');
    await key('ArrowDown');
    expect(focused().textContent).toBe('Affichage');
    await key('Enter');
    expect(focused().dataset.rowId).toBe('language');
    await key('ArrowDown');
    await key('ArrowDown');
    await key('ArrowDown');
    expect(focused().dataset.rowId).toBe('mode-mobile');
    await key('ArrowUp');
    await key('ArrowUp');
    await key('ArrowUp');
    await key('Enter');
    expect(page.host.querySelector('.remote-choices')).not.toBeNull();
    expect(focused().textContent).toBe('Français');
    await key('ArrowDown');
    await key('Enter');
    expect(page.host.querySelector('.remote-choices')).toBeNull();
    await flushTurns(4);
    const saved = fake.sent.filter((c) => c.cmd === 'set_settings').at(-1)?.args as { settings: Settings } | undefined;
    expect(saved?.settings.language).toBe('en');

    // Left goes back to the sections, Back from the sections leaves.
    await key('ArrowLeft');
    expect(focused().dataset.section).toBe('2');
    await key('Back');
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('leaves the keys alone while the focus is outside the screen', async () => {
    installFakeTransport({ app_info: { version: '1' } });
    store.setState({ settings, playlists: [], playlistId: null });
    page.render(
      <>
        <button id="outside">tab</button>
        <RemoteSettings onHide={vi.fn()} onParental={vi.fn()} onBack={vi.fn()} />
      </>,
    );
    await flushTurns(4);
    (page.host.querySelector('#outside') as HTMLElement).focus();
    expect(remoteKeyLayer.dispatch('ArrowRight')).toBe(false);
    expect(remoteKeyLayer.dispatch('Enter')).toBe(false);
  });
});

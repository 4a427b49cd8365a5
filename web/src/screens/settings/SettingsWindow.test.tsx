import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Playlist, Settings } from '../../api/types';
import { initialState, store } from '../../store/store';
import { installFakeTransport, type FakeTransport } from '../../testing/fakeTransport';
import { SettingsWindow } from '.';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const baseSettings = (over: Record<string, unknown> = {}) =>
  ({
    theme: 'dark',
    language: 'fr',
    userAgent: 'OrvanePlayer/0.2',
    epgTimeOffsetMinutes: 15,
    proxy: { enabled: true, kind: 'socks5', host: '127.0.0.1', port: 1080, username: 'bob', password: null },
    parental: { enabled: false, pinHash: null, hideAdult: true, lockSettings: false, lockTimeoutMinutes: 15 },
    subtitles: {},
    recording: {},
    metadata: {},
    shortcuts: {},
    channelNamePrefixesToRemove: [],
    ...over,
  }) as unknown as Settings;

let root: Root;
let host: HTMLDivElement;
let fake: FakeTransport;
beforeEach(() => {
  store.setState(initialState());
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  fake?.uninstall();
  vi.useRealTimers();
});

const flush = () => act(async () => new Promise((r) => setTimeout(r, 0)));

// Lets the page's promises run until the condition holds (or fails after a while).
// The wait is measured in time, not in turns: a busy machine runs fewer turns.
async function until(condition: () => boolean) {
  const deadline = Date.now() + 5000;
  while (!condition() && Date.now() < deadline) await act(async () => new Promise((r) => setTimeout(r, 5)));
  expect(condition()).toBe(true);
}

function typeInto(el: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, 'value')!.set!;
  act(() => {
    setter.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent?.trim() === name);
const labelled = <T extends Element = HTMLInputElement>(label: string) => host.querySelector(`[aria-label="${label}"]`) as T | null;
const lastSaved = () => fake.calls('set_settings').at(-1)?.args?.settings as Record<string, unknown> & Settings;

// A core whose set_settings answers the record it got, after `delay` ms.
function settingsCore(extra: Parameters<typeof installFakeTransport>[0] = {}) {
  return installFakeTransport({
    set_settings: (a) => a.settings as Record<string, unknown>,
    app_info: { platform: 'linux', version: '1.2.3', dataDir: '/data', binDir: '/bin', ffmpegPath: '/usr/bin/ffmpeg', ffmpegAvailable: true, recordingsDir: '/v' },
    ...extra,
  });
}

function open(tab = 'general', playlist: Playlist | null = null, onClose = vi.fn()) {
  act(() => root.render(<SettingsWindow tab={tab} playlist={playlist} onClose={onClose} />));
  return onClose;
}

describe('the settings lock', () => {
  it('asks for the parental PIN first; a wrong PIN stays, the right one opens the window', async () => {
    store.setState({ settings: baseSettings({ parental: { lockSettings: true, pinHash: 'h', lockTimeoutMinutes: 15 } }) });
    fake = settingsCore({ parental_is_unlocked: false, verify_parental_pin: (a) => a.pin === '1234' });
    const onClose = open();
    await flush();
    expect(host.textContent).toContain('Entrez le code PIN pour déverrouiller');
    expect(host.querySelector('[data-screen="settings"]')).toBeNull();

    typeInto(labelled('Code PIN')!, '0000');
    act(() => button('Déverrouiller')!.click());
    await flush();
    expect(host.textContent).toContain('Code incorrect.');

    // The shared lock-out after too many wrong PINs is said in words.
    fake.set('verify_parental_pin', () => Promise.reject('pin_wait:30'));
    act(() => button('Déverrouiller')!.click());
    await flush();
    expect(host.textContent).toContain("Trop d'essais. Réessayez dans 30 s.");
    expect(host.querySelector('[data-screen="settings"]')).toBeNull();

    fake.set('verify_parental_pin', (a) => a.pin === '1234');
    typeInto(labelled('Code PIN')!, '1234');
    act(() => labelled('Code PIN')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    await flush();
    expect(host.querySelector('[data-screen="settings"]')).not.toBeNull();
    expect(host.querySelector('[data-screen="parental-pin"]')).toBeNull();
    expect(store.getState().parentalUnlocked).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('closing the PIN dialog closes the window; an unlocked core opens it at once', async () => {
    store.setState({ settings: baseSettings({ parental: { lockSettings: true, pinHash: 'h' } }) });
    fake = settingsCore({ parental_is_unlocked: false });
    const onClose = open();
    await flush();
    act(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(onClose).toHaveBeenCalledTimes(1);

    act(() => root.unmount());
    root = createRoot(host);
    fake.set('parental_is_unlocked', true);
    open();
    await flush();
    expect(host.querySelector('[data-screen="settings"]')).not.toBeNull();
    expect(fake.calls('verify_parental_pin')).toHaveLength(0);
  });

  it('without a PIN the switch alone does not lock', async () => {
    store.setState({ settings: baseSettings({ parental: { lockSettings: true, pinHash: null } }) });
    fake = settingsCore();
    open();
    expect(host.querySelector('[data-screen="settings"]')).not.toBeNull();
    expect(fake.calls('parental_is_unlocked')).toHaveLength(0);
  });
});

describe('saving on every change', () => {
  it('keeps every typed character when older answers come back late', async () => {
    store.setState({ settings: baseSettings() });
    const answers: Array<() => void> = [];
    fake = settingsCore({
      set_settings: (a) => new Promise((resolve) => answers.push(() => resolve(a.settings))),
    });
    open();
    const field = labelled('User-Agent global')!;
    for (const text of ['V', 'VL', 'VLC']) typeInto(field, text);
    expect(fake.calls('set_settings').map((c) => (c.args!.settings as Settings).userAgent)).toEqual(['V', 'VL', 'VLC']);
    // The newest answer first, then the two older ones.
    await act(async () => {
      answers[2]();
      answers[0]();
      answers[1]();
    });
    await flush();
    expect(store.getState().settings!.userAgent).toBe('VLC');
    expect(field.value).toBe('VLC');
    // Each save is the whole record.
    expect(lastSaved().proxy).toMatchObject({ host: '127.0.0.1', port: 1080 });
  });

  it('number fields send their minimum, empty texts send null, and a failed save is told', async () => {
    store.setState({ settings: baseSettings() });
    fake = settingsCore();
    open();
    typeInto(labelled('Reverrouillage automatique')!, '');
    expect(lastSaved().parental.lockTimeoutMinutes).toBe(1);
    typeInto(labelled('Décalage horaire EPG')!, '');
    expect(lastSaved().epgTimeOffsetMinutes).toBe(0);
    // The field keeps what is typed while it has the focus.
    typeInto(labelled('Décalage horaire EPG')!, '-');
    expect(labelled('Décalage horaire EPG')!.value).toBe('');
    typeInto(labelled('Décalage horaire EPG')!, '-30');
    expect(lastSaved().epgTimeOffsetMinutes).toBe(-30);
    typeInto(labelled('utilisateur')!, '');
    expect((lastSaved().proxy as Record<string, unknown>).username).toBeNull();

    fake.set('set_settings', () => Promise.reject('disque plein'));
    typeInto(labelled('User-Agent global')!, 'X');
    await flush();
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toContainEqual(['Réglages non enregistrés', 'disque plein']);
    expect(store.getState().settings!.userAgent).toBe('X');
  });

  it('the search box leaves only the matching sections of the page "general"', () => {
    store.setState({ settings: baseSettings() });
    fake = settingsCore();
    open();
    typeInto(labelled('Rechercher un réglage')!, 'proxy');
    const sections = [...host.querySelectorAll('[data-section]')].map((s) => s.getAttribute('data-section'));
    expect(sections).toEqual(['network']);
    act(() => (host.querySelector('[data-tab="appearance"]') as HTMLButtonElement).click());
    expect(host.textContent).toContain('Thème');
  });
});

describe('appearance', () => {
  it('text size and logo size are saved and applied at once; the language is a setting', () => {
    store.setState({ settings: baseSettings() });
    fake = settingsCore();
    open('appearance');
    const select = (label: string, value: string) => {
      const el = labelled<HTMLSelectElement>(label)!;
      act(() => {
        el.value = value;
        el.dispatchEvent(new Event('change', { bubbles: true }));
      });
    };
    select('Taille du texte', '1.1');
    expect((lastSaved().ui as Record<string, unknown>).textScale).toBe(1.1);
    expect(document.documentElement.style.getPropertyValue('--text-scale')).toBe('1.1');
    act(() => button('Plus grands')!.click());
    expect(lastSaved().ui).toEqual({ textScale: 1.1, logoSize: 'large' });
    expect(document.documentElement.style.getPropertyValue('--logo-size')).toBe('48px');
    select('Langue', 'tr');
    expect(lastSaved().language).toBe('tr');
    act(() => (host.querySelector('[data-theme-card="forest"]') as HTMLButtonElement).click());
    expect(document.documentElement.dataset.theme).toBe('forest');
  });
});

describe('shortcuts', () => {
  it('captures past a lone Shift, stores Shift+KeyS, and Escape cancels without closing the window', () => {
    store.setState({ settings: baseSettings() });
    fake = settingsCore();
    const onClose = open('shortcuts');
    const row = () => host.querySelector('[data-action="screenshot"]')!;
    const reassign = row().parentElement!.querySelector('button')!;
    act(() => reassign.click());
    expect(row().textContent).toBe('Appuyez sur une touche…');
    act(() => window.dispatchEvent(new KeyboardEvent('keydown', { code: 'ShiftLeft', key: 'Shift', shiftKey: true })));
    expect(row().textContent).toBe('Appuyez sur une touche…');
    act(() => window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyS', key: 'S', shiftKey: true })));
    expect(lastSaved().shortcuts).toEqual({ screenshot: 'Shift+KeyS' });
    expect(row().textContent).toBe('Shift + S');

    act(() => reassign.click());
    act(() => window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Escape', key: 'Escape' })));
    expect(onClose).not.toHaveBeenCalled();
    expect(row().textContent).toBe('Shift + S');

    act(() => button('Réinitialiser')!.click());
    expect(lastSaved().shortcuts).toEqual({});
    expect(row().textContent).toBe('S');
  });
});

const m3u = {
  id: 'p1', name: 'Salon', kind: 'm3u', serverUrl: null, username: null, password: null, m3uUrl: 'http://x/l.m3u', m3uPath: null,
  epgUrl: null, macAddress: null, userAgent: null, lastError: null, updatedAt: null, liveCount: 3, movieCount: 0, seriesCount: 0,
  prefs: { hiddenLiveGroups: [], maxConnections: 2 },
} as unknown as Playlist;

describe('playlist pages', () => {
  function playlistCore() {
    return settingsCore({
      list_playlists: () => store.getState().playlists,
      update_playlist: (a: Record<string, unknown>) => a.playlist as Record<string, unknown>,
      xtream_account_info: { maxConnections: 4, status: 'Active' },
      list_epg_sources: [
        { id: 'p1:m3u', name: 'Guide de la liste', url: 'http://x/g.xml', enabled: true, channelsCount: 2, programsCount: 9 },
        { id: 'u-1', name: 'EPG personnalisé', url: 'http://y/g.xml', enabled: true, channelsCount: 0, programsCount: 0, lastError: 'HTTP 404' },
      ],
      get_live_categories: [{ categoryId: 'France', name: 'France', count: 2 }, { categoryId: 'Sport', name: 'Sport', count: 1 }],
      get_vod_categories: [],
      get_hidden_channels: [],
    });
  }

  it('edits the name and hidden categories in a working copy saved by "Enregistrer"', async () => {
    store.setState({ settings: baseSettings(), playlists: [m3u] });
    fake = playlistCore();
    open('playlist-visibility', m3u);
    await flush();
    expect(host.textContent).toContain('2 · 0 masquée(s)');
    act(() => (labelled('Sport') as unknown as HTMLButtonElement).click());
    expect(host.textContent).toContain('2 · 1 masquée(s)');
    expect(fake.calls('update_playlist')).toHaveLength(0);

    act(() => (host.querySelector('.sub-strip [data-sub="general"]') as HTMLButtonElement).click());
    await flush();
    // The row "Compte" of an M3U list shows on "limits" only.
    expect(host.textContent).not.toContain('Statut Active');
    typeInto(labelled('Nom')!, 'Cuisine');
    act(() => button('Enregistrer')!.click());
    await flush();
    const sent = fake.calls('update_playlist')[0].args!.playlist as Playlist;
    expect(sent).toMatchObject({ id: 'p1', name: 'Cuisine', prefs: { hiddenLiveGroups: ['Sport'], maxConnections: 2 } });
    expect(store.getState().toasts.map((t) => t.title)).toContain('Liste enregistrée');

    act(() => (host.querySelector('.sub-strip [data-sub="limits"]') as HTMLButtonElement).click());
    await flush();
    expect(host.textContent).toContain('Le fournisseur autorise 4 connexion(s).');
    typeInto(labelled('Connexions simultanées maximum')!, '');
    act(() => button('Enregistrer')!.click());
    await flush();
    expect((fake.calls('update_playlist')[1].args!.playlist as Playlist).prefs.maxConnections).toBeNull();
  });

  it('an Xtream account line shows its state; a failed live check is told under "Compte"', async () => {
    const xtream = { ...m3u, kind: 'xtream', serverUrl: 'http://s:8080', username: 'u', password: 'p' } as unknown as Playlist;
    store.setState({ settings: baseSettings(), playlists: [xtream] });
    fake = playlistCore();
    fake.set('xtream_account_info', (a) =>
      a.live ? Promise.reject('délai dépassé') : { status: 'Active', activeConnections: 1, maxConnections: 2, expDate: null, isTrial: true },
    );
    open('playlist', xtream);
    await flush();
    expect(host.textContent).toContain('Statut Active · 1/2 connexions · expire jamais · essai');
    expect(fake.calls('xtream_account_info')[0].args).toEqual({ id: 'p1', live: false });
    act(() => button('Vérifier la connexion')!.click());
    await flush();
    expect(fake.calls('xtream_account_info').at(-1)!.args).toEqual({ id: 'p1', live: true });
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toContainEqual(['Compte', 'délai dépassé']);
  });

  it('deleting asks first, then returns to the list of playlists', async () => {
    store.setState({ settings: baseSettings(), playlists: [m3u] });
    fake = playlistCore();
    fake.set('delete_playlist', () => {
      store.setState({ playlists: [] });
      return null;
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    open('playlist', m3u);
    await flush();
    act(() => button('Supprimer la liste de lecture')!.click());
    expect(confirm).toHaveBeenLastCalledWith('Supprimer « Salon » ?');
    expect(fake.calls('delete_playlist')).toHaveLength(0);
    act(() => button('Supprimer la liste de lecture')!.click());
    await until(() => host.querySelector('[data-page="playlists"]') !== null);
    expect(fake.calls('delete_playlist')[0].args).toEqual({ id: 'p1' });
    expect(host.textContent).toContain('Aucune liste. Ajoutez une source Xtream, M3U ou Stalker.');
    confirm.mockRestore();
  });

  it('deleting the playlist whose channel plays stops it; another playlist keeps playing', async () => {
    const playing = (id: string) => ({ kind: 'live', id, title: 'TF1', logo: null, url: 'http://x/1.ts', startedAt: 0 }) as never;
    store.setState({ settings: baseSettings(), playlists: [m3u], playing: playing('p2::9') });
    fake = playlistCore();
    fake.set('delete_playlist', null);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    open('playlist', m3u);
    await flush();
    act(() => button('Supprimer la liste de lecture')!.click());
    await until(() => fake.calls('delete_playlist').length === 1);
    await flush();
    expect(store.getState().playing).not.toBeNull();

    act(() => root.unmount());
    root = createRoot(host);
    store.setState({ playing: playing('p1::7') });
    open('playlist', m3u);
    await flush();
    act(() => button('Supprimer la liste de lecture')!.click());
    await until(() => store.getState().playing === null);
    confirm.mockRestore();
  });

  it('guide sources act at once; the list guide has no delete button', async () => {
    store.setState({ settings: baseSettings(), playlists: [m3u] });
    fake = playlistCore();
    fake.set('add_epg_source', 'u-2');
    fake.set('refresh_epg', null);
    fake.set('update_epg_source', null);
    open('playlist-epg', m3u);
    await flush();
    const rows = [...host.querySelectorAll('.epg-source-row')];
    expect(rows).toHaveLength(2);
    expect(rows[0].querySelector('[title="Supprimer la source"]')).toBeNull();
    expect(rows[1].querySelector('[title="Supprimer la source"]')).not.toBeNull();
    expect(rows[1].textContent).toContain('0 chaînes · 0 programmes · erreur : HTTP 404');

    act(() => (rows[0].querySelector('.switch-control') as HTMLButtonElement).click());
    await flush();
    expect(fake.calls('update_epg_source')[0].args).toEqual({ id: 'p1:m3u', enabled: false });

    typeInto(labelled('Adresse du guide XMLTV')!, '  http://z/guide.xml.gz ');
    act(() => button('Ajouter')!.click());
    await flush();
    expect(fake.calls('add_epg_source')[0].args).toEqual({ playlistId: 'p1', name: 'EPG personnalisé', url: 'http://z/guide.xml.gz', filePath: null });
    expect(fake.calls('refresh_epg')[0].args).toEqual({ playlistId: 'p1' });
    expect(labelled('Adresse du guide XMLTV')!.value).toBe('');
  });

  it('prefixes typed on lines are saved trimmed, without the blank line', async () => {
    store.setState({ settings: baseSettings(), playlists: [m3u] });
    fake = playlistCore();
    open('playlist', m3u);
    act(() => (host.querySelector('.sub-strip [data-sub="names"]') as HTMLButtonElement).click());
    await flush();
    const area = labelled<HTMLTextAreaElement>('Préfixes à supprimer')!;
    typeInto(area, 'FR:\n\n|FR| ');
    expect(lastSaved().channelNamePrefixesToRemove).toEqual(['FR:', '|FR|']);
    expect(area.value).toBe('FR:\n\n|FR| ');
  });
});

describe('backup and sync', () => {
  it('a restore reloads, refreshes each restored list and counts them', async () => {
    store.setState({ settings: baseSettings() });
    fake = settingsCore({
      'plugin:dialog|open': '/tmp/b.json',
      backup_import: ['a', 'b', 'c'],
      get_settings: baseSettings(),
      list_playlists: [],
      parental_is_unlocked: true,
      list_recordings: [],
      list_reminders: [],
      refresh_playlist: () => Promise.reject('hors ligne'),
    });
    open('backup');
    act(() => button('Restaurer')!.click());
    await until(() => store.getState().toasts.length > 0);
    expect(fake.calls('backup_import')[0].args).toEqual({ path: '/tmp/b.json' });
    expect(fake.calls('refresh_playlist').map((c) => c.args!.id)).toEqual(['a', 'b', 'c']);
    const toasts = store.getState().toasts.map((t) => [t.title, t.message]);
    expect(toasts).toContainEqual(['Sauvegarde restaurée', '3 liste(s)']);
    expect(toasts.some(([title]) => title === 'Restauration')).toBe(false);
  });

  it('a refused file shows the core text under "Restauration"', async () => {
    store.setState({ settings: baseSettings() });
    fake = settingsCore({ 'plugin:dialog|open': '/tmp/x.json', backup_import: () => Promise.reject("Ce fichier n'est pas une sauvegarde") });
    open('backup');
    act(() => button('Restaurer')!.click());
    await until(() => store.getState().toasts.length > 0);
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toContainEqual(['Restauration', "Ce fichier n'est pas une sauvegarde"]);
  });

  it('sync buttons wait for a path, which is kept at every change', () => {
    localStorage.removeItem('syncPath');
    store.setState({ settings: baseSettings() });
    fake = settingsCore();
    open('sync');
    expect(button('Envoyer')!.disabled).toBe(true);
    expect(button('Récupérer')!.disabled).toBe(true);
    typeInto(labelled('Fichier partagé')!, '/srv/sync.json');
    expect(button('Envoyer')!.disabled).toBe(false);
    expect(localStorage.getItem('syncPath')).toBe('/srv/sync.json');
  });
});

describe('troubleshooting', () => {
  it('"Envoyer au support" still reports when the diagnostics fail', async () => {
    store.setState({ settings: baseSettings() });
    fake = settingsCore({ diagnostics_report: () => Promise.reject('boom'), report_error: true });
    open('troubleshoot');
    act(() => button('Envoyer au support')!.click());
    await until(() => store.getState().toasts.length > 0);
    const report = fake.calls('report_error')[0].args!.report as Record<string, string>;
    expect(report).toMatchObject({ kind: 'manual', message: "Rapport envoyé par l'utilisateur" });
    expect(store.getState().toasts.map((t) => t.title)).toContain('Rapport envoyé');
  });

  it('lists player failures newest first and empties them', () => {
    window.__playerLogs = [
      { at: 1, level: 'error', text: 'premier' },
      { at: 2, level: 'error', text: 'second' },
    ];
    store.setState({ settings: baseSettings() });
    fake = settingsCore();
    open('troubleshoot');
    const titles = () => [...host.querySelectorAll('.settings-row-title')].map((t) => t.textContent);
    expect(titles().slice(0, 2)).toEqual(['second', 'premier']);
    act(() => button('Effacer')!.click());
    expect(host.textContent).toContain('Aucun échec de lecture enregistré');
    expect(window.__playerLogs).toEqual([]);
  });
});

describe('Trakt', () => {
  it('waits for a Client ID, shows the code, polls until linked and takes the new tokens', async () => {
    // The link opener is loaded on first use; load it before the clock stops.
    await import('../../api/opener');
    vi.useFakeTimers();
    store.setState({ settings: baseSettings() });
    let polls = 0;
    fake = settingsCore({
      trakt_device_code: { device_code: 'dev', user_code: 'AB12', verification_url: 'https://trakt.example/activate', interval: 5 },
      'plugin:opener|open_url': null,
      trakt_poll_token: () => ++polls >= 2,
      get_settings: () => baseSettings({ metadata: { traktClientId: 'cid', traktAccessToken: 'tok' } }),
    });
    open('features');
    const link = () => button('Associer un compte Trakt')!;
    expect(link().disabled).toBe(true);
    typeInto(labelled('Client ID')!, 'cid');
    expect(link().disabled).toBe(false);

    await act(async () => link().click());
    for (let i = 0; i < 50 && fake.calls('plugin:opener|open_url').length === 0; i++) {
      await act(async () => new Promise<void>((r) => queueMicrotask(r)));
      await act(async () => vi.advanceTimersByTimeAsync(0));
    }
    expect(host.textContent).toContain('Entrez le code AB12 sur https://trakt.example/activate');
    expect(fake.calls('plugin:opener|open_url')[0].args).toMatchObject({ url: 'https://trakt.example/activate' });

    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(polls).toBe(1);
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    expect(polls).toBe(2);
    expect(store.getState().settings!.metadata).toMatchObject({ traktAccessToken: 'tok' });
    expect(button('Dissocier')).toBeDefined();
    expect(store.getState().toasts.map((t) => t.title)).toContain('Compte Trakt associé');
  });
});

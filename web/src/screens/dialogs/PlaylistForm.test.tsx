import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Playlist } from '../../api/types';
import { initialState, store } from '../../store/store';
import { installFakeTransport } from '../../testing/fakeTransport';
import { PlaylistFormDialog } from './PlaylistForm';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  store.setState(initialState());
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const flush = () => act(async () => new Promise((r) => setTimeout(r, 0)));

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const button = (name: string) => [...host.querySelectorAll('button')].find((b) => b.textContent?.trim() === name)!;
const field = (label: string) =>
  [...host.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent === label)!.querySelector('input')!;

const playlist = {
  id: 'p1', name: 'Salon', kind: 'xtream', serverUrl: 'http://s:8080', username: 'u', password: 'old', m3uUrl: null, m3uPath: null,
  epgUrl: null, macAddress: null, userAgent: null, prefs: {}, liveCount: 5,
} as unknown as Playlist;

describe('PlaylistForm', () => {
  it('saving a changed password updates the playlist and refreshes it; a failed refresh clears the mark and tells', async () => {
    const fake = installFakeTransport({
      update_playlist: (a) => a.playlist as Record<string, unknown>,
      list_playlists: [playlist],
      refresh_playlist: () => Promise.reject('serveur injoignable'),
    });
    const onClose = vi.fn();
    act(() => root.render(<PlaylistFormDialog playlist={playlist} onClose={onClose} />));
    expect(host.textContent).toContain("Salon · l'adresse, le compte et le nom peuvent changer");
    type(host.querySelector('input[type="password"]') as HTMLInputElement, 'new');
    act(() => button('Enregistrer').click());
    await flush();
    await flush();
    const update = fake.sent.find((c) => c.cmd === 'update_playlist')!.args as { playlist: Playlist };
    expect(update.playlist).toMatchObject({ id: 'p1', kind: 'xtream', password: 'new', serverUrl: 'http://s:8080', liveCount: 5 });
    expect(fake.sent.find((c) => c.cmd === 'refresh_playlist')?.args).toEqual({ id: 'p1', withEpg: true });
    const toasts = store.getState().toasts.map((t) => [t.title, t.message]);
    expect(toasts).toContainEqual(['Connexion modifiée', 'Les chaînes sont rechargées avec les nouveaux paramètres.']);
    expect(toasts).toContainEqual(['Actualisation', 'serveur injoignable']);
    expect(store.getState().refreshing).toEqual({});
    expect(onClose).toHaveBeenCalled();
  });

  it('a refused add keeps the dialog open with the core error; a failed test shows "Échec : "', async () => {
    installFakeTransport({
      add_playlist: () => Promise.reject('adresse invalide'),
      test_playlist_connection: () => Promise.reject('délai dépassé'),
    });
    const onClose = vi.fn();
    act(() => root.render(<PlaylistFormDialog kind="m3u" onClose={onClose} />));
    type(field('URL de la liste'), 'http://x/get.php?username=a&password=b');
    expect(host.textContent).toContain('Lien Xtream détecté');
    act(() => button('Vérifier la connexion').click());
    await flush();
    const result = host.querySelector('[data-testid="test-result"]')!;
    expect(result.textContent).toBe('Échec : délai dépassé');
    expect(result.className).toContain('danger');
    act(() => button('Ajouter').click());
    await flush();
    expect(store.getState().toasts.map((t) => [t.title, t.message])).toContainEqual(['Ajout impossible', 'adresse invalide']);
    expect(onClose).not.toHaveBeenCalled();
    expect(host.querySelector('[data-screen="playlist-form"]')).not.toBeNull();
  });

  it('Escape closes the dialog and the dialog count goes back to 0', () => {
    const onClose = vi.fn();
    act(() => root.render(<PlaylistFormDialog onClose={onClose} />));
    expect(store.getState().modalCount).toBe(1);
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(onClose).toHaveBeenCalledTimes(1);
    act(() => root.render(<></>));
    expect(store.getState().modalCount).toBe(0);
  });
});

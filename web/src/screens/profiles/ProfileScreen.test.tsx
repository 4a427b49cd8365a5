import { act } from 'react';
import { describe, expect, it } from 'vitest';
import type { Profile, Settings } from '../../api/types';
import { store } from '../../store/store';
import { installFakeTransport, type FakeTransport } from '../../testing/fakeTransport';
import { flushTurns, useMountedRoot } from '../../testing/mountedRoot';
import { profileErrorText } from './profileErrors';
import { remoteKeyLayer } from '../../keys/remoteKeyLayer';
import { ProfileChip, ProfileScreen } from './index';

const page = useMountedRoot();
const flush = () => flushTurns(4);

const main: Profile = { id: 'main', name: '', avatar: 'user', pinHash: null, kids: false, createdAt: 1 };
const lea: Profile = { id: 'p1', name: 'Léa', avatar: 'cat', pinHash: 'set', kids: false, createdAt: 2 };
const kids: Profile = { id: 'p2', name: 'Enfants', avatar: 'baby', pinHash: null, kids: true, createdAt: 3 };

function settingsWith(list: Profile[], current = 'main', askAtStartup = false): Settings {
  return { theme: 'dark', uiMode: '', profiles: { list, current, askAtStartup } } as unknown as Settings;
}

function show(settings: Settings, gate: 'startup' | 'switch' = 'startup', answers: Record<string, unknown> = {}, platform = 'linux'): FakeTransport {
  const fake = installFakeTransport({
    get_settings: settings as unknown as Record<string, unknown>,
    list_playlists: [],
    parental_is_unlocked: false,
    ...(answers as Record<string, never>),
  });
  store.setState({ settings, profileGate: gate, platform });
  page.render(<ProfileScreen />);
  return fake;
}

const button = (name: string) => [...page.host.querySelectorAll('button')].find((b) => b.textContent?.trim() === name);
const tile = (id: string) => page.host.querySelector<HTMLButtonElement>(`.profile-tile[data-profile="${id}"]`)!;
const click = async (el: Element | undefined | null) => {
  expect(el).toBeTruthy();
  act(() => (el as HTMLElement).click());
  await flush();
};
const prompt = () => page.host.querySelector('.pinpad-prompt')?.textContent ?? null;
const key = (k: string) => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })));
async function typePin(digits: string) {
  for (const d of digits) key(d);
  key('Enter');
  await flush();
}
const toasts = () => store.getState().toasts.map((t) => `${t.title}: ${t.message}`);
const commands = (fake: FakeTransport) => fake.sent.map((c) => c.cmd);

describe('picking a profile', () => {
  it('a protected profile asks its code; a wrong code says so and stays, the right one selects, reloads and closes', async () => {
    let right = false;
    const fake = show(settingsWith([main, lea]), 'startup', { profile_select: () => right, parental_is_unlocked: true });
    expect(page.host.querySelector('h1')?.textContent).toBe('Qui regarde ?');
    await click(tile('p1'));
    expect(prompt()).toBe('Code PIN de Léa');
    await typePin('1111');
    expect(fake.calls('profile_select').map((c) => c.args)).toEqual([{ id: 'p1', pin: '1111' }]);
    expect(toasts()).toEqual(['Profils: Code incorrect.']);
    expect(store.getState().profileGate).toBe('startup');

    right = true;
    await click(tile('p1'));
    await typePin('1234');
    expect(commands(fake).slice(-4)).toEqual(['profile_select', 'get_settings', 'list_playlists', 'parental_is_unlocked']);
    expect(store.getState().profileGate).toBeNull();
    expect(store.getState().parentalUnlocked).toBe(true);
  });

  it('a profile without PIN is selected with pin null; a failed lock check counts as locked', async () => {
    const fake = show(settingsWith([main], 'main', true), 'startup', {
      profile_select: true,
      parental_is_unlocked: () => Promise.reject('boom'),
    });
    store.setState({ parentalUnlocked: true });
    await click(tile('main'));
    expect(fake.calls('profile_select')[0].args).toEqual({ id: 'main', pin: null });
    expect(store.getState().parentalUnlocked).toBe(false);
    expect(store.getState().profileGate).toBeNull();
  });

  it('switching to the current profile closes at once; cancelling the pad of a protected one sends nothing', async () => {
    const fake = show(settingsWith([main, lea]), 'switch');
    expect(tile('main').textContent).toContain('En cours');
    await click(tile('p1'));
    key('Escape');
    await flush();
    expect(prompt()).toBeNull();
    await click(tile('main'));
    expect(fake.sent).toEqual([]);
    expect(store.getState().profileGate).toBeNull();
  });

  it('the lock-out answer and the other failures are mapped to readable texts', async () => {
    show(settingsWith([main, lea]), 'startup', { profile_select: () => Promise.reject('pin_wait:27') });
    await click(tile('p1'));
    await typePin('0000');
    expect(toasts()).toEqual(["Profils: Trop d'essais. Réessayez dans 27 s."]);
  });

  it.each([
    ['pin_wait:12', "Trop d'essais. Réessayez dans 12 s."],
    ['profile_limit', '6 profils au maximum.'],
    ['profile_name', 'Donnez un nom au profil.'],
    ['profile_kids', 'Un profil enfant ne peut pas modifier les profils.'],
    ['profile_in_use', "Ce profil est en cours d'utilisation."],
    ['profile_unknown', 'profile_unknown'],
    ['pin_wait:', 'pin_wait:'],
  ])('error %s reads %s', (error, text) => {
    expect(profileErrorText(error)).toBe(text);
  });

  it('at start, going back in the plain pick view does nothing: a profile must be chosen', async () => {
    show(settingsWith([main, lea]), 'startup');
    expect(page.host.querySelector('.profiles-back')).toBeNull();
    key('Escape');
    await flush();
    expect(store.getState().profileGate).toBe('startup');
  });
});

describe('managing profiles', () => {
  it('a new profile gets the third avatar and is saved with the typed name and kids flag', async () => {
    const saved = settingsWith([main, { ...kids, id: 'p9', name: 'Salon', avatar: 'star' }]);
    const fake = show(settingsWith([main]), 'switch', { profile_save: saved as unknown as Record<string, unknown> });
    await click(button('Ajouter un profil'));
    expect(page.host.querySelector('h1')?.textContent).toBe('Nouveau profil');
    expect(page.host.querySelector('.profile-avatar-choice.chosen')?.getAttribute('data-avatar')).toBe('star');
    expect(document.activeElement).toBe(page.host.querySelector('input[data-field="name"]'));
    expect(page.host.textContent).toContain('Le code PIN se définit après la création, en modifiant le profil.');
    const input = page.host.querySelector<HTMLInputElement>('input[data-field="name"]')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    act(() => {
      setter.call(input, 'Salon');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await click(button('Profil enfant : non'));
    await click(button('Enregistrer le profil'));
    expect(fake.calls('profile_save')[0].args).toEqual({ id: null, name: 'Salon', avatar: 'star', kids: true });
    expect(store.getState().settings?.profiles.list).toHaveLength(2);
    expect(page.host.querySelector('h1')?.textContent).toBe('Qui regarde ?');
  });

  it('a refused save keeps the editor open with the mapped error', async () => {
    show(settingsWith([main]), 'switch', { profile_save: () => Promise.reject('profile_name') });
    await click(button('Ajouter un profil'));
    await click(button('Enregistrer le profil'));
    expect(toasts()).toEqual(['Profils: Donnez un nom au profil.']);
    expect(page.host.querySelector('h1')?.textContent).toBe('Nouveau profil');
  });

  it('editing a protected profile asks its code once; changing its PIN then asks only the new code twice', async () => {
    const withNewPin = settingsWith([main, lea]);
    const fake = show(settingsWith([main, lea]), 'switch', {
      profile_check_pin: (a: Record<string, unknown>) => a.pin === '4321',
      profile_set_pin: true,
    });
    await click(button('Gérer les profils'));
    expect(page.host.querySelector('h1')?.textContent).toBe('Gérer les profils');
    await click(tile('p1'));
    expect(prompt()).toBe('Code PIN de Léa');
    await typePin('4321');
    expect(fake.calls('profile_check_pin')[0].args).toEqual({ id: 'p1', pin: '4321' });
    expect(page.host.querySelector('h1')?.textContent).toBe('Modifier le profil');
    expect(document.activeElement?.textContent).toBe('Enregistrer le profil');

    fake.set('get_settings', withNewPin as unknown as Record<string, unknown>);
    await click(button('Changer le code PIN'));
    expect(prompt()).toBe('Choisissez un code PIN (4 chiffres ou plus)');
    await typePin('5555');
    expect(prompt()).toBe('Entrez de nouveau le code PIN');
    await typePin('5555');
    expect(fake.calls('profile_set_pin')[0].args).toEqual({ id: 'p1', oldPin: '4321', newPin: '5555' });
    expect(toasts()).toContain('Code PIN enregistré: ');

    // Two different codes change nothing.
    await click(button('Changer le code PIN'));
    await typePin('1111');
    await typePin('2222');
    expect(toasts()).toContain('Profils: Les deux codes sont différents.');
    expect(fake.calls('profile_set_pin')).toHaveLength(1);

    // The code just set is remembered: removing the PIN asks nothing.
    await click(button('Supprimer le code PIN'));
    expect(fake.calls('profile_set_pin')[1].args).toEqual({ id: 'p1', oldPin: '5555', newPin: null });
  });

  it('a wrong code when opening the editor says so and opens nothing', async () => {
    show(settingsWith([main, lea]), 'switch', { profile_check_pin: false });
    await click(button('Gérer les profils'));
    await click(tile('p1'));
    await typePin('9999');
    expect(toasts()).toEqual(['Profils: Code incorrect.']);
    expect(page.host.querySelector('.profile-editor')).toBeNull();
  });

  it('editing the current profile asks no code on opening; setting its PIN asks the current code', async () => {
    const fake = show(settingsWith([main, lea], 'p1'), 'switch', { profile_set_pin: true });
    await click(button('Gérer les profils'));
    await click(tile('p1'));
    expect(fake.sent).toEqual([]);
    expect(page.host.querySelector('.profile-editor')).toBeTruthy();
    // Neither "main" nor the current profile can be deleted.
    expect(button('Supprimer ce profil')).toBeUndefined();
    await click(button('Changer le code PIN'));
    expect(prompt()).toBe('Entrez le code PIN actuel');
    await typePin('1234');
    await typePin('2468');
    await typePin('2468');
    expect(fake.calls('profile_set_pin')[0].args).toEqual({ id: 'p1', oldPin: '1234', newPin: '2468' });
  });

  it('deleting asks for a second press, then sends the remembered code and closes the editor', async () => {
    const fake = show(settingsWith([main, lea]), 'switch', { profile_check_pin: true, profile_delete: true });
    await click(button('Gérer les profils'));
    await click(tile('main'));
    expect(button('Supprimer ce profil')).toBeUndefined();
    await click(button('Annuler'));
    await click(tile('p1'));
    await typePin('4321');
    await click(button('Supprimer ce profil'));
    expect(fake.calls('profile_delete')).toEqual([]);
    await click(button('OK : supprimer définitivement'));
    expect(fake.calls('profile_delete')[0].args).toEqual({ id: 'p1', pin: '4321' });
    expect(toasts()).toContain('Profil supprimé: ');
    expect(page.host.querySelector('.profile-editor')).toBeNull();
  });

  it('six profiles leave no "Ajouter un profil"; a kids profile as current shows neither it nor the footer buttons', async () => {
    const six = [main, lea, kids, ...[3, 4, 5].map((n) => ({ ...main, id: `p${n}`, name: `P${n}` }))];
    show(settingsWith(six), 'switch');
    expect(button('Ajouter un profil')).toBeUndefined();
    act(() => store.setState({ settings: settingsWith([main, kids], 'p2') }));
    expect(button('Ajouter un profil')).toBeUndefined();
    expect(button('Gérer les profils')).toBeUndefined();
    expect(page.host.textContent).toContain('Profil enfant : choisissez un autre profil pour gérer les profils.');
    expect(tile('p2').textContent).toContain('Enfant');
  });

  it('with one profile the footer asks at start up and stores the answer', async () => {
    const fake = show(settingsWith([main]), 'switch', {
      profiles_set_ask: (a: Record<string, unknown>) => settingsWith([main], 'main', a.ask as boolean) as unknown as Record<string, unknown>,
    });
    await click(button('Demander le profil au démarrage : non'));
    expect(fake.calls('profiles_set_ask')[0].args).toEqual({ ask: true });
    expect(button('Demander le profil au démarrage : oui')).toBeTruthy();
  });

  it('going back closes the pad, then the editor, then manage mode, then the screen', async () => {
    show(settingsWith([main, lea]), 'switch');
    await click(button('Gérer les profils'));
    await click(tile('p1'));
    const back = () => page.host.querySelector<HTMLButtonElement>('.profiles-back')!;
    await click(back());
    expect(page.host.querySelector('[data-screen="profiles"]')?.getAttribute('data-view')).toBe('pick');
    expect(page.host.querySelector('h1')?.textContent).toBe('Gérer les profils');
    await click(back());
    expect(page.host.querySelector('h1')?.textContent).toBe('Qui regarde ?');
    await click(back());
    expect(store.getState().profileGate).toBeNull();
  });
});

describe('on a television', () => {
  it('takes the chosen remote look while shown, and the remote Back goes back only when there is somewhere to go', async () => {
    show({ ...settingsWith([main, lea]), uiMode: 'box' } as Settings, 'startup', {}, 'android');
    expect([...document.documentElement.classList]).toEqual(expect.arrayContaining(['tv', 'box']));
    let taken = true;
    act(() => void (taken = remoteKeyLayer.dispatch('Back')));
    expect(taken).toBe(false);
    await click(button('Gérer les profils'));
    act(() => void (taken = remoteKeyLayer.dispatch('Back')));
    expect(taken).toBe(true);
    expect(page.host.querySelector('h1')?.textContent).toBe('Qui regarde ?');
    page.render(null);
    expect(document.documentElement.classList.contains('tv')).toBe(false);
  });

  it('the profile chip shows the current profile and opens the screen to switch', () => {
    store.setState({ settings: settingsWith([main, lea], 'p1') });
    page.render(<ProfileChip />);
    const chip = page.host.querySelector('button')!;
    expect(chip.getAttribute('aria-label')).toBe('Changer de profil : Léa');
    expect(chip.querySelector('[data-avatar="cat"]')).toBeTruthy();
    act(() => chip.click());
    expect(store.getState().profileGate).toBe('switch');
  });
});

import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { Settings } from '../../api/types';
import { store } from '../../store/store';
import { installFakeTransport, type FakeTransport } from '../../testing/fakeTransport';
import { flushTurns, useMountedRoot } from '../../testing/mountedRoot';
import { ParentalScreen } from './ParentalScreen';
import { parentalActions, parentalStatus, unlockMinutes } from './parentalState';

const page = useMountedRoot();
const flush = () => flushTurns(4);

const settingsWith = (pinHash: string | null, hideAdult = true, lockTimeoutMinutes = 0) =>
  ({ parental: { enabled: pinHash !== null, pinHash, hideAdult, lockedGroups: [], lockSettings: false, lockTimeoutMinutes } }) as unknown as Settings;

function show(settings: Settings, answers: Record<string, unknown>, onBack = vi.fn()): FakeTransport {
  const fake = installFakeTransport({ parental_is_unlocked: false, parental_lock: null, ...(answers as Record<string, never>) });
  store.setState({ settings });
  page.render(<ParentalScreen onBack={onBack} />);
  return fake;
}

const button = (text: string) => [...page.host.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
const click = async (text: string) => {
  act(() => button(text)!.click());
  await flush();
};
const prompt = () => page.host.querySelector('.pinpad-prompt')?.textContent ?? null;
async function typePin(digits: string) {
  for (const d of digits) act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: d, cancelable: true })));
  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true })));
  await flush();
}
const toasts = () => store.getState().toasts.map((t) => `${t.title}: ${t.message}`);

describe('parental state', () => {
  it.each([
    [{ hasPin: false, hideAdult: true, unlocked: true }, 'Aucun code PIN défini : les contenus pour adultes restent visibles.', ['define']],
    [{ hasPin: true, hideAdult: false, unlocked: true }, 'Un code PIN est défini. Les contenus pour adultes sont visibles.', ['hide', 'change', 'remove']],
    [{ hasPin: true, hideAdult: true, unlocked: true }, 'Les contenus pour adultes sont visibles pour le moment.', ['hide', 'relock', 'change', 'remove']],
    [{ hasPin: true, hideAdult: true, unlocked: false }, 'Les contenus pour adultes sont masqués dans toutes les listes.', ['hide', 'unlock', 'change', 'remove']],
  ])('%o', (view, status, actions) => {
    expect(parentalStatus(view)).toBe(status);
    expect(parentalActions(view)).toEqual(actions);
  });

  it.each([[0, 15], [undefined, 15], [30, 30], [0.4, 1]])('unlock time %s → %i min', (minutes, n) => {
    expect(unlockMinutes({ parental: { lockTimeoutMinutes: minutes } } as unknown as Settings)).toBe(n);
  });
});

describe('ParentalScreen', () => {
  it('a PIN defined here leaves adult content locked', async () => {
    const fake = show(settingsWith(null), { set_parental_pin: true, get_settings: settingsWith('set') as unknown as Record<string, unknown> });
    await flush();
    expect(page.host.textContent).toContain('Aucun code PIN défini');
    await click('Définir un code PIN');
    expect(prompt()).toBe('Choisissez un code PIN (4 chiffres ou plus)');
    await typePin('2580');
    expect(prompt()).toBe('Entrez de nouveau le code PIN');
    await typePin('2580');
    const after = fake.sent.map((c) => c.cmd).slice(fake.sent.findIndex((c) => c.cmd === 'set_parental_pin'));
    expect(after).toEqual(['set_parental_pin', 'parental_lock', 'get_settings', 'parental_is_unlocked']);
    expect(fake.calls('set_parental_pin')[0].args).toEqual({ oldPin: null, newPin: '2580' });
    expect(toasts()).toEqual(['Code PIN enregistré: ']);
    expect(page.host.textContent).toContain('Les contenus pour adultes sont masqués dans toutes les listes.');
    // The focus comes back to the button of the last action when it is still there, else the first.
    expect(document.activeElement?.getAttribute('data-action')).toBe('hide');
  });

  it('two different new PINs say so and change nothing', async () => {
    const fake = show(settingsWith(null), { set_parental_pin: true });
    await click('Définir un code PIN');
    await typePin('1111');
    await typePin('2222');
    expect(toasts()).toEqual(['Contrôle parental: Les deux codes sont différents.']);
    expect(fake.calls('set_parental_pin')).toEqual([]);
  });

  it('turning the filter off checks the PIN, closes the unlock it opened, and saves the flipped setting', async () => {
    const fake = show(settingsWith('set', true), {
      verify_parental_pin: (a: Record<string, unknown>) => a.pin === '2580',
      set_settings: (a: Record<string, unknown>) => a.settings as Record<string, unknown>,
    });
    await click('Masquer les contenus pour adultes : oui');
    expect(prompt()).toBe('Entrez le code PIN');
    await typePin('9999');
    expect(toasts()).toEqual(['Contrôle parental: Code incorrect.']);
    expect(fake.calls('set_settings')).toEqual([]);
    await click('Masquer les contenus pour adultes : oui');
    await typePin('2580');
    expect(fake.calls('parental_lock')).toHaveLength(1);
    expect((fake.calls('set_settings')[0].args as { settings: Settings }).settings.parental.hideAdult).toBe(false);
    expect(button('Masquer les contenus pour adultes : non')).toBeTruthy();
  });

  it('back cancels the pad first, then leaves the screen', async () => {
    const onBack = vi.fn();
    const fake = show(settingsWith('set', true), { set_parental_pin: true }, onBack);
    await flush();
    await click('Supprimer le code PIN');
    expect(prompt()).toBe('Entrez le code PIN actuel');
    act(() => page.host.querySelector<HTMLButtonElement>('.parental-head button')!.click());
    await flush();
    expect(prompt()).toBeNull();
    expect(fake.calls('set_parental_pin')).toEqual([]);
    expect(onBack).not.toHaveBeenCalled();
    act(() => page.host.querySelector<HTMLButtonElement>('.parental-head button')!.click());
    expect(onBack).toHaveBeenCalledOnce();
  });
});

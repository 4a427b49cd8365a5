import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Settings } from '../../api/types';
import { store } from '../../store/store';
import { installFakeTransport } from '../../testing/fakeTransport';
import { useMountedRoot } from '../../testing/mountedRoot';
import { ModeChooser } from './ModeChooser';

const page = useMountedRoot();
beforeEach(() => {
  store.setState({ settings: { uiMode: '' } as unknown as Settings });
  page.render(<ModeChooser />);
});

const press = (key: string) => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));
const focusedMode = () => (document.activeElement as HTMLElement).dataset.mode;
const saved = (fake: ReturnType<typeof installFakeTransport>) => fake.calls('set_settings').map((c) => (c.args as { settings: Settings }).settings.uiMode);

describe('ModeChooser', () => {
  it('moves between the cards without wrapping and chooses the focused one with Enter', () => {
    const fake = installFakeTransport({ set_settings: (a) => a.settings as Record<string, unknown> });
    expect(focusedMode()).toBe('box');
    press('ArrowLeft');
    expect(focusedMode()).toBe('box');
    press('ArrowDown');
    press('ArrowRight');
    press('ArrowRight');
    expect(focusedMode()).toBe('mobile');
    expect(page.host.querySelector('.mode-card.focused')?.getAttribute('data-mode')).toBe('mobile');
    press('ArrowUp');
    press('Enter');
    expect(saved(fake)).toEqual(['tv']);
    press('ArrowRight');
    press(' ');
    expect(saved(fake)).toEqual(['tv', 'mobile']);
    expect(store.getState().settings?.uiMode).toBe('mobile');
  });

  it('a click chooses a card; "Box" and "Mobile" are not translated', () => {
    const fake = installFakeTransport({ set_settings: (a) => a.settings as Record<string, unknown> });
    expect([...page.host.querySelectorAll('.mode-card strong')].map((e) => e.textContent)).toEqual(['Box', 'Télévision', 'Mobile']);
    act(() => page.host.querySelector<HTMLButtonElement>('[data-mode="mobile"]')!.click());
    expect(saved(fake)).toEqual(['mobile']);
  });
});

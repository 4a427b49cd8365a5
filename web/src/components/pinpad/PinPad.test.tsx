import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { remoteKeyLayer } from '../../keys/remoteKeyLayer';
import { useMountedRoot } from '../../testing/mountedRoot';
import { PinPad } from './PinPad';

const page = useMountedRoot();
let done: ReturnType<typeof vi.fn<(digits: string | null) => void>>;
beforeEach(() => {
  done = vi.fn<(digits: string | null) => void>();
  page.render(<PinPad prompt="Code PIN de Léa" onDone={done} />);
});

const typed = () => Number(page.host.querySelector('.pinpad-dots')!.getAttribute('data-count'));
const dots = () => page.host.querySelectorAll('.pinpad-dots span').length;
const press = (key: string) => {
  const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  act(() => void window.dispatchEvent(e));
  return e;
};
const clickKey = (label: string) =>
  act(() => [...page.host.querySelectorAll<HTMLButtonElement>('.pinpad-key')].find((b) => b.textContent === label)!.click());

describe('PinPad', () => {
  it('takes the keyboard before the other handlers, even a dialog listening in the capture phase', () => {
    const dialog = vi.fn();
    const page = vi.fn();
    window.addEventListener('keydown', dialog, true);
    window.addEventListener('keydown', page);
    try {
      for (const k of ['1', '2', 'Backspace', '3', '4', '5']) expect(press(k).defaultPrevented).toBe(true);
      expect(typed()).toBe(4);
      press('Enter');
      expect(done).toHaveBeenCalledWith('1345');
      // Other keys pass on.
      press('a');
      expect(dialog).toHaveBeenCalledTimes(1);
      expect(page).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener('keydown', dialog, true);
      window.removeEventListener('keydown', page);
    }
  });

  it('ignores a ninth digit; the dots grow with the digits, four at least', () => {
    expect(dots()).toBe(4);
    for (const k of '123456789') press(k);
    expect(typed()).toBe(8);
    expect(dots()).toBe(8);
    press('Enter');
    expect(done).toHaveBeenCalledWith('12345678');
  });

  it('OK with three digits does nothing and shows waiting; the keys on screen type too', () => {
    clickKey('7');
    clickKey('8');
    clickKey('9');
    const ok = page.host.querySelector('.pinpad-ok')!;
    expect(ok.classList.contains('waiting')).toBe(true);
    act(() => (ok as HTMLButtonElement).click());
    expect(done).not.toHaveBeenCalled();
    act(() => page.host.querySelector<HTMLButtonElement>('[aria-label="Effacer"]')!.click());
    expect(typed()).toBe(2);
  });

  it('Escape and "Annuler" cancel with no digits', () => {
    press('1');
    press('Escape');
    expect(done).toHaveBeenCalledWith(null);
    page.render(<PinPad key="again" prompt="Code" onDone={done} />);
    act(() => [...page.host.querySelectorAll('button')].find((b) => b.textContent === 'Annuler')!.click());
    expect(done).toHaveBeenCalledTimes(2);
    expect(done).toHaveBeenLastCalledWith(null);
  });

  it('the remote digits type and Back cancels', () => {
    const remote = (k: string) => {
      let taken = false;
      act(() => void (taken = remoteKeyLayer.dispatch(k)));
      return taken;
    };
    for (const k of ['Digit4', 'Digit2', 'Digit4', 'Digit2']) expect(remote(k)).toBe(true);
    expect(typed()).toBe(4);
    expect(remote('ArrowLeft')).toBe(false);
    remote('Back');
    expect(done).toHaveBeenCalledWith(null);
  });
});

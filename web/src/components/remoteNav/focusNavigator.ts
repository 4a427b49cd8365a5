// Remote-control navigation inside one root: arrow keys move the focus to
// the nearest target, lists move item by item, Enter clicks, and the focus
// comes back to where it was when the root is shown again.
import { focusablesIn, isFocusable, isVisible, navListOf, nearestInDirection, targetsOf, type Direction } from './focusTargets';

const ARROWS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);
const ENTER_INTO_DELAY_MS = 60;
const SCROLL_MIN_PX = 60;

// The last focused element inside each navigated root.
const focusMemory = new WeakMap<Element, HTMLElement>();

export function rememberFocus(root: Element, el: Element | null) {
  if (el instanceof HTMLElement && root.contains(el)) focusMemory.set(root, el);
}

function focusEl(el: HTMLElement) {
  el.focus({ preventScroll: true });
  el.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
}

function activeIn(root: Element): HTMLElement | null {
  const el = document.activeElement;
  return el instanceof HTMLElement && el !== root && root.contains(el) ? el : null;
}

// Puts the focus back inside the root: the remembered element when it still
// counts, else the first target outside a dialog's head, else the first.
export function restoreFocus(root: Element): boolean {
  const kept = focusMemory.get(root);
  if (kept && kept.isConnected && root.contains(kept) && isFocusable(kept) && isVisible(kept)) {
    focusEl(kept);
    return true;
  }
  const targets = targetsOf(root);
  const first = targets.find((el) => !el.closest('.modal-head')) ?? targets[0];
  if (!first) return false;
  focusEl(first);
  return true;
}

// ↑ ↓ ChannelUp ChannelDown inside a list; answers whether it took the key.
// ChannelUp/ChannelDown page by the list's data-nav-page items, else by a screenful.
export function listKey(list: HTMLElement, focused: HTMLElement, key: string): boolean {
  if (!['ArrowUp', 'ArrowDown', 'ChannelUp', 'ChannelDown'].includes(key)) return false;
  const items = focusablesIn(list);
  const i = items.findIndex((el) => el === focused || el.contains(focused));
  if (i < 0) return false;
  if (key === 'ArrowUp' && i === 0) {
    const selector = list.getAttribute('data-nav-up');
    const above = selector ? document.querySelector<HTMLElement>(selector) : null;
    if (above && isVisible(above)) {
      focusEl(above);
      return true;
    }
    return false;
  }
  let step = 1;
  const fixedPage = Number(list.getAttribute('data-nav-page'));
  if ((key === 'ChannelUp' || key === 'ChannelDown') && fixedPage >= 1) step = Math.floor(fixedPage);
  else if (key === 'ChannelUp' || key === 'ChannelDown') {
    // a screenful: as many items as the list shows
    const pitch =
      items.length > 1
        ? items[1].getBoundingClientRect().top - items[0].getBoundingClientRect().top
        : focused.getBoundingClientRect().height;
    step = Math.max(1, Math.floor(list.getBoundingClientRect().height / Math.max(1, pitch)));
  }
  const back = key === 'ArrowUp' || key === 'ChannelUp';
  const next = Math.min(items.length - 1, Math.max(0, back ? i - step : i + step));
  if (next !== i) focusEl(items[next]);
  return true;
}

function canScroll(el: HTMLElement): boolean {
  if (el.scrollHeight - el.clientHeight <= 1) return false;
  const overflow = getComputedStyle(el).overflowY;
  return overflow === 'auto' || overflow === 'scroll';
}

// ↑ or ↓ with no target that way: scroll the root or its dialog body.
export function scrollForKey(root: HTMLElement, key: 'ArrowUp' | 'ArrowDown'): boolean {
  const boxes = [root, ...root.querySelectorAll<HTMLElement>('.modal-body, .settings-content')];
  const box = boxes.find(canScroll);
  if (!box) return false;
  const before = box.scrollTop;
  const by = Math.max(SCROLL_MIN_PX, 0.6 * box.clientHeight);
  const end = box.scrollHeight - box.clientHeight;
  box.scrollTop = Math.min(end, Math.max(0, before + (key === 'ArrowDown' ? by : -by)));
  return box.scrollTop !== before;
}

function clickable(el: HTMLElement): boolean {
  if (el.hasAttribute('data-tap') || el.getAttribute('role') === 'button') return true;
  if (el.tagName === 'BUTTON' || el.tagName === 'A') return true;
  if (el.tagName === 'INPUT') {
    const type = (el as HTMLInputElement).type;
    return type === 'checkbox' || type === 'radio';
  }
  return false;
}

function enterKey(focused: HTMLElement): boolean {
  if (focused.tagName === 'SELECT') {
    try {
      (focused as HTMLSelectElement).showPicker?.();
    } catch {
      // the picker cannot open without a user gesture here
    }
    return true;
  }
  if (!clickable(focused)) return false;
  focused.click();
  const into = focused.getAttribute('data-enter-into');
  if (into) {
    setTimeout(() => {
      const target = document.querySelector(into);
      const first = target ? targetsOf(target)[0] : undefined;
      if (first) focusEl(first);
    }, ENTER_INTO_DELAY_MS);
  }
  return true;
}

// One key for the root; answers true when the key is taken.
export function navigateKey(root: HTMLElement, key: string): boolean {
  const focused = activeIn(root);
  const list = focused ? navListOf(focused, root) : null;
  if (focused && list) {
    if (listKey(list, focused, key)) return true;
    if (key === 'ArrowLeft' || key === 'ArrowRight') return false;
  }
  if (ARROWS.has(key)) {
    if (!focused) return restoreFocus(root);
    const dir = key as Direction;
    const vertical = dir === 'ArrowUp' || dir === 'ArrowDown';
    const column = vertical ? focused.closest<HTMLElement>('[data-nav-col]') : null;
    const inColumn = column && root.contains(column) ? column : null;
    let candidates = inColumn ? targetsOf(inColumn) : targetsOf(root);
    if (!vertical) candidates = candidates.filter((el) => !navListOf(el, root));
    const next = nearestInDirection(focused, candidates, dir);
    if (next) {
      focusEl(next);
      return true;
    }
    if (inColumn) return true;
    return vertical ? scrollForKey(root, dir as 'ArrowUp' | 'ArrowDown') : false;
  }
  if (key === 'Enter' && focused) return enterKey(focused);
  return false;
}

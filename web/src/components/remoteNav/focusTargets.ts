// Which elements a remote control can reach, and the nearest of them in the
// direction of an arrow key.

const FOCUSABLE = 'a[href], button, input, select, textarea, [tabindex], [data-tap]';

export type Direction = 'ArrowUp' | 'ArrowDown' | 'ArrowLeft' | 'ArrowRight';

export function isFocusable(el: Element): el is HTMLElement {
  if (!(el instanceof HTMLElement)) return false;
  if (el.hasAttribute('data-tap')) return true;
  const tag = el.tagName;
  if (tag === 'A' && el.hasAttribute('href')) return true;
  if (tag === 'INPUT' && (el as HTMLInputElement).type === 'hidden') return false;
  if (tag === 'BUTTON' || tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA') {
    return !(el as HTMLButtonElement).disabled;
  }
  return el.hasAttribute('tabindex') && el.tabIndex !== -1;
}

export function isVisible(el: Element): boolean {
  const box = el.getBoundingClientRect();
  if (!(box.width > 0 && box.height > 0)) return false;
  return getComputedStyle(el).visibility !== 'hidden';
}

export function focusablesIn(container: Element): HTMLElement[] {
  return [...container.querySelectorAll(FOCUSABLE)].filter((el): el is HTMLElement => isFocusable(el) && isVisible(el));
}

// The list (data-nav-list) of the root that holds an element, if any.
export function navListOf(el: Element, root: Element): HTMLElement | null {
  const list = el.closest<HTMLElement>('[data-nav-list]');
  return list && root.contains(list) ? list : null;
}

// A list counts as one target from outside: its first item when it is
// scrolled to the top, else its first item in view, else its last.
export function listEntry(list: HTMLElement): HTMLElement | null {
  const items = focusablesIn(list);
  if (items.length === 0) return null;
  if (list.scrollTop <= 0) return items[0];
  const top = list.getBoundingClientRect().top - 1;
  return items.find((el) => el.getBoundingClientRect().top >= top) ?? items[items.length - 1];
}

// The targets of a root, in document order: its focusable elements outside
// the lists, and one entry per list.
export function targetsOf(root: Element): HTMLElement[] {
  const out: HTMLElement[] = [];
  const seen = new Set<HTMLElement>();
  for (const el of focusablesIn(root)) {
    const list = navListOf(el, root);
    if (!list) {
      out.push(el);
      continue;
    }
    if (seen.has(list)) continue;
    seen.add(list);
    const entry = listEntry(list);
    if (entry) out.push(entry);
  }
  return out;
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const gap = (aStart: number, aEnd: number, bStart: number, bEnd: number) => Math.max(0, bStart - aEnd, aStart - bEnd);

// Score of a candidate seen from the current box, or null when its centre is
// not beyond the current centre by more than a pixel in that direction.
export function directionScore(from: Box, to: Box, dir: Direction): number | null {
  const fx = (from.left + from.right) / 2;
  const fy = (from.top + from.bottom) / 2;
  const tx = (to.left + to.right) / 2;
  const ty = (to.top + to.bottom) / 2;
  const beyond = { ArrowUp: fy - ty, ArrowDown: ty - fy, ArrowLeft: fx - tx, ArrowRight: tx - fx }[dir];
  if (!(beyond > 1)) return null;
  const vertical = dir === 'ArrowUp' || dir === 'ArrowDown';
  const distance = vertical ? gap(from.top, from.bottom, to.top, to.bottom) : gap(from.left, from.right, to.left, to.right);
  const misalignment = vertical ? gap(from.left, from.right, to.left, to.right) : gap(from.top, from.bottom, to.top, to.bottom);
  return distance + 3 * misalignment;
}

// The lowest score wins; the earlier candidate on ties.
export function nearestInDirection(from: Element, candidates: readonly HTMLElement[], dir: Direction): HTMLElement | null {
  const box = from.getBoundingClientRect();
  let best: HTMLElement | null = null;
  let bestScore = Infinity;
  for (const el of candidates) {
    if (el === from) continue;
    const score = directionScore(box, el.getBoundingClientRect(), dir);
    if (score !== null && score < bestScore) {
      best = el;
      bestScore = score;
    }
  }
  return best;
}

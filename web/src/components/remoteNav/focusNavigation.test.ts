import { afterEach, describe, expect, it, vi } from 'vitest';
import { directionScore, targetsOf } from './focusTargets';
import { navigateKey, restoreFocus, rememberFocus } from './focusNavigator';
import { remoteFontSize } from './fitRemoteText';

// A small page: every element gets a box from its data-box "x y w h", so the
// layout is what the test says it is.
function place(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  document.body.appendChild(root);
  for (const el of [root, ...root.querySelectorAll<HTMLElement>('*')]) {
    const box = (el.dataset.box ?? '0 0 1000 1000').split(' ').map(Number);
    const [x, y, w, h] = box;
    el.getBoundingClientRect = () => ({ left: x, top: y, right: x + w, bottom: y + h, width: w, height: h, x, y, toJSON: () => ({}) }) as DOMRect;
  }
  return root;
}

const byId = (root: HTMLElement, id: string) => root.querySelector<HTMLElement>(`#${id}`)!;
const focused = () => (document.activeElement as HTMLElement).id;

afterEach(() => {
  document.body.innerHTML = '';
});

describe('direction score', () => {
  const from = { left: 0, top: 0, right: 100, bottom: 50 };
  it.each([
    ['right, same row', { left: 150, top: 0, right: 250, bottom: 50 }, 'ArrowRight', 50],
    ['right, a row lower: misalignment counts three times', { left: 120, top: 70, right: 220, bottom: 120 }, 'ArrowRight', 20 + 3 * 20],
    ['down, overlapping columns', { left: 50, top: 80, right: 150, bottom: 130 }, 'ArrowDown', 30],
    ['touching below: distance 0', { left: 0, top: 50, right: 100, bottom: 100 }, 'ArrowDown', 0],
    ['centre less than a pixel beyond: not a candidate', { left: 1, top: 0, right: 100, bottom: 50 }, 'ArrowRight', null],
    ['behind: not a candidate', { left: -200, top: 0, right: -100, bottom: 50 }, 'ArrowRight', null],
  ] as const)('%s', (_name, to, dir, score) => {
    expect(directionScore(from, to, dir)).toBe(score);
  });
});

describe('remote focus navigation', () => {
  const grid = `
    <button id="a" data-box="0 0 100 50">A</button>
    <button id="b" data-box="150 0 100 50">B</button>
    <button id="c" data-box="0 100 100 50">C</button>
    <button id="d" data-box="400 300 100 50">D</button>
    <button id="off" data-box="150 100 100 50" disabled>off</button>
    <button id="gone" data-box="150 100 0 0">gone</button>`;

  it('moves to the lowest score; disabled and empty boxes are no targets; the edge gives the key away', () => {
    const root = place(grid);
    byId(root, 'a').focus();
    expect(navigateKey(root, 'ArrowRight')).toBe(true);
    expect(focused()).toBe('b');
    expect(navigateKey(root, 'ArrowDown')).toBe(true);
    expect(focused()).toBe('c');
    expect(navigateKey(root, 'ArrowLeft')).toBe(false);
    expect(focused()).toBe('c');
    expect(navigateKey(root, 'Digit1')).toBe(false);
  });

  it('with no focus inside, an arrow restores the remembered element, else the first target outside a dialog head', () => {
    const root = place(`<div class="modal-head"><button id="close" data-box="0 0 10 10">x</button></div>${grid}`);
    expect(navigateKey(root, 'ArrowDown')).toBe(true);
    expect(focused()).toBe('a');
    rememberFocus(root, byId(root, 'd'));
    (document.activeElement as HTMLElement).blur();
    expect(restoreFocus(root)).toBe(true);
    expect(focused()).toBe('d');
  });

  it('Enter clicks the focused button and then focuses inside the data-enter-into target', async () => {
    vi.useFakeTimers();
    const root = place(`<button id="open" data-box="0 0 50 50" data-enter-into="#panel">open</button>
      <div id="panel"><button id="inner" data-box="0 100 50 50">in</button></div>`);
    const clicked = vi.fn();
    byId(root, 'open').addEventListener('click', clicked);
    byId(root, 'open').focus();
    expect(navigateKey(root, 'Enter')).toBe(true);
    expect(clicked).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(60);
    expect(focused()).toBe('inner');
    vi.useRealTimers();
  });

  it('a column keeps ↑ and ↓ inside it and stays at its end', () => {
    const root = place(`<div data-nav-col data-box="0 0 100 300">
        <button id="c1" data-box="0 0 100 50">1</button><button id="c2" data-box="0 60 100 50">2</button></div>
      <button id="below" data-box="0 400 100 50">below</button>`);
    byId(root, 'c1').focus();
    navigateKey(root, 'ArrowDown');
    expect(focused()).toBe('c2');
    expect(navigateKey(root, 'ArrowDown')).toBe(true);
    expect(focused()).toBe('c2');
  });

  it('ChannelDown in a 600-pixel list with rows every 60 pixels moves 10 items, stopping at the last', () => {
    const rows = Array.from({ length: 14 }, (_, i) => `<button id="r${i}" data-box="0 ${i * 60} 200 50">${i}</button>`).join('');
    const root = place(`<button id="top" data-box="0 -80 200 50">top</button><div data-nav-list data-nav-up="#top" data-box="0 0 200 600">${rows}</div>`);
    byId(root, 'r0').focus();
    expect(navigateKey(root, 'ChannelDown')).toBe(true);
    expect(focused()).toBe('r10');
    navigateKey(root, 'ChannelDown');
    expect(focused()).toBe('r13');
    navigateKey(root, 'ArrowUp');
    expect(focused()).toBe('r12');
    // → inside a list is left to other handlers; ↑ at the first item goes to data-nav-up.
    expect(navigateKey(root, 'ArrowRight')).toBe(false);
    byId(root, 'r0').focus();
    navigateKey(root, 'ArrowUp');
    expect(focused()).toBe('top');
  });

  it('a list with data-nav-page pages by that many items whatever its height, clamped at both ends', () => {
    const rows = Array.from({ length: 20 }, (_, i) => `<button id="s${i}" data-box="0 ${i * 60} 200 50">${i}</button>`).join('');
    const root = place(`<div data-nav-list data-nav-page="8" data-box="0 0 200 600">${rows}</div>`);
    byId(root, 's0').focus();
    const walk = ['ChannelDown', 'ChannelDown', 'ChannelDown', 'ChannelUp', 'ChannelUp', 'ChannelUp'].map((key) => {
      navigateKey(root, key);
      return focused();
    });
    expect(walk).toEqual(['s8', 's16', 's19', 's11', 's3', 's0']);
  });

  it('from outside, a list is one target: its first item in view', () => {
    const rows = Array.from({ length: 6 }, (_, i) => `<button id="r${i}" data-box="300 ${i * 60 - 120} 200 50">${i}</button>`).join('');
    const root = place(`<button id="side" data-box="0 0 100 50">side</button><div id="list" data-nav-list data-box="300 0 200 200">${rows}</div>`);
    expect(targetsOf(root).map((el) => el.id)).toEqual(['side', 'r0']);
    byId(root, 'list').scrollTop = 120;
    Object.defineProperty(byId(root, 'list'), 'scrollTop', { value: 120 });
    expect(targetsOf(root).map((el) => el.id)).toEqual(['side', 'r2']);
  });

  it('↓ with no target below scrolls the dialog body by 60 % of its height, at least 60 pixels', () => {
    const root = place(`<div class="modal-body" style="overflow-y: auto" data-box="0 0 300 80"><button id="only" data-box="0 0 100 50">x</button></div>`);
    const body = root.querySelector<HTMLElement>('.modal-body')!;
    Object.defineProperty(body, 'scrollHeight', { value: 1000 });
    Object.defineProperty(body, 'clientHeight', { value: 80, configurable: true });
    byId(root, 'only').focus();
    expect(navigateKey(root, 'ArrowDown')).toBe(true);
    expect(body.scrollTop).toBe(60);
    Object.defineProperty(body, 'clientHeight', { value: 500 });
    navigateKey(root, 'ArrowDown');
    expect(body.scrollTop).toBe(360);
    body.scrollTop = 0;
    expect(navigateKey(root, 'ArrowUp')).toBe(false);
  });
});

describe('remote text size', () => {
  it.each([
    [1920, 1080, 20],
    [960, 1080, 10],
    [0, 1080, null],
  ])('%i × %i gives %s', (w, h, size) => {
    expect(remoteFontSize(w, h)).toBe(size);
  });
});

import { describe, expect, it } from 'vitest';
import { clampMenu, reorderIds, windowRange } from './windowRange';

describe('windowed rows', () => {
  it('draws the first thirty rows before measuring, then the rows in view and four on each side', () => {
    expect(windowRange(3000, 64, 0, null)).toEqual({ first: 0, last: 30 });
    expect(windowRange(3000, 64, 0, 640)).toEqual({ first: 0, last: 14 });
    expect(windowRange(3000, 64, 64 * 1000, 640)).toEqual({ first: 996, last: 1014 });
    expect(windowRange(3000, 64, 64 * 2995, 640)).toEqual({ first: 2991, last: 3000 });
    expect(windowRange(0, 64, 0, 640)).toEqual({ first: 0, last: 0 });
  });
});

describe('reorder by drag', () => {
  const ids = ['a', 'b', 'c', 'd', 'e'];
  it.each([
    ['e', 'b', ['a', 'e', 'b', 'c', 'd']],
    ['b', 'e', ['a', 'c', 'd', 'b', 'e']],
    ['b', 'b', null],
    ['x', 'b', null],
  ] as const)('%s dropped on %s', (dragged, target, expected) => expect(reorderIds(ids, dragged, target)).toEqual(expected));
});

describe('menus stay inside the window', () => {
  it.each([
    [[1900, 1000, 220, 300, 1920, 1080], { x: 1692, y: 772 }],
    [[-20, -5, 220, 300, 1920, 1080], { x: 4, y: 4 }],
    [[100, 100, 220, 300, 1920, 1080], { x: 100, y: 100 }],
  ] as const)('%j', (args, expected) => expect(clampMenu(...(args as unknown as [number, number, number, number, number, number]))).toEqual(expected));
});

import { describe, expect, it } from 'vitest';
import { cardsPerRail, railJump } from './railPaging';

describe('box search rails', () => {
  it.each([
    ['1200 px at 16 px, no gap: 6 cards of 200 px', 1200, 16, 0, 6],
    ['the gap counts: 1200 px with 12.8 px gaps holds 5', 1200, 16, 12.8, 5],
    ['exactly 6 cards with their gaps', 6 * 200 + 5 * 10, 16, 10, 6],
    ['a larger root font: fewer cards', 1200, 24, 0, 4],
    ['a narrow rail still jumps by 2', 150, 16, 0, 2],
    ['no width yet: 2', 0, 16, 0, 2],
  ])('%s', (_name, width, rem, gap, n) => expect(cardsPerRail(width, rem, gap)).toBe(n));

  it('jumps by a rail and stops at both ends', () => {
    const walk: number[] = [];
    let at = 0;
    for (const forward of [true, true, true, false, false, false]) walk.push((at = railJump(at, 13, 5, forward)));
    expect(walk).toEqual([5, 10, 12, 7, 2, 0]);
    expect(railJump(0, 0, 5, true)).toBe(0);
  });
});

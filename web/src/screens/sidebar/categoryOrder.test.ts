import { describe, expect, it } from 'vitest';
import { categoryRowsOf, moveBefore, visibleCategories } from './categoryOrder';

const rows = categoryRowsOf([
  { categoryId: 'fr', name: 'France', count: 10 },
  { categoryId: 'sp', name: 'Sport', count: 4 },
  { categoryId: 'kids', name: 'Enfants', count: 2 },
  { categoryId: 'news', name: 'Infos France', count: 1 },
  { name: 'sans id' },
]);
const ids = (r: { id: string }[]) => r.map((x) => x.id);

describe('category list', () => {
  it('keeps the core order without a saved order and drops rows without an id', () => {
    expect(ids(visibleCategories(rows, [], '', new Set(), false))).toEqual(['fr', 'sp', 'kids', 'news']);
    expect(categoryRowsOf(null)).toEqual([]);
  });

  it('puts saved ids first and the others after in the core order', () => {
    expect(ids(visibleCategories(rows, ['kids', 'gone', 'fr'], '', new Set(), false))).toEqual(['kids', 'fr', 'sp', 'news']);
  });

  it('filters by name ignoring case and hides hidden ones unless shown', () => {
    expect(ids(visibleCategories(rows, [], 'fRaN', new Set(), false))).toEqual(['fr', 'news']);
    expect(ids(visibleCategories(rows, [], '', new Set(['sp']), false))).toEqual(['fr', 'kids', 'news']);
    expect(ids(visibleCategories(rows, [], '', new Set(['sp']), true))).toEqual(['fr', 'sp', 'kids', 'news']);
  });

  it('a drop while filtered saves only the shown rows; the others follow in the core order', () => {
    const shown = ids(visibleCategories(rows, [], 'fran', new Set(), false));
    const order = moveBefore(shown, 'news', 'fr');
    expect(order).toEqual(['news', 'fr']);
    expect(ids(visibleCategories(rows, order!, '', new Set(), false))).toEqual(['news', 'fr', 'sp', 'kids']);
  });

  it('dropping on itself or an unknown row changes nothing', () => {
    expect(moveBefore(['a', 'b'], 'a', 'a')).toBeNull();
    expect(moveBefore(['a', 'b'], 'z', 'a')).toBeNull();
    expect(moveBefore(['a', 'b', 'c'], 'c', 'a')).toEqual(['c', 'a', 'b']);
    expect(moveBefore(['a', 'b', 'c'], 'a', 'c')).toEqual(['b', 'a', 'c']);
  });
});

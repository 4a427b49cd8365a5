import { describe, expect, it } from 'vitest';
import { gridShape } from './VodGrid';

describe('gridShape', () => {
  it.each([
    [0, 1, 267],
    [150, 1, 267],
    [313, 1, 512],
    [314, 2, 267],
    [1000, 6, 275],
  ])('width %i gives %i columns of rows %i px high', (width, columns, rowHeight) => {
    expect(gridShape(width)).toEqual({ columns, rowHeight });
  });
});

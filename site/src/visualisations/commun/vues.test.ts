import { describe, expect, it } from 'vitest';

import { colonnesTrace } from './vues.ts';

function colonnes(y: number[], w: number): [number, number][] {
  const lo = new Float32Array(w);
  const hi = new Float32Array(w);
  colonnesTrace(y, y.length, w, lo, hi);
  return [...lo].map((v, i) => [v, hi[i]!]);
}

describe('colonnesTrace', () => {
  it('cuts each segment at the column edges', () => {
    // Two points across four columns: a ramp from 0 to 8, two rows per column.
    expect(colonnes([0, 8], 4)).toEqual([
      [0, 2],
      [2, 4],
      [4, 6],
      [6, 8],
    ]);
  });

  it('keeps the extremes of several samples in one column', () => {
    // Five samples across two columns: the spike at the middle lies on the edge.
    const c = colonnes([0, 3, 10, -4, 1], 2);
    expect(c[0]).toEqual([0, 10]);
    expect(c[1]).toEqual([-4, 10]);
  });

  it('leaves every column empty for fewer than two points', () => {
    expect(colonnes([5], 3)).toEqual([
      [Infinity, -Infinity],
      [Infinity, -Infinity],
      [Infinity, -Infinity],
    ]);
  });
});

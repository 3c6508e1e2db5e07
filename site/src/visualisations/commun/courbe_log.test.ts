import { describe, expect, test } from 'vitest';

import { bandePoints, ecartValeurs, finPiece, piecesBande } from './courbe_log.ts';

// Piece k spans [finPiece(k - 1), finPiece(k)] and depends on points k - 1 to k + 1.
const debut = (k: number, n: number, w: number) => finPiece(k - 1, n, w);
const piecesDuPoint = (j: number, n: number) => [j - 1, j, j + 1].filter((k) => k >= 1 && k <= n - 1);

describe('finPiece', () => {
  test.each([
    // [k, n, w, x]
    [0, 11, 100, 0],
    [1, 11, 100, 15],
    [5, 11, 100, 55],
    [9, 11, 100, 95],
    [10, 11, 100, 100],
    [1, 2, 50, 50],
  ])('piece %i of %i points across %i ends at %f', (k, n, w, x) => {
    expect(finPiece(k, n, w)).toBeCloseTo(x, 9);
  });
});

describe('ecartValeurs', () => {
  const f = (v: number[]) => Float32Array.from(v);
  test.each([
    ['equal values', [1, 2, 3], [1, 2, 3], 3, null],
    ['one change inside', [1, 2, 3, 4], [1, 2, 9, 4], 4, [2, 2]],
    ['changes at both ends', [1, 2, 3, 4], [0, 2, 3, 5], 4, [0, 3]],
    ['a change beyond n is not seen', [1, 2, 3, 4], [1, 2, 3, 5], 3, null],
    ['NaN is a change, even against NaN', [1, NaN, 3], [1, NaN, 3], 3, [1, 1]],
  ])('%s', (_nom, a, b, n, attendu) => {
    expect(ecartValeurs(f(a), f(b), n)).toEqual(attendu);
  });
});

describe('bandePoints and piecesBande', () => {
  // Panels of the sizes the view meets: 624 points across 1,248 columns, fewer points
  // than columns by other ratios, the fewest points, a thumbnail.
  const cas: [number, number, number][] = [
    // [n, w, marge]
    [624, 1248, 3.7],
    [64, 1000, 3.7],
    [640, 2560, 5.4],
    [64, 192, 3.02],
    [2, 40, 3.7],
  ];

  test.each(cas)('every column a changed point can reach is in its band (%i points, %i columns)', (n, w, marge) => {
    for (const [a, b] of [
      [0, 0],
      [1, 1],
      [Math.floor(n / 2), Math.floor(n / 2)],
      [Math.floor(n / 3), Math.floor(n / 2)],
      [n - 2, n - 2],
      [n - 1, n - 1],
      [0, n - 1],
    ] as [number, number][]) {
      const { x0, x1 } = bandePoints(a, b, n, w, marge);
      expect(Number.isInteger(x0) && Number.isInteger(x1)).toBe(true);
      expect(x0).toBeGreaterThanOrEqual(0);
      expect(x1).toBeLessThanOrEqual(w);
      for (let j = a; j <= b; j++)
        for (const k of piecesDuPoint(j, n)) {
          expect(x0).toBeLessThanOrEqual(Math.max(0, debut(k, n, w) - marge));
          expect(x1).toBeGreaterThanOrEqual(Math.min(w, finPiece(k, n, w) + marge));
        }
    }
  });

  test.each(cas)('the pieces drawn for a band are every piece whose ink meets it, and their open ends lie outside (%i points, %i columns)', (n, w, marge) => {
    for (const [x0, x1] of [
      [0, 8],
      [Math.floor(w / 2) - 5, Math.floor(w / 2) + 17],
      [w - 9, w],
      [0, w],
      [Math.floor(w / 3), Math.floor(w / 3) + 1],
    ] as [number, number][]) {
      const [k0, k1] = piecesBande(x0, x1, n, w, marge);
      expect(k0).toBeGreaterThanOrEqual(1);
      expect(k1).toBeLessThanOrEqual(n - 1);
      for (let k = 1; k <= n - 1; k++) {
        const touche = finPiece(k, n, w) + marge >= x0 && debut(k, n, w) - marge <= x1;
        if (touche) expect(k >= k0 && k <= k1, `piece ${k} meets [${x0}, ${x1})`).toBe(true);
      }
      // The sub-path's start and end (with the butt caps and the fill's closing sides).
      if (k0 > 1) expect(debut(k0, n, w) + marge).toBeLessThan(x0);
      if (k1 < n - 1) expect(finPiece(k1, n, w) - marge).toBeGreaterThan(x1);
    }
  });

  test('a steady tone moves a narrow band: one point of 624 repaints a few columns with a few pieces', () => {
    const { x0, x1 } = bandePoints(300, 300, 624, 1248, 3.7);
    expect(x1 - x0).toBeLessThanOrEqual(16);
    const [k0, k1] = piecesBande(x0, x1, 624, 1248, 3.7);
    expect(k1 - k0).toBeLessThanOrEqual(12);
  });
});

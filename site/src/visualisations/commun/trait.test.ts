import { describe, expect, it } from 'vitest';

import { memesValeurs, rasteriserTrait, tamponsTrait, TUILE } from './trait.ts';

const ROUGE = 0x0000ff;

/** Rasterises y across a w × h image in one colour at full alpha, over pixels prefilled with `fond`. */
function raster(y: number[], w: number, h: number, largeur: number, fond = 0, couleur = ROUGE) {
  const px = new Uint32Array(w * h).fill(fond);
  const tuiles = new Int32Array(4 * Math.ceil(w / TUILE));
  const n = rasteriserTrait(tamponsTrait(), y, y.length, w, h, largeur, new Uint32Array(w).fill(couleur), new Float32Array(w).fill(255), px, tuiles);
  const alpha = (x: number, r: number) => px[r * w + x]! >>> 24;
  return { px, n, tuiles: [...tuiles.subarray(0, 4 * n)], alpha };
}

describe('rasteriserTrait', () => {
  it.each([
    // y of a flat line, pen width, then the alpha of rows 8 to 12 in a middle column.
    { y: 10.5, largeur: 2, lignes: [0, 128, 255, 128, 0] },
    { y: 10, largeur: 2, lignes: [0, 255, 255, 0, 0] },
    { y: 10.25, largeur: 1, lignes: [0, 64, 191, 0, 0] },
    { y: 10.5, largeur: 3.2, lignes: [26, 255, 255, 255, 26] },
  ])('a flat line at $y, $largeur px wide, covers its rows in proportion', ({ y, largeur, lignes }) => {
    const r = raster([y, y], 16, 24, largeur);
    expect([8, 9, 10, 11, 12].map((row) => r.alpha(7, row))).toEqual(lignes);
    // Every column alike, in the column's colour.
    for (let x = 0; x < 16; x++) expect(r.alpha(x, 10)).toBe(lignes[2]);
    expect(r.px[10 * 16 + 3]! & 0xffffff).toBe(ROUGE);
  });

  it.each([0.5, 1, 2])('keeps the pen width across a line of slope %d', (pente) => {
    // A column's coverage: the width over the cosine plus the rise within a sub-column (the pen is sampled by quarter pixels: within 0.2).
    const w = 40;
    const r = raster([10, 10 + pente * w], w, 100, 2);
    const attendu = 2 * Math.hypot(1, pente) + pente / 4;
    for (const x of [5, 17, 30]) {
      let somme = 0;
      for (let row = 0; row < 100; row++) somme += r.alpha(x, row) / 255;
      expect(Math.abs(somme - attendu)).toBeLessThan(0.2);
    }
  });

  it('fills the rows a steep segment crosses in one column', () => {
    const r = raster([5, 15], 1, 24, 1.6);
    for (let row = 6; row < 15; row++) expect(r.alpha(0, row)).toBe(255);
    expect(r.alpha(0, 2)).toBe(0);
    expect(r.alpha(0, 18)).toBe(0);
  });

  it('draws by tiles over their own rows, clears them, and leaves the rest alone', () => {
    // Flat at 5 over the first tile, rising to 40 over the next two columns' tiles.
    const w = 2 * TUILE + 2;
    const y = [5, 5, 40];
    const fond = 0x12345678;
    const r = raster(y, w, 50, 2, fond);
    expect(r.n).toBe(3);
    // Tile 0 spans x 0..64 and at least the flat line's rows; every tile's rectangle holds no old pixel.
    expect(r.tuiles.slice(0, 4)).toEqual([0, 4, TUILE, expect.any(Number)]);
    for (let k = 0; k < r.n; k++) {
      const [x0, y0, x1, y1] = r.tuiles.slice(4 * k, 4 * k + 4) as [number, number, number, number];
      expect(x1).toBe(Math.min(w, x0 + TUILE));
      for (let row = y0; row < y1; row++) for (let x = x0; x < x1; x++) expect(r.px[row * w + x]).not.toBe(fond);
    }
    // Below tile 0's rows, its old pixels stay.
    expect(r.px[45 * w + 3]).toBe(fond);
  });

  it('covers no row beyond the pen radius from the extremes of y (what the repainted band allows for)', () => {
    let graine = 3;
    const alea = () => (graine = (graine * 1103515245 + 12345) % 2147483648) / 2147483648;
    for (const largeur of [1, 1.6, 3.2]) {
      const y = Array.from({ length: 300 }, (_, j) => 40 + 25 * Math.sin(j / 7) + 4 * alea());
      const r = raster(y, 150, 90, largeur);
      const haut = Math.floor(Math.min(...y) - largeur / 2);
      const bas = Math.ceil(Math.max(...y) + largeur / 2);
      for (let row = 0; row < 90; row++) {
        let lit = false;
        for (let x = 0; x < 150; x++) lit ||= r.alpha(x, row) > 0;
        if (row < haut || row >= bas) expect(lit, `row ${row}`).toBe(false);
      }
      // The pen's edge rows are reached.
      expect([haut, bas - 1].map((row) => [...Array(150).keys()].some((x) => r.alpha(x, row) > 0))).toEqual([true, true]);
    }
  });

  it('draws nothing for a line outside the image or fewer than two points', () => {
    for (const y of [[-50, -60], [90, 95], [10]]) {
      const r = raster(y, 20, 30, 2, 7);
      expect(r.n).toBe(0);
      expect(r.px.every((p) => p === 7)).toBe(true);
    }
  });
});

describe('memesValeurs', () => {
  it.each([
    { a: [1, 2, 3], b: [1, 2, 3], n: 3, pareil: true },
    { a: [1, 2, 3], b: [1, 2, 4], n: 3, pareil: false },
    { a: [1, 2, 3], b: [1, 2, 4], n: 2, pareil: true },
    { a: [1, 2], b: [1, 2, 3], n: 3, pareil: false },
    { a: [NaN], b: [NaN], n: 1, pareil: false },
    { a: [], b: [], n: 0, pareil: true },
  ])('$a against $b over $n: $pareil', ({ a, b, n, pareil }) => {
    expect(memesValeurs(a, b, n)).toBe(pareil);
  });
});

import { describe, expect, test } from 'vitest';
import { ecrireColonneSg, estVide, pixelsDe, rectanglesDe, zoneBarres, zoneCourbe, zoneVide, type Zone } from './zones.ts';

describe('zoneCourbe', () => {
  const n = 11;
  const w = 100; // point i at x = 10 i
  test('an unchanged curve changes nothing', () => {
    const vu = new Float32Array(n).fill(0.2);
    const z = zoneVide();
    zoneCourbe(z, vu, new Float32Array(n).fill(0.2), n, w, 100, 90, 0, 2);
    expect(estVide(z)).toBe(true);
  });
  test('a point that moves repaints the pieces two points either side, from the old to the new height, and is recorded', () => {
    const vu = new Float32Array(n).fill(0.1);
    const v = new Float32Array(n).fill(0.1);
    v[5] = 0.5;
    const z = zoneVide();
    zoneCourbe(z, vu, v, n, w, 100, 100, 0, 2);
    expect(pixelsDe(z, w, 100)).toEqual({ x: 28, y: 48, w: 72 - 28, h: 92 - 48 });
    expect([...vu]).toEqual([...v]);
    const encore = zoneVide();
    zoneCourbe(encore, vu, v, n, w, 100, 100, 0, 2);
    expect(estVide(encore)).toBe(true);
  });
  test('the ends of the curve stay within the panel', () => {
    const vu = new Float32Array(n);
    const v = new Float32Array(n);
    v[0] = 1;
    v[n - 1] = 1;
    const z = zoneVide();
    zoneCourbe(z, vu, v, n, w, 100, 100, 0, 2);
    expect(pixelsDe(z, w, 100)).toEqual({ x: 0, y: 0, w: 100, h: 100 });
  });
});

describe('zoneBarres', () => {
  const place = (i: number): [number, number] => [10 * i, 4];
  test.each([
    // [old value, new value, old peak, new peak, whole column, expected y0, y1]
    ['a bar that falls repaints between its two tops', 0.5, 0.3, 0, 0, false, 100 - 50 - 1, 100 - 30 + 1],
    ['a bar that falls to nothing repaints down to its foot', 0.5, 0, 0, 0, false, 100 - 50 - 1, 100 + 1],
    ['a bar whose colour follows its value repaints its whole column', 0.5, 0.4, 0, 0, true, 100 - 50 - 1, 100 + 1],
    ['a falling cap over a still bar repaints from the old cap to the new one', 0.25, 0.25, 0.5, 0.375, false, 100 - 50 - 1 - 2 - 1, 63],
  ])('%s', (_nom, a, b, pa, pb, colonne, y0, y1) => {
    const vu = Float32Array.of(0, a);
    const pu = Float32Array.of(0, pa);
    const z = zoneVide();
    zoneBarres(z, vu, Float32Array.of(0, b), pu, Float32Array.of(0, pb), 2, place, 100, 100, 2, 1, colonne);
    expect(pixelsDe(z, 100, 200)).toEqual({ x: 9, y: y0, w: 6, h: y1 - y0 });
    expect([vu[1], pu[1]]).toEqual([Math.fround(b), Math.fround(pb)]);
  });
});

describe('ecrireColonneSg', () => {
  /** A spectrogram of w columns and 3 rows, cleared; writes the columns of `niveaux` in turn and gives, per write, the rows it says changed. */
  function ecrire(w: number, colonnes: number[][]): (number[] | null)[] {
    const idx = new Uint8Array(w * 3);
    const diff = new Int32Array(3);
    let tete = 0;
    return colonnes.map((c) => {
      const z = zoneVide();
      ecrireColonneSg(idx, diff, w, tete, Uint8Array.from(c), z);
      tete = (tete + 1) % w;
      return estVide(z) ? null : [z.y0, z.y1];
    });
  }
  test('rows of one level look the same scrolled; a different column is seen when it comes and until it has scrolled out', () => {
    const calme = [0, 0, 0];
    const pic = [0, 9, 0];
    // 4 columns: the peak comes in, scrolls across (3 more writes) and leaves at the 5th write after it.
    expect(ecrire(4, [calme, pic, calme, calme, calme, calme, calme])).toEqual([null, [1, 2], [1, 2], [1, 2], [1, 2], [1, 2], null]);
  });
  test('a steady tone after silence dirties only its row, until the silence has scrolled out', () => {
    const ton = [0, 0, 7];
    expect(ecrire(3, [ton, ton, ton, ton, ton])).toEqual([[2, 3], [2, 3], [2, 3], null, null]);
  });
});

describe('rectanglesDe', () => {
  const z = (x0: number, y0: number, x1: number, y1: number): Zone => ({ x0, y0, x1, y1 });
  test.each([
    ['empty zones give none', [zoneVide(), z(5, 5, 5, 9)], []],
    [
      'zones apart stay apart, in whole pixels within the canvas',
      [z(-3, 0.5, 10.2, 4), z(90, 0, 120, 60)],
      [
        { x: 0, y: 0, w: 11, h: 4 },
        { x: 90, y: 0, w: 10, h: 50 },
      ],
    ],
    ['zones sharing an edge become one', [z(0, 0, 10, 3), z(10, 0, 20, 40)], [{ x: 0, y: 0, w: 20, h: 40 }]],
    // The third joins the first two: its union with the first then touches the second.
    [
      'a merge that reaches another rectangle takes it in too',
      [z(0, 0, 10, 10), z(50, 0, 60, 10), z(5, 5, 30, 8), z(28, 0, 52, 2)],
      [{ x: 0, y: 0, w: 60, h: 10 }],
    ],
  ] as [string, Zone[], object[]][])('%s', (_nom, zones, attendu) => {
    expect(rectanglesDe(zones, 100, 50)).toEqual(attendu);
  });
  test('no two rectangles touch and every zone is covered', () => {
    const zones = Array.from({ length: 40 }, (_, i) => z((i * 37) % 90, (i * 13) % 45, ((i * 37) % 90) + 3 + (i % 7), ((i * 13) % 45) + 2 + (i % 5)));
    const r = rectanglesDe(zones, 100, 50);
    for (let i = 0; i < r.length; i++)
      for (let j = i + 1; j < r.length; j++) {
        const a = r[i]!;
        const b = r[j]!;
        expect(a.x > b.x + b.w || b.x > a.x + a.w || a.y > b.y + b.h || b.y > a.y + a.h).toBe(true);
      }
    for (const q of zones) {
      const p = pixelsDe(q, 100, 50)!;
      expect(r.some((a) => a.x <= p.x && a.y <= p.y && a.x + a.w >= p.x + p.w && a.y + a.h >= p.y + p.h)).toBe(true);
    }
  });
});

import { beforeAll, describe, expect, it, vi } from 'vitest';
import { documentFactice } from './essai_toile.ts';

// The views import the frame, which reads the document when it loads.
vi.stubGlobal('document', documentFactice());
vi.stubGlobal('window', globalThis);

let fentes: typeof import('./fentes.ts');
let harmono: typeof import('./harmono.ts');
let givre: typeof import('./givre.ts');
let vie: typeof import('./vie.ts');

beforeAll(async () => {
  fentes = await import('./fentes.ts');
  harmono = await import('./harmono.ts');
  givre = await import('./givre.ts');
  vie = await import('./vie.ts');
});

describe('the double slit', () => {
  /** Distance between the two brightest maxima nearest the axis on the plate, image heights. */
  const interfrange = (pitch: number): number => {
    const { intensite, lambda } = fentes.essaiFentes;
    const k = (2 * Math.PI) / lambda(pitch);
    const ar = 6;
    const maxima: number[] = [];
    let a = intensite(k, 0.85 * ar, 0, 0.15 * ar, 1, 0);
    let b = intensite(k, 0.85 * ar, 0.0005, 0.15 * ar, 1, 0);
    for (let y = 0.001; y <= 1; y += 0.0005) {
      const c = intensite(k, 0.85 * ar, y, 0.15 * ar, 1, 0);
      if (b > a && b >= c) maxima.push(y - 0.0005);
      a = b;
      b = c;
    }
    const pres = maxima.sort((p, q) => Math.abs(p - 0.5) - Math.abs(q - 0.5)).slice(0, 2);
    return Math.abs(pres[0]! - pres[1]!);
  };

  it.each([
    [60, 72],
    [57, 69],
    [69, 81],
  ])('spaces the fringes of pitch %i wider than those of pitch %i, by about the ratio of the wavelengths', (bas, haut) => {
    const r = interfrange(bas) / interfrange(haut);
    expect(r).toBeGreaterThan(1.3);
    expect(r).toBeCloseTo(fentes.essaiFentes.lambda(bas) / fentes.essaiFentes.lambda(haut), 1);
  });

  it('lights the axis and, with the fringes blurred by a measurement, keeps the mean but loses the dark lines', () => {
    const { intensite, lambda } = fentes.essaiFentes;
    const k = (2 * Math.PI) / lambda(60);
    const net = Array.from({ length: 200 }, (_, i) => intensite(k, 5.1, 0.3 + i * 0.002, 0.9, 1, 0));
    const flou = Array.from({ length: 200 }, (_, i) => intensite(k, 5.1, 0.3 + i * 0.002, 0.9, 0, 0));
    expect(Math.min(...net)).toBeLessThan(0.05 * Math.max(...net));
    expect(Math.min(...flou)).toBeGreaterThan(0.3 * Math.max(...flou));
  });
});

describe('the harmonograph', () => {
  it.each([
    [[0], 1],
    [[0, 7], 3 / 2],
    [[0, 4, 7], 3 / 2],
    [[0, 4], 5 / 4],
    [[0, 5], 4 / 3],
    [[0, 3], 6 / 5],
    [[0, 1], 16 / 15],
    [[0, 6], 45 / 32],
    [[0, 1, 6], 16 / 15],
    [[9, 4], 3 / 2],
    [[7, 7], 1],
  ])('classes %j (lowest first) draw the ratio %d', (classes, q) => {
    expect(harmono.rapport(classes)).toBeCloseTo(q, 12);
  });

  it.each([
    [0, 1],
    [0.35, 0.3],
    [0.975, 0.15],
    [1.6, 0],
    [5, 0],
  ])('gives the old figure the weight %d s after the turn: %d', (age, poids) => {
    expect(harmono.poidsVieux(age)).toBeCloseTo(poids, 9);
  });
});

describe('the frost', () => {
  it('places the twelve seeds in circle-of-fifths order round the pane, C at the top', () => {
    const g = givre.graines(1600, 400, () => 0.5);
    const angle = (pc: number): number => Math.atan2(g[pc]![1] - 200, (g[pc]![0] - 800) / 4);
    expect(angle(0)).toBeCloseTo(-Math.PI / 2, 6);
    // G (one fifth on) a twelfth of a turn further, F (one fifth back) a twelfth before.
    expect(angle(7) - angle(0)).toBeCloseTo(Math.PI / 6, 1);
    expect(angle(0) - angle(5)).toBeCloseTo(Math.PI / 6, 1);
    for (const [x, y] of g) {
      expect(x).toBeGreaterThan(0);
      expect(x).toBeLessThan(1600);
      expect(y).toBeGreaterThan(0);
      expect(y).toBeLessThan(400);
    }
  });
});

describe('the culture dish', () => {
  it.each([
    [1542, 254, { GH: 220, GW: 1336, RK: 22 }],
    [1280, 720, { GH: 240, GW: 427, RK: 24 }],
    [3840, 2160, { GH: 440, GW: 782, RK: 45 }],
    [300, 100, { GH: 220, GW: 660, RK: 22 }],
  ])('a %i × %i panel has the grid %j', (w, h, g) => {
    expect(vie.grille(w, h)).toEqual(g);
  });
});

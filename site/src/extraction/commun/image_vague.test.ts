import { describe, expect, it } from 'vitest';
import { attenteColonne, cleImage, clesImage, imageVague, type EntreesImage } from './image_vague.ts';

// A 100 s track on a view 1000 device px wide: 10 px a second.
const base = (m: Partial<EntreesImage> = {}): EntreesImage => ({
  x: (t) => t * 10,
  w: 1000,
  h: 120,
  lanesH: 100,
  dpr: 1,
  tete: 12.34,
  duree: 100,
  region: null,
  reperes: [],
  actif: -1,
  coupes: [],
  jeu: -1,
  lettre: (i) => 'QWERTY'[i] ?? String(i + 1),
  zoom: null,
  survol: NaN,
  vz: 1,
  ...m,
});
const cle = (m: Partial<EntreesImage> = {}) => cleImage(imageVague(base(m)));

describe('the waveform frame key', () => {
  it.each([
    ['the play head moving inside its pixel column', { tete: 12.28 }],
    ['the pointer moving inside its device pixel', { survol: 40.2 }, { survol: 40.4 }],
    ['a marker far outside the view moving', { reperes: [200] }, { reperes: [250] }],
    ['a cut of the view moving less than half a pixel', { coupes: [30] }, { coupes: [30.03] }],
    ['the play head before the start or past the end', { tete: -3 }, { tete: -1 }],
    ['the play head past the end', { tete: 130 }, { tete: 140 }],
  ] as [string, Partial<EntreesImage>, Partial<EntreesImage>?][])('stays when only %s', (_, a, b) => {
    expect(cle(b ?? {})).toBe(cle(a));
  });

  it.each([
    ['the play head reaching the next column', { tete: 12.36 }, { tete: 12.46 }],
    ['the pointer entering', {}, { survol: 40 }],
    ['the pointer moving a pixel', { survol: 40 }, { survol: 41 }],
    ['the selection edge moving a pixel', { region: { a: 10, b: 20 } }, { region: { a: 10, b: 20.1 } }],
    ['the active marker changing', { reperes: [10, 20], actif: 0 }, { reperes: [10, 20], actif: 1 }],
    ['a cut moving a pixel', { coupes: [30] }, { coupes: [30.1] }],
    ['the slice played once changing', { coupes: [30], jeu: 0 }, { coupes: [30], jeu: 1 }],
    ['a slice letter changing', { coupes: [30] }, { coupes: [30], lettre: () => 'Z' }],
    ['the zoom window scrolling', { zoom: { a: 10, b: 20 } }, { zoom: { a: 11, b: 21 } }],
    ['the vertical scale', {}, { vz: 2 }],
  ] as [string, Partial<EntreesImage>, Partial<EntreesImage>][])('changes with %s', (_, a, b) => {
    expect(cle(b)).not.toBe(cle(a));
  });

  it('keeps the key but the play head when only the play head moves', () => {
    const a = clesImage(imageVague(base({ coupes: [30], survol: 40 })));
    const b = clesImage(imageVague(base({ coupes: [30], survol: 40, tete: 50 })));
    expect([b.fixe === a.fixe, a.tete, b.tete]).toEqual([true, 123, 500]);
    expect(clesImage(imageVague(base({ coupes: [30], survol: 41 }))).fixe).not.toBe(a.fixe);
  });

  it('rounds every position to the device pixel it is drawn at, twice as many at a ratio of 2', () => {
    const i = imageVague(base({ dpr: 2, x: (t) => t * 20, w: 2000, tete: 12.34, survol: 40.3, region: { a: 10.01, b: 20.04 }, coupes: [30.02, 500] }));
    expect(i.tete).toBe(247);
    expect(i.survol).toBe(81);
    expect(i.region).toEqual({ a: 200, b: 401 });
    // The cut past the view's end is not drawn; its two slices keep their badges in the view only.
    expect(i.coupes).toEqual([600]);
    expect(i.badges.map((b) => [b.x, b.lettre])).toEqual([
      [282, 'Q'],
      [1282, 'W'],
    ]);
  });
});

describe('the wait until the play head changes column', () => {
  // 100 s over 1000 px: 10 px a second, a column every 100 ms at normal speed.
  it.each([
    ['just after a column appears', 10.05, 1, 100],
    ['half way to the next', 10.1, 1, 50],
    ['at double speed', 10.05, 2, 50],
    ['before the window, until column 0 turns 1', -1, 1, 1050],
  ])('%s', (_, t, vitesse, ms) => {
    expect(attenteColonne(t, 0, 100, 1000, vitesse)).toBeCloseTo(ms, 6);
  });

  it.each([
    ['on the last column', 99.96, 0, 100, 1000, 1],
    ['past the window', 120, 0, 100, 1000, 1],
    ['paused at speed 0', 10, 0, 100, 1000, 0],
    ['an empty window', 10, 5, 5, 1000, 1],
    ['no width', 10, 0, 100, 0, 1],
  ])('none %s', (_, t, a, b, w, vitesse) => {
    expect(attenteColonne(t, a, b, w, vitesse)).toBe(Infinity);
  });

  it('wakes when the drawn column has just changed', () => {
    const { w, a, b } = { w: 813, a: 3.25, b: 41.7 };
    for (const t of [3.25, 7.123, 20, 40.1]) {
      const ms = attenteColonne(t, a, b, w, 1.25);
      const col = (u: number) => Math.round(((u - a) / (b - a)) * w);
      const u = t + (ms / 1000) * 1.25;
      expect(col(u + 1e-9)).toBe(col(t) + 1);
      expect(col(u - 1e-6)).toBe(col(t));
    }
  });
});

import { describe, expect, it } from 'vitest';
import { cleImage, clesImage, imageVague, type EntreesImage } from './image_vague.ts';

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
    expect(i.badges.map((b) => [b.x, b.lettre])).toEqual([[282, 'Q'], [1282, 'W']]);
  });
});

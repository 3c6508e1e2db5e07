import { describe, expect, it } from 'vitest';
import {
  arrondiZoom,
  barRangs,
  crans,
  distribuer,
  dureeBulle,
  LZ_STEPS,
  NP_STEPS,
  pas,
  TS_STEPS,
  ZOOMS_BARRE,
  zoomPlusProche,
  zoomSousTaille,
  zoomSuivant,
  type Element,
} from './gouttieres.ts';

const panneau = (taille: number, min: number): Element => ({ lo: Math.min(0, min - taille), hi: Infinity });

describe('distribuer: a gutter pushes the panels beyond it', () => {
  // A column A | B, C: the gutter between A and B, dragged down.
  it.each<[string, number, Element[], Element[], number, number[], number[]]>([
    ['B absorbs all', 150, [panneau(300, 80)], [panneau(300, 100), panneau(300, 100)], 150, [150], [-150, 0]],
    ['B stops at its minimum, C gives the rest', 300, [panneau(300, 80)], [panneau(300, 100), panneau(300, 100)], 300, [300], [-200, -100]],
    ['C at its minimum too: the gutter stops', 500, [panneau(300, 80)], [panneau(300, 100), panneau(100, 100)], 200, [200], [-200, 0]],
    ['upwards, A shrinks to its minimum', -400, [panneau(300, 80)], [panneau(300, 100)], -220, [-220], [220]],
    ['a panel already under its minimum never shrinks', -50, [panneau(60, 80)], [panneau(300, 100)], 0, [0], [0]],
  ])('%s', (_n, D, up, dn, d, partsUp, partsDn) => {
    const r = distribuer(D, up, dn);
    expect(r.D).toBe(d);
    expect(r.up.map((p) => p.el)).toEqual(partsUp);
    expect(r.dn.map((p) => p.el)).toEqual(partsDn);
  });

  it('a bar grows only within its table; a band takes its share first', () => {
    const barre: Element = { lo: -20, hi: 60 };
    expect(distribuer(100, [barre], [panneau(400, 60)]).D).toBe(60);
    const viz: Element = { lo: -100, hi: Infinity, bande: { lo: -10, hi: 30 } };
    const r = distribuer(50, [viz], [panneau(400, 60)]);
    expect(r.up).toEqual([{ bande: 30, el: 20 }]);
  });
});

describe('step rule', () => {
  it.each<[string, readonly number[], number, number, number]>([
    ['name up from 1.05', NP_STEPS, 1.05, 1, 1.1],
    ['name down from 1.05', NP_STEPS, 1.05, -1, 1],
    ['name up at 4 stays', NP_STEPS, 4, 1, 4],
    ['list up from 1', LZ_STEPS, 1, 1, 1.1],
    ['list down from .5 stays', LZ_STEPS, 0.5, -1, 0.5],
    ['list down from .7', LZ_STEPS, 0.7, -1, 0.67],
    ['title reset', TS_STEPS, 2.5, 0, 1],
    ['beyond the table goes to the last step', TS_STEPS, 9, 1, 3],
  ])('%s', (_n, steps, v, d, attendu) => {
    expect(pas(steps, v, d)).toBe(attendu);
  });
});

describe('bar zoom table', () => {
  const table = ZOOMS_BARRE.map((z) => ({ z, px: Math.round(74 * z) }));
  it('holds 29 steps of 5 % with 100 %', () => {
    expect(ZOOMS_BARRE.length).toBe(29);
    expect(ZOOMS_BARRE.some((z) => Math.abs(z - 1) < 1e-9)).toBe(true);
    expect(ZOOMS_BARRE[28]).toBeCloseTo(2);
  });
  it.each([
    ['nearest on release', 80, 1.1],
    ['tie: first ascending', 75.5, 1],
    ['below the table', 10, 0.6],
    ['above the table', 400, 2],
  ])('%s', (_n, T, z) => {
    expect(zoomPlusProche(table, T).z).toBeCloseTo(z);
  });
  it('while dragging, the largest zoom not beyond the pointer', () => {
    expect(zoomSousTaille(table, 80).z).toBeCloseTo(1.05);
    expect(zoomSousTaille(table, 5).z).toBeCloseTo(0.6);
  });
  it('keyboard: the next step whose size differs by more than 2 px', () => {
    const plat = ZOOMS_BARRE.map((z) => ({ z, px: z < 1.19 ? 74 : Math.round(74 * z) }));
    expect(zoomSuivant(plat, 1, 74, 1)!.z).toBeCloseTo(1.2);
    expect(zoomSuivant(table, 2, 148, 1)).toBeNull();
    expect(arrondiZoom(1.004)).toBe(1);
    expect(arrondiZoom(1.23456)).toBe(1.235);
  });
});

describe('barFit rows', () => {
  it.each<[string, boolean, number, boolean, boolean, string]>([
    ['vertical bar', true, 300, true, true, 'col'],
    ['under 580 px', false, 579, true, true, 'trois'],
    ['one row fits', false, 900, true, true, 'un'],
    ['tightened fits', false, 700, false, true, 'serre'],
    ['nothing fits in one row', false, 600, false, false, 'deux'],
  ])('%s', (_n, vertical, w, un, serre, attendu) => {
    expect(barRangs(vertical, w, (r) => (r === 'un' ? un : serre))).toBe(attendu);
  });
});

describe('wheel notches and bubble stays', () => {
  it('counts 50 units per notch; scrolling up enlarges', () => {
    expect(crans(-120, false, 0)).toEqual({ n: 1, reste: 0 });
    expect(crans(3, true, 0)).toEqual({ n: -1, reste: 0 });
    expect(crans(30, false, 30)).toEqual({ n: -1, reste: 10 });
  });
  it.each([
    ['10 characters', 10, true, 3500],
    ['60 characters, between the bounds', 60, true, 1800 + 55 * 60],
    ['300 characters', 300, true, 10000],
    ['untimed', 10, false, 15000],
  ])('%s', (_n, n, timed, ms) => {
    expect(dureeBulle('x'.repeat(n), timed)).toBe(ms);
  });
});

import { describe, expect, it } from 'vitest';
import { bornes, origineFixe, placeMenu, tailleClavier, tailleTiree, type Boite, type Desc } from './tailles.ts';

const FEN = { w: 1600, h: 1000 };
const boite = (left: number, top: number, width: number, height: number): Boite => ({ left, top, width, height, right: left + width, bottom: top + height });
const reglages: Desc = { x: 'l', y: 'b', centre: false, marges: { t: 54, r: 16, b: 26, l: 16 }, min: { w: 300, h: 200 } };
const apropos: Desc = { x: 'r', y: 'b', centre: true, marges: { t: 16, r: 16, b: 16, l: 16 }, min: { w: 360, h: 240 } };

describe('a floating panel dragged by an edge', () => {
  it.each<[string, Desc, Boite, 'x' | 'y' | 'coin', number, number, { w: number; h: number }]>([
    ['settings: left edge 100 px left widens by 100', reglages, boite(1164, 56, 420, 600), 'x', -100, 0, { w: 520, h: 600 }],
    ['settings: stops at the window margin', reglages, boite(1164, 56, 420, 600), 'x', -5000, 0, { w: 1584 - 16, h: 600 }],
    ['settings: not below its minimum', reglages, boite(1164, 56, 420, 600), 'x', 500, 0, { w: 300, h: 600 }],
    ['settings: corner changes both', reglages, boite(1164, 56, 420, 600), 'coin', -10, 20, { w: 430, h: 620 }],
    ['settings: height handle only its height', reglages, boite(1164, 56, 420, 600), 'y', -10, 5000, { w: 420, h: 1000 - 26 - 56 }],
    ['About: right edge by 50 widens by 100', apropos, boite(500, 200, 600, 400), 'x', 50, 0, { w: 700, h: 400 }],
    ['a panel already smaller than its minimum', reglages, boite(1400, 56, 250, 600), 'x', 40, 0, { w: 250, h: 600 }],
  ])('%s', (_n, d, r, p, dx, dy, attendu) => {
    expect(tailleTiree(d, p, { w: r.width, h: r.height }, dx, dy, bornes(d, r, FEN))).toEqual(attendu);
  });

  it('keeps the edge opposite the dragged one for a panel placed by its opener', () => {
    expect(origineFixe(reglages, boite(1164, 56, 420, 600), 520, 600)).toEqual({ left: 1064, top: 56 });
  });

  it('keyboard steps 16 px towards the free edge, twice for a centred panel', () => {
    const r = boite(1164, 56, 420, 600);
    expect(tailleClavier(reglages, 'w', 420, 'ArrowLeft', bornes(reglages, r, FEN))).toBe(436);
    expect(tailleClavier(reglages, 'w', 420, 'ArrowRight', bornes(reglages, r, FEN))).toBe(404);
    expect(tailleClavier(apropos, 'w', 600, 'ArrowRight', bornes(apropos, boite(500, 200, 600, 400), FEN))).toBe(632);
    expect(tailleClavier(reglages, 'h', 600, 'ArrowLeft', bornes(reglages, r, FEN))).toBeNull();
  });

  it('the menu opens below its anchor, above it when there is no room, else at the bottom', () => {
    expect(placeMenu(boite(100, 100, 30, 30), 200, 300, FEN)).toEqual({ left: 100, top: 136 });
    expect(placeMenu(boite(1550, 900, 30, 30), 200, 300, FEN)).toEqual({ left: 1392, top: 594 });
    expect(placeMenu(boite(100, 100, 30, 30), 200, 990, FEN)).toEqual({ left: 100, top: 8 });
  });
});

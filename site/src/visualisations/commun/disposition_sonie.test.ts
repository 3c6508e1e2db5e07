import { describe, expect, test } from 'vitest';
import { disposerSonie, hauteurTete, polices } from './disposition_sonie.ts';

// Text widths of a monospaced font (0.6 em a character) and a condensed one (0.55 em).
const mono = (t: string, px: number) => t.length * 0.6 * px;
const etroit = (t: string, px: number) => t.length * 0.55 * px;
/** The cells' texts across a cell, and the value's line across the column, as the view draws them. */
function tient(u: number) {
  return (big: number, small: number, mid: number, cw: number, vw: number): boolean => {
    const ligne = mono('−88.8', big) + 6 * u + etroit('LUFS', small) + 12 * u + etroit('−88.8 LU par rapport à −14', small);
    const cellule = Math.max(etroit('INSTANTANÉE', small), mono('−88.8', mid) + 4 * u + etroit('dBTP', small)) + 8 * u;
    return ligne <= vw && cellule <= cw;
  };
}

describe('loudness view layout', () => {
  test.each([
    // [panel w, h, pixel ratio]: wide panels too short for two rows of cells
    [1280, 180, 1],
    [1280, 150, 1],
    [1000, 160, 1],
    [2560, 300, 2],
  ])('a %i × %i panel (ratio %i) too short for two rows puts the four cells on one widened row that holds their texts', (w, h, u) => {
    const d = disposerSonie(w, h, u, false, tient(u));
    expect(d.large).toBe(true);
    expect(d.enLigne).toBe(true);
    expect(d.vw).toBeCloseTo(
      Math.max(Math.max(190 * u, Math.min(0.3 * w, 320 * u * Math.min(1.5, Math.max(0.72, Math.min(h / u / 250, w / u / 900))))), Math.min(0.46 * w, 520 * u)),
      6,
    );
    expect(d.big).toBeGreaterThanOrEqual(18 * u);
    // The head and the row of cells within the column's height, the texts within their cells.
    expect(d.yCellules + d.hc).toBeLessThanOrEqual(d.vy + d.vh);
    expect(tient(u)(d.big, d.small, d.mid, d.vw / 4, d.vw)).toBe(true);
    // The graph starts right of the widened column.
    expect(d.gx).toBeGreaterThanOrEqual(d.vx + d.vw + d.marge);
    expect(d.gx + d.gw).toBeLessThanOrEqual(w);
  });

  test('at 1280 × 180 the cells sharing one row no longer overlap: in the old narrow column a cell was narrower than its value', () => {
    const u = 1;
    const d = disposerSonie(1280, 180, u, false, tient(u));
    const etroite = Math.max(190, Math.min(0.3 * 1280, 320 * 0.72)) / 4;
    const p = polices(d.big, u);
    expect(mono('−88.8', p.mid) + 4 + etroit('dBTP', p.small)).toBeGreaterThan(etroite);
    expect(d.vw / 4).toBeGreaterThan(mono('−88.8', p.mid) + 4 + etroit('dBTP', p.small));
  });

  test('a tall wide panel keeps two rows of two cells in its column, the big font as the rule gives it', () => {
    const d = disposerSonie(1280, 500, 1, false, tient(1));
    expect(d.enLigne).toBe(false);
    const k = Math.min(1.5, Math.max(0.72, Math.min(500 / 250, 1280 / 900)));
    expect(d.vw).toBeCloseTo(Math.max(190, Math.min(0.3 * 1280, 320 * k)), 6);
    expect(d.big).toBe(Math.round(Math.min(0.34 * d.vh, 0.2 * d.vw, 54 * k)));
    expect(d.yCellules - d.vy + 2 * d.hc).toBeLessThanOrEqual(d.vh);
  });

  test('a panel so short that nothing fits keeps the big font at 18 units', () => {
    for (const u of [1, 2]) expect(disposerSonie(1280 * u, 60 * u, u, false, () => false).big).toBe(18 * u);
  });

  test('the values on top of a narrow panel: four on a row at 420 units wide, else two, the big font never shrunk', () => {
    const large = disposerSonie(800, 600, 1, false);
    expect(large.large).toBe(false);
    expect(large.enLigne).toBe(true);
    const etroit = disposerSonie(400, 600, 1, false);
    expect(etroit.enLigne).toBe(false);
    for (const d of [large, etroit]) {
      expect(d.big).toBe(
        Math.round(Math.min(0.34 * d.vh, 0.2 * d.vw, 54 * Math.min(1.5, Math.max(0.72, Math.min(600 / 250, (d === large ? 800 : 400) / 900))))),
      );
      expect(d.gy).toBe(d.vy + d.vh + d.marge);
    }
  });

  test('stage mode drops the 40 units left for the panel buttons', () => {
    expect(disposerSonie(1280, 300, 1, false).vx - disposerSonie(1280, 300, 1, true).vx).toBe(40);
  });

  test('with the cells on one row the distance to −14 leaves the line under the value', () => {
    expect(hauteurTete(40, 11, 1, false) - hauteurTete(40, 11, 1, true)).toBe(11 + 4);
  });
});

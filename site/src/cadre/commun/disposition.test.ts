import { describe, expect, it } from 'vitest';
import { layDefault, layLire, layNorm, layPlace, leavesOf, partageDefaut, widDeplacer, widValide, zoneDepot, type Arbre } from './disposition.ts';

const P = new Set(['viz', 'bar', 'tree', 'list']);
const CLES = [...P];
const def = () => layDefault({ hauteur: 800 });

describe('layNorm', () => {
  it.each<[string, unknown, Arbre | null]>([
    ['unknown leaf dropped', { t: 'row', c: ['tree', 'x', 'list'], z: [1, 2, 3] }, { t: 'row', c: ['tree', 'list'], z: [1, 3] }],
    ['one child replaced by it', { t: 'col', c: [{ t: 'row', c: ['list'], z: [1] }] }, 'list'],
    ['bar weighted 0, bad weights 1', { t: 'col', c: ['viz', 'bar', 'list'], z: [-2, 5, 'x'] }, { t: 'col', c: ['viz', 'bar', 'list'], z: [1, 0, 1] }],
    [
      'same orientation flattened',
      { t: 'col', c: ['viz', { t: 'col', c: ['bar', 'tree', 'list'], z: [0, 1, 3] }], z: [1, 2] },
      { t: 'col', c: ['viz', 'bar', 'tree', 'list'], z: [1, 0, 0.5, 1.5] },
    ],
    ['malformed node dropped', { t: 'diag', c: ['viz'] }, null],
    ['nothing left', { t: 'row', c: ['a', 'b'] }, null],
  ])('%s', (_n, entree, attendu) => {
    expect(layNorm(entree, P)).toEqual(attendu);
  });

  it('reads a stored tree back, or the default when a panel is missing or it does not parse', () => {
    const bon = { t: 'col', c: ['viz', 'bar', { t: 'row', c: ['list', 'tree'], z: [1, 1] }], z: [1, 0, 2] };
    expect(layLire(bon, CLES, def)).toEqual(bon);
    expect(layLire({ t: 'col', c: ['viz', 'bar', 'list'], z: [1, 0, 1] }, CLES, def)).toEqual(def());
    expect(layLire('list', CLES, def)).toEqual(def());
    expect(layLire(null, CLES, def)).toEqual(def());
  });
});

describe('layDefault', () => {
  it.each([
    ['top', { t: 'col', c: ['viz', 'bar', { t: 'row', c: ['tree', 'list'], z: [0.22, 0.78] }], z: [0.33, 0, 1 - 0.33] }],
    ['bottom', { t: 'col', c: [{ t: 'row', c: ['tree', 'list'], z: [0.22, 0.78] }, 'bar', 'viz'], z: [1 - 0.33, 0, 0.33] }],
  ])('dock %s', (dock, attendu) => {
    expect(layDefault({ dock, hauteur: 900 })).toEqual(attendu);
  });
  it('takes the old height fraction, clamped', () => {
    const t = layDefault({ waveHf: 0.5, hauteur: 1030 }) as { z: number[] };
    expect(t.z[0]).toBeCloseTo((0.5 * 1030) / 800);
    expect((layDefault({ waveHf: 5, hauteur: 1030 }) as { z: number[] }).z[0]).toBe(0.7);
  });
});

describe('layPlace', () => {
  const base: Arbre = { t: 'col', c: ['viz', 'bar', { t: 'row', c: ['tree', 'list'], z: [0.22, 0.78] }], z: [0.33, 0, 1 - 0.33] };

  it('siblings along the axis only change order, keeping their sizes', () => {
    expect(layPlace(base, 'list', 'tree', 'left', P)).toEqual({
      t: 'col',
      c: ['viz', 'bar', { t: 'row', c: ['list', 'tree'], z: [0.78, 0.22] }],
      z: [0.33, 0, 1 - 0.33],
    });
    expect(layPlace(base, 'list', 'tree', 'right', P)).toEqual(base);
  });

  it('swaps two leaves, weights staying with the places', () => {
    expect(layPlace(base, 'viz', 'list', 'swap', P)).toEqual({
      t: 'col',
      c: ['list', 'bar', { t: 'row', c: ['tree', 'viz'], z: [0.22, 0.78] }],
      z: [0.33, 0, 1 - 0.33],
    });
  });

  it('the top edge makes it the first child of the outer column with its share', () => {
    const r = layPlace(base, 'list', 'root', 'top', P) as { t: string; c: Arbre[]; z: number[] };
    expect(r.t).toBe('col');
    expect(r.c).toEqual(['list', 'viz', 'bar', 'tree']);
    const s = r.z.reduce((a, b) => a + b, 0);
    expect(r.z[0]! / s).toBeCloseTo(0.6);
  });

  it('the top edge over a row wraps that row in a new column', () => {
    const rang: Arbre = { t: 'row', c: ['tree', { t: 'col', c: ['bar', 'list'], z: [0, 1] }, 'viz'], z: [1, 2, 1] };
    expect(layPlace(rang, 'viz', 'root', 'top', P)).toEqual({
      t: 'col',
      c: ['viz', { t: 'row', c: ['tree', { t: 'col', c: ['bar', 'list'], z: [0, 1] }], z: [1, 2] }],
      z: [0.33, 1 - 0.33],
    });
  });

  it('a panel beside another of the same axis takes its share of that panel', () => {
    const r = layPlace(base, 'viz', 'list', 'right', P) as { c: Arbre[] };
    expect(r.c[1]).toEqual({ t: 'row', c: ['tree', 'list', 'viz'], z: [0.22, 0.78 * 0.62, 0.78 * 0.38] });
  });

  it('the bar always weighs 0 and its neighbour keeps its whole weight', () => {
    const r = layPlace(base, 'bar', 'list', 'top', P);
    const t = r as { c: Arbre[]; z: number[] };
    expect(t.c[0]).toBe('viz');
    expect(t.c[1]).toEqual({ t: 'row', c: ['tree', { t: 'col', c: ['bar', 'list'], z: [0, 0.8] }], z: [0.22, 0.78] });
    const next = layPlace(base, 'tree', 'bar', 'bottom', P) as { c: Arbre[]; z: number[] };
    expect(next.c).toEqual(['viz', 'bar', 'tree', 'list']);
    expect(next.z[1]).toBe(0);
    expect(next.z[2]! / (next.z[0]! + next.z[2]! + next.z[3]!)).toBeCloseTo(0.3);
    for (const side of ['left', 'right', 'top', 'bottom'] as const) {
      const m = layPlace(base, 'bar', 'root', side, P);
      expect(leavesOf(m).sort()).toEqual([...CLES].sort());
      const trouve = (n: Arbre): number | null => {
        if (typeof n === 'string') return null;
        const i = n.c.indexOf('bar');
        if (i >= 0) return n.z[i]!;
        for (const c of n.c) {
          const v = trouve(c);
          if (v !== null) return v;
        }
        return null;
      };
      expect(trouve(m)).toBe(0);
    }
  });
});

describe('zoneDepot', () => {
  const boite = { left: 0, top: 0, width: 1000, height: 800 };
  const panneaux = [
    { k: 'viz', r: { left: 0, top: 0, width: 1000, height: 300 } },
    { k: 'list', r: { left: 300, top: 380, width: 700, height: 420 } },
  ];
  it.each([
    ['far outside', -30, 400, null],
    ['edge (ties: top first)', 10, 10, { target: 'root', side: 'top' }],
    ['left edge', 10, 400, { target: 'root', side: 'left' }],
    ['middle of a panel', 650, 590, { target: 'list', side: 'swap' }],
    ['left part of a panel', 340, 590, { target: 'list', side: 'left' }],
    ['lower part of a panel', 650, 760, { target: 'list', side: 'bottom' }],
    ['over the dragged panel', 500, 150, null],
    ['between panels', 150, 500, undefined],
  ])('%s', (_n, x, y, attendu) => {
    expect(zoneDepot(x, y, boite, panneaux, 'viz')).toEqual(attendu);
  });
});

describe('partageDefaut and small blocks', () => {
  it('folders and files in a row: .22 for the folders', () => {
    const [a, b] = partageDefaut('row', 'tree', 'list', 2);
    expect(a).toBeCloseTo(0.44);
    expect(b).toBeCloseTo(1.56);
    expect(partageDefaut('row', null, 'tree', 1)).toEqual([0.78, 0.21999999999999997]);
    expect(partageDefaut('col', null, null, 4)).toEqual([2, 2]);
  });
  it('placement: valid only with the four blocks once; a move clamps its index', () => {
    expect(widValide({ l: ['trk'], c: ['ctl'], r: ['vsel', 'vol'], head: [] })).not.toBeNull();
    expect(widValide({ l: ['trk', 'trk'], c: ['ctl'], r: ['vol'], head: [] })).toBeNull();
    expect(widValide({ l: ['trk'], c: ['ctl'], r: ['vsel', 'vol'] })).toBeNull();
    expect(widDeplacer({ l: ['trk'], c: ['ctl'], r: ['vsel', 'vol'], head: [] }, 'vol', 'l', 9)).toEqual({
      l: ['trk', 'vol'],
      c: ['ctl'],
      r: ['vsel'],
      head: [],
    });
    expect(widDeplacer({ l: ['trk'], c: ['ctl'], r: ['vsel', 'vol'], head: [] }, 'trk', 'r', 0).r).toEqual(['trk', 'vsel', 'vol']);
  });
});

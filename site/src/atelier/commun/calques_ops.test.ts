import { describe, expect, it } from 'vitest';
import {
  ajouterCalque,
  angleMolette,
  basculerSolo,
  calqueCache,
  cibleOrdre,
  collerCalque,
  cvDef,
  cvLayer,
  debutTrait,
  decalageDeplace,
  deplacerCalque,
  dupliquerCalque,
  echelleMolette,
  finTrait,
  indexCollage,
  prolongerTrait,
  renommerCalque,
  tagsCalque,
  traitCoeur,
  TRAIT_NOMBRES_MAX,
  vitesseDefilement,
  type Calque,
  type Creation,
} from './index.ts';

function creation(...types: string[]): Creation {
  return {
    id: 'c1',
    name: 'Essai',
    ...cvDef(
      {},
      {},
      types.map((t, i) => cvLayer(t, { id: `l${i}` })),
    ),
  };
}
const ids = (c: Creation) => c.layers.map((l) => l.id);

describe('layer operations', () => {
  it('pastes in front of the selected layer, or at the very front with the background selected', () => {
    const c = creation('bars', 'ring', 'pulse');
    expect([indexCollage(c, 'bg'), indexCollage(c, 'l0'), indexCollage(c, 'l2'), indexCollage(c, 'gone')]).toEqual([0, 0, 2, 0]);
    const clip = { ...c.layers[2]!, solo: true };
    const a = collerCalque(c, clip, 'bg');
    const b = collerCalque(c, clip, 'l1');
    expect(ids(c)).toEqual([a.id, 'l0', b.id, 'l1', 'l2']);
    expect([a.solo, b.solo, a.type]).toEqual([false, false, 'pulse']);
    expect(new Set(ids(c)).size).toBe(5);
  });

  it('keeps the copy as it was: later changes of the source do not reach the pasted layer', () => {
    const c = creation('bars');
    const clip = JSON.parse(JSON.stringify(c.layers[0])) as Calque;
    c.layers[0]!['c1'] = '#123456';
    const autre = creation('ring');
    const L = collerCalque(autre, clip, 'bg');
    expect(L['c1']).not.toBe('#123456');
    L['c1'] = '#abcdef';
    expect(clip['c1']).not.toBe('#abcdef');
  });

  it('duplicates just in front of the source; adds at the front or in front of a layer', () => {
    const c = creation('bars', 'ring');
    const d = dupliquerCalque(c, 'l1')!;
    expect(ids(c)).toEqual(['l0', d.id, 'l1']);
    const front = ajouterCalque(c, 'text');
    const before = ajouterCalque(c, 'fire', 'l1');
    expect(ids(c)).toEqual([front.id, 'l0', d.id, before.id, 'l1']);
    expect(dupliquerCalque(c, 'nope')).toBeNull();
  });

  it('solo moves from one layer to another; off shows the shown layers, hidden ones stay hidden', () => {
    const c = creation('bars', 'ring', 'pulse');
    c.layers[2]!['on'] = false;
    expect(basculerSolo(c, 'l0')).toBe(true);
    expect(basculerSolo(c, 'l1')).toBe(true);
    expect(c.layers.map((l) => l['solo'])).toEqual([false, true, false]);
    expect(c.layers.map((l) => calqueCache(c, l))).toEqual([true, false, true]);
    expect(basculerSolo(c, 'l1')).toBe(false);
    expect(c.layers.map((l) => calqueCache(c, l))).toEqual([false, false, true]);
  });

  it('a name left empty or equal to the type label clears the user name', () => {
    const L = cvLayer('bars');
    for (const [texte, attendu] of [
      ['  Mes barres ', 'Mes barres'],
      ['', ''],
      ['Barres', ''],
      ['x'.repeat(60), 'x'.repeat(40)],
    ] as const) {
      renommerCalque(L, texte, 'Barres');
      expect(L['name']).toBe(attendu);
    }
  });

  it('reorders to the target index counted among the other rows', () => {
    // Middles of the other rows at 15, 45, 75: a pointer at 50 is below two of them.
    expect([cibleOrdre([15, 45, 75], 0), cibleOrdre([15, 45, 75], 50), cibleOrdre([15, 45, 75], 200)]).toEqual([0, 2, 3]);
    const c = creation('bars', 'ring', 'pulse');
    expect(deplacerCalque(c, 0, 2)).toBe(true);
    expect(ids(c)).toEqual(['l1', 'l2', 'l0']);
    expect(deplacerCalque(c, 1, 1)).toBe(false);
    expect(ids(c)).toEqual(['l1', 'l2', 'l0']);
  });

  it('scrolls faster deeper into the 44 px band near an edge, up to 1,200 px/s', () => {
    expect([vitesseDefilement(44), vitesseDefilement(100), vitesseDefilement(22), vitesseDefilement(0), vitesseDefilement(-30)]).toEqual([
      0, 0, 675, 1200, 1200,
    ]);
  });
});

describe('row tags', () => {
  it('lists the band, kaleidoscope, blend up to its parenthesis, series, echoes and animations', () => {
    const L = cvLayer('bars', { band: 'bass', kal: 6, blend: 'mask', rep: 4, ecN: 3, mods: { alpha: { src: 'bass', amt: 0.5, rate: 0.25, beats: 1 } } });
    expect(tagsCalque(L)).toEqual(['Graves', '×6', 'Masque', 'série ×4', 'échos ×3', 'animé']);
    expect(tagsCalque(cvLayer('bars', { kal: 1 }))).toEqual(['Tout']);
    // A type without a band shows none.
    expect(tagsCalque(cvLayer('text', { band: 'bass' }))).toEqual([]);
  });
});

describe('strokes', () => {
  it('records points relative to the anchor in units of the smaller side, 4 decimals', () => {
    // 800 × 400 canvas, anchor at the middle: (400, 200).
    const t = debutTrait(500, 100, 800, 400, 0.5, 0.5);
    expect(t.pts).toEqual([0.25, -0.25]);
    expect(debutTrait(401, 200, 800, 300, 0.5, 0.5).pts).toEqual([0.0033, 0.1667]);
  });

  it('skips points nearer than 2.5 px; a single click becomes a dot', () => {
    const t = debutTrait(100, 100, 400, 400, 0, 1);
    expect(prolongerTrait(t, 101, 101, 400, 400, 0, 1)).toBe(false);
    expect(finTrait(t)).toEqual([0.25, 0.25, 0.251, 0.25]);
    expect(prolongerTrait(t, 103, 100, 400, 400, 0, 1)).toBe(true);
    expect(finTrait(t)).toHaveLength(4);
  });

  it('stops growing at 4,000 points, and the next stroke starts afresh', () => {
    const t = debutTrait(0, 0, 1000, 1000, 0, 1);
    for (let i = 1; i < 5000; i++) prolongerTrait(t, (i % 100) * 3, Math.floor(i / 100) * 3, 1000, 1000, 0, 1);
    expect(finTrait(t)).toHaveLength(TRAIT_NOMBRES_MAX);
    const u = debutTrait(0, 0, 1000, 1000, 0, 1);
    expect(prolongerTrait(u, 10, 0, 1000, 1000, 0, 1)).toBe(true);
  });

  it('draws the thumbnail heart with 65 points, 3 decimals', () => {
    const h = traitCoeur();
    expect(h).toHaveLength(130);
    expect(h.every((v) => Math.round(v * 1000) / 1000 === v)).toBe(true);
    expect([h[0], h[1]]).toEqual([0, -0.094]);
  });
});

describe('moving and the wheel', () => {
  it('moves by the travel, one axis with Shift, steps of 0.05 with Ctrl, 3 decimals', () => {
    // Width 500, height 250.
    expect(decalageDeplace(0, 0, 60, -25, 500, 250, false, false)).toEqual({ ox: 0.12, oy: 0.1 });
    expect(decalageDeplace(0, 0, 60, 0, 500, 250, false, true)).toEqual({ ox: 0.1, oy: 0 });
    expect(decalageDeplace(0.2, 0.3, 60, 10, 500, 250, true, false)).toEqual({ ox: 0.32, oy: 0.3 });
    expect(decalageDeplace(0.2, 0.3, 5, -50, 500, 250, true, false)).toEqual({ ox: 0.2, oy: 0.5 });
    expect(decalageDeplace(0, 0, 1, 0, 3000, 100, false, false)).toEqual({ ox: 0, oy: 0 });
  });

  it('scales by 1.06 per notch within 0.01..30 and turns by 5° per notch', () => {
    expect(echelleMolette(1, 1)).toBe(1.06);
    expect(echelleMolette(1, -1)).toBe(0.943);
    expect(echelleMolette(29.9, 1)).toBe(30);
    expect(echelleMolette(0.0101, -1)).toBe(0.01);
    expect([angleMolette(0, 1), angleMolette(0, -1), angleMolette(12.5, -2)]).toEqual([-5, 5, 22.5]);
  });
});

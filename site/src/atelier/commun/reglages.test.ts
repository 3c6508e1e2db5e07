import { describe, expect, it } from 'vitest';
import { cvLayer } from './creation.ts';
import { CV_TYPES, typeCalque } from './types_calques.ts';
import { clesConditions, fmtRatio, FMTS, lireFormat, lirePlis, RATIO_LECTEUR_DEFAUT, reglageVisible, sectionPliee, studioResize } from './reglages.ts';

describe('preview formats and box', () => {
  it('gives each format its ratio, the player band measured or 5 before any measure', () => {
    expect(FMTS.map((f) => f.k)).toEqual(['free', '169', 'player', '11', '916']);
    expect(fmtRatio('free', 3)).toBeNull();
    expect(fmtRatio('169', null)).toBeCloseTo(16 / 9);
    expect(fmtRatio('916', null)).toBeCloseTo(9 / 16);
    expect(fmtRatio('11', 7)).toBe(1);
    expect(fmtRatio('player', null)).toBe(RATIO_LECTEUR_DEFAUT);
    expect(RATIO_LECTEUR_DEFAUT).toBe(5);
    expect(fmtRatio('player', 6.4)).toBe(6.4);
    for (const bad of [0, -1, Number.NaN, Infinity]) expect(fmtRatio('player', bad)).toBe(5);
    expect(lireFormat('916')).toBe('916');
    for (const v of [undefined, null, 'wide', 169, {}]) expect(lireFormat(v)).toBe('free');
  });

  it('fits the largest centred box of the ratio, pixels at the ratio capped at 1.5', () => {
    // [area w, h, ratio, dpr] → [x, y, w, h, pixels w, h]
    const cas: [number, number, number | null, number, number[]][] = [
      [800, 400, null, 1, [0, 0, 800, 400, 800, 400]],
      [1000, 400, 5, 1, [0, 100, 1000, 200, 1000, 200]],
      [1000, 100, 5, 1, [250, 0, 500, 100, 500, 100]],
      [900, 600, 1, 1, [150, 0, 600, 600, 600, 600]],
      [600, 900, 16 / 9, 1, [0, 281.25, 600, 337.5, 600, 338]],
      [400, 300, null, 2, [0, 0, 400, 300, 600, 450]],
      [400, 300, null, 1.25, [0, 0, 400, 300, 500, 375]],
      [0, 0, 1, 2, [0, 0, 0, 0, 1, 1]],
      [0.2, 0.2, null, 1, [0, 0, 0.2, 0.2, 1, 1]],
    ];
    for (const [aw, ah, r, dpr, att] of cas) {
      const b = studioResize(aw, ah, r, dpr);
      expect([b.x, b.y, b.w, b.h, b.pw, b.ph], `${aw}×${ah} r=${r} dpr=${dpr}`).toEqual(att);
      expect(b.dpr).toBe(Math.min(dpr, 1.5));
    }
    expect(studioResize(100, 100, null, Number.NaN).dpr).toBe(1);
  });
});

describe('section folds', () => {
  const sans = cvLayer('bars');
  const avec = cvLayer('bars', { rep: 3, ecN: 2 });
  it('unfolds what was never stored, except copies and echoes of a layer without them', () => {
    for (const k of ['snd', 'shape:bars', 'pos', 'col', 'bg', 'trail', 'cam', 'fin']) expect(sectionPliee({}, k, sans)).toBe(false);
    expect(sectionPliee({}, 'rep', sans)).toBe(true);
    expect(sectionPliee({}, 'echo', sans)).toBe(true);
    expect(sectionPliee({}, 'rep', avec)).toBe(false);
    expect(sectionPliee({}, 'echo', avec)).toBe(false);
  });
  it('keeps what the user stored, for every layer', () => {
    const p = { pos: true, rep: true, echo: false };
    expect(sectionPliee(p, 'pos', sans)).toBe(true);
    expect(sectionPliee(p, 'pos', avec)).toBe(true);
    expect(sectionPliee(p, 'rep', avec)).toBe(true);
    expect(sectionPliee(p, 'echo', sans)).toBe(false);
  });
  it('reads only boolean entries of the stored state', () => {
    expect(lirePlis({ a: true, b: 'x', c: false, d: 1 })).toEqual({ a: true, c: false });
    for (const v of [null, [true], 'x', 3]) expect(lirePlis(v)).toEqual({});
  });
});

describe('conditions of type settings', () => {
  it('shows a conditioned setting only for its listed values', () => {
    const d = typeCalque('text')!;
    const L = cvLayer('text');
    expect(d.when?.['text']).toBeDefined();
    const [autre, valeurs] = d.when!['text']!;
    expect(clesConditions(d).has(autre)).toBe(true);
    for (const v of valeurs) expect(reglageVisible(d, 'text', { ...L, [autre]: v })).toBe(true);
    expect(reglageVisible(d, 'text', { ...L, [autre]: 'title' })).toBe(false);
    // A setting without condition always shows.
    expect(reglageVisible(d, 'size', { ...L, [autre]: 'title' })).toBe(true);
  });
  it('reads the type default for a value the layer does not hold', () => {
    for (const [id, d] of Object.entries(CV_TYPES))
      for (const [cle, [autre, valeurs]] of Object.entries(d.when ?? {})) {
        const L: Record<string, unknown> = { type: id };
        expect(reglageVisible(d, cle, L), `${id}.${cle}`).toBe(valeurs.includes(d.def[autre]));
      }
  });
});

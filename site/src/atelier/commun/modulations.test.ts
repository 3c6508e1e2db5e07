import { describe, expect, it } from 'vitest';
import { composer, traduire } from '../../cadre/commun/langues.ts';
import { TABLES } from '../../langues/index.ts';
import { ETIQUETTES_MODULATIONS, TEXTES_MODULATIONS } from '../textes.ts';
import {
  COMMON_BORNES,
  COMMON_NUMS,
  CV_COMMON,
  FX_BORNES,
  FX_DEF,
  FX_NUMS,
  MOD_NUMS,
  MOD_SEP,
  MOD_SRC,
  barre,
  calc,
  cvFix,
  cvLayer,
  cvModApply,
  cvModPlace,
  cvSig,
  cvSpecs,
  horsPlage,
  lireCouleur,
  lireSaisie,
  modChoisie,
  pasAimant,
  pasClavier,
  specDe,
  texteValeur,
  valeurGlissee,
  valeurPas,
  type Creation,
  type EntreeNum,
  type MesureChamp,
  type Modulation,
  type SonsMod,
} from './index.ts';

const FR = composer('fr', (c) => (c === 'fr' ? { ui: { ...TABLES.find((t) => t.code === 'fr')!.bloc.ui, ...TEXTES_MODULATIONS['fr'] } } : null));

/** A quiet features record, with what a case sets. */
function sons(over: Partial<SonsMod> = {}): SonsMod {
  return { t: 0, lv: {}, kick: 0, hat: 0, snare: 0, att: 0, ksS: 0, krS: 0, per: 0.5, bc: 0, prog: 0, width: 0, pan: 0, bright: 0, note: 0, push: 0, ...over };
}

const mod = (src: string, over: Partial<Modulation> = {}): Modulation => ({ src, amt: 0.5, rate: 0.25, beats: 1, ...over });

/** The entry of a setting by key, among every table. */
function entree(cle: string): EntreeNum {
  const e = [...Object.values(COMMON_NUMS), ...Object.values(FX_NUMS)].flat().find((x) => x[0] === cle);
  if (!e) throw new Error(cle);
  return e;
}

function champ(cle: string): MesureChamp {
  const [, , min, max, step, o] = entree(cle);
  return { min, max, step, u: o?.unit, hard: specDe(entree(cle)).hard };
}

describe('typed calculation', () => {
  it.each([
    ['49', 49],
    ['100/3', 100 / 3],
    ['2*25', 50],
    ['2×25', 50],
    ['2x25', 50],
    ['10÷4', 2.5],
    ['(2+3)*4', 20],
    ['1 + 2 × 3', 7],
    ['8-2-1', 5],
    ['8/2/2', 2],
    ['1,5', 1.5],
    ['.5', 0.5],
    ['-3', -3],
    ['−3', -3],
    ['--3', 3],
    ['+4', 4],
    ['2-(-3)', 5],
    ['-(1+1)*3', -6],
    ['50 %', 50],
  ])('%s gives %d', (texte, v) => {
    expect(calc(texte)).toBeCloseTo(v, 12);
  });

  it.each(['', 'abc', '100/0', '1/(2-2)', '2**3', '5.', '.', '1.2.3', '(2+3', '2+3)', '2+', '()', '*2', '1,2,3'])('%j gives no value', (texte) => {
    expect(calc(texte)).toBeNull();
  });

  it('reads deep parentheses without running out of stack, and refuses absurd depth', () => {
    expect(calc('('.repeat(50) + '7' + ')'.repeat(50))).toBe(7);
    expect(calc('('.repeat(100000) + '7' + ')'.repeat(100000))).toBeNull();
  });
});

describe('typed values in shown units', () => {
  it('reads percent fields ×100 and clamps to the hard limits', () => {
    const echelle = champ('scale');
    expect(lireSaisie('1,5', echelle)).toEqual({ genre: 'valeur', v: 0.015 });
    expect(lireSaisie('150', echelle)).toEqual({ genre: 'valeur', v: 1.5 });
    expect(lireSaisie('(2+3)*4', echelle)).toEqual({ genre: 'valeur', v: 0.2 });
    expect(lireSaisie('(2+3)*4', champ('angle'))).toEqual({ genre: 'valeur', v: 20 });
    expect(lireSaisie('99999', echelle)).toEqual({ genre: 'valeur', v: 30 });
    expect(lireSaisie('0', echelle)).toEqual({ genre: 'valeur', v: 0.01 });
    // Between the range and the hard limits: kept.
    expect(lireSaisie('500', echelle)).toEqual({ genre: 'valeur', v: 5 });
  });

  it('reports an unreadable text and ignores an empty one', () => {
    for (const texte of ['100/0', '2**3']) {
      const s = lireSaisie(texte, champ('scale'));
      expect(s).toEqual({ genre: 'illisible', texte });
      expect(traduire(FR, 'field.st.unread', { v: texte })).toBe(`Valeur non reconnue : « ${texte} ».`);
    }
    expect(lireSaisie('   ', champ('scale'))).toEqual({ genre: 'vide' });
  });
});

describe('shown values', () => {
  it.each([
    [-0.004, 0.01, '%', '0 %'],
    [-0.2, 0.01, '%', '-20 %'],
    [1.5, 0.01, '%', '150 %'],
    [0.995, 0.001, '%', '99,5 %'],
    [90, 1, '°', '90°'],
    [-45, 1, '°/s', '-45 °/s'],
    [0.12, 0.01, 's', '0,12 s'],
    [2.5, 0.1, 'px', '2,5 px'],
    [0.25, 0.01, 'Hz', '0,25 Hz'],
    [-0.0004, 0.001, '', '0,000'],
    [7, 1, '', '7'],
    [0.25, 0.25, '', '0,25'],
    [0.75, 0.25, '', '0,75'],
    [2, 0.25, '', '2,00'],
    [1.5, 0.5, '', '1,5'],
  ] as const)('%d (step %d, %s) reads %s', (v, step, u, texte) => {
    expect(texteValeur(v, step, u, ',')).toBe(texte);
  });

  it('fills the bar from the zero point when the range straddles 0', () => {
    expect(barre(-0.25, -0.5, 0.5)).toEqual({ de: 0.25, a: 0.5 });
    expect(barre(0.25, -0.5, 0.5)).toEqual({ de: 0.5, a: 0.75 });
    expect(barre(0.5, 0, 1)).toEqual({ de: 0, a: 0.5 });
    expect(barre(5, 0, 1)).toEqual({ de: 0, a: 1 });
    expect([horsPlage(5, 0, 1), horsPlage(1, 0, 1), horsPlage(-0.01, 0, 1)]).toEqual([true, false, true]);
  });
});

describe('steps and drags', () => {
  it('snaps by the unit or a twentieth of the range', () => {
    expect(['angle', 'spin', 'sens', 'ecN', 'rep', 'fbBlur', 'ecGap'].map((k) => pasAimant(champ(k)))).toEqual([15, 15, 0.05, 1, 1, 0.2, 0.02]);
    const [, , min, max, step, o] = MOD_NUMS.rate;
    expect(pasAimant({ min, max, step, u: o?.unit })).toBe(0.2);
  });

  it('takes the step with Shift, the snap step with Ctrl, five steps under 1 otherwise', () => {
    const sens = champ('sens');
    expect([
      pasClavier(sens, { shift: false, ctrl: false }),
      pasClavier(sens, { shift: true, ctrl: false }),
      pasClavier(sens, { shift: false, ctrl: true }),
    ]).toEqual([0.05, 0.01, 0.05]);
    expect(pasClavier(champ('rep'), { shift: false, ctrl: false })).toBe(1);
    expect(valeurPas(sens, 1, 3, { shift: false, ctrl: false })).toBe(1.15);
    expect(valeurPas(sens, 2.98, 1, { shift: false, ctrl: false })).toBe(3);
  });

  it('lets a drag started beyond the range move between the range and its start', () => {
    const c: MesureChamp = { min: 0, max: 1, step: 0.01, u: '%', hard: [0, 10] };
    const sans = { shift: false, ctrl: false };
    expect(valeurGlissee(c, 5, -30, 300, sans)).toBe(4.9);
    expect(valeurGlissee(c, 5, 600, 300, sans)).toBe(5);
    expect(valeurGlissee(c, 5, -10000, 300, sans)).toBe(0);
    expect(valeurGlissee(c, 0.5, -30, 300, { shift: true, ctrl: false })).toBe(0.49);
    expect(valeurGlissee(c, 0.5, 13, 300, { shift: false, ctrl: true })).toBe(0.55);
    // A narrow field counts as 60 px.
    expect(valeurGlissee(c, 0, 6, 20, sans)).toBe(0.1);
    // The hard limits win over the range.
    expect(valeurGlissee(champ('trail'), 0.5, 10000, 300, sans)).toBe(0.98);
    expect(valeurGlissee({ min: 0, max: 1, step: 0.01, hard: [0, 0.9] }, 0.5, 10000, 300, sans)).toBe(0.9);
  });
});

describe('colour codes', () => {
  it.each([
    ['F37', '#ff3377'],
    ['#FF3377', '#ff3377'],
    ['0a0B0c', '#0a0b0c'],
    ['#ff3d7', null],
    ['#ggg', null],
    ['#1234567', null],
    ['', null],
  ])('%j reads %j', (texte, v) => {
    expect(lireCouleur(texte)).toBe(v);
  });
});

describe('animated settings', () => {
  const specs = cvSpecs('bars');

  it('swings a continuous rotation ±180 °/s around its stored speed with a slow oscillation of 4 s', () => {
    const l = cvLayer('bars', { spin: 30, mods: { spin: mod('lfo') } });
    const a = (t: number) => cvModApply(l, l.mods, specs, sons({ t }))['spin'];
    expect([0, 1, 2, 3, 4, 5].map(a)).toEqual([30, 210, 30, -150, 30, 210]);
    expect(a(0.5)).toBe(Math.round(30 + 180 * Math.SQRT1_2));
    expect(l['spin']).toBe(30);
  });

  it('keeps a count whole when a band level moves it, from either form of the levels', () => {
    const l = cvLayer('bars', { rep: 0, mods: { rep: mod('bass', { amt: 0.37 }) } });
    const parNom = cvModApply(l, l.mods, specs, sons({ lv: { bass: 0.5 } }))['rep'];
    const parListe = cvModApply(l, l.mods, specs, sons({ lv: [0, 0, 0.5, 0, 0, 0, 0] }))['rep'];
    expect([parNom, parListe]).toEqual([3, 3]); // 0.37 × 12 × 0.65 = 2.886
    expect(cvModApply(l, l.mods, specs, sons({ lv: { bass: 0.9 } }))['rep']).toBe(4); // the level counts at most 1
  });

  it('runs the tempo sources on the beat counter, a cycle lasting the beats per cycle (0.25 at least)', () => {
    const beat = (bc: number, beats: number) => cvSig(mod('beat', { beats }), sons({ bc }));
    // 0.25 beats per cycle: four waves per beat.
    for (const bc of [1 / 16, 5 / 16, 9 / 16, 13 / 16]) expect(beat(bc, 0.25)).toBeCloseTo(1, 12);
    expect(beat(3 / 16, 0.25)).toBeCloseTo(-1, 12);
    for (const bc of [0.1, 0.37, 1.9]) expect(beat(bc, 0.1)).toBe(beat(bc, 0.25));
    expect(beat(0.5, 2)).toBeCloseTo(1, 12);
    expect(beat(0.5, 0)).toBeCloseTo(0, 12); // missing beats: 1
    expect([1.5, 2.75].map((bc) => cvSig(mod('beatsaw', { beats: 1 }), sons({ bc })))).toEqual([0.5, 0.75]);
    expect(cvSig(mod('beatsaw', { beats: 4 }), sons({ bc: 1.5 }))).toBe(0.375);
  });

  it.each([
    ['saw', { t: 1 }, 0.25],
    ['saw', { t: 5 }, 0.25],
    ['sq', { t: 1 }, 1],
    ['sq', { t: 3 }, -1],
    ['sq', { t: 0.02 }, 6 * Math.sin(2 * Math.PI * 0.02 * 0.25)],
    ['rand', { t: 2 }, 0.6 * Math.sin(2.1 * 0.25 * 2 + 1.3) + 0.4 * Math.sin(3.7 * 0.25 * 2 + 4.1)],
    ['push', { push: 1.5 }, 0.5],
    ['kick', { kick: 0.7 }, 0.7],
    ['att', { att: 0.2 }, 0.2],
    ['kstep', { ksS: 0.8 }, 0.8],
    ['krand', { krS: -0.4 }, -0.4],
    ['air', { lv: { air: 0.5 } }, 0.65],
    ['pan', { pan: -0.3 }, -0.3],
    ['note', { note: 0.25 }, 0.25],
    ['prog', { prog: 0.9 }, 0.9],
    ['nothing', { kick: 1, t: 1 }, 0],
    ['toString', { t: 1 }, 0],
  ] as const)('%s reads %j as %d', (src, f, v) => {
    expect(cvSig(mod(src), sons(f))).toBeCloseTo(v, 12);
  });

  it('takes a missing or zero speed as 0.25 Hz', () => {
    const F = sons({ t: 1 });
    expect(cvSig(mod('lfo', { rate: 0 }), F)).toBeCloseTo(1, 12);
    expect(cvSig(mod('lfo', { rate: 1 }), F)).toBeCloseTo(0, 12);
  });

  it('clamps to the hard limits, keeps values between the range and them', () => {
    const l = cvLayer('bars', { alpha: 1, scale: 1, mods: { alpha: mod('kick', { amt: 1 }), scale: mod('kick', { amt: 10 }) } });
    expect(cvModApply(l, l.mods, specs, sons({ kick: 1 }))).toMatchObject({ alpha: 1, scale: 30 });
    expect(cvModApply(l, l.mods, specs, sons({ kick: 0.05 }))).toMatchObject({ alpha: 1, scale: 1 + 10 * 2.9 * 0.05 });
    const fx = { ...FX_DEF, trail: 0.9 };
    expect(cvModApply(fx, { trail: mod('kick', { amt: 1 }) }, cvSpecs('fx'), sons({ kick: 1 }))['trail']).toBe(0.995);
  });

  it('ignores unknown sources and keys without a spec; the stored settings never change', () => {
    const l = cvLayer('bars', { alpha: 0.5 });
    const F = sons({ kick: 1, t: 1, lv: { all: 1 } });
    expect(cvModApply(l, undefined, specs, F)).toBe(l);
    expect(cvModApply(l, {}, specs, F)).toBe(l);
    expect(cvModApply(l, { blend: mod('kick'), band: mod('all'), constructor: mod('kick'), inconnu: mod('kick') }, specs, F)).toBe(l);
    const m = cvModApply(l, { alpha: mod('zzz', { amt: 1 }), glow: mod('kick', { amt: 1 }) }, specs, F);
    expect(m).not.toBe(l);
    expect([m['alpha'], m['glow'], l['glow']]).toEqual([0.5, 1, 0]);
    // A key the record lacks starts from 0.
    expect(cvModApply({} as Record<string, unknown>, { glow: mod('kick', { amt: 0.5 }) }, specs, F)['glow']).toBe(0.5);
  });

  it('places the live marker on the unrounded value within the range', () => {
    const s = cvSpecs('bars')['rep']!;
    expect(cvModPlace(0, mod('kick', { amt: 0.5 }), s, sons({ kick: 0.1 }))).toBeCloseTo(0.05, 12);
    expect(cvModPlace(10, mod('kick', { amt: 1 }), s, sons({ kick: 1 }))).toBe(1);
  });

  it('keeps amount, speed and beats when another source is chosen', () => {
    expect(modChoisie('lfo')).toEqual({ src: 'lfo', amt: 0.5, rate: 0.25, beats: 1 });
    expect(modChoisie('beat', { src: 'lfo', amt: -2, rate: 3, beats: 4 })).toEqual({ src: 'beat', amt: -2, rate: 3, beats: 4 });
  });
});

describe('the settings tables', () => {
  it('match the numbers of the record and the limits of its repair', () => {
    const communs = Object.values(COMMON_NUMS).flat();
    expect(communs.map((e) => e[0]).sort()).toEqual(
      Object.keys(CV_COMMON)
        .filter((k) => typeof CV_COMMON[k] === 'number')
        .sort(),
    );
    for (const e of communs) expect([e[0], specDe(e).hard]).toEqual([e[0], COMMON_BORNES[e[0]]]);
    const effets = Object.values(FX_NUMS).flat();
    expect(effets.map((e) => e[0]).sort()).toEqual(
      Object.keys(FX_DEF)
        .filter((k) => typeof FX_DEF[k] === 'number')
        .sort(),
    );
    for (const e of effets) expect([e[0], specDe(e).hard]).toEqual([e[0], FX_BORNES[e[0]]]);
    expect(Object.keys(cvSpecs('fx')).sort()).toEqual(effets.map((e) => e[0]).sort());
    // A type without numeric settings of its own (the scene layer) has the common ones only.
    expect(Object.keys(cvSpecs('ulma')).length).toBe(communs.length);
    expect(cvSpecs('bars')).toBe(cvSpecs('bars'));
    expect(['kal', 'ecN', 'rep', 'angle', 'fbRot'].map((k) => cvSpecs('fx')[k]?.int ?? cvSpecs('bars')[k]!.int)).toEqual([true, true, true, true, true]);
    expect(cvSpecs('bars')['sens']!.int).toBe(false);
  });

  it('keep through the repair every value the fields under an animation accept', () => {
    const [amt, beats, rate] = [MOD_NUMS.amt, MOD_NUMS.beats, MOD_NUMS.rate].map((e) => specDe(e).hard);
    const bords = (src: string, i: 0 | 1): Modulation => ({ src, amt: amt![i], rate: rate![i], beats: beats![i] });
    const c = cvFix(
      { id: 'x', name: 'x', bg: {}, fx: {}, layers: [], fxMods: { trail: bords('lfo', 0), vig: bords('beat', 1) } } as unknown as Creation,
      'Sans nom',
    );
    expect(c.fxMods).toEqual({ trail: bords('lfo', 0), vig: bords('beat', 1) });
  });

  it('have their texts and labels in every language', () => {
    const etiquettes = [...Object.values(COMMON_NUMS).flat(), ...Object.values(FX_NUMS).flat(), ...Object.values(MOD_NUMS)].map((e) => e[1]);
    for (const [code, table] of Object.entries(ETIQUETTES_MODULATIONS)) {
      for (const lab of etiquettes) expect([code, lab, typeof table[lab]]).toEqual([code, lab, 'string']);
      expect([code, Object.keys(table).length]).toEqual([code, etiquettes.length]);
    }
    const fr = TEXTES_MODULATIONS['fr']!;
    for (const [cle, lab] of MOD_SRC) expect(fr[`mod.src.${cle}`]).toBe(lab);
    for (const [cle, texte] of Object.entries(MOD_SEP)) expect(fr[`mod.sep.${cle}`]).toBe(texte);
    for (const table of Object.values(TEXTES_MODULATIONS)) expect(Object.keys(table).sort()).toEqual(Object.keys(fr).sort());
  });
});

import { describe, expect, it } from 'vitest';
import { TYPES_MATIERES } from './calques_matieres.ts';
import { CV_COMMON, cvFix, cvLayer, type Creation } from './creation.ts';
import { chladni, figureSable, SAB_LO, SAB_MODES } from './sable.ts';
import { cvNewF } from './sons.ts';
import { mmss, motsDe, NOMS_TEXTE_FR, texteSource } from './sources_texte.ts';
import { FRANCAIS_MATIERES, LABELS_MATIERES } from '../textes_calques_matieres.ts';

const TYPES = Object.entries(TYPES_MATIERES);

const creation = (layers: Creation['layers']): Creation => ({ id: 'c1', name: 'x', bg: {} as Creation['bg'], fx: {}, layers });

describe('the data of the texture, own and composing layer types', () => {
  it('has the 23 types', () => {
    expect(TYPES.map(([id]) => id)).toEqual([
      'particles',
      'confetti',
      'fire',
      'smoke',
      'sand',
      'flow',
      'waves',
      'aurora',
      'hole',
      'galaxy',
      'stars',
      'rain',
      'bolt',
      'net',
      'grid',
      'plasma',
      'cells',
      'glow',
      'draw',
      'text',
      'ptext',
      'image',
      'clone',
    ]);
  });

  it.each(TYPES)('%s: every setting shown has a default, numbers within their limits, choices among their values', (_, d) => {
    const defs: Record<string, unknown> = { ...CV_COMMON, ...d.def };
    for (const r of d.ui ?? []) {
      const [cle] = r;
      expect(Object.hasOwn(defs, cle), cle).toBe(true);
      const v = defs[cle];
      if (typeof r[2] === 'number') {
        const [, , min, max, pas] = r as readonly [string, string, number, number, number];
        expect(typeof v, cle).toBe('number');
        expect(min).toBeLessThan(max);
        expect(pas).toBeGreaterThan(0);
        const lim = d.lim?.[cle];
        expect(lim, `${cle} has hard limits`).toBeDefined();
        // The field's range lies within the hard limits, the default within both.
        expect(lim![0]).toBeLessThanOrEqual(min);
        expect(lim![1]).toBeGreaterThanOrEqual(max);
        expect(v as number).toBeGreaterThanOrEqual(min);
        expect(v as number).toBeLessThanOrEqual(max);
      } else if (Array.isArray(r[2])) {
        const valeurs = (r[2] as readonly (readonly [string, string])[]).map((x) => x[0]);
        expect(d.choix?.[cle], cle).toEqual(valeurs);
        expect(valeurs).toContain(v);
      } else if (r[2] === 'b') expect(typeof v, cle).toBe('boolean');
    }
    for (const [cle, [autre, vals]] of Object.entries(d.when ?? {})) {
      expect(
        d.ui!.some((r) => r[0] === cle),
        cle,
      ).toBe(true);
      expect(
        d.ui!.some((r) => r[0] === autre),
        autre,
      ).toBe(true);
      for (const v of vals) expect(typeof v).toBe(typeof defs[autre]);
    }
    for (const [cle, [a, b]] of Object.entries(d.lim ?? {})) {
      expect(typeof defs[cle], cle).toBe('number');
      expect(defs[cle] as number).toBeGreaterThanOrEqual(a);
      expect(defs[cle] as number).toBeLessThanOrEqual(b);
    }
  });

  it.each(TYPES)('%s: the repair keeps every default as it is', (type) => {
    const L = cvLayer(type, { id: 'l1' });
    const avant = JSON.parse(JSON.stringify(L));
    const c = cvFix(creation([L]), 'Sans nom');
    expect(c.layers[0]).toEqual(avant);
  });

  it('the repair bounds the values by the types’ limits and choices and keeps strokes and texts', () => {
    const c = cvFix(
      creation([
        { id: 'l1', type: 'particles', rate: 99, shape: 'triangle', spread: -5 },
        { id: 'l2', type: 'draw', strokes: [[0.1, 0.2, 0.3, 0.4]], prog: 'loop' },
        { id: 'l3', type: 'text', src: 'words', text: 'un/deux/trois', font: 'mono' },
        { id: 'l4', type: 'clone', blur: 99, blend: 'nope' },
      ]),
      'Sans nom',
    );
    expect(c.layers[0]).toMatchObject({ rate: 5, shape: 'dot', spread: 0 });
    expect(c.layers[1]).toMatchObject({ strokes: [[0.1, 0.2, 0.3, 0.4]], prog: 'loop' });
    expect(c.layers[2]).toMatchObject({ src: 'words', text: 'un/deux/trois', font: 'mono' });
    expect(c.layers[3]).toMatchObject({ blur: 40, blend: 'screen', scale: 0.6, kal: 6, kalMir: true, alpha: 0.8 });
  });
});

describe('the text sources', () => {
  const F = cvNewF();

  it.each([
    [0, '0:00'],
    [9.99, '0:09'],
    [61, '1:01'],
    [3600 + 5, '60:05'],
    [-3, '0:00'],
    [NaN, '0:00'],
  ])('%s s reads %s', (s, texte) => expect(mmss(s)).toBe(texte));

  it('formats each source from the features', () => {
    const G = {
      ...cvNewF(),
      demo: false,
      med: { rec: { nom: 'x', chemin: '/musique/Un air.flac' }, t: 65, dur: 200 },
      per: 0.5,
      chord: 21,
      notePc: 9,
      key: '',
    };
    expect(texteSource('title', G, '', 0)).toBe('Un air');
    expect(texteSource('elapsed', G, '', 0)).toBe('1:05');
    expect(texteSource('left', G, '', 0)).toBe('−2:15');
    expect(texteSource('bpm', { ...G, per: 0.508 }, '', 0)).toBe('118 BPM');
    expect(texteSource('chord', G, '', 0)).toBe('Lam');
    expect(texteSource('chord', { ...G, chord: 5 }, '', 0)).toBe('Fa');
    expect(texteSource('chord', { ...G, chord: -1 }, '', 0)).toBe('—');
    expect(texteSource('note', G, '', 0)).toBe('La');
    expect(texteSource('note', { ...G, notePc: -1 }, '', 0)).toBe('—');
    expect(texteSource('key', G, '', 0)).toBe('Tonalité…');
    expect(texteSource('key', { ...G, key: '0' }, '', 0)).toBe('Do majeur');
    expect(texteSource('key', { ...G, key: '21' }, '', 0)).toBe('La mineur');
    expect(texteSource('key', { ...G, key: '24' }, '', 0)).toBe('24');
    expect(texteSource('lufs', { ...G, lufs: -9.96 }, '', 0)).toBe('−10,0 LUFS');
    expect(texteSource('lufs', { ...G, lufs: -70 }, '', 0)).toBe('— LUFS');
    expect(texteSource('lufs', { ...G, lufs: -Infinity }, '', 0)).toBe('— LUFS');
    expect(texteSource('free', G, 'Bonjour', 3)).toBe('Bonjour');
  });

  it('shows the demonstration’s values and a title when no track is loaded', () => {
    expect(texteSource('key', F, '', 0)).toBe('La mineur');
    expect(texteSource('lufs', F, '', 0)).toBe('−14,0 LUFS');
    expect(texteSource('title', F, '', 0)).toBe('Titre du morceau');
    expect(texteSource('bpm', F, '', 0)).toBe('120 BPM');
  });

  it('shows one word per hit, round again after the last', () => {
    expect(motsDe(' un / deux //trois ')).toEqual(['un', 'deux', 'trois']);
    expect([0, 1, 2, 3].map((r) => texteSource('words', F, 'un/deux/trois', r))).toEqual(['un', 'deux', 'trois', 'un']);
    expect(texteSource('words', F, ' / ', 1)).toBe('');
  });
});

describe('the Chladni figures of the sand layer', () => {
  it('fixed numbers, equal ones made different', () => {
    expect(figureSable(true, 3, 3, 4, 600)).toEqual([3, 4]);
    expect(figureSable(true, 2, 5, 4, 600)).toEqual([2, 5]);
    expect(figureSable(true, 0, 1, -1, 600)).toEqual([1, 2]);
  });

  it('one figure per pitch class along the circle of fifths, the simpler ones on small plates', () => {
    expect(figureSable(false, 3, 3, 0, 600)).toEqual([...SAB_MODES[0]!]);
    expect(figureSable(false, 3, 3, 7, 600)).toEqual([...SAB_MODES[1]!]);
    expect(figureSable(false, 3, 3, 2, 200)).toEqual([...SAB_LO[2]!]);
    expect(figureSable(false, 3, 3, -1, 600, [4, 9])).toEqual([4, 9]);
    const toutes = new Set(Array.from({ length: 12 }, (_, pc) => figureSable(false, 1, 1, pc, 600).join()));
    expect(toutes.size).toBe(12);
  });

  it('every figure has nodal lines: f vanishes on the diagonal and changes sign', () => {
    for (const [n, m] of [...SAB_MODES, ...SAB_LO]) {
      expect(Math.abs(chladni(n, m, 0.3, 0.3))).toBeLessThan(1e-9);
      let pos = 0;
      for (let i = 0; i < 50; i++) if (chladni(n, m, (i * 0.137) % 1, (i * 0.291) % 1) > 0) pos++;
      expect(pos).toBeGreaterThan(0);
      expect(pos).toBeLessThan(50);
    }
  });
});

describe('the labels of these types in the other languages', () => {
  const francais = new Set<string>([
    NOMS_TEXTE_FR.sansTitre,
    NOMS_TEXTE_FR.tonaliteAttente,
    NOMS_TEXTE_FR.tonaliteDemo,
    NOMS_TEXTE_FR.majeur,
    NOMS_TEXTE_FR.mineur,
  ]);
  for (const [, d] of TYPES) {
    francais.add(d.lab);
    for (const r of d.ui ?? []) {
      francais.add(r[1]);
      if (Array.isArray(r[2])) for (const [, lab] of r[2] as readonly (readonly [string, string])[]) francais.add(lab);
    }
  }

  it.each(Object.entries(LABELS_MATIERES))('%s has every label, and only those', (_, table) => {
    for (const f of francais) expect(table[f], f).toBeTruthy();
    expect(new Set(FRANCAIS_MATIERES)).toEqual(francais);
    expect(FRANCAIS_MATIERES.length, 'each French text once').toBe(francais.size);
  });
});

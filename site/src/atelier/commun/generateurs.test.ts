import { describe, expect, it } from 'vitest';
import { FRANCAIS_MODELES, LABELS_MODELES_TR, TEXTES_MODELES } from '../textes_modeles.ts';
import {
  COMMON_NUMS,
  CV_TPL,
  FONDS_PLEINS,
  FX_NUMS,
  TPL_CAT,
  TPL_VIDE,
  creaPalette,
  creaVariant,
  creerAtelier,
  cvDef,
  cvFix,
  cvLayer,
  cvRandShape,
  cvRandTrail,
  cvRandomize,
  cvSurprise,
  defautsCalque,
  desSection,
  hslHex,
  hueTurn,
  LABELS_MODELES,
  modeleDe,
  PALETTES,
  typeCalque,
  type Calque,
  type Creation,
  type Hasard,
} from './index.ts';

/** A seeded random source (mulberry32). */
function graine(s: number): Hasard {
  let a = s >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const creation = (corps: ReturnType<typeof cvSurprise>, name = 'x'): Creation => ({ id: 'c1', name, ...corps });
const copie = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;
/** The creation as the record's repair leaves it. */
const reparee = (c: Creation): Creation => cvFix(copie(c), 'Sans nom');

const nombresUi = (type: string) =>
  (typeCalque(type)?.ui ?? []).filter((u) => typeof u[2] === 'number') as unknown as [string, string, number, number, number][];

describe('colours', () => {
  it('turns HSL into lower-case hex and turns hues around the circle', () => {
    const cas: [[number, number, number], string][] = [
      [[0, 100, 50], '#ff0000'],
      [[120, 100, 50], '#00ff00'],
      [[-120, 100, 50], '#0000ff'],
      [[600, 100, 50], '#0000ff'],
      [[30, 0, 50], '#808080'],
      [[200, 100, 100], '#ffffff'],
      [[200, 60, 0], '#000000'],
      [[210, 50, 25], '#204060'],
    ];
    for (const [[h, s, l], hex] of cas) expect([h, s, l, hslHex(h, s, l)]).toEqual([h, s, l, hex]);
    expect(hueTurn('#ff0000', 120)).toBe('#00ff00');
    expect(hueTurn('#204060', 360)).toBe('#204060');
    expect(hueTurn('#808080', 90)).toBe('#808080');
    expect(hueTurn('pas une couleur', 10)).toBe('pas une couleur');
  });
});

describe('the random layer and the section dice', () => {
  it('draws every type setting within its field, keeps texts, images and drawings, and keeps the record valid', () => {
    const r = graine(7);
    for (const type of ['text', 'ptext', 'draw', 'image', 'bars', 'particles', 'ulma', 'clone']) {
      for (let k = 0; k < 50; k++) {
        const d = defautsCalque(type);
        const propres = {
          ...('text' in d ? { text: 'Mon texte' } : {}),
          ...('strokes' in d ? { strokes: [[0, 0, 1, 1]] } : {}),
          ...('img' in d ? { img: PNG } : {}),
        };
        const L = cvLayer(type, propres);
        cvRandomize(L, 200, r);
        expect(L).toMatchObject(propres);
        for (const [cle, , min, max, pas] of nombresUi(type)) {
          const v = L[cle] as number;
          if (cle === 'x' || cle === 'y') expect(v >= 0.3 && v <= 0.7).toBe(true);
          else expect([cle, v >= min && v <= max]).toEqual([cle, true]);
          if (pas >= 1) expect(Number.isInteger(v)).toBe(true);
        }
        expect([(L['alpha'] as number) >= 0.7, (L['alpha'] as number) <= 1, ['add', 'normal'].includes(L['blend'] as string)]).toEqual([true, true, true]);
        if (L['kal'] === 1) expect(L['kalMir']).toBe(false);
        const c = creation({ ...cvDef(), layers: [L] });
        expect(reparee(c).layers[0]).toEqual(L);
      }
    }
  });

  it('leaves the scene layer’s shape alone, and the effects dice stay within their draws', () => {
    const L = cvLayer('ulma');
    const avant = copie(L);
    expect(cvRandShape(L, graine(1))).toBe(false);
    expect(L).toEqual(avant);
    const r = graine(3);
    for (let k = 0; k < 200; k++) {
      const c = creation(cvDef());
      cvRandTrail(c.fx, r);
      const fx = c.fx as Record<string, number>;
      expect(fx['trail']! >= 0.3 && fx['trail']! <= 0.9).toBe(true);
      expect(Number.isInteger(fx['fbRot']) && Number.isInteger(fx['fbHue'])).toBe(true);
      expect(Math.round(fx['fbBlur']! * 10)).toBe(fx['fbBlur']! * 10);
      expect(desSection('cam', c, null, r)).toBe(true);
      expect(Math.abs(fx['camSpin']!) <= 15 && fx['camZoom']! <= 0.6).toBe(true);
      expect(desSection('pos', c, null, r)).toBe(false);
    }
  });
});

describe('the random creation', () => {
  it('holds 2 to 5 layers, at most one background-filling layer, last, normal, without glow, at 0.3 to 0.6 opacity', () => {
    const r = graine(2026);
    const nombres = new Set<number>();
    let avecFond = 0;
    for (let k = 0; k < 1000; k++) {
      const c = creation(cvSurprise(r));
      const n = c.layers.length;
      nombres.add(n);
      expect(n >= 2 && n <= 5).toBe(true);
      const pleins = c.layers.map((L, i) => [L, i] as const).filter(([L]) => FONDS_PLEINS.has(L.type));
      expect(pleins.length).toBeLessThanOrEqual(1);
      if (pleins.length) {
        avecFond++;
        const [L, i] = pleins[0]!;
        expect([i, L['blend'], L['glow']]).toEqual([n - 1, 'normal', 0]);
        expect((L['alpha'] as number) >= 0.3 && (L['alpha'] as number) <= 0.6).toBe(true);
      }
      for (const [i, L] of c.layers.entries()) {
        expect(['image', 'draw', 'ptext'].includes(L.type)).toBe(false);
        if (L.type === 'text') expect([i, L['src']]).toEqual([0, 'title']);
      }
      // Everything is within the record's fields: the repair changes nothing.
      expect(reparee(c)).toEqual(c);
    }
    expect([...nombres].sort()).toEqual([2, 3, 4, 5]);
    expect(avecFond).toBeGreaterThan(100);
  });
});

describe('the variant', () => {
  /** Creations to move: random ones, every template, and values already out of their ranges. */
  function sujets(r: Hasard): Creation[] {
    const liste = CV_TPL.map((t) => creation(t.maker()));
    for (let k = 0; k < 1000 - liste.length; k++) liste.push(creation(cvSurprise(r)));
    return liste;
  }

  it('never switches an effect on, keeps opacity, scale, rainbow extent and copy scale, keeps whole numbers whole', () => {
    const r = graine(99);
    const fxGroupes = [...FX_NUMS.trail, ...FX_NUMS.cam, ...FX_NUMS.fin].map((e) => e[0]);
    const entiersCommuns = ['kal', 'ecN', 'rep'];
    let bouge = 0;
    for (const c of sujets(r)) {
      const avant = copie(c);
      creaVariant(c, r);
      for (const k of fxGroupes) if (avant.fx[k] === 0) expect([k, c.fx[k]]).toEqual([k, 0]);
      expect([c.fx['bgKick'], c.fx['kickSens']]).toEqual([avant.fx['bgKick'], avant.fx['kickSens']]);
      for (const [i, L] of c.layers.entries()) {
        const A = avant.layers[i]!;
        for (const k of ['alpha', 'scale', 'span', 'repScale', 'kal']) expect([k, L[k]]).toEqual([k, A[k]]);
        for (const e of [...COMMON_NUMS.pos, ...COMMON_NUMS.col, ...COMMON_NUMS.rep, ...COMMON_NUMS.echo])
          if (A[e[0]] === 0) expect([e[0], L[e[0]]]).toEqual([e[0], 0]);
        for (const k of entiersCommuns) expect(Number.isInteger(L[k])).toBe(true);
        for (const [cle, , , , pas] of nombresUi(L.type))
          if (pas >= 1 && Number.isInteger(A[cle])) expect([cle, Number.isInteger(L[cle])]).toEqual([cle, true]);
        if (JSON.stringify(L) !== JSON.stringify(A)) bouge++;
      }
      expect(reparee(c)).toEqual(c);
    }
    expect(bouge).toBeGreaterThan(1000);
  });

  it('lets a value beyond its range stay there but takes it no further out', () => {
    const r = graine(5);
    for (let k = 0; k < 1000; k++) {
      // Bars: 56 by default, 8..160 in the field, up to 256 typed; a pulse's radius 0.01..0.6, down to 0 typed.
      const c = creation(cvDef({}, { trail: 0.995 }, [cvLayer('bars', { n: 200 }), cvLayer('pulse', { r: 0.004 }), cvLayer('bars', { n: 160 })]));
      creaVariant(c, r);
      const [a, b, d] = c.layers as [Calque, Calque, Calque];
      expect((a['n'] as number) <= 200 && (a['n'] as number) >= 8).toBe(true);
      expect((b['r'] as number) >= 0.004 && (b['r'] as number) <= 0.6).toBe(true);
      expect((d['n'] as number) <= 160).toBe(true);
      expect((c.fx['trail'] as number) <= 0.995).toBe(true);
    }
  });
});

describe('palettes', () => {
  it('recolour the background and each layer by its place, the fifth taking the first colours again', () => {
    const [, f1, f2, cols] = PALETTES[1]!;
    const c = creation(
      cvDef({ mode: 'radial' }, {}, [
        cvLayer('bars', { cmode: 'rainbow' }),
        cvLayer('ring', { cmode: 'one' }),
        cvLayer('ulma'),
        cvLayer('ulma', { own: true }),
        cvLayer('glow'),
      ]),
    );
    const scene = copie(c.layers[2]!);
    creaPalette(c, PALETTES[1]!);
    expect(c.bg).toMatchObject({ mode: 'radial', c1: f1, c2: f2 });
    expect(c.layers.map((L) => [L['cmode'], L['c1'], L['c2']])).toEqual([
      ['grad', cols[0], cols[1]],
      ['one', cols[1], cols[2]],
      [scene['cmode'], scene['c1'], scene['c2']],
      ['grad', cols[3], cols[0]],
      ['grad', cols[0], cols[1]],
    ]);
    expect(PALETTES).toHaveLength(12);
  });
});

describe('templates', () => {
  it('number 46, each listed once in the groups, the first "Cercle pulsé", each building a valid creation with fresh ids', () => {
    expect(CV_TPL).toHaveLength(46);
    expect(CV_TPL[0]!.label).toBe('Cercle pulsé');
    const groupes = TPL_CAT.flatMap((g) => g.templates.map((t) => t.label));
    expect([...groupes].sort()).toEqual(CV_TPL.map((t) => t.label).sort());
    expect(TPL_CAT.map((g) => g.templates.length)).toEqual([7, 11, 9, 10, 4, 4, 1]);
    for (const t of CV_TPL) {
      const a = creation(t.maker(), t.label);
      const b = t.maker();
      expect(a.layers.map((L) => L.id).some((id) => b.layers.some((M) => M.id === id))).toBe(false);
      for (const L of a.layers) {
        // Every setting a template names is a setting of its type.
        const connues = new Set([...Object.keys(defautsCalque(L.type)), 'id', 'type', 'mods']);
        expect([t.label, L.type, Object.keys(L).filter((k) => !connues.has(k))]).toEqual([t.label, L.type, []]);
      }
      const net = reparee(a);
      expect([t.label, net.layers.length, net.layers.map((L) => L.type)]).toEqual([t.label, a.layers.length, a.layers.map((L) => L.type)]);
      expect([t.label, net.layers.map((L) => Object.keys(L.mods ?? {}).sort())]).toEqual([t.label, a.layers.map((L) => Object.keys(L.mods ?? {}).sort())]);
      if (t.label !== TPL_VIDE) expect([t.label, a.layers.length > 0]).toEqual([t.label, true]);
    }
  });

  it('build the ones the record lists exactly', () => {
    const par = (label: string) => creation(CV_TPL.find((t) => t.label === label)!.maker());
    const respiration = par('Respiration');
    expect(respiration.fx).toMatchObject({ trail: 0.7, fbZoom: 0.12, fbRot: 6 });
    expect(respiration.layers[0]!.mods).toEqual({
      scale: { src: 'bass', amt: 0.35, rate: 0.25, beats: 1 },
      angle: { src: 'lfo', amt: 0.25, rate: 0.08, beats: 1 },
    });
    const tempo = par('Tonalité et tempo');
    expect(tempo.layers.map((L) => [L.type, L['src'] ?? L['pos']])).toEqual([
      ['text', 'title'],
      ['text', 'key'],
      ['text', 'bpm'],
      ['bars', 'bottom'],
    ]);
    expect(tempo.layers[2]).toMatchObject({ x: 0.515, align: 'left', font: 'mono', upper: false, bold: false, grow: 0.1, cmode: 'one', c1: '#f2a641' });
    expect(par('Aurore et étoiles filantes').layers.map((L) => [L.type, L['viz'] ?? L['n']])).toEqual([
      ['stars', 120],
      ['ulma', 'aurora'],
    ]);
    expect(par(TPL_VIDE)).toMatchObject({ bg: { mode: 'grad', c1: '#06080d', c2: '#0e1524' }, layers: [] });
  });

  it('name an empty creation "Ma visualisation", then "Ma visualisation 2"', () => {
    const at = creerAtelier({ tr: (k) => k, ecrire: () => true, dire: () => {}, plusTard: () => () => {} }, []);
    const vide = CV_TPL.find((t) => t.label === TPL_VIDE)!;
    const noms = [1, 2].map(() => at.nouvelle(modeleDe(vide, (l) => l, 'Ma visualisation')).name);
    expect(noms).toEqual(['Ma visualisation', 'Ma visualisation 2']);
    const cercle = at.nouvelle(modeleDe(CV_TPL[0]!, (l) => `«${l}»`, 'Ma visualisation'));
    expect([cercle.name, cercle.layers.length, at.ST.sel]).toEqual(['«Cercle pulsé»', 3, cercle.layers[0]!.id]);
  });
});

describe('texts', () => {
  it('give every key in the six languages and every template, group, palette and section label in the five others', () => {
    const cles = Object.keys(TEXTES_MODELES['fr']!).sort();
    for (const code of ['en', 'de', 'es', 'pt-BR', 'ja']) {
      expect([code, Object.keys(TEXTES_MODELES[code]!).sort()]).toEqual([code, cles]);
      const lab = LABELS_MODELES_TR[code]!.lab;
      for (const l of [...LABELS_MODELES, ...PALETTES.map((p) => p[0])]) expect([code, l, typeof lab[l]]).toEqual([code, l, 'string']);
    }
    for (const l of ['Forme', 'Position et mouvement', 'Copies en série', 'Échos dans le temps', 'Couleur et lumière', 'Traînée', 'Caméra'])
      expect(FRANCAIS_MODELES).toContain(l);
  });
});

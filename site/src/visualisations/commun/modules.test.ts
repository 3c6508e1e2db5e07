import { describe, expect, it, vi } from 'vitest';
import { hexNorm, paDer, vcOk, vcRgb, vcDans, vzxHex, vzxMixOk } from './couleurs.ts';
import {
  creerVzx,
  hzRow,
  notesModule,
  vzxBruit,
  vzxDef,
  vzxEtat,
  vzxF,
  vzxLibere,
  vzxPas,
  vzxRnd,
  type ContexteF,
  type ModuleViz,
  type SourceCouleurs,
} from './modules.ts';
import { creerMusique } from './musique.ts';
import { creerReactivite } from './reactivite.ts';
import { creerTrame } from './trame.ts';
import { sinus, trameA } from './essai_signal.ts';

const couleurs = (): SourceCouleurs => ({
  a: '#f5ac4d',
  b: '#6f1282',
  wa: '#6546a0',
  wb: '#2d76ae',
  acc: '#f240a8',
  head: '',
  bg: '#1d1d21',
  fg: '#e9e7e2',
  choix: null,
  cle: 'o',
  propres: {},
});

function contexte(p: Partial<ContexteF> = {}): ContexteF {
  return { now: 1000, t: 0, playing: true, w: 640, h: 360, dpr: 1, A: creerTrame(), P: creerReactivite(), MUS: creerMusique(), ...p };
}

function module(id: string, extra: Partial<ModuleViz> = {}): ModuleViz & { journal: string[] } {
  const journal: string[] = [];
  return {
    id,
    journal,
    init: (S) => {
      journal.push('init');
      S['n'] = 0;
    },
    pas: (S) => {
      S['n'] = (S['n'] as number) + 1;
    },
    dessin: () => {},
    ...extra,
  };
}

describe('module registry and state', () => {
  it('keeps the first of two modules with the same id and ignores one without an id', () => {
    const V = creerVzx();
    const a = module('m');
    expect(vzxDef(V, a)).toBe(true);
    expect(vzxDef(V, module('m'))).toBe(false);
    expect(vzxDef(V, module(''))).toBe(false);
    expect(V.defs.get('m')).toBe(a);
    expect(V.ids).toEqual(['m']);
  });

  it.each([
    ['with `taille` the state is kept and resized', true, ['init', 'taille'], 3],
    ['without it the state is released and made again', false, ['init', 'fin', 'init'], 1],
  ])('resizing the panel: %s', (_nom, avecTaille, attendu, n) => {
    const V = creerVzx();
    const m = module('m');
    if (avecTaille) m.taille = () => m.journal.push('taille');
    else m.fin = () => m.journal.push('fin');
    vzxDef(V, m);
    const k = { couleurs, piste: () => 'x' };
    vzxPas(V, 'm', contexte(), k);
    vzxPas(V, 'm', contexte({ now: 1016 }), k);
    vzxPas(V, 'm', contexte({ now: 1033, w: 800 }), k);
    expect(m.journal).toEqual(attendu);
    expect(V.S!['n']).toBe(n);
  });

  it('tells the module of a new track once, also at its first step', () => {
    const V = creerVzx();
    let morceaux = 0;
    const m = module('m', { morceau: () => morceaux++ });
    vzxDef(V, m);
    let piste = 'a';
    const k = { couleurs, piste: () => piste };
    vzxPas(V, 'm', contexte(), k);
    vzxPas(V, 'm', contexte(), k);
    piste = 'b';
    vzxPas(V, 'm', contexte(), k);
    expect(morceaux).toBe(2);
  });

  it('draws nothing on a panel of 8 px or less', () => {
    const V = creerVzx();
    const m = module('m');
    vzxDef(V, m);
    vzxPas(V, 'm', contexte({ h: 8 }), { couleurs, piste: () => null });
    expect(m.journal).toEqual([]);
  });

  it('without `fin`, the WebGL contexts held by the state are lost at once; with `fin`, only it runs and its error is ignored', () => {
    const perdre = vi.fn();
    const gl = () => ({ isContextLost: () => false, getExtension: (n: string) => (n === 'WEBGL_lose_context' ? { loseContext: perdre } : null) });
    const V = creerVzx();
    vzxDef(V, module('m'));
    vzxEtat(V, 'm', { couleurs, piste: () => null });
    V.S!['ctx'] = gl();
    V.S!['scene'] = { gl: gl() };
    V.S!['perdu'] = { isContextLost: () => true, getExtension: () => ({ loseContext: perdre }) };
    vzxLibere(V);
    expect(perdre).toHaveBeenCalledTimes(2);
    expect(V.S).toBeNull();

    const W = creerVzx();
    vzxDef(
      W,
      module('f', {
        fin: () => {
          throw new Error('x');
        },
      }),
    );
    vzxEtat(W, 'f', { couleurs, piste: () => null });
    W.S!['ctx'] = gl();
    expect(() => vzxLibere(W)).not.toThrow();
    expect(perdre).toHaveBeenCalledTimes(2);
  });
});

describe('frame record', () => {
  it('before any sound is a resting frame, and the analysis gives no pulse', () => {
    const V = creerVzx();
    const F = vzxF(V, contexte());
    expect(F).toMatchObject({ k: 1, loud: 0, boom: false, ton: -1, note: -1, lufsM: -70, lufsI: -70, td: null, freq: null, sr: 44100 });
    expect(F.an).toMatchObject({ ok: false, bpm: 0, phase: -1, temps: -1, mesure: -1, dureeTemps: 0, mes: 4 });
  });

  it('while playing copies the sound and the measures, loudness −70 when not finite, dt clamped to 0.001..0.1 s', () => {
    const V = creerVzx();
    const A = creerTrame();
    const x = sinus(8192, 48000, 440, 0.3);
    trameA(A, x, x, 8192);
    const MUS = creerMusique();
    MUS.key = 9;
    const cx = contexte({ A, MUS });
    const F = vzxF(V, cx);
    expect(F.dt).toBeCloseTo(1 / 60);
    expect(F.td).toBe(A.tdL);
    expect(F.freq).toBe(A.freq);
    expect(F.ton).toBe(9);
    expect(F.lufsM).toBe(-70);
    expect(F.an.phase).toBe(-1);
    expect(vzxF(V, { ...cx, now: 1000.2 }).dt).toBe(0.001);
    expect(vzxF(V, { ...cx, now: 5000 }).dt).toBe(0.1);
  });
});

describe('note colours of modules', () => {
  const L = (h: string) => vcOk(vzxHex(h))[0];
  const C = (h: string) => vcOk(vzxHex(h))[1];
  const base = notesModule(true, null);

  it('by default follow the circle of fifths at one lightness', () => {
    for (const h of base) expect(L(h)).toBeCloseTo(0.76, 1);
    expect(new Set(base).size).toBe(12);
  });

  it('with two chosen colours keep their lightness and take hues between the two along the circle of fifths', () => {
    const v = { a: '#ff0000', b: '#0000ff' };
    const n = notesModule(true, v);
    for (let pc = 0; pc < 12; pc++) expect(Math.abs(L(n[pc]!) - L(base[pc]!))).toBeLessThan(0.02);
    const h = (x: string) => vcOk(vzxHex(x))[2];
    // C (place 0) takes red's hue, F (place 11) blue's.
    expect(Math.abs(h(n[0]!) - vcOk(vzxHex('#ff0000'))[2])).toBeLessThan(3);
    expect(Math.abs(h(n[5]!) - vcOk(vzxHex('#0000ff'))[2])).toBeLessThan(3);
  });

  it('with a grey chosen twice are hue-less and keep their lightness', () => {
    const n = notesModule(true, { a: '#808080', b: '#808080' });
    for (let pc = 0; pc < 12; pc++) {
      expect(C(n[pc]!)).toBeLessThan(0.01);
      expect(Math.abs(L(n[pc]!) - L(base[pc]!))).toBeLessThan(0.02);
    }
  });

  it('with 12 chosen colours are those', () => {
    const d = Array.from({ length: 12 }, (_, i) => vcRgb(i * 20, 0, 0));
    expect(notesModule(false, { a: d[0]!, b: d[7]!, notes: d })).toEqual(d);
  });
});

describe('colour conversions', () => {
  it.each([
    ['#ABC', '#aabbcc'],
    ['a1b2c3', '#a1b2c3'],
    [' #A1B2C3 ', '#a1b2c3'],
    ['#abcd', null],
    ['red', null],
    [42, null],
  ])('%s reads as %s', (x, attendu) => expect(hexNorm(x)).toBe(attendu));

  it('sRGB → OKLCH → sRGB gives the colour back', () => {
    for (const h of ['#000000', '#ffffff', '#f5ac4d', '#6f1282', '#2d76ae', '#00ff00']) expect(vcRgb(...vcDans(...vcOk(vzxHex(h))))).toBe(h);
  });

  it('an out-of-gamut chroma is lowered, not clipped into another hue', () => {
    const [L, , h] = vcOk(vzxHex('#2d76ae'));
    const x = vcOk(vcDans(L, 0.9, h));
    expect(Math.abs(x[2] - h)).toBeLessThan(4);
  });

  it('the OKLab mix of orange and purple passes through pink, at the mean lightness', () => {
    const o = vcOk(vzxHex('#ff8000'));
    const p = vcOk(vzxHex('#8000ff'));
    const m = vcOk(vzxHex(vzxMixOk('#ff8000', '#8000ff', 0.5)));
    expect(m[0]).toBeCloseTo((o[0] + p[0]) / 2, 2);
    // Pink: between purple's hue and red, away from orange and brown.
    expect(m[2]).toBeGreaterThan(310);
    expect(m[2]).toBeLessThan(350);
  });

  it.each([
    ['the same colour twice: x itself', '#3a7bd5', '#808080', '#808080', '#3a7bd5'],
    ['lighter by the same amount', '#404040', '#404040', '#808080', '#808080'],
  ])('paDer: %s', (_nom, x, o1, o2, attendu) => {
    const r = vcOk(vzxHex(paDer(x, o1, o2)));
    const e = vcOk(vzxHex(attendu));
    expect(r[0]).toBeCloseTo(e[0], 2);
    expect(r[1]).toBeCloseTo(e[1], 2);
  });
});

describe('tools', () => {
  it('the seeded generator repeats its draws, stays in [0, 1), and seed 0 acts as 1', () => {
    const a = vzxRnd(7);
    const b = vzxRnd(7);
    const x = Array.from({ length: 1000 }, a);
    expect(Array.from({ length: 1000 }, b)).toEqual(x);
    expect(Math.min(...x)).toBeGreaterThanOrEqual(0);
    expect(Math.max(...x)).toBeLessThan(1);
    expect(vzxRnd(0)()).toBe(vzxRnd(1)());
  });

  it('the simplex noise is about −1..1, continuous, and 0 at a lattice vertex', () => {
    let mx = 0;
    for (let i = 0; i < 2000; i++) {
      const x = i * 0.37;
      const v = vzxBruit(x, x * 0.61, i * 0.05);
      mx = Math.max(mx, Math.abs(v));
      expect(Math.abs(vzxBruit(x + 1e-4, x * 0.61, i * 0.05) - v)).toBeLessThan(0.01);
    }
    expect(mx).toBeGreaterThan(0.5);
    expect(mx).toBeLessThanOrEqual(1.05);
    expect(vzxBruit(0, 0, 0)).toBeCloseTo(0, 6);
  });

  it('the perceived relief lights the band of a 1 kHz tone and gives zeros for silence', () => {
    const A = creerTrame();
    const x = sinus(8192, 48000, 1000, 0.3);
    trameA(A, x, x, 8192);
    const row = new Float32Array(24);
    for (let i = 0; i < 5; i++) hzRow(row, A.freq, 48000, 1, 'a', (u) => 20 * 1000 ** u);
    const i = row.indexOf(Math.max(...row));
    const f0 = 20 * 1000 ** (i / 24);
    const f1 = 20 * 1000 ** ((i + 1) / 24);
    expect(f0).toBeLessThanOrEqual(1000 * 1.2);
    expect(f1).toBeGreaterThanOrEqual(1000 / 1.2);
    const muet = new Float32Array(24).fill(0.5);
    hzRow(muet, new Float32Array(4096).fill(-Infinity), 48000, 1, 'b');
    expect([...muet].every((v) => v === 0)).toBe(true);
  });
});

import { beforeAll, describe, expect, it, vi } from 'vitest';
import { creerTrame, N_TD } from '../commun/index.ts';
import { CheminFactice, documentFactice } from './essai_toile.ts';

vi.stubGlobal('document', documentFactice());
vi.stubGlobal('window', globalThis);
vi.stubGlobal('Path2D', CheminFactice);

type Modules = {
  sable: typeof import('./sable.ts');
  ctl: typeof import('../sable_controles.ts');
  vitrail: typeof import('./vitrail.ts');
  bh: typeof import('./singularite.ts');
};
let M: Modules;

beforeAll(async () => {
  M = {
    sable: await import('./sable.ts'),
    ctl: await import('../sable_controles.ts'),
    vitrail: await import('./vitrail.ts'),
    bh: await import('./singularite.ts'),
  };
});

describe("Sable's plate", () => {
  it.each([
    ['a square plate on a panel 3 times wider than high still covers the panel', 900, 300, true, { x0: 0, y0: 0, lw: 900, lh: 300, Xm: 3 }],
    ['a square plate on a panel 2 times wider is centred', 600, 300, true, { x0: 150, y0: 0, lw: 300, lh: 300, Xm: 1 }],
    ['the full plate on a panel 2 times wider', 600, 300, false, { x0: 0, y0: 0, lw: 600, lh: 300, Xm: 2 }],
  ])('%s', (_n, w, h, carree, attendu) => {
    expect(M.sable.geometriePlaque(w, h, carree)).toEqual(attendu);
  });

  it('groups the modes of one frequency into one figure: (0, 10), (6, 8), (8, 6), (10, 0) on a square plate', () => {
    const g = M.sable.modesPlaque(1, 48000);
    const groupe = g.find((x) => [...x.n].includes(10) && [...x.m].includes(0));
    expect(groupe).toBeDefined();
    const paires = [...groupe!.n].map((n, i) => `${n},${groupe!.m[i]}`).sort();
    expect(paires).toEqual(['0,10', '10,0', '6,8', '8,6']);
    // Only even pairs, none of (0, 0), and the frequencies rise.
    for (const x of g) for (let i = 0; i < x.n.length; i++) expect((x.n[i]! % 2) + (x.m[i]! % 2)).toBe(0);
    expect(g.some((x) => [...x.n].some((n, i) => n === 0 && x.m[i] === 0))).toBe(false);
    for (let i = 1; i < g.length; i++) expect(g[i]!.w).toBeGreaterThan(g[i - 1]!.w);
    // The lowest, (0, 2) on a 0.4 m steel plate 1 mm thick: about 60 Hz.
    expect(g[0]!.w / (2 * Math.PI)).toBeCloseTo(60, 0);
  });

  it('passes the sound unchanged with every band on, and splits it into bands that sum back to its power', () => {
    const sr = 48000;
    const n = 48000;
    const son = (f: number) => Float32Array.from({ length: n }, (_, i) => Math.sin((2 * Math.PI * f * i) / sr));
    const puissance = (x: Float32Array) => x.slice(n / 2).reduce((a, v) => a + v * v, 0) / (n / 2);
    const tout = son(1000);
    M.sable.filtrerBandes(tout, n, 7, 250, 4000, sr, new Float64Array(48));
    expect(tout).toEqual(son(1000));
    for (const f of [60, 1000, 9000]) {
      const bandes = [1, 2, 4].map((b) => {
        const x = son(f);
        M.sable.filtrerBandes(x, n, b, 250, 4000, sr, new Float64Array(48));
        return puissance(x);
      });
      // Each tone lies in one band: lows, mids, highs.
      const k = f < 250 ? 0 : f < 4000 ? 1 : 2;
      expect(bandes[k]).toBeGreaterThan(0.45);
      for (let j = 0; j < 3; j++) if (j !== k) expect(bandes[j]).toBeLessThan(0.02);
    }
  });

  it('leaves the sand where it is in silence, and moves it with a tone', () => {
    const v = M.sable.SABLE;
    const etat = v.etat();
    const A = creerTrame();
    const a = {
      s: { w: 320, h: 100, dpr: 1, lanesH: 100, rulerH: 0 },
      col: {
        bg: '#1d1d21',
        panel2: '#25252a',
        line: '#34343b',
        text: '#e9e7e2',
        muted: '#9a978f',
        accent: '#f240a8',
        danger: '#ff5a4f',
        a: '#f5ac4d',
        b: '#6f1282',
        wa: '#6546a0',
        wb: '#2d76ae',
        head: '#f240a8',
      },
      A,
      mus: {} as never,
      etat,
      now: 0,
      pos: 0,
      joue: true,
      dec: ',',
      scene: false,
      choix: null,
      reglages: { sabBandes: 7, sabF1: 250, sabF2: 4000, sabPlaque: 'large' },
    };
    for (let i = 0; i < 30; i++) v.pas!({ ...a, now: i * 16.7 });
    const x0 = Float32Array.from(etat.gx);
    expect(etat.n).toBe(5000);
    expect(etat.mxg).toBe(0);
    expect(etat.gx).toEqual(x0);
    for (let k = 0; k < A.freq.length; k++) A.freq[k] = -120;
    A.freq[Math.round(220 / (A.sr / 2 / A.freq.length))] = -10;
    for (let i = 0; i < 120; i++) {
      for (let j = 0; j < N_TD; j++) A.tdL[j] = A.tdR[j] = 0.3 * Math.sin((2 * Math.PI * 220 * (j + i * 800)) / A.sr);
      v.pas!({ ...a, now: (30 + i) * 16.7 });
    }
    expect(etat.pc).toBe(9);
    expect(Math.round(etat.fd)).toBeGreaterThan(215);
    let bouge = 0;
    for (let k = 0; k < etat.n; k++) if (etat.gx[k] !== x0[k]) bouge++;
    expect(bouge).toBeGreaterThan(etat.n / 4);
  });
});

describe("Sable's controls", () => {
  it.each([
    ['"Tout" sets every band', 5, 7, 7],
    ['from every band, a band alone', 7, 2, 2],
    ['a band added', 1, 4, 5],
    ['a band taken off', 5, 1, 4],
    ['none left: every band', 2, 2, 7],
  ])('%s', (_n, avant, bande, apres) => {
    expect(M.ctl.basculerBande(avant, bande)).toBe(apres);
  });

  it.each([
    ['the low crossover stays an octave below the high one', 1, 1500, 1000, 500],
    ['the low crossover within 40 Hz', 1, 10, 4000, 40],
    ['the low crossover at most 800 Hz', 1, 2000, 12000, 800],
    ['the low crossover rounded to 1 Hz', 1, 251.6, 4000, 252],
    ['the high crossover stays an octave above the low one', 2, 1000, 700, 1400],
    ['the high crossover at most 12 kHz', 2, 20000, 250, 12000],
    ['the high crossover rounded to 10 Hz', 2, 4004, 250, 4000],
  ])('%s', (_n, n, f, autre, attendu) => {
    expect(n === 1 ? M.ctl.borneF1(f, autre) : M.ctl.borneF2(f, autre)).toBe(attendu);
  });

  it.each([
    [250, 'fr', '250 Hz'],
    [999.6, 'fr', '1000 Hz'],
    [4000, 'fr', '4,0 kHz'],
    [12000, 'en', '12.0 kHz'],
  ])('%d Hz is written "%s"', (f, langue, texte) => {
    expect(M.ctl.texteFreq(f, langue === 'fr' ? ',' : '.')).toBe(texte);
  });
});

describe("Vitrail's glass", () => {
  it('absorbs less in the colour of its note than in the others: each note is its own glass', () => {
    const abs = M.vitrail.vtAbs0();
    expect(abs.every((x) => Number.isFinite(x) && x > 0)).toBe(true);
    // A (pc 9, on the circle of fifths at 3: hue 119 → emerald, green passes).
    const vert = [0, 1, 2].map((k) => abs[9 * 6 + k]!);
    expect(vert[1]).toBeLessThan(vert[0]!);
    expect(vert[1]).toBeLessThan(vert[2]!);
    // C (hue 29, red): red passes.
    const rouge = [0, 1, 2].map((k) => abs[k]!);
    expect(rouge[0]).toBeLessThan(rouge[1]!);
    expect(new Set(M.vitrail.notesVitrail()).size).toBe(12);
  });
});

describe("Singularité's live kick", () => {
  const trame = (f: (t: number) => number) => {
    const A = creerTrame();
    for (let i = 0; i < N_TD; i++) A.tdL[i] = A.tdR[i] = f((i - N_TD) / A.sr);
    return A;
  };
  it.each([
    [
      'a kick 40 ms ago: a low-end jump',
      (t: number) => (t > -0.04 ? 0.8 * Math.sin(2 * Math.PI * 55 * t) * Math.exp((t + 0.04) * -20) : 0.001 * Math.sin(2 * Math.PI * 55 * t)),
      true,
    ],
    ['a steady bass: no jump', (t: number) => 0.5 * Math.sin(2 * Math.PI * 55 * t), false],
    [
      'a hi-hat (2 ms onset): nothing in the low end',
      (t: number) => (t > -0.04 ? 0.5 * Math.sin(2 * Math.PI * 9000 * t) * Math.min(1, (t + 0.04) / 0.002) : 0),
      false,
    ],
  ])('%s', (_n, f, coup) => {
    const v = M.bh.sgVif(trame(f), 1);
    if (coup) expect(v).toBeGreaterThan(0.3);
    else expect(v).toBeLessThan(0.05);
  });
});

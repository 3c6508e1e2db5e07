import { beforeAll, describe, expect, it, vi } from 'vitest';
import { creerMusique, creerTrame, N_TD, type Trame } from '../commun/index.ts';
import type { ArgsVue, Surface } from './contrat.ts';
import { documentFactice } from './essai_toile.ts';

vi.stubGlobal('document', documentFactice());
vi.stubGlobal('window', globalThis);

let ferro: typeof import('./ferro.ts');
let fumee: typeof import('./fumee.ts');
let syn: typeof import('./syn.ts');
let horizon: typeof import('./horizon.ts');
let etat: typeof import('../etat.ts');

beforeAll(async () => {
  ferro = await import('./ferro.ts');
  fumee = await import('./fumee.ts');
  syn = await import('./syn.ts');
  horizon = await import('./horizon.ts');
  etat = await import('../etat.ts');
});

describe('Ferrofluide drops', () => {
  // From the centre, mid-way and the rim; thrown gently, hard outwards, hard along v, straight up.
  it.each([
    [0, 0, 40, 12, 0.004, 0],
    [0.5, 0.2, 60, 10, 0.007, 0.011],
    [0.9, 0, 80, 14, 0.009, 0],
    [-0.95, 0.1, 30, 6, -0.012, 0.002],
    [0.3, -0.9, 50, 9, 0, -0.014],
    [1, 0, 20, 3, 0, 0],
  ])('thrown from (%f, %f) at %f px land inside 0.92 of the puddle', (u, v, z, vz, vu, vv) => {
    for (const unite of [1, 2]) {
      const vis = ferro.viserGoutte(u, v, z * unite, vz * unite, vu, vv, 0.55 * unite);
      const g = { u, v, z: z * unite, vu: vis.vu, vv: vis.vv, vz: vz * unite, r: 3, life: 1, col: 0 as const, sink: 0 };
      let poses: number | null = null;
      for (let k = 0; k < 1000 && ferro.bougerGoutte(g, 1, unite); k++) if (poses === null && g.sink > 0) poses = Math.hypot(g.u, g.v);
      expect(poses).not.toBeNull();
      expect(poses!).toBeLessThanOrEqual(ferro.BORD_GOUTTES + 1e-9);
    }
  });

  it('aims a throw that would land outside at the edge, and leaves one landing inside as it is', () => {
    const loin = ferro.viserGoutte(0.5, 0, 50, 10, 0.02, 0);
    const T = loin.T;
    expect(Math.hypot(0.5 + loin.vu * T, loin.vv * T)).toBeCloseTo(0.92, 6);
    const pres = ferro.viserGoutte(0, 0, 50, 10, 0.001, 0.001);
    expect([pres.vu, pres.vv]).toEqual([0.001, 0.001]);
  });
});

/** A frame of loud noise over the whole spectrum, or of silence. */
function trame(bruit: boolean, graine: number): Trame {
  const A = creerTrame();
  A.sr = 48000;
  A.live = true;
  let x = graine;
  const rnd = (): number => ((x = (x * 1103515245 + 12345) >>> 0) / 2 ** 32) * 2 - 1;
  for (let k = 0; k < A.freq.length; k++) A.freq[k] = bruit ? -30 + 20 * Math.abs(rnd()) : -Infinity;
  for (let i = 0; i < N_TD; i++) A.tdL[i] = A.tdR[i] = bruit ? 0.8 * rnd() : 0;
  return A;
}

describe('Fumée', () => {
  // Tall enough that the smoke does not leave by the top before it dies.
  const S: Surface = { w: 400, h: 900, dpr: 1, rulerH: 18, lanesH: 882 };
  it('never holds more than 1,600 particles on loud hits, and on silence they all die and none is emitted', () => {
    const e = fumee.FUMEE.etat();
    const a = (A: Trame, now: number): ArgsVue<typeof e> => ({
      s: S,
      col: etat.COL,
      A,
      mus: creerMusique(),
      etat: e,
      now,
      pos: now / 1000,
      joue: true,
      dec: ',',
      scene: false,
      choix: null,
      reglages: {},
    });
    const bruit = [trame(true, 1), trame(true, 2)];
    const silence = trame(false, 0);
    let now = 1000;
    // Steady noise fills the regular smoke; then bursts of noise between short silences, each a kick and a hit.
    let bouffees = 0;
    for (let k = 0; k < 900; k++) {
      now += 16.7;
      fumee.FUMEE.pas!(a(k < 300 || k % 12 < 6 ? bruit[k % 2]! : silence, now));
      if (e.ec.P.boom) bouffees++;
      expect(e.p.n).toBeLessThanOrEqual(fumee.MAX_PARTICULES);
    }
    expect(bouffees).toBeGreaterThan(3);
    expect(e.pic).toBeGreaterThan(fumee.MAX_REGULIERES);
    for (let k = 0; k < 60 * 6; k++) {
      now += 16.7;
      fumee.FUMEE.pas!(a(silence, now));
    }
    expect(e.p.n).toBe(0);
    for (let k = 0; k < 60; k++) {
      now += 16.7;
      fumee.FUMEE.pas!(a(silence, now));
      expect(e.p.n).toBe(0);
    }
  });
});

describe('Synapses network', () => {
  it('is the same at every start for a size class, and differs between classes', async () => {
    const premier = syn.signature(syn.reseau(300, 2.4));
    vi.resetModules();
    const neuf: typeof import('./syn.ts') = await import('./syn.ts');
    expect(neuf).not.toBe(syn);
    expect(neuf.signature(neuf.reseau(300, 2.4))).toBe(premier);
    expect(neuf.signature(neuf.reseau(180, 2.4))).not.toBe(premier);
  });

  it.each([
    [180, 1.15],
    [300, 2.4],
    [420, 3.2],
  ])('of %i neurons (stretch %f): a drum zone of a fifth, every neuron on the lattice, no edge to itself', (n, asp) => {
    const R = syn.reseau(n, asp);
    expect(R.n).toBe(n);
    let zone = 0;
    for (let i = 0; i < n; i++) if (R.dr[i]) zone++;
    expect(zone).toBe(Math.round(n / 5));
    const degre = new Array<number>(n).fill(0);
    for (let k = 0; k < R.ea.length; k++) {
      expect(R.ea[k]).not.toBe(R.eb[k]);
      degre[R.ea[k]!]!++;
      degre[R.eb[k]!]!++;
    }
    expect(Math.min(...degre)).toBeGreaterThanOrEqual(3);
    // Each pitch class has neurons outside the drum zone.
    const classes = new Set<number>();
    for (let i = 0; i < n; i++) if (!R.dr[i]) classes.add(R.pc[i]!);
    expect(classes.size).toBe(12);
  });

  it("fires the neurons of the note reader's notes when they sound, and not those of a note set aside as a harmonic", () => {
    const e = syn.SYN.etat();
    const S: Surface = { w: 1542, h: 254, dpr: 1, rulerH: 18, lanesH: 236 };
    const notesLues = { notes: [[0.5, 60, 0.4, 0.9]], harmo: [false], deb: 0, couv: 10, tok: 1 };
    const A = trame(false, 0);
    const pas = (pos: number, nl: typeof notesLues) =>
      syn.SYN.pas!({
        s: S,
        col: etat.COL,
        A,
        mus: creerMusique(),
        etat: e,
        now: pos * 1000,
        pos,
        joue: false,
        dec: ',',
        scene: false,
        choix: null,
        reglages: {},
        notesLues: nl,
      });
    for (let t = 0; t <= 0.6; t += 1 / 60) pas(t, notesLues);
    const R = e.R!;
    const allumes = (pc: number) => Array.from(R.pc, (x, i) => (x === pc && !R.dr[i] && e.act[i]! > 0.5 ? i : -1)).filter((i) => i >= 0);
    expect(allumes(0).length).toBeGreaterThan(0);
    expect(allumes(7)).toEqual([]);
    const f = syn.SYN.etat();
    Object.assign(e, f);
    for (let t = 0; t <= 0.6; t += 1 / 60) pas(t, { ...notesLues, notes: [[0.5, 67, 0.4, 0.9]], harmo: [true] });
    expect(allumes(7)).toEqual([]);
  });

  it('takes its size class from the panel: the count by area at the pixel ratio, the stretch by shape', () => {
    expect(syn.classe(1542, 254, 1)).toEqual({ n: 180, asp: 3.2 });
    expect(syn.classe(1280, 720, 1)).toEqual({ n: 300, asp: 1.15 });
    expect(syn.classe(2560, 1440, 2)).toEqual({ n: 300, asp: 1.15 });
    expect(syn.classe(2560, 1440, 1)).toEqual({ n: 420, asp: 1.15 });
  });
});

describe("Horizon's kicks from the whole-track drum analysis", () => {
  // Hits at 1.0 s (weight 0.8), 1.5 s (0.2), 2.0 s (0.9); the analysis covers up to 3 s.
  const coups = [1, 0.8, 0, 0, 0, 0, 1.5, 0.2, 0, 0, 0, 0, 2, 0.9, 0, 0, 0, 0];
  const f = { coups, jusqua: 3 };
  /** The weight at each frame of 60 Hz from t0 to t1 where one is found. */
  const suivre = (c: import('./horizon.ts').Curseur, t0: number, t1: number): [number, number][] => {
    const r: [number, number][] = [];
    for (let t = t0; t <= t1; t += 1 / 60) {
      const w = horizon.coupScene(c, f, t);
      expect(w).not.toBeNull();
      if (w! > 0) r.push([Math.round(t * 60), w!]);
    }
    return r;
  };

  it('gives each hit once, with its lead on the played time, and again after a jump back', () => {
    const c = { src: null, i: 0, t: -1 };
    const vus = suivre(c, 0.5, 2.5);
    expect(vus.map(([, w]) => w)).toEqual([0.8, 0.2, 0.9]);
    expect(suivre(c, 0.9, 1.2).map(([, w]) => w)).toEqual([0.8]);
    // 10 ms before its time the hit is taken (its sound is due within the 12 ms lead), 20 ms before not yet.
    const d = { src: null, i: 0, t: -1 };
    expect(horizon.coupScene(d, f, 0.98)).toBe(0);
    expect(horizon.coupScene(d, f, 0.99)).toBe(0.8);
  });

  it('skips a hit passed over by a jump forward, and leaves live detection alone where the analysis does not reach', () => {
    const c = { src: null, i: 0, t: -1 };
    expect(horizon.coupScene(c, f, 0.5)).toBe(0);
    expect(horizon.coupScene(c, f, 1.3)).toBe(0);
    expect(horizon.coupScene(c, f, 3.5)).toBeNull();
    expect(horizon.coupScene(c, null, 1)).toBeNull();
  });
});

import { describe, expect, it } from 'vitest';
import { creerCanal, servir, type Port } from '../../../cadre/commun/index.ts';
import { base64Octets } from '../../commun/reseau.ts';
import { sgAnalyse, type SgResultat } from './analyse.ts';
import { PASSE_SG } from './donnees_essai/passe_sg.ts';
import { enveloppe, filtrer, s01, section } from './energies.ts';
import { basse, bruit, kick, poser, renverse, SR } from './essai_sons.ts';
import { montees } from './frappes.ts';
import { reseauSg, TRAITANTS_BATTERIE, type ProtocoleBatterie } from './protocole.ts';
import { FORMES_SG, lirePoidsSg, passeSg, passeSgBloc, type PoidsSg } from './reseau_sg.ts';
import { SGW_CNN_W } from './sg_poids.ts';

function flottants(b64: string): Float32Array {
  const o = base64Octets(b64)!;
  return new Float32Array(o.buffer, o.byteOffset, o.byteLength / 4);
}

/** The last result of an analysis of x. */
function analyser(x: Float32Array, avecReseau = true): SgResultat {
  let r: SgResultat | null = null;
  for (const v of sgAnalyse({ ch: [x], sr: SR, part: 0, id: 1 }, avecReseau ? reseauSg() : null)) r = v.r;
  return r!;
}

/** Events [time, weight, pk, ps, kk, impact] within ±d s of t. */
function autour(r: SgResultat, t: number, d = 0.04): number[][] {
  const l: number[][] = [];
  for (let i = 0; i < r.nev; i++) if (Math.abs(r.ev[i * 6]! - t) <= d) l.push(Array.from(r.ev.subarray(i * 6, i * 6 + 6)));
  return l;
}

describe('drum-hit network', () => {
  it("equals torch's forward pass on the committed weights to 1e-5", () => {
    const r = lirePoidsSg(SGW_CNN_W)!;
    const p = passeSgBloc(r, flottants(PASSE_SG.X), PASSE_SG.T),
      attendu = flottants(PASSE_SG.p);
    let ecart = 0;
    for (let i = 0; i < attendu.length; i++) ecart = Math.max(ecart, Math.abs(p[i]! - attendu[i]!));
    expect(ecart).toBeLessThan(1e-5);
  });

  it('gives the same frames in pieces of 512 with margins as in one pass', () => {
    const r = lirePoidsSg(SGW_CNN_W)!;
    const T = 1100,
      X = new Float32Array(T * 98);
    let s = 3;
    for (let i = 0; i < X.length; i++) X[i] = ((s = (s * 1103515245 + 12345) >>> 0) / 2 ** 32 - 0.5) * 3;
    const tout = passeSgBloc(r, X, T);
    const morceaux = passeSg(r, X, T);
    let ecart = 0;
    for (let i = 0; i < tout.length; i++) ecart = Math.max(ecart, Math.abs(tout[i]! - morceaux[i]!));
    expect(ecart).toBeLessThan(1e-6);
    expect(Array.from(passeSg(r, X, T, 600, 700))).toEqual(Array.from(morceaux.subarray(600 * 3, 700 * 3)));
  });

  it('reads its weights, 98,307 floats, and refuses misshapen ones', () => {
    const r = lirePoidsSg(SGW_CNN_W)!;
    expect(Object.values(r).reduce((n, w) => n + w.length, 0)).toBe(98307);
    const forme = { ...SGW_CNN_W, w4: [[9, 160, 63], SGW_CNN_W.w4![1]] } as unknown as PoidsSg;
    const court = { ...SGW_CNN_W, b5: [[3], SGW_CNN_W.b5![1].slice(0, 8)] } as unknown as PoidsSg;
    const { w2: _, ...sans } = SGW_CNN_W;
    for (const p of [forme, court, sans as PoidsSg]) expect(lirePoidsSg(p)).toBeNull();
    expect(FORMES_SG.w4).toEqual([9, 160, 64]);
  });
});

describe('band energies', () => {
  it('follow a sine without ripple: its power A² on every frame', () => {
    // The all-pass pair is 90° apart to within a fraction of a degree from about 20 Hz up.
    for (const [f, tol] of [
      [40, 0.2],
      [100, 0.05],
      [1000, 0.01],
      [9000, 0.01],
    ] as const) {
      const x = Float64Array.from({ length: SR }, (_, i) => 0.5 * Math.sin((2 * Math.PI * f * i) / SR));
      const E = enveloppe(x).subarray(40);
      for (const v of E) expect(Math.abs(v - 10 * Math.log10(0.25)), `${f} Hz`).toBeLessThan(tol);
    }
  });

  it('pass and stop as designed', () => {
    const gain = (s: ReturnType<typeof section>[], f: number) => {
      const x = Float64Array.from({ length: SR }, (_, i) => Math.sin((2 * Math.PI * f * i) / SR));
      const y = filtrer(x, s).subarray(SR / 2);
      let m = 0;
      for (const v of y) m = Math.max(m, Math.abs(v));
      return 20 * Math.log10(m);
    };
    const bas = section('bas', 100, SR),
      haut = section('haut', 100, SR);
    expect(gain([bas], 100)).toBeCloseTo(-3.01, 1);
    expect(gain([haut], 100)).toBeCloseTo(-3.01, 1);
    expect(gain([bas, bas], 1000)).toBeLessThan(-75);
    expect(gain([haut, haut], 10)).toBeLessThan(-75);
  });

  it('step smoothly, up or down', () => {
    const cas: [number, number, number, number][] = [
      [0, 1, -1, 0],
      [0, 1, 0.5, 0.5],
      [0, 1, 2, 1],
      [1, 0, 0.25, 0.84375],
      [3, 20, 11.5, 0.5],
    ];
    for (const [a, b, x, v] of cas) expect(s01(a, b, x), `${a} ${b} ${x}`).toBeCloseTo(v, 6);
  });
});

describe('drum hits and bass of a track', () => {
  /** Kicks every half second but at 7.0 and 7.5 s, a snare-like noise between, a reversed kick ending at 7.5 s and a bass note at 4.0 s struck with the kick. */
  function piste(): Float32Array {
    const x = new Float32Array(SR * 10);
    for (let k = 0; k < 18; k++) if (k !== 13 && k !== 14) poser(x, kick(), 0.5 + k * 0.5);
    for (let k = 0; k < 9; k++) poser(x, bruit(0.15, 0.05, 0.4, k + 1), 0.75 + k);
    poser(x, renverse(kick()), 7.5 - kick().length / SR);
    poser(x, basse(40, 0.9), 4.0);
    return x;
  }

  it('gives a reversed kick no impact, with the network or without', () => {
    const x = piste();
    for (const reseau of [true, false]) {
      const r = analyser(x, reseau);
      // The reversed kick's sound lies in 7.05..7.5 s, alone from 6.95 to 8.0 s.
      const l = autour(r, 7.45, 0.4);
      for (const e of l) expect(e[5], `impact at ${e[0]}, network ${reseau}`).toBeLessThan(0.05);
      // The real kicks hit.
      expect(autour(r, 6.5)[0]![5]).toBeGreaterThan(0.5);
    }
  });

  it('reads a bass note struck with a kick as one kick and a bass note', () => {
    const r = analyser(piste());
    const l = autour(r, 4.0);
    expect(l.length).toBe(1);
    const [, poids, pk, , kk, impact] = l[0]!;
    expect(pk).toBeGreaterThan(0.5);
    expect(kk).toBeGreaterThan(0.4);
    expect(impact).toBeGreaterThan(0.5);
    expect(poids).toBeGreaterThan(0.4);
    const b = r.bas;
    const i = Array.from(b.ot).findIndex((t) => Math.abs(t - 4.0) < 0.06);
    expect(i).toBeGreaterThanOrEqual(0);
    expect(b.op[i]).toBeCloseTo(40, 0);
    // The note is held: the path keeps its pitch through the next kicks.
    for (const t of [4.2, 4.6]) expect(b.p[Math.round(t * b.fps)]).toBeCloseTo(40, 0);
  });

  it('lets bass attacks drive the weight only where no kicks play', () => {
    // Bass notes at 1.25, 2.25 … s, alone, then between short kicks every half second.
    const seules = new Float32Array(SR * 9),
      avec = new Float32Array(SR * 9);
    for (let k = 0; k < 8; k++) for (const x of [seules, avec]) poser(x, basse(36 + (k % 3) * 2, 0.6), 1.25 + k);
    for (let k = 0; k < 17; k++) poser(avec, kick(0.2, 0.4), 0.5 + k * 0.5);
    const a = analyser(seules),
      b = analyser(avec);
    for (const t of [3.25, 5.25]) {
      expect(autour(a, t)[0]![1], `alone at ${t}`).toBeGreaterThan(0.3);
      const [e] = autour(b, t);
      // Struck as hard, but kicks are present: it does not count.
      expect(e![5], `impact between kicks at ${t}`).toBeGreaterThan(0.3);
      expect(e![1], `weight between kicks at ${t}`).toBeLessThan(0.1);
    }
  });

  it('finds a crescendo of noise as a rise, and none in steady noise', () => {
    const n = SR * 6,
      x = new Float32Array(n);
    const s = bruit(6, 1e9, 1, 7);
    for (let i = 0; i < n; i++) {
      const t = i / SR;
      x[i] = s[i]! * (t < 2 ? 0.05 : t < 4 ? 0.05 * 10 ** ((t - 2) * 0.75) : 0.05);
    }
    const r = analyser(x, false);
    const haut = Array.from({ length: r.sw.length / 4 }, (_, i) => Array.from(r.sw.subarray(i * 4, i * 4 + 4)));
    expect(haut.some(([a, b, f]) => a! < 3 && Math.abs(b! - 4) < 0.2 && f! > 0.5)).toBe(true);
    const plat = bruit(6, 1e9, 0.3, 8);
    const E = enveloppe(Float64Array.from(plat));
    expect(montees(E, E, 2)).toEqual([]);
  });
});

describe('drum-hit worker', () => {
  type PortNode = Port & { start(): void; close(): void };

  it.each<[string, number, number]>([
    ['a whole track', 0, 1],
    ['a start', 1, 0],
  ])('answers %s: the bass alone first, then results to the last', async (_cas, part, fin) => {
    const { port1, port2 } = new (globalThis as unknown as { MessageChannel: new () => { port1: PortNode; port2: PortNode } }).MessageChannel();
    servir<ProtocoleBatterie>(port2, TRAITANTS_BATTERIE);
    port1.start();
    port2.start();
    const canal = creerCanal<ProtocoleBatterie>(port1);
    const x = new Float32Array(SR * 4);
    for (let k = 0; k < 7; k++) poser(x, kick(), 0.5 + k * 0.5);
    const ch = [x];
    let rep = await canal.demander('analyser', { ch, sr: SR, part, id: 7 }, { transferer: [x.buffer] });
    expect(x.length).toBe(0);
    const recus = [rep];
    while (rep.encore) recus.push((rep = await canal.demander('suite', { id: 7 })));
    expect(recus[0]!.r.basSeul).toBe(1);
    const der = recus[recus.length - 1]!.r;
    expect([der.basSeul, der.fin, der.reseau, der.id, der.part]).toEqual([0, fin, 1, 7, part]);
    expect(der.dur).toBeCloseTo(4, 3);
    expect(der.nev).toBe(7);
    await expect(canal.demander('suite', { id: 7 })).rejects.toThrow();
    port1.close();
    port2.close();
  });
});

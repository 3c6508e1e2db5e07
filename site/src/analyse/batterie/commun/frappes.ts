// Low attacks of a track from its band energies, their kick and snare probabilities from
// the drum-hit network, impacts, rises, kick presence and the loudness of the moment.
// Times in seconds; energy frame f covers samples 64 f .. 64 f + 63, its time is its centre.

import { percentile } from '../../commun/spectre.ts';
import { FPS_E, s01, TRAME_E, type Energies } from './energies.ts';

export const temps = (f: number) => (f * TRAME_E + TRAME_E / 2) / 22050;

/** One low attack. */
export interface Attaque {
  t: number; // attack instant, s
  f: number; // its energy frame
  crete: number; // frame of the crest
  saut: number; // jump, dB
  nouveaute: number;
  nettete: number;
  force: number;
  base: number;
  gr: number; // bass dominance
  sl: number; // sub − low at the crest
  pk: number; // kick probability
  ps: number; // snare probability
  kk: number;
  gb: number;
  impact: number;
}

export interface Montee {
  a: number;
  b: number;
  force: number;
  groupe: 0 | 1 | 2;
}

/** Mean of dB values taken as energies over frames i − r..i + r (inside the track). */
export function moyenneEnergie(E: Float64Array, r: number): Float64Array {
  const n = E.length,
    lin = new Float64Array(n + 1);
  for (let i = 0; i < n; i++) lin[i + 1] = lin[i]! + 10 ** (E[i]! / 10);
  const y = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const a = Math.max(0, i - r),
      b = Math.min(n, i + r + 1);
    y[i] = 10 * Math.log10((lin[b]! - lin[a]!) / (b - a) + 1e-12);
  }
  return y;
}

export interface References {
  refSL: number;
  stA: Float64Array; // 0.4 s
  st3: Float64Array; // 3 s
  refST: number;
}

export function references(e: Energies): References {
  let max = -Infinity;
  for (const v of e.SL) if (v > max) max = v;
  const proches: number[] = [];
  for (const v of e.SL) if (v >= max - 80) proches.push(v);
  const stA = moyenneEnergie(e.tout, Math.round(0.2 * FPS_E));
  const st3 = moyenneEnergie(e.tout, Math.round(1.5 * FPS_E));
  return { refSL: percentile(proches, 95), stA, st3, refST: percentile(stA, 95) };
}

/** The low attacks (step 1), without the network's part. */
export function attaquesBasses(e: Energies, ref: References): Attaque[] {
  const { n, sub, bas, SL, mil } = e;
  const O = new Float64Array(n);
  for (let f = 10; f < n; f++) {
    let ms = Infinity,
      ml = Infinity;
    for (let k = f - 10; k <= f - 3; k++) {
      if (sub[k]! < ms) ms = sub[k]!;
      if (bas[k]! < ml) ml = bas[k]!;
    }
    O[f] = Math.max(sub[f]! - ms, bas[f]! - ml);
  }
  const pics: number[] = [];
  for (let f = 10; f < n - 9; f++) {
    const o = O[f]!;
    if (!(o > 3) || SL[f]! < ref.refSL - 50) continue;
    let maxi = true;
    for (let k = Math.max(0, f - 8); k <= Math.min(n - 1, f + 8) && maxi; k++) {
      if (k !== f && (O[k]! > o || (O[k]! === o && k < f))) maxi = false;
    }
    if (maxi) pics.push(f);
  }
  const groupes: number[][] = [];
  for (const f of pics) {
    const g = groupes[groupes.length - 1];
    if (g && f - g[0]! <= 12) g.push(f);
    else groupes.push([f]);
  }
  const l300 = Math.round(0.3 * FPS_E),
    l150 = Math.round(0.15 * FPS_E),
    l15 = Math.round(0.015 * FPS_E);
  const res: Attaque[] = [];
  for (const g of groupes) {
    let saut = 0;
    for (const f of g) saut = Math.max(saut, O[f]!);
    const fa = g.find((f) => O[f]! >= saut / 2)!;
    let fp = fa;
    for (let f = fa; f <= Math.min(n - 1, g[g.length - 1]! + 8); f++) if (SL[f]! > SL[fp]!) fp = f;
    let bas10 = Infinity;
    for (let k = Math.max(0, fa - 10); k < fa; k++) bas10 = Math.min(bas10, SL[k]!);
    if (!Number.isFinite(bas10)) bas10 = SL[fa]!;
    const mi = (bas10 + SL[fa]!) / 2;
    let fi = fa,
      t = temps(fa);
    for (let k = Math.max(1, fa - 10); k <= fa; k++) {
      if (SL[k]! >= mi) {
        fi = k;
        const d = SL[k]! - SL[k - 1]!;
        const u = d > 0 ? Math.min(1, Math.max(0, (mi - SL[k - 1]!) / d)) : 1;
        t = temps(k - 1) + u / FPS_E;
        break;
      }
    }
    const crete = SL[fp]!;
    let avant = -Infinity;
    const d0 = fi - l150,
      d1 = fi - l15;
    if (d0 >= 0) for (let k = d0; k <= d1; k++) avant = Math.max(avant, SL[k]!);
    const nouveaute = Number.isFinite(avant) ? crete - avant : 30;
    let bas300 = Infinity;
    for (let k = Math.max(0, fp - l300); k < fp; k++) bas300 = Math.min(bas300, SL[k]!);
    if (!Number.isFinite(bas300)) bas300 = crete;
    const nettete = saut / Math.max(1, crete - bas300);
    const force = s01(3, 20, saut) * s01(-26, -3, crete - ref.refSL) * (0.35 + 0.65 * s01(-22, -4, ref.stA[fp]! - ref.refST));
    const base = force * s01(0.25, 0.55, nettete);
    const gr = crete - mil[fp]! + 0.5 * (sub[fp]! - bas[fp]!);
    res.push({
      t,
      f: fi,
      crete: fp,
      saut,
      nouveaute,
      nettete,
      force,
      base,
      gr,
      sl: sub[fp]! - bas[fp]!,
      pk: 0,
      ps: 0,
      kk: 0,
      gb: s01(0, 9, gr),
      impact: base * s01(0.5, 5, nouveaute),
    });
  }
  return res;
}

/** Peaks of a probability curve (frames, stride 3 at offset k) at least 0.3, 4 frames apart; a higher peak within 4 frames replaces the previous. */
export function picsProba(p: Float32Array, k: number, T: number): number[] {
  const r: number[] = [];
  for (let f = 1; f < T - 1; f++) {
    const v = p[f * 3 + k]!;
    if (v < 0.3 || v < p[(f - 1) * 3 + k]! || v <= p[(f + 1) * 3 + k]!) continue;
    const d = r[r.length - 1];
    if (d !== undefined && f - d < 4) {
      if (v > p[d * 3 + k]!) r[r.length - 1] = f;
    } else r.push(f);
  }
  return r;
}

/** Gives the network's kick and snare peaks to the attacks (step 2), frames at 86.13 per second. */
export function donnerProbas(at: Attaque[], p: Float32Array, T: number, fps: number): void {
  for (const k of [0, 1] as const) {
    for (const f of picsProba(p, k, T)) {
      const cible = f / fps + 0.025;
      let best: Attaque | null = null,
        score = -Infinity;
      for (const a of at) {
        const dt = a.t - cible;
        if (dt < -0.045) continue;
        if (dt > 0.045) break;
        const s = a.saut - 40 * Math.abs(dt);
        if (s > score) ((score = s), (best = a));
      }
      if (!best) continue;
      const v = p[f * 3 + k]!;
      if (k === 0) best.pk = Math.max(best.pk, v);
      else best.ps = Math.max(best.ps, v);
    }
  }
  for (const a of at) a.impact = a.base * s01(0.5, 5, a.nouveaute + 6 * a.pk);
}

/** Rises on one level curve (frames at 344.5 per second), in steps of 7 frames (step 3). */
export function montees(L: Float64Array, tout: Float64Array, groupe: 0 | 1 | 2): Montee[] {
  const pas = 7,
    n = Math.floor(L.length / pas);
  const moy = (E: Float64Array, i: number) => {
    let s = 0;
    for (let k = i * pas; k < (i + 1) * pas; k++) s += 10 ** (E[k]! / 10);
    return 10 * Math.log10(s / pas + 1e-12);
  };
  const l = new Float64Array(n),
    ta = new Float64Array(n);
  for (let i = 0; i < n; i++) ((l[i] = moy(L, i)), (ta[i] = moy(tout, i)));
  const p95 = percentile(l, 95);
  const echelles: [number, number][] = [
    [15, 10],
    [50, 12],
    [150, 15],
  ];
  const valide = new Float64Array(n).fill(-1),
    origine = new Int32Array(n);
  for (let i = 3; i < n; i++) {
    if (l[i]! < p95 - 30 || l[i]! < ta[i]! - 18) continue;
    for (const [w, seuil] of echelles) {
      const j0 = Math.max(0, i - w);
      let j = j0;
      for (let k = j0; k <= i; k++) if (l[k]! < l[j]!) j = k;
      const m = l[i]! - l[j]!;
      if (m < seuil || i - j < 3) continue;
      let haut = -Infinity,
        chute = 0,
        net = false;
      for (let k = j; k <= i; k++) {
        haut = Math.max(haut, l[k]!);
        chute = Math.max(chute, haut - l[k]!);
        if (k >= j + 3 && l[k]! - l[k - 3]! > 0.45 * m) net = true;
      }
      if (l[i]! < haut - 1.5 || chute > 6 || net) continue;
      if (l[i - 3]! - l[j]! < 0.6 * m) continue;
      const s = s01(seuil, seuil + 15, m);
      if (s > valide[i]!) ((valide[i] = s), (origine[i] = j));
    }
  }
  const res: Montee[] = [];
  let debut = -1,
    fin = -1,
    force = 0,
    a0 = 0;
  const clore = () => {
    if (debut >= 0 && fin - debut + 1 >= 7) res.push({ a: (a0 * pas * TRAME_E) / 22050, b: ((fin + 1) * pas * TRAME_E) / 22050, force, groupe });
    debut = -1;
  };
  for (let i = 0; i < n; i++) {
    if (valide[i]! < 0) continue;
    if (debut >= 0 && i - fin > 4) clore();
    if (debut < 0) ((debut = i), (a0 = origine[i]!), (force = 0));
    fin = i;
    force = Math.max(force, valide[i]!);
  }
  clore();
  return res;
}

export const DT = 0.05;

/** Kick scores, the track's kick signature, strikes at the end of rises, presence and weights (step 4). */
export function conclure(at: Attaque[], sw: Montee[], dur: number): { kpres: Float32Array; presence: (t: number) => number } {
  for (const a of at) a.kk = s01(0.4, 0.8, a.pk) * s01(-12, -4, a.gr) * s01(0.15, -0.15, a.ps - a.pk);
  const surs = at.filter((a) => a.pk >= 0.9 && a.impact >= 0.3 && a.gr >= 0).map((a) => a.sl);
  if (surs.length >= 8) {
    const m = percentile(surs, 50);
    for (const a of at) a.kk *= s01(m - 14, m - 8, a.sl);
  }
  for (const a of at) {
    if (a.kk < 0.4) continue;
    for (const r of sw) {
      if (a.t >= r.b - 0.06 && a.t <= r.b + 0.08) {
        const v = Math.min(1, a.force * s01(0.5, 5, a.nouveaute + 6 * a.pk + 6) * (1 + 0.3 * r.force));
        a.impact = Math.max(a.impact, v);
      }
    }
  }
  const kicks = at.filter((a) => a.kk >= 0.5 && a.impact >= 0.12).map((a) => a.t);
  const presence = (t: number) => {
    let c = 0;
    for (const k of kicks) if (k >= t - 3 && k <= t + 1) c++;
    return s01(0.25, 0.9, c / 4);
  };
  const nk = Math.max(0, Math.ceil(dur / DT));
  const kpres = new Float32Array(nk);
  let i0 = 0,
    i1 = 0;
  for (let i = 0; i < nk; i++) {
    const t = i * DT;
    while (i0 < kicks.length && kicks[i0]! < t - 3) i0++;
    while (i1 < kicks.length && kicks[i1]! <= t + 1) i1++;
    kpres[i] = s01(0.25, 0.9, (i1 - i0) / 4);
  }
  return { kpres, presence };
}

// Sable: a steel plate covered with sand, driven at its centre by the sound like a
// laboratory Chladni plate. Each vibration mode of the plate (thin-plate theory, edges of
// zero slope) is a damped oscillator driven sample by sample by the sound; the sand only
// leaves the plate where its acceleration exceeds gravity, and diffuses away from what
// moves until it rests on the nodal lines. The vibrator's volume (the loudest antinode at
// 14 g) and the sand's speed are the two settings that are not physics. Units: SI for the
// plate; sand places in plate units (height 1, width Xm).

import { clamp01, N_TD, notesDefaut, vcReteinte, vzxHex, type Trame } from '../commun/index.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { classeDe, pm, rgba, toile, type Toile } from './lumiere.ts';

const EPAIS = 0.001;
const YOUNG = 2e11;
const POISSON = 0.3;
const RHO = 7850;
const HAUT_M = 0.4;
const ZETA = 0.01;
const F_MIN = 30;
const F_MAX = 8000;
const MOBILITE = 0.03;
const G_MAX = 14;
const W_REF = 2 * Math.PI * 200;
const ACTIFS = 32;
const GRAVITE = 9.81;

/** The bands that reach the vibrator: 1 lows, 2 mids, 4 highs. */
export const SAB_TOUT = 7;
export const SAB_F1 = 250;
export const SAB_F2 = 4000;

/** One group of modes of the same frequency: its members (n, m, coefficient) and its oscillator. */
interface Groupe {
  w: number;
  n: Int16Array;
  m: Int16Array;
  s: Float32Array;
  c1: number;
  c2: number;
  g: number;
  ka: number;
  kv: number;
  y1: number;
  y2: number;
  x1: number;
  a2: number;
  v2: number;
  /** Accelerations and velocities of this step, for the cross terms. */
  acc: Float32Array;
  vit: Float32Array;
}

interface Plaque {
  cle: string;
  Xm: number;
  /** Plate rectangle in the panel, device px. */
  x0: number;
  y0: number;
  lw: number;
  lh: number;
  groupes: Groupe[];
  /** Close pairs (indices into groupes) and their smoothed cross means of acceleration and velocity. */
  paires: [number, number][];
  pa: Float64Array;
  pv: Float64Array;
  Nx: number;
  Ny: number;
  cosX: Map<number, Float32Array>;
  cosY: Map<number, Float32Array>;
  D: Float32Array;
  champA: Float32Array;
  /** Groups active at the previous step (their samples are kept for the cross terms), and in a close pair. */
  actif: Uint8Array;
  enPaire: Uint8Array;
  /** Rows along x of the fields per (m1, m2) pair of this step. */
  rangs: Float32Array[];
  /** The grid of this step's fields (at most Nx × Ny). */
  gx: number;
  gy: number;
  sr: number;
}

export interface EtatSable {
  plaque: Plaque | null;
  /** Grains: x, y (plate units) and colour (pitch class, 255 plain). */
  gx: Float32Array;
  gy: Float32Array;
  gc: Uint8Array;
  n: number;
  rf: number;
  ref: number;
  mxg: number;
  fd: number;
  pcCand: number;
  pcT: number;
  pc: number;
  filtres: Float64Array;
  bandes: number;
  f1: number;
  f2: number;
  mono: Float32Array;
  hasard: () => number;
  /** State of the sand walk's generator. */
  graine: number;
  tPrec: number;
  fond: Toile | null;
  fondCle: string;
  lueur: Toile | null;
  lueurIm: ImageData | null;
  grainsT: Toile | null;
  grainsIm: ImageData | null;
  compte: Uint16Array;
}

const creer = (): EtatSable => ({
  plaque: null,
  gx: new Float32Array(0),
  gy: new Float32Array(0),
  gc: new Uint8Array(0),
  n: 0,
  rf: 0,
  ref: 0,
  mxg: 0,
  fd: 0,
  pcCand: -1,
  pcT: 0,
  pc: -1,
  filtres: new Float64Array(6 * 4 * 2),
  bandes: SAB_TOUT,
  f1: SAB_F1,
  f2: SAB_F2,
  mono: new Float32Array(8192),
  hasard: pm(20240),
  graine: 0x2545f491,
  tPrec: NaN,
  fond: null,
  fondCle: '',
  lueur: null,
  lueurIm: null,
  grainsT: null,
  grainsIm: null,
  compte: new Uint16Array(0),
});

/** The plate's geometry in a panel w × H (device px) of pixel ratio dpr: full or square. */
export function geometriePlaque(w: number, H: number, carree: boolean): { x0: number; y0: number; lw: number; lh: number; Xm: number } {
  if (w / H > 2.2 || !carree) return { x0: 0, y0: 0, lw: w, lh: H, Xm: w / H };
  const c = Math.min(w, H);
  return { x0: Math.round((w - c) / 2), y0: Math.round((H - c) / 2), lw: c, lh: c, Xm: 1 };
}

/** The groups of even modes of a plate of aspect Xm up to 1.3 × the driven band, with their oscillators at rate sr. */
export function modesPlaque(Xm: number, sr: number): Groupe[] {
  const D = (YOUNG * EPAIS ** 3) / (12 * (1 - POISSON * POISSON));
  const cB = Math.sqrt(D / (RHO * EPAIS));
  const Lx = HAUT_M * Xm;
  const Ly = HAUT_M;
  const wMax = 2 * Math.PI * 1.3 * F_MAX;
  const k2Max = wMax / cB;
  const liste: { k2: number; n: number; m: number }[] = [];
  for (let n = 0; (n * Math.PI) / Lx <= Math.sqrt(k2Max); n += 2)
    for (let m = 0; ; m += 2) {
      const k2 = ((n * Math.PI) / Lx) ** 2 + ((m * Math.PI) / Ly) ** 2;
      if (k2 > k2Max) break;
      if (n === 0 && m === 0) continue;
      liste.push({ k2, n, m });
    }
  liste.sort((a, b) => a.k2 - b.k2);
  const tol = 1e-4 * ((2 * Math.PI) / Ly) ** 2;
  const h = 1 / sr;
  const groupes: Groupe[] = [];
  for (let i = 0; i < liste.length;) {
    let j = i;
    while (j < liste.length && liste[j]!.k2 - liste[i]!.k2 < tol) j++;
    const mb = liste.slice(i, j);
    i = j;
    const w = cB * mb[0]!.k2;
    const wd = w * Math.sqrt(1 - ZETA * ZETA);
    const r = Math.exp(-ZETA * w * h);
    const uu = (w * h) / 2;
    const sinc = uu / Math.sin(uu);
    groupes.push({
      w,
      n: Int16Array.from(mb, (x) => x.n),
      m: Int16Array.from(mb, (x) => x.m),
      s: Float32Array.from(mb, (x) =>
        Math.round((1 / ((x.n > 0 ? 0.5 : 1) * (x.m > 0 ? 0.5 : 1))) * Math.cos((x.n * Math.PI) / 2) * Math.cos((x.m * Math.PI) / 2)),
      ),
      c1: 2 * r * Math.cos(wd * h),
      c2: -r * r,
      g: (h * r * Math.sin(wd * h)) / wd,
      ka: sinc * sinc * sr * sr,
      kv: sinc * sr,
      y1: 0,
      y2: 0,
      x1: 0,
      a2: 0,
      v2: 0,
      acc: new Float32Array(0),
      vit: new Float32Array(0),
    });
  }
  return groupes;
}

function plaque(e: EtatSable, a: ArgsVue<EtatSable>): Plaque {
  const { s, A } = a;
  const carree = a.reglages['sabPlaque'] === 'carree';
  const g = geometriePlaque(s.w, s.lanesH, carree);
  const cle = `${g.lw}x${g.lh}+${g.x0}+${g.y0}|${A.sr}`;
  const p0 = e.plaque;
  if (p0 && p0.cle === cle) return p0;
  const groupes = modesPlaque(g.Xm, A.sr);
  let nMax = 0;
  let mMax = 0;
  for (const gr of groupes)
    for (let k = 0; k < gr.n.length; k++) {
      nMax = Math.max(nMax, gr.n[k]!);
      mMax = Math.max(mMax, gr.m[k]!);
    }
  const Nx = Math.max(64, Math.min(640, 4 * nMax + 1));
  const Ny = Math.max(64, Math.min(256, 4 * mMax + 1));
  const paires: [number, number][] = [];
  for (let i = 0; i + 1 < groupes.length; i++) if ((groupes[i + 1]!.w - groupes[i]!.w) / groupes[i]!.w < 4 * ZETA) paires.push([i, i + 1]);
  const p: Plaque = {
    cle,
    Xm: g.Xm,
    x0: g.x0,
    y0: g.y0,
    lw: g.lw,
    lh: g.lh,
    groupes,
    paires,
    pa: new Float64Array(paires.length),
    pv: new Float64Array(paires.length),
    Nx,
    Ny,
    cosX: new Map(),
    cosY: new Map(),
    D: new Float32Array(Nx * Ny),
    champA: new Float32Array(Nx * Ny),
    actif: new Uint8Array(groupes.length),
    enPaire: new Uint8Array(groupes.length),
    rangs: [],
    gx: Nx,
    gy: Ny,
    sr: A.sr,
  };
  for (const [i, j] of paires) p.enPaire[i] = p.enPaire[j] = 1;
  // The sand: a size change keeps each grain's place and colour, new grains are plain.
  const aire = (g.lw / s.dpr) * (g.lh / s.dpr);
  const n = Math.round(Math.max(5000, Math.min(24000, aire / 20)));
  const gx = new Float32Array(n);
  const gy = new Float32Array(n);
  const gc = new Uint8Array(n).fill(255);
  const Xm0 = p0?.Xm ?? g.Xm;
  for (let i = 0; i < n; i++) {
    if (i < e.n) {
      gx[i] = (e.gx[i]! / Xm0) * g.Xm;
      gy[i] = e.gy[i]!;
      gc[i] = e.gc[i]!;
    } else {
      gx[i] = e.hasard() * g.Xm;
      gy[i] = e.hasard();
    }
  }
  e.gx = gx;
  e.gy = gy;
  e.gc = gc;
  e.n = n;
  e.plaque = p;
  return p;
}

function cosTable(cache: Map<number, Float32Array>, k: number, N: number): Float32Array {
  const cle = k * 1024 + N;
  let t = cache.get(cle);
  if (!t) {
    t = new Float32Array(N);
    for (let i = 0; i < N; i++) t[i] = Math.cos((k * Math.PI * i) / (N - 1));
    if (cache.size > 4096) cache.clear();
    cache.set(cle, t);
  }
  return t;
}

/** RBJ Butterworth section coefficients (b0 b1 b2 a1 a2). */
function section(f: number, sr: number, haut: boolean): number[] {
  const w = (2 * Math.PI * Math.min(f, 0.45 * sr)) / sr;
  const al = Math.sin(w) / (2 * Math.SQRT1_2);
  const cw = Math.cos(w);
  const a0 = 1 + al;
  const b0 = haut ? (1 + cw) / 2 : (1 - cw) / 2;
  return [b0 / a0, (haut ? -(1 + cw) : 1 - cw) / a0, b0 / a0, (-2 * cw) / a0, (1 - al) / a0];
}

/**
 * The band filter between the music and the vibrator (fourth-order Linkwitz-Riley: two
 * Butterworth sections per filter): all filters run on every sample; the output is the
 * input with every band on, else the sum of the enabled bands.
 */
export function filtrerBandes(x: Float32Array, n: number, bandes: number, f1: number, f2: number, sr: number, z: Float64Array): void {
  const filtres = [
    [section(f1, sr, false), section(f1, sr, false)],
    [section(f1, sr, true), section(f1, sr, true), section(f2, sr, false), section(f2, sr, false)],
    [section(f2, sr, true), section(f2, sr, true)],
  ];
  for (let i = 0; i < n; i++) {
    const v = x[i]!;
    let somme = 0;
    let zi = 0;
    for (let b = 0; b < 3; b++) {
      let y = v;
      for (const [b0, b1, b2, a1, a2] of filtres[b]!) {
        const o = b0! * y + z[zi]!;
        z[zi] = b1! * y - a1! * o + z[zi + 1]!;
        z[zi + 1] = b2! * y - a2! * o;
        y = o;
        zi += 2;
      }
      if (bandes & (1 << b)) somme += y;
    }
    if (bandes !== SAB_TOUT) x[i] = somme;
  }
}

/** One step of the plate over the new samples: oscillators, fields, the vibrator's volume, the colour and the sand. */
function vpCompute(e: EtatSable, a: ArgsVue<EtatSable>, p: Plaque, dt: number): void {
  const A: Trame = a.A;
  const bandes = Number(a.reglages['sabBandes'] ?? SAB_TOUT) || SAB_TOUT;
  const f1 = Number(a.reglages['sabF1'] ?? SAB_F1);
  // Never closer than an octave, whatever was stored.
  const f2 = Math.max(Number(a.reglages['sabF2'] ?? SAB_F2), 2 * f1);
  if (bandes !== e.bandes || f1 !== e.f1 || f2 !== e.f2) {
    e.bandes = bandes;
    e.f1 = f1;
    e.f2 = f2;
    e.rf = 0;
    e.ref = 0;
  }
  // The strongest frequency among the enabled bands.
  const nb = A.freq.length;
  const larg = A.sr / 2 / nb;
  let best = -Infinity;
  let fd = 0;
  for (let k = Math.ceil(F_MIN / larg); k <= Math.min(nb - 1, F_MAX / larg); k++) {
    const f = k * larg;
    const bande = f < f1 ? 1 : f < f2 ? 2 : 4;
    if (bandes !== SAB_TOUT && !(bandes & bande)) continue;
    const db = A.freq[k]!;
    if (db > -140 && db > best) {
      best = db;
      fd = f;
    }
  }
  e.fd = fd;
  // The new samples, mono, through the band filter.
  const n = Math.min(8192, Math.max(0, Math.round(dt * A.sr)));
  const x = e.mono;
  for (let i = 0; i < n; i++) x[i] = (A.tdL[N_TD - n + i]! + A.tdR[N_TD - n + i]!) * 0.5;
  filtrerBandes(x, n, bandes, f1, f2, A.sr, e.filtres);
  const lisse = n > 0 ? 1 - Math.exp(-dt / 0.05) : 0;
  const G = p.groupes;
  for (let gi = 0; gi < G.length; gi++) {
    const g = G[gi]!;
    let y1 = g.y1;
    let y2 = g.y2;
    let x1 = g.x1;
    let sa = 0;
    let sv = 0;
    const { c1, c2, g: gg, ka, kv } = g;
    // The samples of a group are kept only where a cross term may be used: active at the previous step and in a close pair.
    if (p.actif[gi] && p.enPaire[gi]) {
      if (g.acc.length < n) {
        g.acc = new Float32Array(8192);
        g.vit = new Float32Array(8192);
      }
      const acc = g.acc;
      const vit = g.vit;
      for (let k = 0; k < n; k++) {
        const y = c1 * y1 + c2 * y2 + gg * x1;
        const ac = (y - 2 * y1 + y2) * ka;
        const ve = (y - y1) * kv;
        sa += ac * ac;
        sv += ve * ve;
        acc[k] = ac;
        vit[k] = ve;
        y2 = y1;
        y1 = y;
        x1 = x[k]!;
      }
    } else
      for (let k = 0; k < n; k++) {
        const y = c1 * y1 + c2 * y2 + gg * x1;
        const ac = (y - 2 * y1 + y2) * ka;
        const ve = (y - y1) * kv;
        sa += ac * ac;
        sv += ve * ve;
        y2 = y1;
        y1 = y;
        x1 = x[k]!;
      }
    // Oscillators far below the float floor are reset (silence).
    if (Math.abs(y1) < 1e-30 && Math.abs(y2) < 1e-30) y1 = y2 = 0;
    g.y1 = y1;
    g.y2 = y2;
    g.x1 = x1;
    if (n > 0) {
      g.a2 += (sa / n - g.a2) * lisse;
      g.v2 += (sv / n - g.v2) * lisse;
    }
  }
  const P = p.paires;
  for (let k = 0; k < P.length; k++) {
    if (n === 0) break;
    const [i, j] = P[k]!;
    if (!p.actif[i] || !p.actif[j]) {
      p.pa[k] = 0;
      p.pv[k] = 0;
      continue;
    }
    const ai = G[i]!.acc;
    const aj = G[j]!.acc;
    const vi = G[i]!.vit;
    const vj = G[j]!.vit;
    let sa = 0;
    let sv = 0;
    for (let q = 0; q < n; q++) {
      sa += ai[q]! * aj[q]!;
      sv += vi[q]! * vj[q]!;
    }
    p.pa[k] = p.pa[k]! + (sa / n - p.pa[k]!) * lisse;
    p.pv[k] = p.pv[k]! + (sv / n - p.pv[k]!) * lisse;
  }
  // The 32 most active groups.
  const ordre = G.map((_, i) => i).filter((i) => G[i]!.a2 > 0);
  ordre.sort((i, j) => G[j]!.a2 - G[i]!.a2);
  const actifs = ordre.slice(0, ACTIFS);
  p.actif.fill(0);
  for (const gi of actifs) p.actif[gi] = 1;
  // The grid of this step: four points per half wave of the finest active mode (within the plate's grid).
  let nMax = 0;
  let mMax = 0;
  for (const gi of actifs) {
    const g = G[gi]!;
    for (let k = 0; k < g.n.length; k++) {
      nMax = Math.max(nMax, g.n[k]!);
      mMax = Math.max(mMax, g.m[k]!);
    }
  }
  const Nx = Math.min(p.Nx, Math.max(64, 4 * nMax + 1));
  const Ny = Math.min(p.Ny, Math.max(64, 4 * mMax + 1));
  p.gx = Nx;
  p.gy = Ny;
  // Fields accumulated along x for each (m1, m2) pair (the grid's y factor is symmetric in them), then one pass over the grid.
  p.rangs.length = 0;
  const cles = new Map<number, number>();
  const ajouter = (gu: Groupe, gw: Groupe, fa: number, fv: number): void => {
    for (let u = 0; u < gu.n.length; u++)
      for (let w = 0; w < gw.n.length; w++) {
        const m1 = Math.min(gu.m[u]!, gw.m[w]!);
        const m2 = Math.max(gu.m[u]!, gw.m[w]!);
        const cle = m1 * 4096 + m2;
        let r = cles.get(cle);
        if (r === undefined) {
          r = cles.size;
          cles.set(cle, r);
          p.rangs[2 * r] = new Float32Array(Nx);
          p.rangs[2 * r + 1] = new Float32Array(Nx);
        }
        const ra = p.rangs[2 * r]!;
        const rv = p.rangs[2 * r + 1]!;
        const ss = gu.s[u]! * gw.s[w]!;
        const cu = cosTable(p.cosX, gu.n[u]!, Nx);
        const cw = cosTable(p.cosX, gw.n[w]!, Nx);
        const ka = fa * ss;
        const kv = fv * ss;
        for (let i = 0; i < Nx; i++) {
          const c = cu[i]! * cw[i]!;
          ra[i] = ra[i]! + ka * c;
          rv[i] = rv[i]! + kv * c;
        }
      }
  };
  for (const gi of actifs) ajouter(G[gi]!, G[gi]!, G[gi]!.a2, G[gi]!.v2 * W_REF * W_REF);
  for (let k = 0; k < P.length; k++) {
    const [i, j] = P[k]!;
    if (!p.actif[i] || !p.actif[j]) continue;
    const gi = G[i]!;
    const gj = G[j]!;
    if (Math.abs(p.pa[k]!) < 0.03 * Math.sqrt(gi.a2 * gj.a2)) continue;
    ajouter(gi, gj, 2 * p.pa[k]!, 2 * p.pv[k]! * W_REF * W_REF);
  }
  const champA = p.champA.subarray(0, Nx * Ny);
  champA.fill(0);
  const Dc = p.D.subarray(0, Nx * Ny);
  Dc.fill(0);
  for (const [cle, r] of cles) {
    const ra = p.rangs[2 * r]!;
    const rv = p.rangs[2 * r + 1]!;
    const y1 = cosTable(p.cosY, Math.floor(cle / 4096), Ny);
    const y2 = cosTable(p.cosY, cle % 4096, Ny);
    for (let j = 0; j < Ny; j++) {
      const cy = y1[j]! * y2[j]!;
      if (cy === 0) continue;
      const o = j * Nx;
      for (let i = 0; i < Nx; i++) {
        champA[o + i] = champA[o + i]! + cy * ra[i]!;
        Dc[o + i] = Dc[o + i]! + cy * rv[i]!;
      }
    }
  }
  let mx = 0;
  for (let i = 0; i < champA.length; i++) {
    if (champA[i]! < 0) champA[i] = 0;
    if (champA[i]! > mx) mx = champA[i]!;
  }
  // The vibrator's volume: the loudest antinode at 14 g, with a floor at 2 % of the last 15 s.
  const mxg = mx / (GRAVITE * GRAVITE);
  e.rf += (mxg - e.rf) * (1 - Math.exp(-dt / 0.3));
  e.ref = Math.max(mxg, e.ref * Math.exp(-dt / 15));
  const plancher = Math.max(e.rf, 0.02 * e.ref);
  const gain = plancher > 1e-20 ? (G_MAX * G_MAX) / plancher : 0;
  e.mxg = mxg * gain;
  for (let i = 0; i < Dc.length; i++) {
    const g2 = (champA[i]! / (GRAVITE * GRAVITE)) * gain;
    const v = Math.max(0, Dc[i]!) / (GRAVITE * GRAVITE);
    Dc[i] = g2 > 1 ? MOBILITE * v * gain * (1 - 1 / g2) : 0;
  }
  // The colour: the pitch class of fd once it has held 0.2 s and the plate moves.
  const pc = fd > 0 ? classeDe(fd) : -1;
  if (pc !== e.pcCand) {
    e.pcCand = pc;
    e.pcT = 0;
  } else e.pcT += dt;
  if (pc >= 0 && e.pcT >= 0.2 && e.mxg > 0.25) e.pc = pc;
  // The sand.
  const h = Math.min(0.05, dt);
  const f = Math.min(3, 60 * dt);
  const Xm = p.Xm;
  // The walk's numbers: a seeded xorshift (the same walk for the same sound at every start).
  let x32 = e.graine;
  const r = (): number => {
    x32 ^= x32 << 13;
    x32 ^= x32 >>> 17;
    x32 ^= x32 << 5;
    return (x32 >>> 0) / 4294967296;
  };
  const sx = (Nx - 1) / Xm;
  const sy = Ny - 1;
  for (let k = 0; k < e.n; k++) {
    let gx = e.gx[k]!;
    let gy = e.gy[k]!;
    const fx = Math.min(Nx - 1.001, Math.max(0, gx * sx));
    const fy = Math.min(Ny - 1.001, Math.max(0, gy * sy));
    const i = Math.floor(fx);
    const j = Math.floor(fy);
    const tx = fx - i;
    const ty = fy - j;
    const o = j * Nx + i;
    const d00 = Dc[o]!;
    const d10 = Dc[o + 1]!;
    const d01 = Dc[o + Nx]!;
    const d11 = Dc[o + Nx + 1]!;
    const D = (d00 * (1 - tx) + d10 * tx) * (1 - ty) + (d01 * (1 - tx) + d11 * tx) * ty;
    if (D <= 0) {
      if (e.pc >= 0 && r() < 0.06 * f) e.gc[k] = e.pc;
      continue;
    }
    const gxD = ((d10 - d00) * (1 - ty) + (d11 - d01) * ty) * sx;
    const gyD = ((d01 - d00) * (1 - tx) + (d11 - d10) * tx) * sy;
    const pasB = Math.sqrt(2 * D * h) * 2;
    let dx = -gxD * h + pasB * (r() + r() + r() - 1.5);
    let dy = -gyD * h + pasB * (r() + r() + r() - 1.5);
    const l = Math.hypot(dx, dy);
    if (l > 0.03) {
      dx *= 0.03 / l;
      dy *= 0.03 / l;
    }
    gx += dx;
    gy += dy;
    if (gx < 0) gx = -gx;
    if (gx > Xm) gx = 2 * Xm - gx;
    if (gy < 0) gy = -gy;
    if (gy > 1) gy = 2 - gy;
    e.gx[k] = Math.min(Xm, Math.max(0, gx));
    e.gy[k] = clamp01(gy);
  }
  e.graine = x32 | 0 || 1;
}

/** The note colours of the grains (lightness 0.74), under the user's choice. */
function notes(a: ArgsVue<EtatSable>): string[] {
  const base = notesDefaut(0.74);
  const v = a.choix?.v;
  if (!v) return base;
  if (v.notes) return [...v.notes];
  return base.map((h, pc) => vcReteinte(h, pc, v));
}

function metal(e: EtatSable, a: ArgsVue<EtatSable>, p: Plaque, lumiere: string): Toile {
  const cle = `${p.cle}|${lumiere}`;
  const t = (e.fond = toile(e.fond, p.lw, p.lh));
  if (cle === e.fondCle) return t;
  e.fondCle = cle;
  const g = t.c.createLinearGradient(0, 0, 0, p.lh);
  g.addColorStop(0, lumiere);
  g.addColorStop(0.7, '#0e1013');
  g.addColorStop(1, '#0a0b0d');
  t.c.fillStyle = g;
  t.c.fillRect(0, 0, p.lw, p.lh);
  return t;
}

export const SABLE = vue<EtatSable>({
  id: 'sable',
  cle: 'viz.l.sable',
  genre: 'scene',
  entrees: ['signal', 'spectre'],
  regle: false,
  reglages: [
    { cle: 'sabBandes', type: 'nombre', defaut: SAB_TOUT, min: 1, max: 7, pas: 1 },
    { cle: 'sabF1', type: 'nombre', defaut: SAB_F1, min: 40, max: 800, pas: 1 },
    { cle: 'sabF2', type: 'nombre', defaut: SAB_F2, min: 1000, max: 12000, pas: 10 },
    { cle: 'sabPlaque', type: 'choix', defaut: 'large', choix: ['large', 'carree'] },
  ],
  palette: [{ id: 'grains', cible: 'notes' }],
  icone: '<path d="M3 4h18v16H3z"/><path d="M3 12c4-5 14 5 18 0M12 4c-4 5 4 11 0 16"/>',
  etat: creer,
  pas(a) {
    const e = a.etat;
    const p = plaque(e, a);
    const t = a.now / 1000;
    const dt = Number.isNaN(e.tPrec) ? 1 / 60 : Math.min(0.05, Math.max(0, t - e.tPrec));
    e.tPrec = t;
    vpCompute(e, a, p, dt);
  },
  dessin(c, a) {
    const e = a.etat;
    const { s, col } = a;
    if (s.w < 2 || s.lanesH < 2) return;
    const p = plaque(e, a);
    const cols = notes(a);
    const pc = e.pc >= 0 ? e.pc : 9;
    c.fillStyle = '#0a0b0d';
    c.fillRect(0, 0, s.w, s.lanesH);
    const lum = metal(e, a, p, rgba(cols[pc]!, 0.13));
    c.drawImage(lum.cv, p.x0, p.y0);
    // Glow of the sand: a density image four times smaller, in the current colour.
    const gw = Math.max(1, Math.round(p.lw / 4));
    const gh = Math.max(1, Math.round(p.lh / 4));
    const l = (e.lueur = toile(e.lueur, gw, gh));
    if (e.compte.length !== gw * gh) e.compte = new Uint16Array(gw * gh);
    const cpt = e.compte;
    cpt.fill(0);
    const kx = gw / p.Xm;
    for (let i = 0; i < e.n; i++) {
      const x = Math.min(gw - 1, Math.floor(e.gx[i]! * kx));
      const y = Math.min(gh - 1, Math.floor(e.gy[i]! * gh));
      cpt[y * gw + x] = cpt[y * gw + x]! + 1;
    }
    if (!e.lueurIm || e.lueurIm.width !== gw || e.lueurIm.height !== gh) e.lueurIm = l.c.createImageData(gw, gh);
    const im = e.lueurIm;
    const [r0, g0, b0] = vzxHex(cols[pc]!);
    const k = Math.min(1, 0.9 / Math.max(1, (16 * e.n) / (gw * gh) / 3));
    for (let i = 0; i < gw * gh; i++) {
      im.data[4 * i] = r0;
      im.data[4 * i + 1] = g0;
      im.data[4 * i + 2] = b0;
      im.data[4 * i + 3] = Math.min(255, Math.round(200 * (1 - Math.exp(-cpt[i]! * k))));
    }
    l.c.putImageData(im, 0, 0);
    c.save();
    c.imageSmoothingEnabled = true;
    c.globalCompositeOperation = 'lighter';
    c.globalAlpha = 0.7;
    c.drawImage(l.cv, p.x0, p.y0, p.lw, p.lh);
    c.restore();
    // The grains: squares written into an image of the plate (a path of 24,000 squares costs
    // the canvas far more), each colour mixed 75 % with 25 % of (240, 228, 205), at 90 %.
    const gt = (e.grainsT = toile(e.grainsT, p.lw, p.lh));
    if (!e.grainsIm || e.grainsIm.width !== p.lw || e.grainsIm.height !== p.lh) e.grainsIm = gt.c.createImageData(p.lw, p.lh);
    const mots = new Uint32Array(e.grainsIm.data.buffer);
    mots.fill(0);
    const teintes = new Uint32Array(256);
    const mot = (rgb: readonly number[]): number =>
      ((230 << 24) |
        (Math.round(0.75 * rgb[2]! + 0.25 * 205) << 16) |
        (Math.round(0.75 * rgb[1]! + 0.25 * 228) << 8) |
        Math.round(0.75 * rgb[0]! + 0.25 * 240)) >>>
      0;
    teintes[255] = mot([226, 214, 190]);
    for (let q = 0; q < 12; q++) teintes[q] = mot(vzxHex(cols[q]!));
    const t = Math.max(1, Math.round(1.4 * s.dpr));
    const sx = p.lw / p.Xm;
    const L = p.lw;
    const Hp = p.lh;
    for (let i = 0; i < e.n; i++) {
      const x0 = Math.round(e.gx[i]! * sx - t / 2);
      const y0 = Math.round(e.gy[i]! * Hp - t / 2);
      const m = teintes[e.gc[i]!]!;
      for (let y = Math.max(0, y0); y < Math.min(Hp, y0 + t); y++) {
        const o = y * L;
        for (let x = Math.max(0, x0); x < Math.min(L, x0 + t); x++) mots[o + x] = m;
      }
    }
    gt.c.putImageData(e.grainsIm, 0, 0);
    c.drawImage(gt.cv, p.x0, p.y0);
    if (e.fd > 0 && e.mxg > 1 && a.joue) {
      const H = s.lanesH;
      c.font = `${Math.round(Math.max(11, Math.min(15, (0.045 * H) / s.dpr)) * s.dpr)}px 'IBM Plex Mono', ui-monospace, monospace`;
      c.textAlign = 'right';
      c.textBaseline = 'bottom';
      c.fillStyle = rgba(col.text, 0.45);
      c.fillText(`${Math.round(e.fd)} Hz`, s.w - 8 * s.dpr, H - 6 * s.dpr);
      c.textAlign = 'left';
    }
  },
  fin(e) {
    e.fond = null;
    e.lueur = null;
    e.lueurIm = null;
    e.grainsT = null;
    e.grainsIm = null;
  },
});

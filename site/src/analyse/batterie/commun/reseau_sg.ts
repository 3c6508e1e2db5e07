// The drum-hit network: three 3 × 3 convolutions over (time, band) of the short-window band
// levels less the track's median of each band, each with ReLU and a max over 2, 3 and 3
// bands (98 → 49 → 16 → 5), a convolution in time over 9 frames of the 5 × 32 values
// (value index band × 32 + channel) with ReLU, and per frame three sigmoids: kick, snare or
// clap, hi-hat or cymbal. Convolutions keep the size with zero padding. Activations are laid
// out [t][band][channel], channel fastest; weights as the weight format stores them:
// [time][band][input][output], [time][input][output].

import { base64Octets } from '../../commun/reseau.ts';

/** The weights as delivered: name → [shape, base64 of little-endian f32]. */
export type PoidsSg = Readonly<Record<string, readonly [readonly number[], string]>>;

type Nom = 'w1' | 'b1' | 'w2' | 'b2' | 'w3' | 'b3' | 'w4' | 'b4' | 'w5' | 'b5';
export type ReseauSg = Readonly<Record<Nom, Float32Array>>;

export const FORMES_SG: Readonly<Record<Nom, readonly number[]>> = {
  w1: [3, 3, 1, 8],
  b1: [8],
  w2: [3, 3, 8, 16],
  b2: [16],
  w3: [3, 3, 16, 32],
  b3: [32],
  w4: [9, 160, 64],
  b4: [64],
  w5: [1, 64, 3],
  b5: [3],
};

export const NB_SG = 98;
/** Frames of one piece of the pass and of its margin on each side. */
export const PIECE_SG = 512;
export const MARGE_SG = 12;

/** The weights read and checked; null when one is missing or misshapen. */
export function lirePoidsSg(p: PoidsSg): ReseauSg | null {
  const r: Partial<Record<Nom, Float32Array>> = {};
  for (const nom of Object.keys(FORMES_SG) as Nom[]) {
    const v = p[nom],
      f = FORMES_SG[nom];
    if (!v || v[0].length !== f.length || v[0].some((d, i) => d !== f[i])) return null;
    const n = f.reduce((a, b) => a * b, 1);
    const o = base64Octets(v[1]);
    if (!o || o.length !== 4 * n) return null;
    const d = new DataView(o.buffer, o.byteOffset, o.byteLength),
      w = new Float32Array(n);
    for (let i = 0; i < n; i++) w[i] = d.getFloat32(4 * i, true);
    r[nom] = w;
  }
  return r as ReseauSg;
}

/** Weights [k][out] (k the patch index) as [out][k], so that each output is one dot product. */
function transposer(w: Float32Array, K: number, cout: number): Float64Array {
  const t = new Float64Array(K * cout);
  for (let k = 0; k < K; k++) for (let c = 0; c < cout; c++) t[c * K + k] = w[k * cout + c]!;
  return t;
}

const TRANSPOSEES = new WeakMap<ReseauSg, Float64Array[]>();
const BIAIS = new WeakMap<ReseauSg, Float64Array[]>();

function biais(r: ReseauSg): Float64Array[] {
  let b = BIAIS.get(r);
  if (!b) {
    b = [r.b1, r.b2, r.b3, r.b4, r.b5].map((v) => Float64Array.from(v));
    BIAIS.set(r, b);
  }
  return b;
}

function transposees(r: ReseauSg): Float64Array[] {
  let t = TRANSPOSEES.get(r);
  if (!t) {
    t = [transposer(r.w1, 9, 8), transposer(r.w2, 72, 16), transposer(r.w3, 144, 32), transposer(r.w4, 1440, 64), transposer(r.w5, 64, 3)];
    TRANSPOSEES.set(r, t);
  }
  return t;
}

/** out[c] = b[c] + Σ_k patch[k] × wT[c × K + k] for c < cout (cout a multiple of 4, or 3 / 1). */
function produits(patch: Float64Array, p0: number, K: number, wT: Float64Array, b: Float64Array, cout: number, out: Float64Array, o0: number): void {
  let c = 0;
  for (; c + 4 <= cout; c += 4) {
    let s0 = b[c]!,
      s1 = b[c + 1]!,
      s2 = b[c + 2]!,
      s3 = b[c + 3]!;
    const w0 = c * K,
      w1 = w0 + K,
      w2 = w1 + K,
      w3 = w2 + K;
    for (let k = 0; k < K; k++) {
      const v = patch[p0 + k]!;
      s0 += v * wT[w0 + k]!;
      s1 += v * wT[w1 + k]!;
      s2 += v * wT[w2 + k]!;
      s3 += v * wT[w3 + k]!;
    }
    out[o0 + c] = s0;
    out[o0 + c + 1] = s1;
    out[o0 + c + 2] = s2;
    out[o0 + c + 3] = s3;
  }
  for (; c < cout; c++) {
    let s = b[c]!;
    const w0 = c * K;
    for (let k = 0; k < K; k++) s += patch[p0 + k]! * wT[w0 + k]!;
    out[o0 + c] = s;
  }
}

/** produits() of two patches (at p0 and p1) at once, into out at o0 and o1; cout a multiple of 4. */
function produits2(
  patch: Float64Array,
  p0: number,
  p1: number,
  K: number,
  wT: Float64Array,
  b: Float64Array,
  cout: number,
  out: Float64Array,
  o0: number,
  o1: number,
): void {
  for (let c = 0; c < cout; c += 4) {
    let a0 = b[c]!,
      a1 = b[c + 1]!,
      a2 = b[c + 2]!,
      a3 = b[c + 3]!;
    let e0 = a0,
      e1 = a1,
      e2 = a2,
      e3 = a3;
    const w0 = c * K,
      w1 = w0 + K,
      w2 = w1 + K,
      w3 = w2 + K;
    for (let k = 0; k < K; k++) {
      const u = patch[p0 + k]!,
        v = patch[p1 + k]!;
      const x0 = wT[w0 + k]!,
        x1 = wT[w1 + k]!,
        x2 = wT[w2 + k]!,
        x3 = wT[w3 + k]!;
      a0 += u * x0;
      a1 += u * x1;
      a2 += u * x2;
      a3 += u * x3;
      e0 += v * x0;
      e1 += v * x1;
      e2 += v * x2;
      e3 += v * x3;
    }
    out[o0 + c] = a0;
    out[o0 + c + 1] = a1;
    out[o0 + c + 2] = a2;
    out[o0 + c + 3] = a3;
    out[o1 + c] = e0;
    out[o1 + c + 1] = e1;
    out[o1 + c + 2] = e2;
    out[o1 + c + 3] = e3;
  }
}

/** 3 × 3 convolution with ReLU over x (T × nb × cin), then the max over groups of `pool` bands (the rest dropped). */
function convolution(x: Float64Array, T: number, nb: number, cin: number, wT: Float64Array, b: Float64Array, cout: number, pool: number): Float64Array {
  const K = 9 * cin,
    np = Math.floor(nb / pool),
    nf = np * pool;
  const patch = new Float64Array(2 * K),
    y = new Float64Array(nb * cout);
  const z = new Float64Array(T * np * cout);
  const remplir = (t: number, f: number, o0: number) => {
    for (let dt = 0; dt < 3; dt++) {
      const tt = t + dt - 1;
      for (let df = 0; df < 3; df++) {
        const ff = f + df - 1,
          o = o0 + (dt * 3 + df) * cin;
        if (tt < 0 || tt >= T || ff < 0 || ff >= nb) patch.fill(0, o, o + cin);
        else {
          const xi = (tt * nb + ff) * cin;
          for (let ci = 0; ci < cin; ci++) patch[o + ci] = x[xi + ci]!;
        }
      }
    }
  };
  for (let t = 0; t < T; t++) {
    let f = 0;
    for (; f + 1 < nf; f += 2) {
      remplir(t, f, 0);
      remplir(t, f + 1, K);
      produits2(patch, 0, K, K, wT, b, cout, y, f * cout, (f + 1) * cout);
    }
    if (f < nf) {
      remplir(t, f, 0);
      produits(patch, 0, K, wT, b, cout, y, f * cout);
    }
    for (let g = 0; g < np; g++) {
      const o = (t * np + g) * cout;
      for (let c = 0; c < cout; c++) {
        let m = 0; // ReLU: the max of the group's positive parts
        for (let k = 0; k < pool; k++) {
          const v = y[(g * pool + k) * cout + c]!;
          if (v > m) m = v;
        }
        z[o + c] = m;
      }
    }
  }
  return z;
}

/** The three probabilities (T × 3) of frames X (T × 98) taken as a whole, zero beyond them. */
export function passeSgBloc(r: ReseauSg, X: Float32Array, T: number): Float32Array {
  const [t1, t2, t3, t4, t5] = transposees(r) as [Float64Array, Float64Array, Float64Array, Float64Array, Float64Array];
  const bs = biais(r);
  const h1 = convolution(Float64Array.from(X), T, NB_SG, 1, t1, bs[0]!, 8, 2);
  const h2 = convolution(h1, T, 49, 8, t2, bs[1]!, 16, 3);
  // T × 5 × 32 = T × 160, with 4 frames of zeros on each side for the convolution in time.
  const h3 = new Float64Array((T + 8) * 160);
  h3.set(convolution(h2, T, 16, 16, t3, bs[2]!, 32, 3), 4 * 160);
  const h4 = new Float64Array(T * 64);
  let t = 0;
  for (; t + 1 < T; t += 2) produits2(h3, t * 160, (t + 1) * 160, 1440, t4, bs[3]!, 64, h4, t * 64, (t + 1) * 64);
  if (t < T) produits(h3, t * 160, 1440, t4, bs[3]!, 64, h4, t * 64);
  for (let c = 0; c < T * 64; c++) if (h4[c]! < 0) h4[c] = 0;
  const q = new Float64Array(T * 3),
    p = new Float32Array(T * 3);
  for (let t = 0; t < T; t++) produits(h4, t * 64, 64, t5, bs[4]!, 3, q, t * 3);
  for (let k = 0; k < T * 3; k++) p[k] = 1 / (1 + Math.exp(-q[k]!));
  return p;
}

/**
 * Frames a..b − 1 of the track's inputs X (T × 98), computed from the frames a − 12 ..
 * b + 12 that exist: equal to those frames of a pass over the whole track, since the
 * network sees 7 frames on each side.
 */
export function passeSg(r: ReseauSg, X: Float32Array, T: number, a = 0, b = T): Float32Array {
  const p = new Float32Array(Math.max(0, b - a) * 3);
  for (let d = a; d < b; d += PIECE_SG) {
    const e = Math.min(b, d + PIECE_SG);
    const d0 = Math.max(0, d - MARGE_SG),
      e0 = Math.min(T, e + MARGE_SG);
    const q = passeSgBloc(r, X.subarray(d0 * NB_SG, e0 * NB_SG), e0 - d0);
    p.set(q.subarray((d - d0) * 3, (e - d0) * 3), (d - a) * 3);
  }
  return p;
}

// Band energies of a sound at 22,050 Hz in frames of 64 samples (2.9 ms, 344.53 frames per
// second): each band is a chain of second-order high-pass and low-pass sections (Q = 1/√2,
// bilinear design) followed by an envelope without ripple (two chains of four all-pass
// sections 90° apart), energy = (first path delayed one sample)² + (second path)² averaged
// over the frame, in dB.

const SR = 22050;
export const TRAME_E = 64;
export const FPS_E = 22050 / TRAME_E;

/** Smooth step: u² (3 − 2u) with u = clamp((x − a) ÷ (b − a), 0, 1); a > b gives a falling step. */
export function s01(a: number, b: number, x: number): number {
  let u = (x - a) / (b - a);
  u = u < 0 ? 0 : u > 1 ? 1 : u;
  return u * u * (3 - 2 * u);
}

interface Biquad {
  b0: number;
  b1: number;
  b2: number;
  a1: number;
  a2: number;
}

/** A high-pass or low-pass section at f Hz, Q = 1/√2, for rate sr. */
export function section(genre: 'haut' | 'bas', f: number, sr: number): Biquad {
  const w = (2 * Math.PI * f) / sr,
    cw = Math.cos(w),
    alpha = Math.sin(w) / (2 * Math.SQRT1_2);
  const a0 = 1 + alpha;
  const b1 = genre === 'bas' ? 1 - cw : -(1 + cw);
  const b0 = genre === 'bas' ? (1 - cw) / 2 : (1 + cw) / 2;
  return { b0: b0 / a0, b1: b1 / a0, b2: b0 / a0, a1: (-2 * cw) / a0, a2: (1 - alpha) / a0 };
}

/** x through the sections in turn (direct form I, in double precision). */
export function filtrer(x: ArrayLike<number>, sections: readonly Biquad[]): Float64Array {
  const y = Float64Array.from(x as ArrayLike<number>);
  for (const { b0, b1, b2, a1, a2 } of sections) {
    let x1 = 0,
      x2 = 0,
      y1 = 0,
      y2 = 0;
    for (let i = 0; i < y.length; i++) {
      const v = y[i]!;
      const o = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = o;
      y[i] = o;
    }
  }
  return y;
}

const PAIRES = [
  [0.6923878, 0.936065432295, 0.988229522686, 0.9987488452737],
  [0.4021921162426, 0.856171088242, 0.9722909545651, 0.9952884791278],
].map((l) => l.map((c) => c * c));

/** One chain of four all-pass sections y[n] = c (x[n] + y[n − 2]) − x[n − 2], in place. */
function chaine(z: Float64Array, c: readonly number[]): void {
  for (const k of c) {
    let x1 = 0,
      x2 = 0,
      y1 = 0,
      y2 = 0;
    for (let i = 0; i < z.length; i++) {
      const v = z[i]!;
      const o = k * (v + y2) - x2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = o;
      z[i] = o;
    }
  }
}

/** Energy in dB of each frame of 64 samples of y, by the envelope of the two all-pass paths. */
export function enveloppe(y: Float64Array): Float64Array {
  const n = Math.floor(y.length / TRAME_E);
  const E = new Float64Array(n);
  const u = Float64Array.from(y),
    v = Float64Array.from(y);
  chaine(u, PAIRES[0]!);
  chaine(v, PAIRES[1]!);
  for (let f = 0; f < n; f++) {
    let s = 0;
    for (let i = f * TRAME_E; i < (f + 1) * TRAME_E; i++) {
      const r = i > 0 ? u[i - 1]! : 0; // the first path delayed one sample
      s += r * r + v[i]! * v[i]!;
    }
    E[f] = 10 * Math.log10(s / TRAME_E + 1e-12);
  }
  return E;
}

export interface Energies {
  n: number; // frames
  sub: Float64Array;
  bas: Float64Array;
  mil: Float64Array;
  clic: Float64Array;
  air: Float64Array;
  tout: Float64Array;
  SL: Float64Array; // energy sum of sub and low, dB
  HI: Float64Array; // click + air
}

/** The six band energies of x (`sgBande`), and SL, HI. */
export function sgBande(x: ArrayLike<number>): Energies {
  const h = (f: number) => section('haut', f, SR),
    b = (f: number) => section('bas', f, SR);
  const sub = enveloppe(filtrer(x, [h(28), h(28), b(100), b(100)]));
  const bas = enveloppe(filtrer(x, [h(100), h(100), b(250), b(250)]));
  const mil = enveloppe(filtrer(x, [h(250), h(250), b(1500), b(1500)]));
  const clic = enveloppe(filtrer(x, [h(1500), h(1500), b(6000), b(6000)]));
  const air = enveloppe(filtrer(x, [h(6000), h(6000)]));
  const tout = enveloppe(filtrer(x, []));
  const n = tout.length;
  const SL = new Float64Array(n),
    HI = new Float64Array(n);
  const lin = (d: number) => 10 ** (d / 10);
  for (let i = 0; i < n; i++) {
    SL[i] = 10 * Math.log10(lin(sub[i]!) + lin(bas[i]!));
    HI[i] = 10 * Math.log10(lin(clic[i]!) + lin(air[i]!));
  }
  return { n, sub, bas, mil, clic, air, tout, SL, HI };
}

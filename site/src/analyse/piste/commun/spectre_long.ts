// The long-window semitone amplitudes of a sound at 22,050 Hz: FFT 4,096, hop 512
// (43.06640625 frames per second), Hann window, frame f centred on sample f × 512; semitones
// MIDI 28 to 108. SP[f][p] = √(weighted mean power of the lines within ±w of the semitone's line
// position c, weights 1 − |k − c| ÷ (w + 1)), w = max(0.6, c × (2^(1/24) − 1)).

import { fft, hann, puissances } from './fenetres.ts';

export const LONG = {
  sr: 22050,
  n: 4096,
  pas: 512,
  fps: 22050 / 512,
  p0: 28,
  np: 81,
} as const;

/** Harmonics of the salience and of the notes at a long frame: semitones up and weights. */
export const HARMO = [0, 12, 19, 24, 28, 31] as const;
export const HARMO_P = [1, 0.8, 0.64, 0.51, 0.41, 0.33] as const;

interface TableLongue {
  debut: Int32Array;
  lignes: Int32Array;
  poids: Float64Array;
}

let table: TableLongue | null = null;

function tableLongue(): TableLongue {
  if (table) return table;
  const { n, sr, p0, np } = LONG;
  const debut = new Int32Array(np + 1),
    lignes: number[] = [],
    poids: number[] = [];
  for (let i = 0; i < np; i++) {
    debut[i] = lignes.length;
    const c = (440 * 2 ** ((p0 + i - 69) / 12) * n) / sr;
    const w = Math.max(0.6, c * (2 ** (1 / 24) - 1));
    let s = 0;
    const l: number[] = [],
      q: number[] = [];
    for (let k = Math.ceil(c - w); k <= Math.floor(c + w); k++) {
      if (k < 0 || k > n / 2) continue;
      l.push(k);
      q.push(1 - Math.abs(k - c) / (w + 1));
    }
    if (l.length === 0) (l.push(Math.round(c)), q.push(1));
    for (const v of q) s += v;
    lignes.push(...l);
    poids.push(...q.map((v) => v / s));
  }
  debut[np] = lignes.length;
  table = { debut, lignes: Int32Array.from(lignes), poids: Float64Array.from(poids) };
  return table;
}

export interface SpectreLong {
  /** nL × 81 amplitudes, frame-major. */
  SP: Float32Array;
  nL: number;
}

export function spectreLong(x: ArrayLike<number>): SpectreLong {
  const { n, pas, np } = LONG;
  const nL = Math.floor(x.length / pas) + 1;
  const SP = new Float32Array(nL * np);
  const { debut, lignes, poids } = tableLongue();
  const { w, somme } = hann(n);
  const f = fft(n);
  const P = new Float64Array(n / 2 + 1);
  for (let t = 0; t < nL; t++) {
    puissances(x, t * pas - n / 2, w, somme, f, P);
    const o = t * np;
    for (let i = 0; i < np; i++) {
      let s = 0;
      for (let q = debut[i]!; q < debut[i + 1]!; q++) s += poids[q]! * P[lignes[q]!]!;
      SP[o + i] = Math.sqrt(s);
    }
  }
  return { SP, nL };
}

/** The p-th percentile (linear interpolation) of every `pas`-th value. */
export function centile(v: ArrayLike<number>, p: number, pas = 1, o = 0): number {
  const n = Math.floor((v.length - o + pas - 1) / pas);
  if (n <= 0) return 0;
  const t = new Float64Array(n);
  for (let i = 0; i < n; i++) t[i] = v[o + i * pas]!;
  t.sort();
  const x = (p / 100) * (n - 1),
    i = Math.floor(x),
    j = Math.min(i + 1, n - 1);
  return t[i]! + (t[j]! - t[i]!) * (x - i);
}

/** Salience: max(0, Σ harmonics of SP − 1.4 × 1.3 × mean of SP at ±1..±3), divided by its 99.5th percentile of every third value. */
export function salience({ SP, nL }: SpectreLong): Float32Array {
  const np = LONG.np;
  const SAL = new Float32Array(nL * np);
  for (let t = 0; t < nL; t++) {
    const o = t * np;
    for (let p = 0; p < np; p++) {
      let h = 0;
      for (let j = 0; j < HARMO.length; j++) {
        const q = p + HARMO[j]!;
        if (q < np) h += HARMO_P[j]! * SP[o + q]!;
      }
      let m = 0,
        c = 0;
      for (let d = 1; d <= 3; d++) {
        if (p - d >= 0) ((m += SP[o + p - d]!), c++);
        if (p + d < np) ((m += SP[o + p + d]!), c++);
      }
      const v = h - 1.4 * 1.3 * (c > 0 ? m / c : 0);
      SAL[o + p] = v > 0 ? v : 0;
    }
  }
  const e = centile(SAL, 99.5, 3);
  if (e > 0) for (let i = 0; i < SAL.length; i++) SAL[i] = SAL[i]! / e;
  return SAL;
}

// Sound to the note reader's rate, 22,050 Hz: the windowed-sinc resampler of passages read
// from the back end, and the mono of decoded channels.

import { LNC } from './spectre.ts';

const PHASES = 512;

export interface TableCadence {
  fs: number;
  fc: number; // cut-off, in cycles per source sample × 2 (1 = the source's Nyquist)
  w: number; // half-width, source samples
  hw: number; // ⌈w⌉
  taps: Float64Array; // 512 phases × (2hw + 1), each phase summing to 1
}

/** The table for a source at fs: cut-off 0.92 × min(1, 22,050 ÷ fs), half-width 16 ÷ min(1, 22,050 ÷ fs). */
export function tableCadence(fs: number): TableCadence {
  const c = Math.min(1, LNC.sr / fs);
  const fc = 0.92 * c,
    w = 16 / c,
    hw = Math.ceil(w),
    n = 2 * hw + 1;
  const taps = new Float64Array(PHASES * n);
  for (let m = 0; m < PHASES; m++) {
    let s = 0;
    for (let i = 0; i < n; i++) {
      const u = i - hw - m / PHASES,
        a = Math.abs(u);
      let v = 0;
      if (a < w) {
        const x = Math.PI * fc * u;
        v = (Math.abs(x) < 1e-9 ? 1 : Math.sin(x) / x) * (0.42 + 0.5 * Math.cos((Math.PI * a) / w) + 0.08 * Math.cos((2 * Math.PI * a) / w));
      }
      taps[m * n + i] = v;
      s += v;
    }
    if (Math.abs(s) > 1e-12) for (let i = 0; i < n; i++) taps[m * n + i] = taps[m * n + i]! / s;
  }
  return { fs, fc, w, hw, taps };
}

let table: TableCadence | null = null;

/**
 * Output samples y0 .. y0 + ny at 22,050 Hz of a source at fs whose samples xs start at
 * source sample i0: sample y0 + j is taken at source position (y0 + j) × fs ÷ 22,050; taps
 * outside xs are skipped.
 */
export function lnCadence(xs: ArrayLike<number>, fs: number, i0: number, y0: number, ny: number): Float32Array {
  if (!table || table.fs !== fs) table = tableCadence(fs);
  const { hw, taps } = table,
    n = 2 * hw + 1;
  const y = new Float32Array(Math.max(0, ny));
  for (let j = 0; j < ny; j++) {
    const p = ((y0 + j) * fs) / LNC.sr - i0;
    let d = Math.floor(p),
      q = Math.round((p - d) * PHASES);
    if (q === PHASES) ((q = 0), d++);
    const premier = d - hw,
      o = q * n;
    const de = Math.max(0, -premier),
      a = Math.min(n, xs.length - premier);
    let s = 0;
    for (let i = de; i < a; i++) s += taps[o + i]! * xs[premier + i]!;
    y[j] = s;
  }
  return y;
}

/** The mean of the channels, then, at another rate, linear interpolation at i × rate ÷ 22,050. */
export function lnMono(ch: readonly ArrayLike<number>[], sr: number): Float32Array {
  const n = ch.reduce((m, c) => Math.min(m, c.length), ch.length ? Infinity : 0);
  const m = new Float32Array(n);
  for (const c of ch) for (let i = 0; i < n; i++) m[i] = m[i]! + c[i]!;
  if (ch.length > 1) for (let i = 0; i < n; i++) m[i] = m[i]! / ch.length;
  if (sr === LNC.sr || n === 0) return m;
  const r = sr / LNC.sr,
    k = Math.floor((n - 1) / r) + 1;
  const y = new Float32Array(k);
  for (let i = 0; i < k; i++) {
    const p = i * r,
      a = Math.floor(p),
      f = p - a;
    y[i] = a + 1 < n ? m[a]! + (m[a + 1]! - m[a]!) * f : m[a]!;
  }
  return y;
}

/** lnMono of the first `secondes` of the channels, on the page (the start of a start decode). */
export function lnMonoIci(ch: readonly Float32Array[], sr: number, secondes = Infinity): Float32Array {
  const n = Math.floor(Math.min(secondes * sr, Number.MAX_SAFE_INTEGER));
  return lnMono(
    ch.map((c) => c.subarray(0, n)),
    sr,
  );
}

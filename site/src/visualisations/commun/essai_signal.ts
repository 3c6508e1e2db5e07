// Synthetic frames for the tests: a signal cut into the 60 Hz frames the loop
// would read, with the analyser's spectrum (Blackman window, magnitude / N, no
// smoothing) computed here in plain double precision.

import { N_TD, type Trame } from './trame.ts';

const N = N_TD;
const FENETRE = Float64Array.from({ length: N }, (_, i) => 0.42 - 0.5 * Math.cos((2 * Math.PI * i) / N) + 0.08 * Math.cos((4 * Math.PI * i) / N));
const INVERSE = Uint32Array.from({ length: N }, (_, i) => {
  let j = 0;
  for (let b = 0, x = i; b < 13; b++, x >>= 1) j = (j << 1) | (x & 1);
  return j;
});
const COS = Float64Array.from({ length: N / 2 }, (_, k) => Math.cos((-2 * Math.PI * k) / N));
const SIN = Float64Array.from({ length: N / 2 }, (_, k) => Math.sin((-2 * Math.PI * k) / N));
const re = new Float64Array(N);
const im = new Float64Array(N);

/** dB spectrum of the 8,192 samples of (L + R) / 2, bins 0..4,095. */
export function spectre(L: ArrayLike<number>, R: ArrayLike<number>, out: Float32Array): void {
  im.fill(0);
  for (let i = 0; i < N; i++) re[INVERSE[i]!] = (L[i]! + R[i]!) * 0.5 * FENETRE[i]!;
  for (let size = 2; size <= N; size <<= 1) {
    const half = size >> 1;
    const pas = N / size;
    for (let s = 0; s < N; s += size) {
      for (let k = 0; k < half; k++) {
        const c = COS[k * pas]!;
        const si = SIN[k * pas]!;
        const p = s + k;
        const q = p + half;
        const tr = re[q]! * c - im[q]! * si;
        const ti = re[q]! * si + im[q]! * c;
        re[q] = re[p]! - tr;
        im[q] = im[p]! - ti;
        re[p] = re[p]! + tr;
        im[p] = im[p]! + ti;
      }
    }
  }
  for (let k = 0; k < N / 2; k++) out[k] = 20 * Math.log10(Math.hypot(re[k]!, im[k]!) / N);
}

/** Fills the frame ending at sample `fin` of the signal (zeros before its start); with `avecSpectre`, its spectrum too. */
export function trameA(A: Trame, L: Float32Array, R: Float32Array, fin: number, avecSpectre = true): void {
  for (let i = 0; i < N_TD; i++) {
    const j = fin - N_TD + i;
    A.tdL[i] = j >= 0 && j < L.length ? L[j]! : 0;
    A.tdR[i] = j >= 0 && j < R.length ? R[j]! : 0;
  }
  if (avecSpectre) spectre(A.tdL, A.tdR, A.freq);
  A.live = true;
}

export function sinus(n: number, sr: number, f: number, amp: number, phase = 0): Float32Array {
  const x = new Float32Array(n);
  for (let i = 0; i < n; i++) x[i] = amp * Math.sin((2 * Math.PI * f * i) / sr + phase);
  return x;
}

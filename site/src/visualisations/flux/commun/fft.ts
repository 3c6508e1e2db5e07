// The page's spectrum of one frame, numerically the one a Web Audio AnalyserNode of
// FFT size 8,192 gives: Blackman window (denominator N), magnitude / N, smoothing over
// time, then dB.
//
// The windowed input is real: its 8,192-point transform is computed from one complex
// transform of 4,096 points (even samples as real parts, odd ones as imaginary parts),
// then split into the spectra of both halves and recombined with the 8,192-point
// twiddles. Same result in double precision for half the butterflies.

/** Points of the transform (samples per frame). */
export const N_FFT = 8192;
/** Magnitude bins produced; bin k is centred on k × rate / 8,192 Hz. */
export const N_BINS = N_FFT / 2;

/** Fills `out` (4,096 dB values) from two arrays of 8,192 samples; `tau` is the smoothing constant in [0, 1). */
export type Spectre = (L: ArrayLike<number>, R: ArrayLike<number>, out: Float32Array | Float64Array, tau: number) => void;

/**
 * One spectrum instance with its own smoothing memory (minus infinity for digital
 * silence, as the analyser gives). Allocates once; no allocation per call.
 */
export function FFT_FAB(): Spectre {
  const N = N_FFT;
  const M = N / 2;
  const BITS = 12;
  // Half the window, pre-multiplied: x[i] = (L[i] + R[i]) × 0.5 × w[i].
  const fen = new Float64Array(N);
  for (let i = 0; i < N; i++) fen[i] = 0.5 * (0.42 - 0.5 * Math.cos((2 * Math.PI * i) / N) + 0.08 * Math.cos((4 * Math.PI * i) / N));
  const inv = new Uint16Array(M);
  for (let i = 0; i < M; i++) {
    let r = 0;
    for (let b = 0; b < BITS; b++) r |= ((i >> b) & 1) << (BITS - 1 - b);
    inv[i] = r;
  }
  // Twiddles of the 8,192-point transform: e^(−2πik/N), k < N/2; the 4,096-point one uses every second.
  const cosT = new Float64Array(M);
  const sinT = new Float64Array(M);
  for (let k = 0; k < M; k++) {
    cosT[k] = Math.cos((2 * Math.PI * k) / N);
    sinT[k] = -Math.sin((2 * Math.PI * k) / N);
  }
  const re = new Float64Array(M);
  const im = new Float64Array(M);
  const lisse = new Float64Array(N_BINS);
  return (L, R, out, tau) => {
    // Even samples to real parts, odd ones to imaginary parts, in bit-reversed order;
    // the first stage (twiddle 1) is done on the way.
    for (let n = 0; n < M / 2; n++) {
      const a = 2 * n;
      const b = a + M;
      const ar = (L[a]! + R[a]!) * fen[a]!;
      const ai = (L[a + 1]! + R[a + 1]!) * fen[a + 1]!;
      const br = (L[b]! + R[b]!) * fen[b]!;
      const bi = (L[b + 1]! + R[b + 1]!) * fen[b + 1]!;
      // Points n and n + M/2 of the half-size input differ in their highest bit: reversed, they sit side by side.
      const p = inv[n]!;
      re[p] = ar + br;
      im[p] = ai + bi;
      re[p + 1] = ar - br;
      im[p + 1] = ai - bi;
    }
    for (let taille = 4; taille <= M; taille <<= 1) {
      const demi = taille >> 1;
      const pas = N / taille;
      for (let debut = 0; debut < M; debut += taille) {
        for (let j = 0; j < demi; j++) {
          const wr = cosT[j * pas]!;
          const wi = sinT[j * pas]!;
          const a = debut + j;
          const b = a + demi;
          const br = re[b]!;
          const bi = im[b]!;
          const xr = br * wr - bi * wi;
          const xi = br * wi + bi * wr;
          const ar = re[a]!;
          const ai = im[a]!;
          re[b] = ar - xr;
          im[b] = ai - xi;
          re[a] = ar + xr;
          im[a] = ai + xi;
        }
      }
    }
    // X[k] = E[k] + e^(−2πik/N) O[k], E and O the spectra of the even and odd samples:
    // E = (Z[k] + conj Z[M−k]) / 2, O = (Z[k] − conj Z[M−k]) / 2i.
    for (let k = 0; k < N_BINS; k++) {
      const m = k === 0 ? 0 : M - k;
      const a = re[k]!;
      const b = im[k]!;
      const c = re[m]!;
      const d = im[m]!;
      const er = 0.5 * (a + c);
      const ei = 0.5 * (b - d);
      const or = 0.5 * (b + d);
      const oi = -0.5 * (a - c);
      const wr = cosT[k]!;
      const wi = sinT[k]!;
      const xr = er + wr * or - wi * oi;
      const xi = ei + wr * oi + wi * or;
      const mag = Math.sqrt(xr * xr + xi * xi) / N;
      const s = tau * lisse[k]! + (1 - tau) * mag;
      lisse[k] = s;
      out[k] = 20 * Math.log10(s);
    }
  };
}

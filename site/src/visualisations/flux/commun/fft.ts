// The page's spectrum of one frame, numerically the one a Web Audio AnalyserNode of
// FFT size 8,192 gives: Blackman window (denominator N), magnitude / N, smoothing over
// time, then dB.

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
  const BITS = 13;
  const fen = new Float64Array(N);
  for (let i = 0; i < N; i++) fen[i] = 0.42 - 0.5 * Math.cos((2 * Math.PI * i) / N) + 0.08 * Math.cos((4 * Math.PI * i) / N);
  const inv = new Uint16Array(N);
  for (let i = 0; i < N; i++) {
    let r = 0;
    for (let b = 0; b < BITS; b++) r |= ((i >> b) & 1) << (BITS - 1 - b);
    inv[i] = r;
  }
  const cosT = new Float64Array(N / 2);
  const sinT = new Float64Array(N / 2);
  for (let k = 0; k < N / 2; k++) {
    cosT[k] = Math.cos((2 * Math.PI * k) / N);
    sinT[k] = -Math.sin((2 * Math.PI * k) / N);
  }
  const re = new Float64Array(N);
  const im = new Float64Array(N);
  const lisse = new Float64Array(N_BINS);
  return (L, R, out, tau) => {
    for (let i = 0; i < N; i++) {
      re[inv[i]!] = ((L[i]! + R[i]!) * 0.5) * fen[i]!;
      im[i] = 0;
    }
    for (let taille = 2; taille <= N; taille <<= 1) {
      const demi = taille >> 1;
      const pas = N / taille;
      for (let debut = 0; debut < N; debut += taille) {
        for (let j = 0; j < demi; j++) {
          const wr = cosT[j * pas]!;
          const wi = sinT[j * pas]!;
          const a = debut + j;
          const b = a + demi;
          const xr = re[b]! * wr - im[b]! * wi;
          const xi = re[b]! * wi + im[b]! * wr;
          re[b] = re[a]! - xr;
          im[b] = im[a]! - xi;
          re[a] = re[a]! + xr;
          im[a] = im[a]! + xi;
        }
      }
    }
    for (let k = 0; k < N_BINS; k++) {
      const r = re[k]!;
      const i = im[k]!;
      const m = Math.sqrt(r * r + i * i) / N;
      const s = tau * lisse[k]! + (1 - tau) * m;
      lisse[k] = s;
      out[k] = 20 * Math.log10(s);
    }
  };
}

// Windowed power spectra for the whole-track analysis, over the spectrum's FFT.

import { fft, puissancesTrame, type Fft } from '../../commun/spectre.ts';

export { fft, type Fft };

/**
 * Power of lines 0..n ÷ 2 of the `fenetre.length` samples from `debut` (samples outside the
 * sound read 0), scaled by (2 ÷ Σ window)² so that a full-scale sine's line reads about 1.
 */
export function puissances(x: ArrayLike<number>, debut: number, fenetre: Float64Array, somme: number, f: Fft, out: Float64Array): void {
  puissancesTrame(x, debut, fenetre, f, f.m, out);
  const g = (2 / somme) ** 2;
  for (let k = 0; k <= f.m; k++) out[k] = out[k]! * g;
}

/** A periodic Hann window of n points and its sum. */
export function hann(n: number): { w: Float64Array; somme: number } {
  const w = new Float64Array(n);
  let somme = 0;
  for (let i = 0; i < n; i++) somme += w[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n);
  return { w, somme };
}

import { describe, expect, it } from 'vitest';

import { FFT_FAB, N_BINS, N_FFT } from './fft.ts';

const fenetre = (i: number): number => 0.42 - 0.5 * Math.cos((2 * Math.PI * i) / N_FFT) + 0.08 * Math.cos((4 * Math.PI * i) / N_FFT);

/** Direct DFT of the windowed mono mix at bin k, magnitude / N. */
function dft(L: Float64Array, R: Float64Array, k: number): number {
  let re = 0;
  let im = 0;
  for (let i = 0; i < N_FFT; i++) {
    const x = (L[i]! + R[i]!) * 0.5 * fenetre(i);
    const a = (2 * Math.PI * k * i) / N_FFT;
    re += x * Math.cos(a);
    im -= x * Math.sin(a);
  }
  return Math.hypot(re, im) / N_FFT;
}

function bruit(graine: number): Float64Array {
  const v = new Float64Array(N_FFT);
  let g = graine;
  for (let i = 0; i < N_FFT; i++) {
    g = (g * 1103515245 + 12345) % 2147483648;
    v[i] = g / 1073741824 - 1;
  }
  return v;
}

describe('FFT_FAB', () => {
  it('matches a direct transform bin by bin, without smoothing', () => {
    const L = bruit(1);
    const R = bruit(2);
    for (let i = 0; i < N_FFT; i++) L[i] = L[i]! + 0.5 * Math.sin((2 * Math.PI * 1000.3 * i) / 48000);
    const out = new Float64Array(N_BINS);
    FFT_FAB()(L, R, out, 0);
    for (const k of [0, 1, 2, 170, 171, 1023, 2048, 4000, N_BINS - 1]) {
      expect(out[k]).toBeCloseTo(20 * Math.log10(dft(L, R, k)), 9);
    }
  });

  it.each([
    ['bin 64', 64],
    ['bin 1,000', 1000],
    ['bin 4,000', 4000],
  ])('reads a full-scale sine centred on %s at −13.56 dB', (_nom, k) => {
    const s = Float64Array.from({ length: N_FFT }, (_, i) => Math.sin((2 * Math.PI * k * i) / N_FFT));
    const out = new Float32Array(N_BINS);
    FFT_FAB()(s, s, out, 0);
    expect(out[k]).toBeCloseTo(20 * Math.log10(0.21), 2);
    expect(out[k]).toBeCloseTo(-13.56, 2);
  });

  it('smooths each instance on its own memory, and silence reads minus infinity', () => {
    const s = Float64Array.from({ length: N_FFT }, (_, i) => Math.sin((2 * Math.PI * 100 * i) / N_FFT));
    const zero = new Float64Array(N_FFT);
    const a = FFT_FAB();
    const b = FFT_FAB();
    const oa = new Float64Array(N_BINS);
    const ob = new Float64Array(N_BINS);
    a(s, s, oa, 0.55);
    const premier = oa[100]!;
    expect(premier).toBeCloseTo(-13.56 + 20 * Math.log10(0.45), 2);
    a(s, s, oa, 0.55);
    expect(oa[100]).toBeCloseTo(-13.56 + 20 * Math.log10(0.45 * 0.55 + 0.45), 2);
    b(zero, zero, ob, 0.55);
    expect(ob[100]).toBe(-Infinity);
    a(zero, zero, oa, 0.55);
    expect(oa[100]).toBeCloseTo(-13.56 + 20 * Math.log10((0.45 * 0.55 + 0.45) * 0.55), 2);
  });
});

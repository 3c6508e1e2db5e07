// Windowed power spectra for the whole-track analysis, on the tables of the spectrum's FFT
// (an n-point real FFT computed as an n ÷ 2-point complex one and a split). Its own loops: a
// frame inside the sound is read without bounds tests, the first two stages have trivial
// twiddles, and the split needs no modulo; the figures equal the spectrum's.

import { fft, type Fft } from '../../commun/spectre.ts';

export { fft, type Fft };

function transformer(f: Fft): void {
  const { m, re, im, cos, sin } = f;
  // Stages of sizes 2 and 4 at once: twiddles 1 and −i.
  for (let i = 0; i + 3 < m; i += 4) {
    const a0r = re[i]!,
      a0i = im[i]!,
      a1r = re[i + 1]!,
      a1i = im[i + 1]!,
      a2r = re[i + 2]!,
      a2i = im[i + 2]!,
      a3r = re[i + 3]!,
      a3i = im[i + 3]!;
    const s0r = a0r + a1r,
      s0i = a0i + a1i,
      d0r = a0r - a1r,
      d0i = a0i - a1i;
    const s1r = a2r + a3r,
      s1i = a2i + a3i,
      d1r = a2r - a3r,
      d1i = a2i - a3i;
    re[i] = s0r + s1r;
    im[i] = s0i + s1i;
    re[i + 2] = s0r - s1r;
    im[i + 2] = s0i - s1i;
    // (d1) × −i = (d1i, −d1r)
    re[i + 1] = d0r + d1i;
    im[i + 1] = d0i - d1r;
    re[i + 3] = d0r - d1i;
    im[i + 3] = d0i + d1r;
  }
  for (let taille = 8; taille <= m; taille *= 2) {
    const demi = taille >> 1,
      pas = m / taille;
    for (let j = 0, k = 0; j < demi; j++, k += pas) {
      const wr = cos[k]!,
        wi = sin[k]!;
      for (let a = j; a < m; a += taille) {
        const b = a + demi;
        const br = re[b]!,
          bi = im[b]!;
        const xr = br * wr - bi * wi,
          xi = br * wi + bi * wr;
        const ar = re[a]!,
          ai = im[a]!;
        re[b] = ar - xr;
        im[b] = ai - xi;
        re[a] = ar + xr;
        im[a] = ai + xi;
      }
    }
  }
}

/**
 * Power of lines 0..n ÷ 2 of the `fenetre.length` samples from `debut` (samples outside the
 * sound read 0), scaled by (2 ÷ Σ window)² so that a full-scale sine's line reads about 1.
 */
export function puissances(x: ArrayLike<number>, debut: number, fenetre: Float64Array, somme: number, f: Fft, out: Float64Array): void {
  const { m, inv, re, im, cosN, sinN } = f;
  if (debut >= 0 && debut + 2 * m <= x.length) {
    for (let i = 0; i < m; i++) {
      const j = debut + 2 * i,
        p = inv[i]!;
      re[p] = x[j]! * fenetre[2 * i]!;
      im[p] = x[j + 1]! * fenetre[2 * i + 1]!;
    }
  } else {
    for (let i = 0; i < m; i++) {
      const j = debut + 2 * i,
        p = inv[i]!;
      re[p] = j >= 0 && j < x.length ? x[j]! * fenetre[2 * i]! : 0;
      im[p] = j + 1 >= 0 && j + 1 < x.length ? x[j + 1]! * fenetre[2 * i + 1]! : 0;
    }
  }
  transformer(f);
  const g = (2 / somme) ** 2;
  // Line 0 and line m from point 0; lines k and m − k from points k and m − k.
  {
    const zr = re[0]!,
      zi = im[0]!;
    out[0] = (zr + zi) * (zr + zi) * g;
    out[m] = (zr - zi) * (zr - zi) * g;
  }
  for (let k = 1; k < m; k++) {
    const zr = re[k]!,
      zi = im[k]!,
      yr = re[m - k]!,
      yi = im[m - k]!;
    const er = (zr + yr) / 2,
      ei = (zi - yi) / 2,
      or = (zi + yi) / 2,
      oi = -(zr - yr) / 2;
    const c = cosN[k]!,
      s = sinN[k]!;
    const xr = er + c * or + s * oi,
      xi = ei + c * oi - s * or;
    out[k] = (xr * xr + xi * xi) * g;
  }
}

/** A periodic Hann window of n points and its sum. */
export function hann(n: number): { w: Float64Array; somme: number } {
  const w = new Float64Array(n);
  let somme = 0;
  for (let i = 0; i < n; i++) somme += w[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n);
  return { w, somme };
}

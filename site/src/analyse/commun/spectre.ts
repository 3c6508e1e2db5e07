// The note reader's front end: a multi-resolution spectrum on a third-of-a-semitone scale
// and the network's inputs. Levels in dB; frame t is centred on sample t × 256 at
// 22,050 Hz. Mirrored in numpy by the training program (scripts/entrainement/lecteur.py).

export const LNC = {
  sr: 22050,
  pas: 256,
  fps: 22050 / 256, // 86.1328125 frames per second
  nb: 373, // thirds of a semitone, MIDI 12 (16.35 Hz) to MIDI 136 (21,096 Hz)
  p0: 24,
  np: 76, // output semitones, MIDI 24 to 99
  largeur: 228, // input positions: MIDI 24 to 99 in thirds of a semitone
  decalages: [-36, 0, 36, 57, 72, 84, 93, 101] as const, // round(36 × log2 of 0.5, 1, 2 … 7)
  plancher: 1e-7, // 20 log10 1e-7 = −140 dB: the level of a bin with no line below Nyquist
} as const;

/** Centre frequency of bin b, Hz. */
export function centreBin(b: number): number {
  return 440 * 2 ** ((12 + b / 3 - 69) / 12);
}

/** FFT size of a bin by its centre frequency. */
export function tailleFft(f: number): number {
  return f < 110 ? 8192 : f < 440 ? 4096 : f < 1760 ? 2048 : 1024;
}

interface Resolution {
  n: number;
  fenetre: Float64Array;
  somme: number; // Σ window
  bins: Int32Array;
  // Per bin: its lines [debut[i], debut[i + 1]) in lignes/poids; none: the floor.
  debut: Int32Array;
  lignes: Int32Array;
  poids: Float64Array;
  haut: number; // highest line used
  fft: Fft;
}

export interface Fft {
  m: number; // complex points, n ÷ 2
  inv: Int32Array; // bit reversal
  cos: Float64Array; // twiddles of the m-point FFT
  sin: Float64Array;
  cosN: Float64Array; // e^{−2πik/n}, k = 0..m, for the split
  sinN: Float64Array;
  re: Float64Array;
  im: Float64Array;
}

/** The tables and buffers of a real FFT of n points (n a power of two, at least 4). */
export function fft(n: number): Fft {
  const m = n / 2;
  const inv = new Int32Array(m);
  const bits = Math.log2(m);
  for (let i = 0; i < m; i++) {
    let r = 0;
    for (let b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
    inv[i] = r;
  }
  const cos = new Float64Array(m / 2),
    sin = new Float64Array(m / 2);
  for (let k = 0; k < m / 2; k++) {
    cos[k] = Math.cos((2 * Math.PI * k) / m);
    sin[k] = -Math.sin((2 * Math.PI * k) / m);
  }
  const cosN = new Float64Array(m + 1),
    sinN = new Float64Array(m + 1);
  for (let k = 0; k <= m; k++) {
    cosN[k] = Math.cos((2 * Math.PI * k) / n);
    sinN[k] = Math.sin((2 * Math.PI * k) / n);
  }
  return { m, inv, cos, sin, cosN, sinN, re: new Float64Array(m), im: new Float64Array(m) };
}

/** In place, radix 2, over f.re / f.im already in bit-reversed order. */
function transformer(f: Fft): void {
  const { m, re, im, cos, sin } = f;
  for (let taille = 2; taille <= m; taille *= 2) {
    const demi = taille / 2,
      pas = m / taille;
    for (let i = 0; i < m; i += taille) {
      for (let j = 0, k = 0; j < demi; j++, k += pas) {
        const a = i + j,
          b = a + demi;
        const wr = cos[k]!,
          wi = sin[k]!;
        const xr = re[b]! * wr - im[b]! * wi,
          xi = re[b]! * wi + im[b]! * wr;
        re[b] = re[a]! - xr;
        im[b] = im[a]! - xi;
        re[a] = re[a]! + xr;
        im[a] = im[a]! + xi;
      }
    }
  }
}

let resolutions: Resolution[] | null = null;

function preparer(): Resolution[] {
  if (resolutions) return resolutions;
  resolutions = [8192, 4096, 2048, 1024].map((n) => {
    const bins: number[] = [],
      debut: number[] = [0],
      lignes: number[] = [],
      poids: number[] = [];
    let haut = 0;
    for (let b = 0; b < LNC.nb; b++) {
      const fb = centreBin(b);
      if (tailleFft(fb) !== n) continue;
      bins.push(b);
      const fg = centreBin(b - 1),
        fd = centreBin(b + 1);
      const l: number[] = [],
        w: number[] = [];
      for (let k = Math.max(0, Math.floor((fg * n) / LNC.sr) + 1); k <= n / 2; k++) {
        const f = (k * LNC.sr) / n;
        if (f >= fd) break;
        if (f <= fg) continue;
        l.push(k);
        w.push(f <= fb ? (f - fg) / (fb - fg) : (fd - f) / (fd - fb));
      }
      if (l.length > 0) {
        let s = 0;
        for (const v of w) s += v;
        for (let i = 0; i < w.length; i++) w[i] = w[i]! / s;
      } else {
        const x = (fb * n) / LNC.sr,
          k = Math.floor(x);
        if (k + 1 <= n / 2) (l.push(k, k + 1), w.push(1 - (x - k), x - k));
      }
      for (const k of l) haut = Math.max(haut, k);
      lignes.push(...l);
      poids.push(...w);
      debut.push(lignes.length);
    }
    const fenetre = new Float64Array(n);
    let somme = 0;
    for (let i = 0; i < n; i++) somme += fenetre[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n);
    return {
      n,
      fenetre,
      somme,
      bins: Int32Array.from(bins),
      debut: Int32Array.from(debut),
      lignes: Int32Array.from(lignes),
      poids: Float64Array.from(poids),
      haut,
      fft: fft(n),
    };
  });
  return resolutions;
}

/**
 * |X[k]|² for lines 0..haut (haut ≤ n ÷ 2) of the n points of x from sample `debut` times
 * `fenetre` (samples outside x are 0), unscaled, into p.
 */
export function puissancesTrame(x: ArrayLike<number>, debut: number, fenetre: Float64Array, f: Fft, haut: number, p: Float64Array): void {
  const { m, inv, re, im, cosN, sinN } = f;
  for (let i = 0; i < m; i++) {
    const j = debut + 2 * i,
      q = inv[i]!;
    re[q] = j >= 0 && j < x.length ? x[j]! * fenetre[2 * i]! : 0;
    im[q] = j + 1 >= 0 && j + 1 < x.length ? x[j + 1]! * fenetre[2 * i + 1]! : 0;
  }
  transformer(f);
  for (let k = 0; k <= haut; k++) {
    const a = k % m,
      b = (m - k) % m;
    const zr = re[a]!,
      zi = im[a]!,
      yr = re[b]!,
      yi = im[b]!;
    const er = (zr + yr) / 2,
      ei = (zi - yi) / 2,
      or = (zi + yi) / 2,
      oi = -(zr - yr) / 2;
    const c = cosN[k]!,
      s = sinN[k]!;
    const xr = er + c * or + s * oi,
      xi = ei + c * oi - s * or;
    p[k] = xr * xr + xi * xi;
  }
}

/** Magnitudes × 2 ÷ Σ window of lines 0..r.haut of the frame centred on sample `centre`. */
function magnitudes(x: ArrayLike<number>, centre: number, r: Resolution, mag: Float64Array): void {
  puissancesTrame(x, centre - r.n / 2, r.fenetre, r.fft, r.haut, mag);
  const g = 2 / r.somme;
  for (let k = 0; k <= r.haut; k++) mag[k] = Math.sqrt(mag[k]!) * g;
}

export interface Spectre {
  S: Float32Array; // T × 373 levels, dB
  T: number;
}

/** Levels of frames a, a + pas, … below b (defaults: 0, length ÷ 256 + 1, 1). */
export function spectre(x: ArrayLike<number>, a = 0, b = Math.floor(x.length / LNC.pas) + 1, pas = 1): Spectre {
  const T = b > a ? Math.ceil((b - a) / pas) : 0;
  const S = new Float32Array(T * LNC.nb).fill(20 * Math.log10(LNC.plancher));
  const mag = new Float64Array(4097);
  for (const r of preparer()) {
    for (let i = 0; i < T; i++) {
      magnitudes(x, (a + i * pas) * LNC.pas, r, mag);
      const ligne = i * LNC.nb;
      for (let j = 0; j < r.bins.length; j++) {
        let s = 0;
        for (let q = r.debut[j]!; q < r.debut[j + 1]!; q++) s += r.poids[q]! * mag[r.lignes[q]!]!;
        S[ligne + r.bins[j]!] = 20 * Math.log10(s + LNC.plancher);
      }
    }
  }
  return { S, T };
}

/** The sorted values at p ÷ 100 × (count − 1), interpolated linearly; 0 for none. */
export function percentile(valeurs: ArrayLike<number>, p: number): number {
  const n = valeurs.length;
  if (n === 0) return 0;
  const v = Float64Array.from(valeurs).sort();
  const x = (p / 100) * (n - 1),
    i = Math.floor(x),
    j = Math.min(i + 1, n - 1);
  return v[i]! + (v[j]! - v[i]!) * (x - i);
}

/** The level reference of a sound: the 99.5th percentile of the spectrum of every 16th frame. */
export function referenceDe(x: ArrayLike<number>): number {
  return percentile(spectre(x, 0, undefined, 16).S, 99.5);
}

/** Inputs (T, 228, 8), channel fastest: S[t][36 + shift(c) + f] mapped by (v − ref + 80) ÷ 80 into [0, 1.25]. */
export function entree(S: Float32Array, T: number, ref: number = percentile(S, 99.5)): Float32Array {
  const X = new Float32Array(T * LNC.largeur * 8);
  for (let t = 0; t < T; t++) {
    for (let f = 0; f < LNC.largeur; f++) {
      const o = (t * LNC.largeur + f) * 8;
      for (let c = 0; c < 8; c++) {
        const v = (S[t * LNC.nb + 36 + LNC.decalages[c]! + f]! - ref + 80) / 80;
        X[o + c] = v < 0 ? 0 : v > 1.25 ? 1.25 : v;
      }
    }
  }
  return X;
}

// The fast kick detector: on the last raw samples, a 4th-order Butterworth
// low-pass at 200 Hz (two sections) keeps the kick's body, energies are summed
// by groups of 0.667 ms, and a hit is a 10.7 ms window whose mean energy jumps
// well above every window of the 40 ms before it. It sees a kick a few ms after
// it sounds, where a rule on the smoothed long spectrum sees it 70 to 110 ms
// later; a slow swell, a voice or a hi-hat does not make the jump below 200 Hz.

/** One biquad section's coefficients (b0, b1, b2, a1, a2, normalised by a0). */
export type Section = readonly [number, number, number, number, number];

/** Low-pass biquad at `fc` Hz with quality `q` (the audio cookbook's form). */
export function passeBas(fc: number, q: number, sr: number): Section {
  const w = (2 * Math.PI * Math.min(fc, sr * 0.49)) / sr;
  const c = Math.cos(w);
  const al = Math.sin(w) / (2 * q);
  const a0 = 1 + al;
  return [(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, (-2 * c) / a0, (1 - al) / a0];
}

/** The two sections of a 4th-order Butterworth low-pass. */
export const Q_BUTTERWORTH_4 = [0.5412, 1.3066] as const;
export const COUPURE_GROSSE_CAISSE = 200;

/** Gain of the sections at `f` Hz (for the tests and the figures). */
export function gainSections(s: readonly Section[], f: number, sr: number): number {
  const w = (2 * Math.PI * f) / sr;
  let g = 1;
  for (const [b0, b1, b2, a1, a2] of s) {
    const re = (c: number, d: number, e: number): [number, number] => [c + d * Math.cos(w) + e * Math.cos(2 * w), -d * Math.sin(w) - e * Math.sin(2 * w)];
    const [nr, ni] = re(b0, b1, b2);
    const [dr, di] = re(1, a1, a2);
    g *= Math.hypot(nr, ni) / Math.hypot(dr, di);
  }
  return g;
}

/** Durations of the detector, s. */
export const GROUPE_S = 0.000667;
export const FENETRE_S = 0.0107;
export const CHAUFFE_S = 0.01;
export const REFERENCE_S = 0.04;
export const RECHERCHE_MIN_S = 0.024;
/** The reference below which the buffer is too short for the detector (a 192 kHz device). */
export const REFERENCE_MIN_S = 0.012;
/**
 * Mean energy of the filtered signal (full scale 1) under which nothing counts: −50 dBFS
 * below 200 Hz. Over silence the tripling rule alone would take any noise, and a hi-hat
 * peaking at −10 dBFS still leaks −57 dB under the cut-off.
 */
export const ENERGIE_MIN = 1e-5;

/** What the detector keeps between frames: its tables (remade when the rate or buffer length change) and its memory. */
export interface Detecteur {
  sr: number;
  n: number;
  sections: Section[];
  /** Filtered samples and cumulative energy per group, reused. */
  y: Float64Array;
  cumul: Float64Array;
  /** The recent-hit memory: the largest energy seen, halving every second. */
  memoire: number;
  /** Time of the last call, s (NaN before any). */
  t: number;
}

export function creerDetecteur(): Detecteur {
  return { sr: 0, n: 0, sections: [], y: new Float64Array(0), cumul: new Float64Array(0), memoire: 0, t: NaN };
}

function tables(D: Detecteur, sr: number, n: number): void {
  if (D.sr === sr && D.n === n) return;
  D.sr = sr;
  D.n = n;
  D.sections = Q_BUTTERWORTH_4.map((q) => passeBas(COUPURE_GROSSE_CAISSE, q, sr));
  D.y = new Float64Array(n);
  D.cumul = new Float64Array(Math.ceil(n / Math.max(1, Math.round(GROUPE_S * sr))) + 1);
}

/**
 * Looks for a kick in the last samples of `L` and `R` (oldest first, same length), `dt`
 * seconds after the previous frame, at sensitivity `ks`: true for a hit, false for none,
 * null when the buffer is too short for the detector at this rate (the caller then uses
 * its level rule).
 */
export function cvTot(D: Detecteur, L: ArrayLike<number>, R: ArrayLike<number>, sr: number, dt: number, ks: number, t: number): boolean | null {
  const n = Math.min(L.length, R.length);
  const rate = sr > 0 ? sr : 48000;
  tables(D, rate, n);
  const k = Math.max(0.05, ks);
  const G = Math.max(1, Math.round(GROUPE_S * rate));
  const nG = Math.floor(n / G);
  const gs = Math.max(1, Math.round(FENETRE_S / (G / rate)));
  const gChauffe = Math.ceil(CHAUFFE_S / (G / rate));
  const gRecherche = Math.ceil(Math.max(RECHERCHE_MIN_S, Math.max(0, dt) + 0.012) / (G / rate));
  const gRechercheMin = Math.ceil(RECHERCHE_MIN_S / (G / rate));
  // What the buffer leaves for the reference once the warm-up, the window and the shortest search are taken.
  // (The first window of the reference needs a window's length before it.)
  const reste = nG - gChauffe - 2 * gs - gRechercheMin;
  if (reste * (G / rate) < REFERENCE_MIN_S) return null;
  const gr = Math.min(Math.ceil(REFERENCE_S / (G / rate)), reste);
  const gSpan = Math.min(gRecherche, nG - gChauffe - 2 * gs - gr);
  // Groups used: warm-up, then the reference's windows and the window before the first end searched, then the span.
  const g0 = nG - gSpan - gr - 2 * gs - gChauffe;
  const debut = n - (nG - g0) * G;
  // Filter (left + right) ÷ 2 from `debut`, from rest.
  const y = D.y;
  for (let i = debut; i < n; i++) y[i] = (L[i]! + R[i]!) / 2;
  for (const [b0, b1, b2, a1, a2] of D.sections) {
    let x1 = 0;
    let x2 = 0;
    let y1 = 0;
    let y2 = 0;
    for (let i = debut; i < n; i++) {
      const x = y[i]!;
      const v = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = v;
      y[i] = v;
    }
  }
  // Cumulative energy per group after the warm-up: cumul[j] = energy of groups gChauffe..gChauffe + j − 1.
  const C = D.cumul;
  const nc = nG - g0 - gChauffe;
  C[0] = 0;
  for (let j = 0; j < nc; j++) {
    let e = 0;
    const a = debut + (gChauffe + j) * G;
    for (let i = a; i < a + G; i++) e += y[i]! * y[i]!;
    C[j + 1] = C[j]! + e;
  }
  const moyenne = (fin: number): number => (C[fin]! - C[fin - gs]!) / (gs * G);
  const ecoule = Number.isFinite(D.t) ? Math.max(0, t - D.t) : 0;
  D.t = t;
  D.memoire *= Math.pow(0.5, ecoule);
  let coup = false;
  let plusGrande = 0;
  for (let fin = nc - gSpan + 1; fin <= nc; fin++) {
    const e = moyenne(fin);
    if (e > plusGrande) plusGrande = e;
    if (coup || e < ENERGIE_MIN || e < (0.35 / k) * D.memoire) continue;
    let ref = 0;
    for (let r = fin - gs - gr; r <= fin - gs; r++) ref = Math.max(ref, moyenne(r));
    if (e > (1 + 2 / k) * ref) coup = true;
  }
  D.memoire = Math.max(D.memoire, plusGrande);
  return coup;
}

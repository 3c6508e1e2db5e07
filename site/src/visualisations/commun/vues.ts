// The computing half of the measurement views: what each step derives from
// the frame, free of drawing. Values are 0..1 on the dB scale of `dbN`
// unless named otherwise.

import { bandDb, dbN, N_TD, type Trame } from './trame.ts';

/** A full-scale sine reads this much below its level in the spectrum (Blackman window, division by N). */
export const DB_CAL = 13.56;
export const SG_SPAN = 20;
export const SG_LO = -110;
export const SG_HI = -10;
export const SG_PAL = ['#04060c', '#141c3a', '#233f78', '#2c6693', '#35908f', '#62b296', '#a8d6a9', '#eef3d6'] as const;

/** Point count of the log curve for a panel `w` pixels wide at pixel ratio `dpr`. */
export const pointsLog = (w: number, dpr: number): number => Math.min(1200, Math.max(64, Math.round(w / (2 * dpr))));

/** Frequency of point i of n on the log curve, Hz (20 Hz to 20 kHz). */
export const fLog = (i: number, n: number): number => 20 * 1000 ** (i / (n - 1));

/** One step of the log curve over n points: raw values, a smoothing that never lowers a peak, falling curve and peaks. */
export function pasLog(A: Trame, n: number): void {
  A.nLog = n;
  const f = A.freq;
  const larg = A.sr / N_TD;
  for (let i = 0; i < n; i++) {
    const fa = 20 * 1000 ** ((i - 0.5) / (n - 1));
    const fb = 20 * 1000 ** ((i + 0.5) / (n - 1));
    let db: number;
    if ((fb - fa) / larg < 1.5) {
      const k = fLog(i, n) / larg;
      const j = Math.min(f.length - 2, Math.floor(k));
      const a = f[j]!;
      const b = f[j + 1]!;
      const w = (1 - Math.cos(Math.PI * (k - j))) / 2;
      db = Number.isFinite(a) && Number.isFinite(b) ? a + (b - a) * w : Math.max(a, b);
    } else {
      db = bandDb(f, A.sr, fa, fb);
    }
    A.lraw[i] = dbN(db);
  }
  const r = A.lraw;
  const at = (i: number): number => r[Math.max(0, Math.min(n - 1, i))]!;
  for (let i = 0; i < n; i++) {
    const v = Math.max(r[i]!, (at(i - 2) + 2 * at(i - 1) + 3 * r[i]! + 2 * at(i + 1) + at(i + 2)) / 9);
    A.lcur[i] = v >= A.lcur[i]! ? v : Math.max(v, A.lcur[i]! - 0.008);
    A.lpk[i] = Math.max(A.lcur[i]!, A.lpk[i]! - 0.0025);
  }
}

/** The linear bars: widths for a panel `w` pixels wide, then one step of values and falling peaks. */
export function pasLin(A: Trame, w: number, dpr: number): void {
  const bw = Math.max(2, Math.round(2 * dpr));
  const gap = Math.max(1, Math.round(dpr));
  const n = Math.max(1, Math.min(600, Math.floor(w / (bw + gap))));
  A.nBars = n;
  A.bw = bw;
  const top = A.sr / 2;
  for (let i = 0; i < n; i++) {
    const v = dbN(bandDb(A.freq, A.sr, Math.max(1, (i / n) * top), ((i + 1) / n) * top));
    A.bars[i] = v;
    A.pk[i] = Math.max(v, A.pk[i]! - 0.006);
  }
}

export const fNote = (m: number): number => 440 * 2 ** ((m - 69) / 12);

/** The 104 note bands, MIDI 12 (C0) to 115 (G8). */
export function pasNotes(A: Trame): void {
  for (let k = 0; k < 104; k++) {
    const m = 12 + k;
    const v = dbN(bandDb(A.freq, A.sr, fNote(m - 0.5), fNote(m + 0.5)));
    A.notes[k] = v;
    A.notePk[k] = Math.max(v, A.notePk[k]! - 0.006);
  }
}

/** Oscilloscope window: its sample count (50 ms) and its first index, at a rising zero crossing of L + R, else the newest samples. */
export function fenetreOsc(A: Trame): { n: number; debut: number } {
  const n = Math.min(N_TD - 1, Math.round(A.sr * 0.05));
  for (let i = 1; i < N_TD - n - 1; i++) {
    if (A.tdL[i - 1]! + A.tdR[i - 1]! < 0 && A.tdL[i]! + A.tdR[i]! >= 0) return { n, debut: i };
  }
  return { n, debut: N_TD - n };
}

/**
 * The rows each pixel column of a polyline crosses: for the points (j / (n - 1) x w, y[j]),
 * `lo[c]` and `hi[c]` become the lowest and highest y of the line within column c (the
 * segments cut at the column edges), +Infinity / -Infinity for a column it misses.
 */
export function colonnesTrace(y: ArrayLike<number>, n: number, w: number, lo: Float32Array, hi: Float32Array): void {
  lo.fill(Infinity, 0, w);
  hi.fill(-Infinity, 0, w);
  if (n < 2 || w < 1) return;
  const pas = w / (n - 1);
  const etendre = (c: number, a: number, b: number) => {
    const m = a < b ? a : b;
    const M = a < b ? b : a;
    if (m < lo[c]!) lo[c] = m;
    if (M > hi[c]!) hi[c] = M;
  };
  for (let j = 0; j < n - 1; j++) {
    const x0 = j * pas;
    const x1 = x0 + pas;
    const y0 = y[j]!;
    const y1 = y[j + 1]!;
    const cA = Math.min(w - 1, Math.floor(x0));
    const cB = Math.min(w - 1, Math.floor(x1));
    if (cA === cB) {
      etendre(cA, y0, y1);
      continue;
    }
    let ya = y0;
    for (let c = cA; c <= cB; c++) {
      const xb = Math.min(x1, c + 1);
      const yb = y0 + ((y1 - y0) * (xb - x0)) / pas;
      etendre(c, ya, yb);
      ya = yb;
    }
  }
}

/** The goniometer's smoothed correlation, over every 4th sample. */
export function pasCorr(A: Trame): void {
  let lr = 0;
  let ll = 0;
  let rr = 0;
  for (let i = 0; i < N_TD; i += 4) {
    const l = A.tdL[i]!;
    const r = A.tdR[i]!;
    lr += l * r;
    ll += l * l;
    rr += r * r;
  }
  const c = ll > 1e-9 && rr > 1e-9 ? lr / Math.sqrt(ll * rr) : 0;
  A.corr = 0.85 * A.corr + 0.15 * c;
}

/** The gauge's text: two decimals, a sign, the language's separator and a typographic minus. */
export function texteCorr(c: number, dec: string): string {
  const t = Math.abs(c).toFixed(2);
  const signe = t === '0.00' ? '' : c < 0 ? '−' : '+';
  return signe + t.replace('.', dec);
}

/** Row mapping of the spectrogram: an interpolation (rows narrower than a bin) or a bin range. */
export interface LigneSg {
  bin: number;
  frac: number;
  fin: number;
}

/** The mapping of h rows from 20 Hz (bottom) to half the rate (top). */
export function lignesSg(h: number, sr: number, nBins = N_TD / 2): LigneSg[] {
  const top = sr / 2;
  const larg = sr / N_TD;
  const f = (y: number): number => 20 * (top / 20) ** (1 - y / h);
  const r: LigneSg[] = [];
  for (let y = 0; y < h; y++) {
    if (f(y) - f(y + 1) < larg) {
      const k = f(y + 0.5) / larg;
      const bin = Math.min(nBins - 2, Math.floor(k));
      r.push({ bin, frac: k - bin, fin: -1 });
    } else {
      r.push({ bin: Math.max(0, Math.floor(f(y + 1) / larg)), frac: 0, fin: Math.min(nBins - 1, Math.ceil(f(y) / larg)) });
    }
  }
  return r;
}

/** Level 0..255 of a spectrogram cell from its dB value (the calibration puts a full-scale sine at 0 dB). */
export function niveauSg(db: number): number {
  if (Number.isNaN(db)) return 0;
  return Math.min(255, Math.max(0, Math.round(((db + DB_CAL - SG_LO) * 255) / (SG_HI - SG_LO))));
}

/** The levels of one new column, row 0 at the top. */
export function colonneSg(freq: ArrayLike<number>, lignes: readonly LigneSg[], sortie: Uint8Array): void {
  for (let y = 0; y < lignes.length; y++) {
    const l = lignes[y]!;
    let db: number;
    if (l.fin < 0) {
      const a = freq[l.bin]!;
      const b = freq[l.bin + 1]!;
      db = Number.isFinite(a) && Number.isFinite(b) ? a + (b - a) * l.frac : Math.max(a, b);
    } else {
      db = -Infinity;
      for (let k = l.bin; k <= l.fin; k++) if (freq[k]! > db) db = freq[k]!;
    }
    sortie[y] = niveauSg(db);
  }
}

const octets = (hex: string): [number, number, number] => [parseInt(hex.slice(1, 3), 16), parseInt(hex.slice(3, 5), 16), parseInt(hex.slice(5, 7), 16)];

/** 256 colours interpolated through the stops, as 32-bit pixels with red in the low byte. */
export function tableSg(stops: readonly string[] = SG_PAL): Uint32Array {
  const t = new Uint32Array(256);
  const c = stops.map(octets);
  const m = c.length - 1;
  for (let i = 0; i < 256; i++) {
    const p = (i / 255) * m;
    const j = Math.min(m - 1, Math.floor(p));
    const u = p - j;
    const a = c[j]!;
    const b = c[j + 1]!;
    const px = a.map((v, k) => Math.round(v + (b[k]! - v) * u));
    t[i] = ((255 << 24) | (px[2]! << 16) | (px[1]! << 8) | px[0]!) >>> 0;
  }
  return t;
}

const NOMS_NOTES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
/** The note name with its octave of MIDI note m (C4 = 60). */
export const nomMidi = (m: number): string => `${NOMS_NOTES[((m % 12) + 12) % 12]}${Math.floor(m / 12) - 1}`;
/** The note nearest to f Hz, by name. */
export const noteDe = (f: number): string => nomMidi(Math.round(69 + 12 * Math.log2(f / 440)));

// The per-frame audio record and what every visualisation derives from it:
// band levels read in the spectrum, the button's mini spectrum, the peak and
// RMS levels of the meter and the count of clips.
//
// Units: `freq` holds dB (bin k centred on k × rate / 8,192 Hz, −∞ for digital
// silence); `tdL`/`tdR` hold samples in −1..1, oldest first; levels are dBFS.

export const N_BINS = 4096;
export const N_TD = 8192;
/** A sample at or above this magnitude is clipped (0 dBFS within 0.001 dB: 32,767 on 16 bits counts). */
export const CLIP = 0.9999;
/** Clipped samples in a row that make one clip. */
export const CLIP_SUITE = 4;

export interface Trame {
  freq: Float32Array<ArrayBuffer>;
  tdL: Float32Array<ArrayBuffer>;
  tdR: Float32Array<ArrayBuffer>;
  /** Sample rate of the frame, Hz. */
  sr: number;
  /** A frame was read since the page started. */
  live: boolean;
  bars: Float32Array;
  pk: Float32Array;
  notes: Float32Array;
  notePk: Float32Array;
  lraw: Float32Array;
  lcur: Float32Array;
  lpk: Float32Array;
  mini: Float32Array;
  corr: number;
  nLog: number;
  nBars: number;
  bw: number;
  /** Peak level (falls 1.2 dB a frame), peak hold (0.25 dB a frame), RMS over 0.3 s: dBFS per channel. */
  lvl: [number, number];
  lvlPk: [number, number];
  rms: [number, number];
  /** Clips of the track; reset by playback at each track start. */
  clips: number;
  /** Current run of clipped samples. */
  run: number;
  /** Samples since the last clipped run; −1 until the first frame sets it to the 10 ms pause. */
  calme: number;
  /** Time of the previous frame, ms (0: none). */
  mAt: number;
  dTop: number;
  eAvg: number;
  ePk: number;
  e: number;
  /** Private state of each detector, by the caller's tag. */
  np: Map<string, unknown>;
}

export function creerTrame(): Trame {
  return {
    freq: new Float32Array(N_BINS).fill(-Infinity),
    tdL: new Float32Array(N_TD),
    tdR: new Float32Array(N_TD),
    sr: 48000,
    live: false,
    bars: new Float32Array(600),
    pk: new Float32Array(600),
    notes: new Float32Array(104),
    notePk: new Float32Array(104),
    lraw: new Float32Array(1200),
    lcur: new Float32Array(1200),
    lpk: new Float32Array(1200),
    mini: new Float32Array(32),
    corr: 0,
    nLog: 0,
    nBars: 0,
    bw: 0,
    lvl: [-60, -60],
    lvlPk: [-60, -60],
    rms: [-60, -60],
    clips: 0,
    run: 0,
    calme: -1,
    mAt: 0,
    dTop: NaN,
    eAvg: NaN,
    ePk: 0,
    e: 0,
    np: new Map(),
  };
}

/** Zeroes the per-view arrays (a change of visualisation); the detectors keep their history. */
export function viderVues(A: Trame): void {
  for (const t of [A.bars, A.pk, A.notes, A.notePk, A.lraw, A.lcur, A.lpk]) t.fill(0);
  A.corr = 0;
}

/** Levels at rest, once playback stopped: −60 dB everywhere and an empty mini spectrum. */
export function reposNiveaux(A: Trame): void {
  A.lvl = [-60, -60];
  A.lvlPk = [-60, -60];
  A.rms = [-60, -60];
  A.mini.fill(0);
}

export const dbN = (db: number): number => Math.min(1, Math.max(0, (db + 95) / 85));

/** dB level of the band f0..f1 Hz: a band narrower than a bin interpolates, a wider one takes its highest bin. */
export function bandDb(freq: ArrayLike<number>, sr: number, f0: number, f1: number): number {
  const n = freq.length;
  const top = sr / 2;
  const k0 = (f0 / top) * n;
  const k1 = (f1 / top) * n;
  const i0 = Math.floor(k0);
  const i1 = Math.ceil(k1);
  if (i1 - i0 <= 1) {
    const k = (k0 + k1) / 2;
    const i = Math.max(0, Math.min(n - 2, Math.floor(k)));
    const a = freq[i]!;
    const b = freq[i + 1]!;
    if (!Number.isFinite(a) || !Number.isFinite(b)) return Math.max(a, b);
    return a + (b - a) * (k - i);
  }
  let m = -Infinity;
  const fin = Math.min(n, i1);
  for (let i = Math.max(0, i0); i < fin; i++) if (freq[i]! > m) m = freq[i]!;
  return m;
}

/**
 * Counts clips on samples `debut` to `fin` − 1 of both channels (the frame's
 * new samples only, so no sample counts twice). A run of `CLIP_SUITE` clipped
 * samples makes a clip when at least `pause` unclipped samples came before it.
 */
export function compterClips(A: Trame, L: ArrayLike<number>, R: ArrayLike<number>, debut: number, fin: number, pause: number): void {
  if (A.calme < 0) A.calme = pause;
  for (let i = debut; i < fin; i++) {
    if (Math.abs(L[i]!) >= CLIP || Math.abs(R[i]!) >= CLIP) {
      A.run++;
      if (A.run === CLIP_SUITE && A.calme >= pause) A.clips++;
      if (A.run >= CLIP_SUITE) A.calme = 0;
    } else {
      A.run = 0;
      A.calme++;
    }
  }
}

/**
 * How many samples the analyser's window moved from `avant` to `apres` (the samples new in
 * `apres`): the shift nearest `estime` at which the two windows agree sample for sample
 * where they overlap. The audio clock gives the estimate; the window itself may have moved
 * a rendering quantum more or less than the clock read says, and a window counted from the
 * clock alone would count again a clip it already counted. A window that agrees at no shift
 * (the track changed, a seek) keeps the estimate; so does a window with no overlap.
 */
export function decalageFenetre(avant: ArrayLike<number>, apres: ArrayLike<number>, estime: number): number {
  const n = Math.min(avant.length, apres.length);
  const e = Math.max(0, Math.round(estime));
  if (e >= n) return e;
  const accorde = (s: number): boolean => {
    const recouvre = n - s;
    // A few dozen samples spread over the overlap, and its last one.
    const pas = Math.max(1, Math.floor(recouvre / 48));
    for (let i = 0; i < recouvre; i += pas) if (apres[i] !== avant[i + s]) return false;
    return apres[recouvre - 1] === avant[n - 1];
  };
  for (let d = 0; d < n; d++) {
    if (e + d < n && accorde(e + d)) return e + d;
    if (d > 0 && e - d >= 0 && accorde(e - d)) return e - d;
    if (e + d >= n && e - d < 0) break;
  }
  return e;
}

/**
 * What follows the reading of a fresh frame at `now` ms: mini spectrum, peak
 * and RMS levels, clips on the samples new since the previous frame. `rate`
 * is the playing rate in Hz. `nouveauxLus`: how many samples at the end of the
 * window are new, when the source counts them (the engine's feed moves its
 * window by whole replies, not by the page's clock: a window read again, or
 * moved by more than the time elapsed, would count a clip twice or miss it);
 * null takes the elapsed time × rate.
 */
export function apresLecture(A: Trame, now: number, rate: number, nouveauxLus: number | null = null): void {
  const sr = A.sr;
  const dt = A.mAt > 0 ? Math.min(0.25, Math.max(0.001, (now - A.mAt) / 1000)) : 0.016;
  // The bars fall by 0.85 each 1/60 s, however often the loop steps.
  const chute = 0.85 ** (dt * 60);
  for (let i = 0; i < 32; i++) {
    const v = dbN(bandDb(A.freq, sr, 30 * 600 ** (i / 32), 30 * 600 ** ((i + 1) / 32)));
    A.mini[i] = Math.max(v, chute * A.mini[i]!);
  }
  A.mAt = now;
  const r = rate > 0 ? rate : 48000;
  const nouveaux = nouveauxLus === null ? Math.min(4096, Math.max(1, Math.round(dt * r))) : Math.min(N_TD, Math.max(0, nouveauxLus));
  const a = 1 - Math.exp(-dt / 0.3);
  const chans = [A.tdL, A.tdR] as const;
  for (let c = 0; c < 2; c++) {
    const x = chans[c]!;
    let p = 0;
    let e = 0;
    for (let i = N_TD - 2048; i < N_TD; i++) {
      const v = x[i]!;
      const m = Math.abs(v);
      if (m > p) p = m;
      e += v * v;
    }
    const db = 20 * Math.log10(Math.max(p, 1e-6));
    A.lvl[c] = Math.max(db, A.lvl[c]! - 1.2);
    A.lvlPk[c] = Math.max(db, A.lvlPk[c]! - 0.25);
    const cur = 10 ** (A.rms[c]! / 10);
    const puiss = cur + (e / 2048 - cur) * a;
    A.rms[c] = Math.max(-60, 10 * Math.log10(Math.max(puiss, 1e-12)));
  }
  compterClips(A, A.tdL, A.tdR, N_TD - nouveaux, N_TD, Math.round(r * 0.01));
}

// The features step: one call per frame turns what the player hears (its band
// levels in dB, its last samples, its music measures) or, with nothing
// playing, the demonstration signal into the features record the layers read:
// the 128-band spectrum over its slowly adapting floor, band levels, kicks,
// hi-hats, snares and attacks, the beat period and counter, stereo and notes.

import { bandDb, dbN, type Musique } from '../../visualisations/commun/index.ts';
import { creerDetecteur, cvTot, type Detecteur } from './coups.ts';
import { CV_BANDS, CV_N, CV_ONDE, cvFreq, cvIdx, cvNewF, type CvF, type CvMedia } from './sons.ts';

/** What the player hands the features step at a frame where something plays. */
export interface SonLu {
  /** The spectrum in dB (bin k at k × sr ÷ (2 × length) Hz). */
  freq: ArrayLike<number>;
  sr: number;
  /** The last samples of both channels, oldest first. */
  tdL: ArrayLike<number>;
  tdR: ArrayLike<number>;
  /** The music measures, when kept. */
  mus: Musique | null;
  /** Play time and duration, s; the loaded track's record. */
  pos: number;
  dur: number;
  rec: CvMedia['rec'];
}

/** The one features record of the player and the Atelier (thumbnails and the export keep their own). */
export const CVF: CvF = cvNewF();

/** What a record keeps beyond its fields: the kick detector and the random source. */
interface Interne {
  det: Detecteur;
  hasard: () => number;
  /** The previous frame's time was set (the first frame has no step). */
  vu: boolean;
}
const INTERNES = new WeakMap<CvF, Interne>();
function interne(F: CvF): Interne {
  let i = INTERNES.get(F);
  if (!i) INTERNES.set(F, (i = { det: creerDetecteur(), hasard: Math.random, vu: false }));
  return i;
}

/** Gives a record its own random source (the tests, a reproducible export). */
export function cvHasard(F: CvF, hasard: () => number): void {
  interne(F).hasard = hasard;
}

const clamp01 = (v: number): number => Math.min(1, Math.max(0, v));
/** v moved toward `cible` by rate × dt (at most all the way). */
const suivre = (v: number, cible: number, vitesse: number, dt: number): number => v + (cible - v) * Math.min(1, vitesse * dt);

/** Band index ranges of `CV_BANDS`: from ⌊index(low)⌋ to ⌈index(high)⌉ − 1. */
const PLAGES: readonly (readonly [string, number, number])[] = Object.entries(CV_BANDS).map(([k, [a, b]]) => [
  k,
  Math.floor(cvIdx(a)),
  Math.max(Math.floor(cvIdx(a)) + 1, Math.ceil(cvIdx(b)) - 1),
]);
const moyenneSpec = (s: Float32Array, i0: number, i1: number): number => {
  let m = 0;
  for (let i = i0; i < i1; i++) m += s[i]!;
  return m / Math.max(1, i1 - i0);
};
const SN0 = Math.floor(cvIdx(1200));
const SN1 = Math.ceil(cvIdx(5000));

/** Band edges of the 128 bands, Hz (half a band either side of each centre). */
const BORDS = Float64Array.from({ length: CV_N + 1 }, (_, i) => cvFreq((i - 0.5) / (CV_N - 1)));

/** Period folding: intervals between 0.28 and 2.4 s brought by doubling or halving into [0.353, 0.857] s. */
export const PLI_MIN = 0.353;
export const PLI_MAX = 0.857;
export function plier(iv: number): number {
  let p = iv;
  while (p < PLI_MIN) p *= 2;
  while (p > PLI_MAX) p /= 2;
  return p;
}

const mediane = (v: number[]): number => {
  const s = [...v].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
};

/** A kick at F.t: the hit, its count and random value, the kick times, the period and the beat counter. */
export function cvKick(F: CvF, hasard: () => number = interne(F).hasard): void {
  const t = F.t;
  F.kick = 1;
  F.lastKick = t;
  F.kc++;
  F.kr = hasard() * 2 - 1;
  const der = F.kt[F.kt.length - 1];
  if (der === undefined || t - der >= 0.28) {
    F.kt.push(t);
    while (F.kt.length > 12) F.kt.shift();
  }
  const iv: number[] = [];
  for (let i = 1; i < F.kt.length; i++) {
    const d = F.kt[i]! - F.kt[i - 1]!;
    if (d >= 0.28 && d <= 2.4) iv.push(plier(d));
  }
  if (iv.length >= 3) F.per += (mediane(iv) - F.per) * 0.35;
  F.bc += (Math.round(F.bc) - F.bc) * 0.35;
}

/** The live spectrum from the player's dB spectrum: the floor follows, the band value sits on it. */
function spectreVivant(F: CvF, S: SonLu, dt: number): void {
  for (let i = 0; i < CV_N; i++) {
    const raw = dbN(bandDb(S.freq, S.sr, BORDS[i]!, BORDS[i + 1]!));
    const env = Math.max(raw, F.env[i]! - 0.07 * dt, 0.3);
    F.env[i] = env;
    F.spec[i] = 0.6 * clamp01((raw - (env - 0.4)) / 0.4) + 0.4 * clamp01((raw - 0.28) / 0.62);
  }
  const nL = S.tdL.length;
  const nR = S.tdR.length;
  for (let i = 0; i < CV_ONDE; i++) {
    const l = S.tdL[nL - CV_ONDE + i] ?? 0;
    const r = S.tdR[nR - CV_ONDE + i] ?? 0;
    F.wave[i] = (l + r) / 2;
    F.waveR[i] = r;
  }
}

/** The demonstration's key and chords: A minor; A minor, F, C, G, four beats each. */
export const DEMO_CLE = 21;
const DEMO_ACCORDS = [21, 5, 0, 7] as const;
const tonsAccord = (c: number): number[] => {
  const r = c % 12;
  return [r, (r + (c < 12 ? 4 : 3)) % 12, (r + 7) % 12];
};
/** The demonstration's tempo, BPM. */
export const DEMO_BPM = 118;
/** The demonstration's loudness, LUFS. */
export const DEMO_LUFS = -14;

/** The demonstration signal at F.t: spectrum, waves, notes, stereo. */
export function cvDemo(F: CvF, hasard: () => number = interne(F).hasard): void {
  const t = F.t;
  const beat = (t * DEMO_BPM) / 60;
  const frac = (x: number, m = 1): number => ((x % m) + m) % m;
  const kick = Math.exp(-7 * frac(beat));
  const hat = Math.exp(-14 * frac(2 * beat + 0.5));
  const snare = Math.exp(-9 * frac(beat - 1, 2));
  const bar = Math.floor(beat / 4);
  for (let i = 0; i < CV_N; i++) {
    const u = i / (CV_N - 1);
    let v =
      0.5 -
      0.22 * u +
      0.85 * kick * Math.max(0, 1 - Math.abs(u - 0.1) / 0.13) +
      0.5 * hat * Math.max(0, (u - 0.76) / 0.24) +
      0.5 * snare * Math.max(0, 1 - Math.abs(u - 0.62) / 0.14) +
      0.2 * (0.5 + 0.5 * Math.sin(38 * u + 2.1 * t + 1.7 * bar)) * Math.max(0, 1 - Math.abs(u - 0.45) / 0.3) +
      (hasard() * 2 - 1) * 0.035;
    v *= 0.78 + 0.22 * Math.sin(0.37 * t + 5 * u);
    F.spec[i] = clamp01(v);
  }
  const amp = 0.25 + 0.45 * kick;
  for (let i = 0; i < CV_ONDE; i++) {
    const x = (i / CV_ONDE) * 2 * Math.PI;
    const l = amp * (0.6 * Math.sin(3 * x + 2 * t) + 0.3 * Math.sin(11 * x - 3 * t) + 0.12 * Math.sin(37 * x + 5 * t)) + (hasard() * 2 - 1) * 0.03;
    const r = amp * (0.6 * Math.sin(3 * x + 2 * t + 0.4) + 0.3 * Math.sin(11 * x - 3 * t + 0.9) + 0.12 * Math.sin(37 * x + 5 * t)) + (hasard() * 2 - 1) * 0.03;
    F.wave[i] = (l + r) / 2;
    F.waveR[i] = r;
  }
  const accord = DEMO_ACCORDS[Math.floor(beat / 4) % 4]!;
  const tons = tonsAccord(accord);
  for (let i = 0; i < 12; i++) F.chroma[i] = tons.includes(i) ? 0.75 + 0.25 * Math.sin(3 * t + i) : 0.04;
  F.chord = accord;
  F.notePc = accord % 12;
  F.key = String(DEMO_CLE);
  F.width = 0.45 + 0.25 * Math.sin(0.21 * t);
  F.pan = 0.3 * Math.sin(0.13 * t);
  F.bright = 0.5 + 0.2 * Math.sin(0.17 * t + 1);
  F.lufs = DEMO_LUFS;
}

/** What the features step is told besides the sound: the creation's kick sensitivity, the Atelier being open. */
export interface OptionsTraits {
  ks?: number;
  studio?: boolean;
}

/**
 * One frame of features at `now` ms. `live`: something plays and `son` holds the player's
 * frame; otherwise the demonstration signal fills the record.
 */
export function cvFeatures(live: boolean, now: number, F: CvF, son: SonLu | null = null, o: OptionsTraits = {}): CvF {
  const I = interne(F);
  const vivant = live && son !== null;
  const t = now / 1000;
  const dt = I.vu ? Math.min(0.1, Math.max(0, t - F.t)) : 0;
  I.vu = true;
  F.pt = F.t;
  F.t = t;
  F.dt = dt;
  F.demo = !vivant;
  if (o.ks !== undefined && Number.isFinite(o.ks) && o.ks > 0) F.ks = o.ks;
  const ks = F.ks;
  F.prev.set(F.spec);

  // 2. Spectrum and waves.
  if (vivant) spectreVivant(F, son, dt);
  else cvDemo(F, I.hasard);

  // 3. Band levels, up fast, down slower.
  for (const [k, i0, i1] of PLAGES) {
    const v = moyenneSpec(F.spec, i0, i1);
    const o0 = F.lv[k] ?? 0;
    F.lv[k] = suivre(o0, v, v > o0 ? 36 : 9, dt);
  }

  // 4. Decays and the beat counter.
  F.kick *= Math.pow(0.9, 60 * dt);
  F.hat *= Math.pow(0.85, 60 * dt);
  F.bc += dt / Math.max(0.2, F.per);

  // 5. Kick.
  const bass = F.lv.bass ?? 0;
  let coup: boolean | null = null;
  if (vivant) {
    const sr = F.exp ? F.exp.rate : son.sr;
    coup = cvTot(I.det, son.tdL, son.tdR, sr, dt, ks, t);
  }
  if (coup === null) coup = bass - F.bAvg > 0.1 / ks;
  if (coup && t - F.lastKick >= 0.2) cvKick(F, I.hasard);

  // 6. The kick count's parity and the kick's random value, smoothed.
  F.ksS = suivre(F.ksS, F.kc % 2, 14, dt);
  F.krS = suivre(F.krS, F.kr, 12, dt);

  // 7. Attacks: the spectral flux over its average.
  let flux = 0;
  for (let i = 0; i < CV_N; i++) flux += Math.max(0, F.spec[i]! - F.prev[i]!);
  flux /= CV_N;
  const dec = Math.pow(0.86, 60 * dt);
  F.att *= dec;
  F.snare *= dec;
  if (flux > 1.9 * F.fAvg + 0.012 / ks && t - F.lastAtt > 0.09) {
    F.att = 1;
    F.lastAtt = t;
  }
  F.fAvg = suivre(F.fAvg, flux, 4, dt);

  // 8. Snare: the 1.2–5 kHz mean over its average, clear of the kick.
  const sn = moyenneSpec(F.spec, SN0, SN1);
  if (sn - F.snAvg > 0.08 / ks && t - F.lastSnare > 0.14 && t - F.lastKick > 0.05) {
    F.snare = 1;
    F.lastSnare = t;
  }
  F.snAvg = suivre(F.snAvg, sn, 5, dt);

  // 9. Music measures.
  if (vivant && son.mus) {
    const M = son.mus;
    F.width = M.width;
    F.pan = M.pan;
    F.bright = M.bright;
    F.notePc = M.pc;
    F.chord = M.chord;
    F.key = M.kW > 3 && M.key >= 0 ? String(M.key) : '';
    for (let i = 0; i < 12; i++) {
      const c = Math.pow(Math.max(0, M.chS[i]!), 1.6) * M.e;
      F.chroma[i] = suivre(F.chroma[i]!, c, c > F.chroma[i]! ? 25 : 5, dt);
    }
    F.lufs = Number.isFinite(M.lu.S) ? M.lu.S : -Infinity;
  } else if (vivant) F.lufs = -Infinity;

  // 10. The note's place on the circle of fifths, turning the shortest way.
  if (F.notePc >= 0) {
    const cible = ((F.notePc * 7) % 12) / 12;
    let d = cible - F.note;
    d -= Math.round(d);
    F.note = (((F.note + d * Math.min(1, 6 * dt)) % 1) + 1) % 1;
  }

  // 11. Push and progress.
  F.push += dt * Math.pow(F.lv.all ?? 0, 1.5) * 2;
  F.prog = vivant ? (son.dur > 0 ? clamp01(son.pos / son.dur) : 0) : (t / 90) % 1;

  // 12. Hi-hat, then the averages.
  const haut = F.lv.high ?? 0;
  if (haut - F.hAvg > 0.07 / ks && t - F.lastHat > 0.1) {
    F.hat = 1;
    F.lastHat = t;
  }
  F.bAvg = suivre(F.bAvg, bass, 3, dt);
  F.hAvg = suivre(F.hAvg, haut, 4, dt);

  // 13. The medium and the Atelier.
  if (!F.exp) {
    F.med = vivant ? { rec: son.rec, t: son.pos, dur: son.dur } : { rec: son?.rec ?? null, t: son?.pos ?? 0, dur: son?.dur ?? 0 };
    if (o.studio !== undefined) F.studio = o.studio;
  }
  return F;
}

/** The tempo a record shows, BPM (round(60 ÷ period)). */
export const cvBpm = (F: CvF): number => Math.round(60 / Math.max(0.2, F.per));

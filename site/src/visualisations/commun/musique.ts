// The music measures the visualisations share, kept once per step while a
// track plays: loudness (sonie.ts), the notes being played (chroma), the
// probable key (Krumhansl-Kessler profiles), the current triad, the dominant
// note, stereo width and balance, brightness. Times are ms of the page clock.

import { luFeed, luNew, luSaut, type Sonie } from './sonie.ts';
import { N_TD, type Trame } from './trame.ts';

export const KK_MAJ = [6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88];
export const KK_MIN = [6.33, 2.68, 3.52, 5.38, 2.6, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17];

export interface Musique {
  /** The track the measures belong to (its key), null before any. */
  rec: string | null;
  lu: Sonie;
  t: number;
  /** Engine counter (or clock frames) seen at the previous call; NaN before any. */
  nW: number;
  /** Time of the previous count, ms. */
  nT: number;
  /** More frames went by than a frame holds: the new samples do not follow the previous ones. */
  saut: boolean;
  resync: boolean;
  seek: boolean;
  ch: Float64Array;
  chS: Float64Array;
  chK: Float64Array;
  kW: number;
  kT: number;
  key: number;
  keyR: number;
  keyNext: number;
  keyT: number;
  chord: number;
  chordNext: number;
  chordT: number;
  chordQ: number;
  pc: number;
  pcNext: number;
  pcT: number;
  e: number;
  width: number;
  pan: number;
  bright: number;
}

export function creerMusique(sr = 48000): Musique {
  return {
    rec: null,
    lu: luNew(sr),
    t: 0,
    nW: NaN,
    nT: 0,
    saut: false,
    resync: true,
    seek: false,
    ch: new Float64Array(12),
    chS: new Float64Array(12),
    chK: new Float64Array(12),
    kW: 0,
    kT: 0,
    key: -1,
    keyR: 0,
    keyNext: -1,
    keyT: 0,
    chord: -1,
    chordNext: -1,
    chordT: 0,
    chordQ: 0,
    pc: -1,
    pcNext: -1,
    pcT: 0,
    e: 0,
    width: 0,
    pan: 0,
    bright: 0,
  };
}

/**
 * Samples new since the previous call, from a counter of frames `c` (the
 * engine's frame counter, or the audio clock × rate): 0 after a gap (a call
 * more than 1 s after the previous one, or playback just resumed) and when the
 * counter did not advance, else at most 8,192.
 */
export function musNew(M: Musique, c: number, now: number): number {
  const gap = M.resync || now - M.nT > 1000 || Number.isNaN(M.nW);
  const n = c - M.nW;
  M.resync = false;
  M.nW = c;
  M.nT = now;
  if (gap || !(n > 0)) return 0;
  if (n > N_TD) M.saut = true;
  return Math.min(N_TD, Math.round(n));
}

function musReset(M: Musique, sr: number, since: number): void {
  M.lu = luNew(sr, since);
  M.chK.fill(0);
  M.chS.fill(0);
  M.kW = 0;
  M.key = M.keyNext = M.chord = M.chordNext = M.pc = M.pcNext = -1;
  M.keyT = M.chordT = M.pcT = 0;
}

/**
 * One step: `piste` names the current track, `n` the new samples (`musNew`),
 * `pos` the play position in seconds (kept by a new loudness record). Without
 * `notes`, only the loudness record is fed: chroma, key, chord, dominant note,
 * width, balance and brightness keep their values until a step with them.
 */
export function musFeed(M: Musique, A: Trame, now: number, n: number, piste: string, pos: number, notes = true): void {
  if (!A.live) return;
  const dt = M.t > 0 ? Math.min(0.1, Math.max(0, (now - M.t) / 1000)) : 0;
  const dk = M.t > 0 ? Math.min(1, Math.max(0, (now - M.t) / 1000)) : 0;
  M.t = now;
  if (M.rec !== piste || M.lu.sr !== A.sr) {
    M.rec = piste;
    musReset(M, A.sr, pos);
    M.seek = false;
  } else if (M.seek) {
    M.seek = false;
    M.lu = luNew(A.sr, pos);
  }
  if (M.saut) {
    luSaut(M.lu);
    M.saut = false;
  }
  if (n > 0) luFeed(M.lu, A.tdL, A.tdR, N_TD - n, n);
  if (!notes) return;
  musChroma(M, A, dt, dk);
  musStereo(M, A, dt);
}

const rotation = (k: number, i: number): number => (i + k) % 12;

function correlationTon(chK: Float64Array, cle: number): number {
  const root = cle % 12;
  const prof = cle < 12 ? KK_MAJ : KK_MIN;
  const moyP = cle < 12 ? 3.4825 : 3.709;
  let m = 0;
  for (let i = 0; i < 12; i++) m += chK[i]!;
  m /= 12;
  let sxy = 0;
  let sxx = 0;
  let syy = 0;
  for (let i = 0; i < 12; i++) {
    const x = chK[rotation(root, i)]! - m;
    const y = prof[i]! - moyP;
    sxy += x * y;
    sxx += x * x;
    syy += y * y;
  }
  return sxx > 0 ? sxy / Math.sqrt(sxx * syy) : 0;
}

/** Chroma of this frame, then key, chord and dominant note. `dt` (≤ 0.1 s) smooths, `dk` (≤ 1 s) weighs the key profile. */
export function musChroma(M: Musique, A: Trame, dt: number, dk: number): void {
  const f = A.freq;
  const largeur = A.sr / 8192;
  const k0 = Math.max(2, Math.floor(90 / largeur));
  const k1 = Math.min(4094, Math.ceil(5000 / largeur));
  let top = -Infinity;
  for (let k = k0; k <= k1; k++) if (f[k]! > top) top = f[k]!;
  const plancher = Math.max(-100, top - 50);
  const ch = M.ch;
  ch.fill(0);
  let e = 0;
  if (Number.isFinite(top) && top > -95) {
    for (let k = k0; k <= k1; k++) {
      const b = f[k]!;
      const a = f[k - 1]!;
      const c = f[k + 1]!;
      if (!(b > plancher && b > a && b >= c)) continue;
      let d = 0;
      const den = a - 2 * b + c;
      if (Number.isFinite(a) && Number.isFinite(c) && den < 0) d = Math.max(-0.5, Math.min(0.5, (0.5 * (a - c)) / den));
      const fr = (k + d) * largeur;
      const m = 69 + 12 * Math.log2(fr / 440);
      const r = Math.round(m);
      const w = Math.cos(Math.PI * (m - r)) ** 2 * (fr < 1000 ? 1 : Math.sqrt(1000 / fr)) * 10 ** ((b - top) / 20);
      const j = ((r % 12) + 12) % 12;
      ch[j] = ch[j]! + w;
      e += w;
    }
  }
  M.e += ((top > -70 ? 1 : 0) - M.e) * Math.min(1, 4 * dt);
  if (e <= 0 || top < -75) return;
  for (let i = 0; i < 12; i++) {
    if (!Number.isFinite(M.chK[i]!) || !Number.isFinite(M.chS[i]!)) {
      M.chK.fill(0);
      M.chS.fill(0);
      M.kW = 0;
      break;
    }
  }
  let mx = 0;
  for (let i = 0; i < 12; i++) if (ch[i]! > mx) mx = ch[i]!;
  const lisse = 1 - Math.exp(-dt / 0.12);
  for (let i = 0; i < 12; i++) {
    ch[i] = ch[i]! / mx;
    M.chS[i] = M.chS[i]! + (ch[i]! - M.chS[i]!) * lisse;
  }
  M.kW += dk;
  if (M.kW > 0) {
    const w = dk / Math.min(30, M.kW);
    for (let i = 0; i < 12; i++) M.chK[i] = M.chK[i]! + (ch[i]! - M.chK[i]!) * w;
  }

  let best = 0;
  let bestR = -Infinity;
  for (let k = 0; k < 24; k++) {
    const r = correlationTon(M.chK, k);
    if (r > bestR) {
      bestR = r;
      best = k;
    }
  }
  if (M.kW > 3) {
    if (M.key < 0) {
      M.key = best;
      M.keyNext = -1;
    } else if (best !== M.key && bestR > correlationTon(M.chK, M.key) + 0.02) {
      if (M.keyNext !== best) {
        M.keyNext = best;
        M.keyT = 0;
      } else M.keyT += dk;
      if (M.keyT > 2) {
        M.key = best;
        M.keyNext = -1;
        M.keyT = 0;
      }
    } else M.keyNext = -1;
    M.keyR = correlationTon(M.chK, M.key);
  }

  let s2 = 0;
  for (let i = 0; i < 12; i++) s2 += M.chS[i]! ** 2;
  const norm = Math.sqrt(3 * s2) + 1e-9;
  let accord = -1;
  let q = -Infinity;
  for (let c = 0; c < 24; c++) {
    const r = c % 12;
    const tierce = c < 12 ? 4 : 3;
    const s = (M.chS[r]! + M.chS[(r + tierce) % 12]! + M.chS[(r + 7) % 12]!) / norm;
    if (s > q) {
      q = s;
      accord = c;
    }
  }
  M.chordQ = q;
  const voulu = q > 0.72 ? accord : -1;
  [M.chord, M.chordNext, M.chordT] = retenir(M.chord, M.chordNext, M.chordT, voulu, dt, 0.15);

  let pc = 0;
  for (let i = 1; i < 12; i++) if (M.chS[i]! > M.chS[pc]!) pc = i;
  if (M.pc < 0) M.pc = pc;
  else [M.pc, M.pcNext, M.pcT] = retenir(M.pc, M.pcNext, M.pcT, pc, dt, 0.2);
}

/**
 * A value that changes only once a different wanted value stayed the same
 * for more than `delai` seconds: (current, challenger, its time) after a step of `dt`.
 */
function retenir(cur: number, next: number, t: number, voulu: number, dt: number, delai: number): [number, number, number] {
  if (voulu === cur) return [cur, voulu, 0];
  if (voulu !== next) return [cur, voulu, 0];
  return t + dt > delai ? [voulu, voulu, 0] : [cur, next, t + dt];
}

/** Stereo width and balance over the last 2,048 samples, brightness from the spectral centroid. */
export function musStereo(M: Musique, A: Trame, dt: number): void {
  const a = 1 - Math.exp(-dt / 0.15);
  let ll = 0;
  let rr = 0;
  let lr = 0;
  for (let i = N_TD - 2048; i < N_TD; i += 2) {
    const l = A.tdL[i]!;
    const r = A.tdR[i]!;
    ll += l * l;
    rr += r * r;
    lr += l * r;
  }
  if (ll + rr > 1e-7) {
    const corr = lr / Math.sqrt(ll * rr + 1e-20);
    M.width += (Math.min(1, Math.max(0, 1 - corr)) - M.width) * a;
    M.pan += ((rr - ll) / (rr + ll) - M.pan) * a;
  }
  const largeur = A.sr / 8192;
  let sp = 0;
  let spf = 0;
  for (let k = Math.ceil(60 / largeur); k < A.freq.length && k * largeur < 16000; k += 2) {
    const db = A.freq[k]!;
    if (!(db > -100)) continue;
    const p = 10 ** (db / 10);
    sp += p;
    spf += p * k * largeur;
  }
  if (sp > 0) {
    const b = Math.min(1, Math.max(0, Math.log2(spf / sp / 250) / Math.log2(24)));
    M.bright += (b - M.bright) * a;
  }
}

/** Key-aware spelling tables, as the texts `mus.plain`, `mus.sharp`, `mus.flat` give them. */
export interface NomsNotes {
  plain: readonly string[];
  sharp: readonly string[];
  flat: readonly string[];
}

/** Pitch class `pc` spelt for `key` (−1: none): flats when the relative major is F, B♭, E♭, A♭, D♭ or G♭. */
export function noteFr(pc: number, key: number, noms: NomsNotes): string {
  if (key < 0) return noms.plain[pc] ?? '';
  const majeur = key < 12 ? key : (key + 3) % 12;
  return ([5, 10, 3, 8, 1, 6].includes(majeur) ? noms.flat : noms.sharp)[pc] ?? '';
}

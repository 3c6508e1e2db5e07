// Harmony from the note reader's notes: the weights of the notes sounding at one instant
// (they replace the spectrum's), and the chords of a whole read span by a Viterbi path at
// 10 frames per second, with a flag per frame telling a chord from a single note.

import { SANS_ACCORD, N_ACCORDS, tonsAccord, type Modeles } from './accords.ts';
import { NOTES_VA, poidsBas, poidsHaut, scoresAccords } from './harmonie.ts';

/** [start s, MIDI pitch, duration s, strength 0..1] with a fifth element 1 for a held note (the note reader's records). */
export type NoteLue = readonly number[];

const NN = NOTES_VA.n;
const NA = N_ACCORDS + 1;

const replier = (m: number): number => {
  let p = Math.round(m);
  while (p < NOTES_VA.m0) p += 12;
  while (p >= NOTES_VA.m0 + NN) p -= 12;
  return p - NOTES_VA.m0;
};

/** First index of `notes` (sorted by start) whose start is after t. */
function apres(notes: readonly NoteLue[], t: number): number {
  let a = 0;
  let b = notes.length;
  while (a < b) {
    const m = (a + b) >> 1;
    if (notes[m]![0]! <= t) a = m + 1;
    else b = m;
  }
  return a;
}

/**
 * The weight of every note (MIDI 28..96, folded by octaves) of the reader's notes at time
 * t: (0.25 + 0.75 × min(1, strength)) × envelope, rising over 12 ms (a held note over
 * min(0.3, 0.3 × duration)), then 1, then exp(−(t − end) ÷ 0.08); below 0.02 ignored; the
 * largest per note.
 */
export function notesLecteurA(notes: readonly NoteLue[], t: number, out: Float64Array = new Float64Array(NN)): Float64Array {
  out.fill(0);
  const fin = apres(notes, t);
  for (let i = fin - 1; i >= 0; i--) {
    const n = notes[i]!;
    const d = t - n[0]!;
    const dur = n[2]!;
    const montee = n[4] === 1 ? Math.min(0.3, 0.3 * dur) : 0.012;
    const env = d < montee ? d / montee : d <= dur ? 1 : Math.exp(-(d - dur) / 0.08);
    const w = (0.25 + 0.75 * Math.min(1, n[3]!)) * env;
    if (w < 0.02) continue;
    const j = replier(n[1]!);
    if (w > out[j]!) out[j] = w;
  }
  return out;
}

export interface CheminEtendu {
  /** Time of frame 0, s; 10 frames a second. */
  debut: number;
  fps: number;
  /** Chord index (or the absence) per frame. */
  k: Int16Array;
  /** 1 where the frame is a single note rather than a chord. */
  seul: Uint8Array;
}

function percentile90(v: number[]): number {
  if (!v.length) return 0;
  const s = [...v].sort((a, b) => a - b);
  const x = 0.9 * (s.length - 1);
  const i = Math.floor(x);
  return s[i]! + (s[Math.min(s.length - 1, i + 1)]! - s[i]!) * (x - i);
}

/**
 * The chord path of t0..t1 from the reader's notes (full while sounding, then an 80 ms
 * decay), plus `image` (weights per note to add at a time, from the track's note picture)
 * when given: the same chromas and scores as the per-frame estimate, references at the
 * 90th percentile of the non-zero sums, Viterbi with 1.2 × score per frame and a cost of
 * 8 for a change.
 */
export function cheminEtendu(
  M: Modeles,
  notes: readonly NoteLue[],
  t0: number,
  t1: number,
  image: ((t: number) => ArrayLike<number> | null) | null = null,
): CheminEtendu {
  const fps = 10;
  const T = Math.max(0, Math.floor((t1 - t0) * fps));
  const tr = new Float64Array(T * 12);
  const bs = new Float64Array(T * 12);
  const sTr = new Float64Array(T);
  const sBs = new Float64Array(T);
  const x = new Float64Array(NN);
  for (let f = 0; f < T; f++) {
    const t = t0 + f / fps;
    x.fill(0);
    for (let i = apres(notes, t) - 1; i >= 0; i--) {
      const n = notes[i]!;
      const d = t - n[0]! - n[2]!;
      const w = d <= 0 ? 1 : Math.exp(-d / 0.08);
      if (w < 0.02) continue;
      const j = replier(n[1]!);
      x[j] = Math.max(x[j]!, w);
    }
    const im = image?.(t);
    if (im) for (let j = 0; j < NN; j++) x[j] = x[j]! + (im[j] ?? 0);
    for (let j = 0; j < NN; j++) {
      if (!x[j]) continue;
      const m = NOTES_VA.m0 + j;
      const pc = m % 12;
      tr[f * 12 + pc] = tr[f * 12 + pc]! + poidsHaut(m) * x[j]!;
      bs[f * 12 + pc] = bs[f * 12 + pc]! + poidsBas(m) * x[j]!;
    }
    for (let pc = 0; pc < 12; pc++) {
      sTr[f] = sTr[f]! + tr[f * 12 + pc]!;
      sBs[f] = sBs[f]! + bs[f * 12 + pc]!;
    }
  }
  const refTr = percentile90([...sTr].filter((v) => v > 0));
  const refBs = percentile90([...sBs].filter((v) => v > 0));
  // Viterbi: best cumulated score per chord, with a cost of 8 for a change.
  const sc = new Float64Array(NA);
  let prev = new Float64Array(NA);
  let cur = new Float64Array(NA);
  const retour = new Int16Array(T * NA);
  for (let f = 0; f < T; f++) {
    const tonal = sTr[f]! + sBs[f]! > 0;
    const wTr = refTr > 0 ? Math.min(1, sTr[f]! / (0.35 * refTr)) : 0;
    const wBs = refBs > 0 ? Math.min(1, sBs[f]! / (0.35 * refBs)) : 0;
    scoresAccords(M, tr.subarray(f * 12, f * 12 + 12), bs.subarray(f * 12, f * 12 + 12), sTr[f]!, sBs[f]!, wTr, wBs, tonal, sc);
    let meilleur = 0;
    for (let k = 1; k < NA; k++) if (prev[k]! > prev[meilleur]!) meilleur = k;
    for (let k = 0; k < NA; k++) {
      const reste = prev[k]!;
      const change = prev[meilleur]! - 8;
      const depuis = f === 0 || reste >= change ? k : meilleur;
      retour[f * NA + k] = depuis;
      cur[k] = (f === 0 ? 0 : Math.max(reste, change)) + 1.2 * sc[k]!;
    }
    [prev, cur] = [cur, prev];
  }
  const k = new Int16Array(T);
  if (T > 0) {
    let kb = 0;
    for (let j = 1; j < NA; j++) if (prev[j]! > prev[kb]!) kb = j;
    for (let f = T - 1; f >= 0; f--) {
      k[f] = kb;
      kb = retour[f * NA + kb]!;
    }
  }
  // A chord rather than a single note: within ±0.5 s on the same chord, at least 40 % of the
  // sounding frames hold two pitch classes or more, or the chord's first three tones hold at
  // least 90 % of the chroma with two classes or more above 15 % of the strongest.
  const classes = new Uint8Array(T);
  const plein = new Uint8Array(T);
  for (let f = 0; f < T; f++) {
    let mx = 0;
    let tot = 0;
    const c = new Float64Array(12);
    for (let pc = 0; pc < 12; pc++) {
      c[pc] = tr[f * 12 + pc]! + bs[f * 12 + pc]!;
      mx = Math.max(mx, c[pc]!);
      tot += c[pc]!;
    }
    let n = 0;
    for (let pc = 0; pc < 12; pc++) if (mx > 0 && c[pc]! > 0.15 * mx) n++;
    classes[f] = n;
    const tons = tonsAccord(k[f]!).slice(0, 3);
    let dans = 0;
    for (const pc of tons) dans += c[pc]!;
    plein[f] = tot > 0 && dans >= 0.9 * tot && n >= 2 ? 1 : 0;
  }
  const seul = new Uint8Array(T);
  for (let f = 0; f < T; f++) {
    if (k[f] === SANS_ACCORD) continue;
    let sonne = 0;
    let deux = 0;
    for (let g = Math.max(0, f - 5); g <= Math.min(T - 1, f + 5); g++) {
      if (k[g] !== k[f] || classes[g] === 0) continue;
      sonne++;
      if (classes[g]! >= 2) deux++;
    }
    const accord = (sonne > 0 && deux >= 0.4 * sonne) || plein[f] === 1;
    seul[f] = accord ? 0 : 1;
  }
  return { debut: t0, fps, k, seul };
}

// The per-frame harmony of the playing sound: which notes sound (non-negative least
// squares on a note dictionary), two chromas (the bass and what lies above it), the chord
// (models scored by cross-entropy, smoothed by a continuously filtered hidden Markov
// model), the key and the dominant note. One step per animation step, on the spectrum of
// the frame (dB per line, as the analyser gives); times are seconds of the steps' own clock.

import { construireModeles, correlationsTon, N_ACCORDS, SANS_ACCORD, tonsAccord, VA_NOTE, type Modeles } from './accords.ts';

/** Fixed settings. */
export const VA_P = {
  mediane: 0.2,
  decHarm: 0.7,
  nHarm: 10,
  balayages: 8,
  lambda: 0.02,
  poidsBasse: 0.8,
  evidence: 2,
  dureeAccord: 4,
  confirmation: 0.3,
  hysteresis: 1.2,
  decRef: 8,
  demiNiveau: 0.35,
  biaisSans: 0.15,
  seulCourt: 0.06,
  seulHors: 0.4,
  seulLong: 1.5,
  seulReste: 0.15,
} as const;

/** Scale: MIDI 26 (D1) to 108 (C8), three bins a semitone. */
export const ECHELLE = { m0: 26, nb: 247 } as const;
/** Notes sought: MIDI 28 (E1) to 96 (C7). */
export const NOTES_VA = { m0: 28, n: 69 } as const;
const NA = N_ACCORDS + 1;
const NB = ECHELLE.nb;
const NN = NOTES_VA.n;
const HIST = 40;

const binNote = (j: number): number => 3 * (NOTES_VA.m0 + j - ECHELLE.m0);

/** Where the note reader's notes come from at one instant: a weight per note (MIDI 28..96), or none. */
export type NotesInstant = Float64Array | null;

/** The whole-span chord at the instant: its chord index (or the absence) and whether it is a single note there. */
export interface AccordEtendu {
  k: number;
  seul: boolean;
}

export interface EntreeHistorique {
  k: number;
  t0: number;
  t1: number;
}

export interface EtatHarmonie {
  /** Rate, line count and tuning (cents) the scale and dictionary were built for (0: not built). */
  sr: number;
  lignes: number;
  centsBati: number;
  /** Tuning: smoothed mean vector, seconds accumulated, the tuning in cents. */
  tunX: number;
  tunY: number;
  tunT: number;
  cents: number;
  /** Scale map: first line and weights of each bin. */
  carteDebut: Int32Array;
  cartePoids: Float64Array[];
  /** Dictionary (69 columns of 247 bins, unit length) and its Gram matrix. */
  dico: Float64Array;
  gram: Float64Array;
  /** How many times the dictionary was built. */
  constructions: number;
  modeles: Modeles;
  /** Recent scale spectra and their times, for the median. */
  passe: Float64Array[];
  passeT: Float64Array;
  passeN: number;
  passeI: number;
  ech: Float64Array;
  blanc: Float64Array;
  dev: Float64Array;
  x: Float64Array;
  /** Notes at their true level, and smoothed for display. */
  niv: Float64Array;
  xs: Float64Array;
  tr: Float64Array;
  bs: Float64Array;
  trS: Float64Array;
  bsS: Float64Array;
  all: Float64Array;
  scores: Float64Array;
  probs: Float64Array;
  refPic: number;
  refNiv: number;
  refTr: number;
  refBs: number;
  /** The source of the notes: 0 the spectrum, 1 the note reader. */
  source: number;
  on: boolean;
  onS: number;
  poidsTr: number;
  poidsBs: number;
  chord: number;
  cand: number;
  candT: number;
  conf: number;
  since: number;
  historique: EntreeHistorique[];
  accordDeSeul: boolean;
  profil: Float64Array;
  kW: number;
  key: number;
  keyR: number;
  keyCand: number;
  keyCandT: number;
  corr: Float64Array;
  note: number;
  noteCand: number;
  noteCandT: number;
  nAct: number;
  seul: boolean;
  seulDepuis: number;
  /** A single note is shown, which one, and until when it stays shown. */
  single: boolean;
  sNote: number;
  sJusqua: number;
  montre: number;
  flash: number;
  t: number;
  /** Steps run since the state was made. */
  pas: number;
}

export function creerHarmonie(): EtatHarmonie {
  return {
    sr: 0,
    lignes: 0,
    centsBati: 0,
    tunX: 0,
    tunY: 0,
    tunT: 0,
    cents: 0,
    carteDebut: new Int32Array(NB),
    cartePoids: [],
    dico: new Float64Array(NN * NB),
    gram: new Float64Array(NN * NN),
    constructions: 0,
    modeles: construireModeles(),
    passe: Array.from({ length: HIST }, () => new Float64Array(NB)),
    passeT: new Float64Array(HIST),
    passeN: 0,
    passeI: 0,
    ech: new Float64Array(NB),
    blanc: new Float64Array(NB),
    dev: new Float64Array(NB),
    x: new Float64Array(NN),
    niv: new Float64Array(NN),
    xs: new Float64Array(NN),
    tr: new Float64Array(12),
    bs: new Float64Array(12),
    trS: new Float64Array(12),
    bsS: new Float64Array(12),
    all: new Float64Array(12),
    scores: new Float64Array(NA),
    probs: new Float64Array(NA).fill(1 / NA),
    refPic: 0,
    refNiv: 0,
    refTr: 0,
    refBs: 0,
    source: 0,
    on: false,
    onS: 0,
    poidsTr: 0,
    poidsBs: 0,
    chord: SANS_ACCORD,
    cand: -1,
    candT: 0,
    conf: 0,
    since: 0,
    historique: [],
    accordDeSeul: false,
    profil: new Float64Array(12),
    kW: 0,
    key: -1,
    keyR: 0,
    keyCand: -1,
    keyCandT: 0,
    corr: new Float64Array(24),
    note: -1,
    noteCand: -1,
    noteCandT: 0,
    nAct: 0,
    seul: false,
    seulDepuis: 0,
    single: false,
    sNote: -1,
    sJusqua: -1,
    montre: -1,
    flash: 0,
    t: 0,
    pas: 0,
  };
}

/** After a seek: the history is cleared, and the chord and its probabilities start again. */
export function vaSaut(VA: EtatHarmonie): void {
  VA.historique.length = 0;
  VA.probs.fill(1 / NA);
  VA.chord = SANS_ACCORD;
  VA.cand = -1;
  VA.conf = 0;
  VA.since = VA.t;
  VA.passeN = 0;
  VA.single = false;
  VA.seul = false;
  VA.sJusqua = -1;
}

const sinc = (x: number): number => (Math.abs(x) < 1e-9 ? 1 : Math.sin(Math.PI * x) / (Math.PI * x));

/** The analyser's Blackman lobe at d lines from a partial, 1 at its centre. */
export function lobeBlackman(d: number): number {
  return Math.abs(0.42 * sinc(d) + 0.25 * (sinc(d - 1) + sinc(d + 1)) + 0.04 * (sinc(d - 2) + sinc(d + 2))) / 0.42;
}

/** Builds the scale map, the dictionary and its Gram matrix for a rate, a line count and a tuning. */
export function vaBuild(VA: EtatHarmonie, sr: number, lignes: number, cents: number): void {
  VA.sr = sr;
  VA.lignes = lignes;
  VA.centsBati = cents;
  VA.constructions++;
  const lw = sr / (2 * lignes);
  const la = 440 * 2 ** (cents / 1200);
  const demi = 2 ** (1 / 36) - 2 ** (-1 / 36);
  VA.cartePoids = [];
  for (let b = 0; b < NB; b++) {
    const f = la * 2 ** ((ECHELLE.m0 + b / 3 - 69) / 12);
    const c = f / lw;
    const hw = Math.max(1, (f * demi) / lw);
    const k0 = Math.max(0, Math.ceil(c - hw));
    const k1 = Math.min(lignes - 1, Math.floor(c + hw));
    const p: number[] = [];
    let s = 0;
    for (let k = k0; k <= k1; k++) {
      const w = Math.max(0, 1 - Math.abs(k - c) / hw);
      p.push(w);
      s += w;
    }
    VA.carteDebut[b] = k0;
    VA.cartePoids.push(Float64Array.from(p, (w) => (s > 0 ? w / s : 0)));
  }
  const lignesNote = new Float64Array(lignes);
  for (let j = 0; j < NN; j++) {
    lignesNote.fill(0);
    const f0 = la * 2 ** ((NOTES_VA.m0 + j - 69) / 12);
    let lo = lignes;
    let hi = 0;
    for (let h = 1; h <= VA_P.nHarm; h++) {
      const fh = (h * f0 * Math.sqrt(1 + 0.0002 * h * h)) / Math.sqrt(1.0002);
      const c = fh / lw;
      const amp = VA_P.decHarm ** (h - 1);
      for (let k = Math.round(c) - 3; k <= Math.round(c) + 3; k++) {
        if (k < 0 || k >= lignes) continue;
        lignesNote[k] = lignesNote[k]! + amp * lobeBlackman(k - c);
        lo = Math.min(lo, k);
        hi = Math.max(hi, k);
      }
    }
    let n2 = 0;
    for (let b = 0; b < NB; b++) {
      const k0 = VA.carteDebut[b]!;
      const p = VA.cartePoids[b]!;
      let v = 0;
      if (k0 + p.length > lo && k0 <= hi) for (let i = 0; i < p.length; i++) v += p[i]! * lignesNote[k0 + i]!;
      VA.dico[j * NB + b] = v;
      n2 += v * v;
    }
    const n = Math.sqrt(n2) || 1;
    for (let b = 0; b < NB; b++) VA.dico[j * NB + b] = VA.dico[j * NB + b]! / n;
  }
  for (let i = 0; i < NN; i++)
    for (let j = i; j < NN; j++) {
      let s = 0;
      for (let b = 0; b < NB; b++) s += VA.dico[i * NB + b]! * VA.dico[j * NB + b]!;
      VA.gram[i * NN + j] = s;
      VA.gram[j * NN + i] = s;
    }
}

/** Follows the tuning from the spectrum's peaks between 80 Hz and 2 kHz. */
export function vaTuning(VA: EtatHarmonie, db: ArrayLike<number>, sr: number, dt: number): void {
  const lw = sr / (2 * db.length);
  const k0 = Math.max(1, Math.ceil(80 / lw));
  const k1 = Math.min(db.length - 2, Math.floor(2000 / lw));
  let top = -Infinity;
  for (let k = k0; k <= k1; k++) if (db[k]! > top) top = db[k]!;
  if (!(top > -80)) return;
  let sx = 0;
  let sy = 0;
  let sw = 0;
  for (let k = k0; k <= k1; k++) {
    const b = db[k]!;
    if (!(b >= top - 30) || !(b > db[k - 1]!) || !(b >= db[k + 1]!)) continue;
    const a = db[k - 1]!;
    const c = db[k + 1]!;
    const den = a - 2 * b + c;
    const d = Number.isFinite(a) && Number.isFinite(c) && den < 0 ? Math.max(-0.5, Math.min(0.5, (0.5 * (a - c)) / den)) : 0;
    const m = 69 + 12 * Math.log2(((k + d) * lw) / 440);
    const ang = 2 * Math.PI * (m - Math.round(m));
    const w = 10 ** ((b - top) / 20);
    sx += w * Math.cos(ang);
    sy += w * Math.sin(ang);
    sw += w;
  }
  if (sw <= 0) return;
  const tau = Math.min(15, 2 + VA.tunT);
  const a = 1 - Math.exp(-dt / tau);
  VA.tunT += dt;
  VA.tunX += (sx / sw - VA.tunX) * a;
  VA.tunY += (sy / sw - VA.tunY) * a;
  if (Math.hypot(VA.tunX, VA.tunY) > 0.25) VA.cents = (Math.atan2(VA.tunY, VA.tunX) * 100) / (2 * Math.PI);
}

const coseleve = (m: number, a: number, b: number): number => (m <= a ? 0 : m >= b ? 1 : 0.5 - 0.5 * Math.cos((Math.PI * (m - a)) / (b - a)));
/** Share of note m in the bass chroma, and above the bass. */
export const poidsBas = (m: number): number => 1 - coseleve(m, 47, 55);
export const poidsHaut = (m: number): number => (m < 43 ? 0 : m <= 55 ? coseleve(m, 43, 55) : m <= 84 ? 1 : Math.max(0.3, 1 - (m - 84) / 17));

const TRI = new Float64Array(HIST);
const GRAD = new Float64Array(NN);

/**
 * One step on the spectrum `db` (dB per line) at rate `sr`, `dt` seconds after the
 * previous one; `lues`: the note reader's notes at the instant (they replace those found
 * in the spectrum); `etendu`: the whole-span chord at the instant.
 */
export function vaFeed(
  VA: EtatHarmonie,
  db: ArrayLike<number>,
  sr: number,
  dtBrut: number,
  lues: NotesInstant = null,
  etendu: AccordEtendu | null = null,
): void {
  const dt = Math.min(0.1, Math.max(0.001, dtBrut));
  VA.t += dt;
  VA.pas++;
  vaTuning(VA, db, sr, dt);
  const ecart = Math.abs(((VA.cents - VA.centsBati + 150) % 100) - 50);
  if (VA.sr !== sr || VA.lignes !== db.length || ecart > 4) vaBuild(VA, sr, db.length, VA.cents);
  // 1. Magnitudes on the scale.
  const ech = VA.passe[VA.passeI]!;
  for (let b = 0; b < NB; b++) {
    const k0 = VA.carteDebut[b]!;
    const p = VA.cartePoids[b]!;
    let v = 0;
    for (let i = 0; i < p.length; i++) {
      const d = db[k0 + i]!;
      if (d > -140) v += p[i]! * 10 ** (d / 20);
    }
    ech[b] = v;
  }
  VA.passeT[VA.passeI] = VA.t;
  VA.passeI = (VA.passeI + 1) % HIST;
  VA.passeN = Math.min(HIST, VA.passeN + 1);
  // 2. Drums removed: the median of each bin over the last 0.2 s.
  const s = VA.ech;
  const recents: Float64Array[] = [];
  for (let i = 0; i < VA.passeN; i++) {
    const j = (VA.passeI - 1 - i + HIST) % HIST;
    if (VA.t - VA.passeT[j]! > VA_P.mediane + 1e-9) break;
    recents.push(VA.passe[j]!);
  }
  if (recents.length >= 3) {
    const n = recents.length;
    for (let b = 0; b < NB; b++) {
      for (let i = 0; i < n; i++) {
        const v = recents[i]![b]!;
        let k = i;
        while (k > 0 && TRI[k - 1]! > v) {
          TRI[k] = TRI[k - 1]!;
          k--;
        }
        TRI[k] = v;
      }
      s[b] = n % 2 ? TRI[(n - 1) / 2]! : 0.5 * (TRI[n / 2 - 1]! + TRI[n / 2]!);
    }
  } else s.set(ech);
  // 3. Whitening over ±18 bins.
  let pic = 0;
  for (let b = 0; b < NB; b++) pic = Math.max(pic, s[b]!);
  let nw2 = 0;
  for (let b = 0; b < NB; b++) {
    const a = Math.max(0, b - 18);
    const z = Math.min(NB - 1, b + 18);
    let m = 0;
    let m2 = 0;
    for (let i = a; i <= z; i++) {
      m += s[i]!;
      m2 += s[i]! * s[i]!;
    }
    const n = z - a + 1;
    m /= n;
    const sd = Math.sqrt(Math.max(0, m2 / n - m * m));
    VA.dev[b] = sd;
    const w = s[b]! > m ? (s[b]! - m) / (sd + 0.001 * pic) : 0;
    VA.blanc[b] = w;
    nw2 += w * w;
  }
  const nw = Math.sqrt(nw2);
  // 4. Non-negative least squares by coordinate descent, warm-started.
  const x = VA.x;
  const g = GRAD;
  if (nw > 0) {
    for (let j = 0; j < NN; j++) x[j] = x[j]! * 0.8;
    for (let j = 0; j < NN; j++) {
      let c = 0;
      for (let b = 0; b < NB; b++) c += VA.dico[j * NB + b]! * VA.blanc[b]!;
      let gx = 0;
      for (let i = 0; i < NN; i++) gx += VA.gram[j * NN + i]! * x[i]!;
      g[j] = gx - (c / nw - VA_P.lambda);
    }
    for (let sw = 0; sw < VA_P.balayages; sw++)
      for (let j = 0; j < NN; j++) {
        const d = VA.gram[j * NN + j]!;
        const nx = Math.max(0, x[j]! - g[j]! / d);
        const delta = nx - x[j]!;
        if (delta === 0) continue;
        x[j] = nx;
        for (let i = 0; i < NN; i++) g[i] = g[i]! + delta * VA.gram[i * NN + j]!;
      }
  } else x.fill(0);
  // 5. Notes at their true level.
  const niv = VA.niv;
  for (let j = 0; j < NN; j++) {
    const b = binNote(j);
    niv[j] = x[j]! * nw * 0.5 * (VA.dev[b]! + VA.dev[Math.min(NB - 1, b + 36)]!);
  }
  // 6. The note reader's notes replace them where it has read.
  const source = lues ? 1 : 0;
  if (source !== VA.source) {
    VA.source = source;
    VA.refPic = 0;
    VA.refNiv = 0;
    VA.refTr = 0;
    VA.refBs = 0;
  }
  const forme = lues ?? x;
  if (lues) {
    for (let j = 0; j < NN; j++) niv[j] = lues[j]!;
    pic = 0;
    for (const v of lues) pic = Math.max(pic, v);
  }
  // 7. Level and tonality.
  const dec20 = Math.exp(-dt / 20);
  VA.refPic = Math.max(pic, VA.refPic * dec20);
  let somme = 0;
  for (const v of niv) somme += v;
  const niveau = somme * (VA.refPic > 0 ? Math.min(1, (4 * pic) / VA.refPic) : 0);
  VA.refNiv = Math.max(niveau, VA.refNiv * dec20);
  VA.on = niveau > 0 && niveau > 0.06 * VA.refNiv;
  VA.onS += ((VA.on ? 1 : 0) - VA.onS) * (1 - Math.exp(-dt / 0.08));
  // 8. Chromas: shapes from the activations, rescaled to the true-level sums.
  const aS = 1 - Math.exp(-dt / 0.06);
  for (let j = 0; j < NN; j++) VA.xs[j] = VA.xs[j]! + (niv[j]! - VA.xs[j]!) * aS;
  VA.tr.fill(0);
  VA.bs.fill(0);
  let fTr = 0;
  let fBs = 0;
  let nTr = 0;
  let nBs = 0;
  for (let j = 0; j < NN; j++) {
    const m = NOTES_VA.m0 + j;
    const pc = m % 12;
    const wh = poidsHaut(m);
    const wb = poidsBas(m);
    VA.tr[pc] = VA.tr[pc]! + wh * forme[j]!;
    VA.bs[pc] = VA.bs[pc]! + wb * forme[j]!;
    fTr += wh * forme[j]!;
    fBs += wb * forme[j]!;
    nTr += wh * niv[j]!;
    nBs += wb * niv[j]!;
  }
  for (let pc = 0; pc < 12; pc++) {
    VA.tr[pc] = fTr > 0 ? (VA.tr[pc]! * nTr) / fTr : 0;
    VA.bs[pc] = fBs > 0 ? (VA.bs[pc]! * nBs) / fBs : 0;
  }
  // 9. Frame weights and display chromas.
  const dec8 = Math.exp(-dt / VA_P.decRef);
  VA.refTr = Math.max(nTr, VA.refTr * dec8);
  VA.refBs = Math.max(nBs, VA.refBs * dec8);
  VA.poidsTr = VA.on && VA.refTr > 0 ? Math.min(1, nTr / (VA_P.demiNiveau * VA.refTr)) : 0;
  VA.poidsBs = VA.on && VA.refBs > 0 ? Math.min(1, nBs / (VA_P.demiNiveau * VA.refBs)) : 0;
  const aT = 1 - Math.exp(-dt / 0.1);
  const aB = 1 - Math.exp(-dt / 0.25);
  for (let pc = 0; pc < 12; pc++) {
    const ct = VA.refTr > 0 ? Math.min(1.5, VA.tr[pc]! / (0.5 * VA.refTr)) : 0;
    const cb = VA.refBs > 0 ? Math.min(1.5, VA.bs[pc]! / (0.5 * VA.refBs)) : 0;
    VA.trS[pc] = VA.trS[pc]! + (ct - VA.trS[pc]!) * aT;
    VA.bsS[pc] = VA.bsS[pc]! + (cb - VA.bsS[pc]!) * aB;
    VA.all[pc] = Math.max(VA.trS[pc]!, 0.8 * VA.bsS[pc]!);
  }
  vaNote(VA, dt);
  vaChords(VA, dt, nTr, nBs, etendu);
  if (VA.on) vaKey(VA, dt);
  vaMontre(VA, dt, etendu);
}

/** Scores of the 156 chords and of the absence of a chord for one frame's chromas and weights (into `out`). */
export function scoresAccords(
  M: Modeles,
  tr: ArrayLike<number>,
  bs: ArrayLike<number>,
  sTr: number,
  sBs: number,
  wTr: number,
  wBs: number,
  tonal: boolean,
  out: Float64Array,
): void {
  if (!tonal) {
    out.fill(-1);
    out[SANS_ACCORD] = 0;
    return;
  }
  const cu = sTr > 0 ? wTr / sTr : 0;
  const cb = sBs > 0 ? (VA_P.poidsBasse * wBs) / sBs : 0;
  for (let k = 0; k < N_ACCORDS; k++) {
    let s = 0;
    const o = k * 12;
    for (let pc = 0; pc < 12; pc++) s += cu * tr[pc]! * M.haut[o + pc]! + cb * bs[pc]! * M.bas[o + pc]!;
    out[k] = s + (M.prior[k]! * (wTr + wBs)) / 2;
  }
  out[SANS_ACCORD] = Math.log(1 / 12) * (wTr + VA_P.poidsBasse * wBs) + VA_P.biaisSans;
}

/** The chord: scores, the filtered probabilities, and a new chord once it held. */
export function vaChords(VA: EtatHarmonie, dt: number, sTr: number, sBs: number, etendu: AccordEtendu | null = null): void {
  const sc = VA.scores;
  scoresAccords(VA.modeles, VA.tr, VA.bs, sTr, sBs, VA.poidsTr, VA.poidsBs, VA.on, sc);
  let best = -Infinity;
  for (const v of sc) best = Math.max(best, v);
  const p = 1 - Math.exp(-dt / VA_P.dureeAccord);
  const e = VA_P.evidence * 60 * dt;
  let tot = 0;
  for (let k = 0; k < NA; k++) {
    const v = (VA.probs[k]! * (1 - p) + p / NA) * Math.exp(e * (sc[k]! - best));
    VA.probs[k] = v;
    tot += v;
  }
  for (let k = 0; k < NA; k++) VA.probs[k] = VA.probs[k]! / tot;
  if (etendu) {
    VA.probs.fill(0.05 / (NA - 1));
    VA.probs[etendu.k] = 0.95;
    if (etendu.k !== VA.chord) changerAccord(VA, etendu.k);
    VA.cand = -1;
    VA.conf = 0.95;
    return;
  }
  let kb = 0;
  for (let k = 1; k < NA; k++) if (VA.probs[k]! > VA.probs[kb]!) kb = k;
  if (kb === VA.chord) VA.cand = -1;
  else {
    if (VA.cand !== kb) {
      VA.cand = kb;
      VA.candT = VA.t;
    }
    const tenu = VA.t - VA.candT >= VA_P.confirmation - 1e-9;
    const net = VA.chord === SANS_ACCORD || kb === SANS_ACCORD || VA.probs[kb]! >= VA_P.hysteresis * VA.probs[VA.chord]!;
    if (tenu && net) changerAccord(VA, kb);
  }
  VA.conf = VA.probs[VA.chord]!;
}

function changerAccord(VA: EtatHarmonie, k: number): void {
  if (VA.chord !== SANS_ACCORD) {
    VA.historique.push({ k: VA.chord, t0: VA.since, t1: VA.t });
    if (VA.historique.length > 32) VA.historique.shift();
  }
  VA.chord = k;
  VA.since = VA.t;
  VA.cand = -1;
  VA.accordDeSeul = VA.seul && VA.t - VA.seulDepuis > 0.1;
}

/** The key, from the display chromas of the last 25 s (from the start at first). */
export function vaKey(VA: EtatHarmonie, dt: number): void {
  VA.kW += dt;
  const a = dt / Math.min(25, VA.kW);
  for (let pc = 0; pc < 12; pc++) VA.profil[pc] = VA.profil[pc]! + (VA.trS[pc]! + 0.6 * VA.bsS[pc]! - VA.profil[pc]!) * a;
  if (VA.kW < 2) return;
  const c = correlationsTon(VA.profil, VA.corr);
  let kb = 0;
  for (let k = 1; k < 24; k++) if (c[k]! > c[kb]!) kb = k;
  if (VA.key < 0) {
    VA.key = kb;
    VA.keyCand = -1;
  } else if (kb !== VA.key && c[kb]! > c[VA.key]! + 0.03) {
    if (VA.keyCand !== kb) {
      VA.keyCand = kb;
      VA.keyCandT = VA.t;
    } else if (VA.t - VA.keyCandT >= 4) {
      VA.key = kb;
      VA.keyCand = -1;
    }
  } else VA.keyCand = -1;
  VA.keyR = c[VA.key]!;
}

const HARMONIQUES_SEUL = [12, 19, 24, 28, 31, 36];

/** The dominant note and whether it sounds alone (its harmonics allowed). */
export function vaNote(VA: EtatHarmonie, dt: number): void {
  void dt;
  let jm = -1;
  let vm = 0;
  for (let j = 0; j < NN; j++)
    if (VA.xs[j]! > vm) {
      vm = VA.xs[j]!;
      jm = j;
    }
  let nAct = 0;
  for (let pc = 0; pc < 12; pc++) if (VA.all[pc]! > 0.35) nAct++;
  VA.nAct = nAct;
  let seul = VA.on && jm >= 0;
  if (seul)
    for (let j = 0; j < NN && seul; j++) {
      if (j === jm || VA.xs[j]! < vm / 3) continue;
      if (!HARMONIQUES_SEUL.includes(j - jm)) seul = false;
    }
  if (seul && !VA.seul) VA.seulDepuis = VA.t;
  VA.seul = seul;
  const pc = jm >= 0 && VA.on ? (NOTES_VA.m0 + jm) % 12 : -1;
  if (pc < 0 || pc === VA.note) {
    VA.noteCand = -1;
    return;
  }
  if (VA.note < 0) {
    VA.note = pc;
    VA.noteCand = -1;
    return;
  }
  if (VA.noteCand !== pc) {
    VA.noteCand = pc;
    VA.noteCandT = VA.t;
  }
  if (VA.t - VA.noteCandT >= (seul ? 0.04 : 0.12) - 1e-9) {
    VA.note = pc;
    VA.noteCand = -1;
  }
}

/** Whether a single note is shown instead of the chord, and the flash of a change. */
export function vaMontre(VA: EtatHarmonie, dt: number, etendu: AccordEtendu | null = null): void {
  const accordIci = etendu !== null && !etendu.seul;
  let montrer = false;
  if (VA.seul && VA.note >= 0 && !accordIci) {
    const sans = VA.chord === SANS_ACCORD || VA.accordDeSeul;
    const hors = !tonsAccord(VA.chord).includes(VA.note) || (etendu?.seul ?? false);
    const seuil = sans ? VA_P.seulCourt : hors ? VA_P.seulHors : VA_P.seulLong;
    montrer = VA.t - VA.seulDepuis >= seuil - 1e-9;
  }
  if (montrer) {
    VA.single = true;
    VA.sNote = VA.note;
    VA.sJusqua = VA.t + VA_P.seulReste;
  } else if (VA.single && (accordIci || VA.t >= VA.sJusqua)) VA.single = false;
  const m = vaShownDe(VA);
  if (m !== VA.montre) {
    VA.montre = m;
    VA.flash = 1;
  } else VA.flash = Math.max(0, VA.flash - 2.2 * dt);
}

/** What is shown: −1, a chord index 0..155, or `VA_NOTE` + pitch class for a single note. */
export function vaShownDe(VA: EtatHarmonie): number {
  if (VA.single && VA.sNote >= 0) return VA_NOTE + VA.sNote;
  return VA.chord === SANS_ACCORD ? -1 : VA.chord;
}

/** The key once 2 s of key evidence exist, else −1. */
export function vaKeyDe(VA: EtatHarmonie): number {
  return VA.kW >= 2 ? VA.key : -1;
}

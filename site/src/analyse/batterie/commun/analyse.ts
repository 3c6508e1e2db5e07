// The drum-hit and bass analysis of a whole track (or of its start): a generator of results,
// first the bass alone, then progress results when 30 s are covered and every 60 s after
// (not for a start), then the final one. Everything is relative to the track.

import { bandesCourtes, BANDES } from '../../commun/bandes.ts';
import { percentile } from '../../commun/spectre.ts';
import { sgBasse, sgBasseChemin, type Basse } from './basse.ts';
import { sgBande } from './energies.ts';
import { attaquesBasses, conclure, donnerProbas, DT, montees, references, type Attaque, type Montee, type References } from './frappes.ts';
import { NB_SG, passeSg, PIECE_SG, type ReseauSg } from './reseau_sg.ts';

export interface SgResultat {
  ok: true;
  part: number;
  fin: 0 | 1;
  dur: number;
  DT: number;
  ev: Float32Array; // 6 per low attack: time, weight, kick probability, snare probability, kk, impact
  kpres: Float32Array;
  lst: Float32Array;
  sec: Float32Array;
  sw: Float32Array; // 4 per rise: start, end, strength, group
  reseau: 0 | 1;
  nev: number;
  bas: Basse;
  basSeul: 0 | 1;
  id: number;
}

export interface SgMessage {
  ch: Float32Array[];
  sr: number;
  part: number;
  opt?: unknown;
  id: number;
}

/** The sound's scale before its band levels, the network's training scale. */
export const ECHELLE_SG = BANDES.n / 4;

/** The buffers of a result, to move instead of copy. */
export function tamponsSg(r: SgResultat): ArrayBuffer[] {
  const b = r.bas;
  return [r.ev, r.kpres, r.lst, r.sec, r.sw, b.p, b.niv, b.ot, b.os, b.op, b.ol, b.bd].map((a) => a.buffer as ArrayBuffer);
}

function mono(ch: readonly Float32Array[]): Float32Array {
  const g = ch[0] ?? new Float32Array(0),
    d = ch[1] ?? g;
  const n = Math.min(g.length, d.length);
  const x = new Float32Array(n);
  for (let i = 0; i < n; i++) x[i] = (g[i]! + d[i]!) / 2;
  return x;
}

/** Loudness of the moment (0.4 s) and over 3 s, dB relative to the 95th percentile of the first, every 50 ms. */
function sonies(ref: References, dur: number): { lst: Float32Array; sec: Float32Array } {
  const n = Math.max(0, Math.ceil(dur / DT));
  const lst = new Float32Array(n),
    sec = new Float32Array(n);
  const m = ref.stA.length;
  for (let i = 0; i < n; i++) {
    const f = Math.min(m - 1, Math.max(0, Math.round((i * DT * 22050) / 64 - 0.5)));
    lst[i] = m > 0 ? ref.stA[f]! - ref.refST : 0;
    sec[i] = m > 0 ? ref.st3[f]! - ref.refST : 0;
  }
  return { lst, sec };
}

function evenements(at: readonly Attaque[], presence: (t: number) => number, jusqua: number): Float32Array {
  const l = at.filter((a) => a.t < jusqua);
  const ev = new Float32Array(l.length * 6);
  l.forEach((a, i) => {
    const p = presence(a.t);
    const w = a.impact * Math.max(a.kk, (1 - p) * (1 - a.kk) * 0.85 * a.gb);
    ev.set([a.t, w, a.pk, a.ps, a.kk, a.impact], i * 6);
  });
  return ev;
}

function montagesSw(sw: readonly Montee[], jusqua: number): Float32Array {
  const l = sw.filter((r) => r.b <= jusqua);
  const o = new Float32Array(l.length * 4);
  l.forEach((r, i) => o.set([r.a, r.b, r.force, r.groupe], i * 4));
  return o;
}

/** The copy of a bass result cut to `jusqua` seconds. */
function basseJusqua(b: Basse, jusqua: number): Basse {
  const n = Math.min(b.n, Math.max(0, Math.floor(jusqua * b.fps)));
  const k = b.ot.findIndex((t) => t >= jusqua);
  const m = k < 0 ? b.ot.length : k;
  return {
    ...b,
    n,
    p: b.p.slice(0, n),
    niv: b.niv.slice(0, n),
    bd: b.bd.slice(0, n),
    ot: b.ot.slice(0, m),
    os: b.os.slice(0, m),
    op: b.op.slice(0, m),
    ol: b.ol.slice(0, m),
  };
}

/**
 * The track's network inputs: band levels less the median of each band (T × 98), on the
 * FFT's own power |X|² as the whole-track analysis reads them (the sound × Σ window ÷ 2).
 */
export function entreesSg(x: ArrayLike<number>): { X: Float32Array; T: number } {
  const xg = new Float32Array(x.length);
  for (let i = 0; i < x.length; i++) xg[i] = x[i]! * ECHELLE_SG;
  const { SB, T } = bandesCourtes(xg);
  const col = new Float32Array(T);
  for (let b = 0; b < NB_SG; b++) {
    for (let t = 0; t < T; t++) col[t] = SB[t * NB_SG + b]!;
    const m = percentile(col, 50);
    for (let t = 0; t < T; t++) SB[t * NB_SG + b]! -= m;
  }
  return { X: SB, T };
}

/** Everything of the analysis over the attacks known so far. */
function resultat(m: SgMessage, ref: References, at: Attaque[], sw: Montee[], bas: Basse, dur: number, fin: boolean, reseau: boolean): SgResultat {
  const { kpres, presence } = conclure(at, sw, dur);
  const { lst, sec } = sonies(ref, dur);
  const ev = evenements(at, presence, dur);
  return {
    ok: true,
    part: m.part,
    fin: fin ? 1 : 0,
    dur,
    DT,
    ev,
    kpres,
    lst,
    sec,
    sw: montagesSw(sw, dur),
    reseau: reseau ? 1 : 0,
    nev: ev.length / 6,
    bas: basseJusqua(bas, dur),
    basSeul: 0,
    id: m.id,
  };
}

/** The results of one message, in order: the bass alone, progress results, the last one (`dernier`). */
export function* sgAnalyse(m: SgMessage, reseau: ReseauSg | null): Generator<{ r: SgResultat; dernier: boolean }> {
  const x = mono(m.ch);
  const dur = x.length / 22050;
  const e = sgBande(x);
  const ref = references(e);
  const at = attaquesBasses(e, ref);
  const cands = sgBasse(x, e);
  const fin = m.part !== 1;
  // The bass first, its kicks told by the attacks alone.
  const seul = sgBasseChemin(cands, at, ref.refSL);
  const sw = [...montees(e.SL, e.tout, 0), ...montees(e.HI, e.tout, 1), ...montees(e.tout, e.tout, 2)].sort((a, b) => a.a - b.a);
  const r0 = resultat(
    m,
    ref,
    at.map((a) => ({ ...a })),
    sw,
    seul,
    dur,
    false,
    false,
  );
  yield { r: { ...r0, basSeul: 1 }, dernier: false };
  const avecReseau = reseau !== null && dur > 0.5;
  if (avecReseau) {
    const { X, T } = entreesSg(x);
    const p = new Float32Array(T * 3);
    let prochain = 30;
    for (let a = 0; a < T; a += PIECE_SG) {
      const b = Math.min(T, a + PIECE_SG);
      p.set(passeSg(reseau, X, T, a, b), a * 3);
      const couvert = b / BANDES.fps - 1.1;
      if (m.part !== 1 && b < T && couvert >= prochain) {
        prochain = couvert + 60;
        const l = at.filter((q) => q.t < couvert + 0.5).map((q) => ({ ...q }));
        donnerProbas(l, p, b, BANDES.fps);
        const basse = sgBasseChemin(cands, l, ref.refSL);
        yield { r: resultat(m, ref, l, sw, basse, couvert, false, true), dernier: false };
      }
    }
    donnerProbas(at, p, T, BANDES.fps);
  }
  const r = resultat(m, ref, at, sw, seul, dur, fin, avecReseau);
  // The final bass follows the kicks the network found.
  const basse = avecReseau ? sgBasseChemin(cands, at, ref.refSL) : seul;
  r.bas = basse;
  yield { r, dernier: true };
}

// The whole-track analysis of a sound at 22,050 Hz: attacks turned into events (notes, hits of
// three registers, gliding voices), the beat grid with its confidence, metre and first
// downbeat, the notes heard during each beat, slow curves, drops, salience and attack maps, and
// the displayed BPM. Deterministic: the same sound gives the same result.
// Times in seconds; short frames at 86.1328125 per second, long frames at 43.06640625.

import { BANDES, bandesCourtes } from '../../commun/bandes.ts';
import { attaques, REGISTRES } from './attaques.ts';
import { fft, hann, puissances, type Fft } from './fenetres.ts';
import { centile, LONG, salience, spectreLong } from './spectre_long.ts';
import { dureeNote, enveloppe, notesA, outilsTenue, tenue, type NotesA } from './notes_attaque.ts';
import { imageDemitons, notesTrame, type Image, type NotesTrame } from './trames.ts';

const SR = 22050;
const FPS = BANDES.fps; // 86.1328125
const FPSL = LONG.fps; // 43.06640625
const NP = LONG.np;

/**
 * Noise test: the 90th percentile of (attack peak ÷ median attack strength around it) under
 * which a flat half second is stationary noise. White and pink noise give 2.5 to 3.6 with
 * these attack strengths; struck sounds give far more.
 */
const RAPPORT_BRUIT = 4;

const clamp = (x: number, a: number, b: number) => (x < a ? a : x > b ? b : x);

export interface ResultatPiste extends NotesTrame, Image {
  ok: 1;
  fin: 0 | 1;
  ev: Float32Array;
  en: Uint8Array;
  eo: Int32Array;
  ec: Int32Array;
  hn: Uint8Array;
  hs: Float32Array;
  par: Uint8Array;
  dur: number;
  enHz: number;
  beats: Float32Array;
  bpm: number;
  bpmA: number;
  bpmC: number;
  mes: number;
  bar0: number;
  conf: number;
  hb: Float32Array;
  pal: Float32Array;
  fpsC: number;
  loud: Float32Array;
  air: Float32Array;
  low: Float32Array;
  drops: Float32Array;
  sal: Uint8Array;
  salP0: number;
  salNP: number;
  salHz: number;
  od: Uint8Array;
  odHz: number;
  // Set on the page (coverage of windows and steps).
  couv?: number;
  deb?: number;
  palier?: number;
  fen?: number;
  a?: number;
}

function moyenne(v: ArrayLike<number>, a: number, b: number): number {
  let s = 0,
    c = 0;
  for (let i = Math.max(0, a); i <= Math.min(v.length - 1, b); i++) ((s += v[i]!), c++);
  return c > 0 ? s / c : 0;
}

function mediane(v: number[]): number {
  if (v.length === 0) return 0;
  const t = Float64Array.from(v).sort();
  const m = t.length >> 1;
  return t.length % 2 ? t[m]! : (t[m - 1]! + t[m]!) / 2;
}

/** Notes starting at long frame fL, from the rise of SP over its previous frames. */
/** Pan of a band range: (R − L) ÷ (R + L) of its power 15 ms after t0. */
function panoramique(L: Float32Array, R: Float32Array, t0: number, f0: number, f1: number, o: OutilsPan): number {
  if (L === R) return 0;
  const c = Math.round((t0 + 0.015) * SR) - 512;
  puissances(L, c, o.w, o.somme, o.f, o.PL);
  puissances(R, c, o.w, o.somme, o.f, o.PR);
  let l = 0,
    r = 0;
  for (let k = Math.max(1, Math.floor((f0 * 1024) / SR)); k <= Math.min(512, Math.ceil((f1 * 1024) / SR)); k++) ((l += o.PL[k]!), (r += o.PR[k]!));
  return l + r > 1e-12 ? clamp((r - l) / (r + l), -1, 1) : 0;
}

interface OutilsPan {
  w: Float64Array;
  somme: number;
  f: Fft;
  PL: Float64Array;
  PR: Float64Array;
}

type Evt = [number, number, number, number, number, number, number, number];

interface EvtX {
  e: Evt;
  env: Uint8Array | null;
}

const hauteur = (midi: number) => clamp((midi - 33) / 63, 0, 1);

/** Smoothing by exp(−dt ÷ τ) at `fps` frames per second, forward. */
function lisser(v: Float64Array, tau: number, fps: number): void {
  const a = 1 - Math.exp(-1 / (fps * tau));
  for (let i = 1; i < v.length; i++) v[i] = v[i - 1]! + a * (v[i]! - v[i - 1]!);
}

function etaler(v: Float64Array, bas: number, haut: number, ecart = 0): Float32Array {
  let a = centile(v, bas),
    b = centile(v, haut);
  if (b - a < ecart) {
    const m = (a + b) / 2;
    a = m - ecart / 2;
    b = m + ecart / 2;
  }
  const o = new Float32Array(v.length);
  const d = b - a > 1e-12 ? b - a : 1;
  for (let i = 0; i < v.length; i++) o[i] = clamp((v[i]! - a) / d, 0, 1);
  return o;
}

/** Autocorrelation of v at lags 0..max, unnormalised. */
function autocorr(v: Float64Array, max: number): Float64Array {
  const ac = new Float64Array(max + 1);
  const n = v.length;
  for (let l = 0; l <= max && l < n; l++) {
    let s = 0;
    for (let i = l; i < n; i++) s += v[i]! * v[i - l]!;
    ac[l] = s;
  }
  return ac;
}

export interface Pulsation {
  beats: Float32Array;
  T: number; // beat period in short frames
  conf: number;
}

/** Beat grid of the attack strength: tempo by autocorrelation, beats by dynamic programming. */
export function pulsation(OD: Float32Array): Pulsation {
  const n = OD.length;
  const vide = { beats: new Float32Array(0), T: 0, conf: 0 };
  if (n < 2 * 94 + 2) {
    if (n < 60) return vide;
  }
  let mu = 0;
  for (let i = 0; i < n; i++) mu += OD[i]!;
  mu /= n;
  const c = new Float64Array(n);
  let var2 = 0;
  for (let i = 0; i < n; i++) ((c[i] = OD[i]! - mu), (var2 += c[i]! * c[i]!));
  const ac = autocorr(c, Math.min(n - 1, 2 * 94 * 2));
  const A = (l: number) => (l < ac.length ? ac[l]! : 0);
  const prior = (l: number) => Math.exp(-0.5 * (Math.log2((60 * FPS) / l / 115) / 0.9) ** 2);
  let T = 0,
    best = -Infinity;
  for (let l = 26; l <= 94 && l < n; l++) {
    const s = A(l) * prior(l) + 0.5 * A(2 * l) * prior(l);
    if (s > best) ((best = s), (T = l));
  }
  if (T === 0) return vide;
  if ((60 * FPS) / T > 150 && A(2 * T) > 0.6 * A(T)) T = 2 * T;
  let sd = Math.sqrt(var2 / n);
  if (sd <= 1e-12) sd = 1;
  const C = new Float64Array(n),
    prec = new Int32Array(n).fill(-1);
  const k0 = Math.round(T / 2),
    k1 = 2 * T;
  for (let f = 0; f < n; f++) {
    let m = -Infinity,
      mk = -1;
    for (let k = k0; k <= k1; k++) {
      if (f - k < 0) break;
      const v = C[f - k]! - 100 * Math.log(k / T) ** 2;
      if (v > m) ((m = v), (mk = f - k));
    }
    C[f] = OD[f]! / sd + (mk >= 0 ? m : 0);
    prec[f] = mk;
  }
  let dern = n - 1;
  for (let f = Math.max(0, n - 2 * T); f < n; f++) if (C[f]! > C[dern]!) dern = f;
  const liste: number[] = [];
  for (let f = dern; f >= 0; f = prec[f]!) liste.push(f);
  liste.reverse();
  const beats = Float32Array.from(liste, (f) => (f * BANDES.pas) / SR);
  let conf = 0;
  if (liste.length > 8) {
    let s = 0,
      s2 = 0;
    for (let i = 1; i < liste.length; i++) {
      const d = liste[i]! - liste[i - 1]!;
      s += d;
      s2 += d * d;
    }
    const m = s / (liste.length - 1);
    const sdi = Math.sqrt(Math.max(0, s2 / (liste.length - 1) - m * m));
    conf = clamp((1 - (4 * sdi) / m) * Math.min(1, (2.5 * A(T)) / Math.max(1e-12, var2)), 0, 1);
  }
  return { beats, T, conf };
}

/** Displayed BPM: the four registers' attack strengths each over its standard deviation, summed; 0 under 8 s. */
export function bpmAffiche(OZ: Float32Array, nF: number): { bpmA: number; bpmC: number } {
  if (nF < 8 * FPS) return { bpmA: 0, bpmC: 0 };
  const Z = new Float64Array(nF);
  for (let z = 0; z < 4; z++) {
    let m = 0;
    for (let f = 0; f < nF; f++) m += OZ[f * 4 + z]!;
    m /= nF;
    let v = 0;
    for (let f = 0; f < nF; f++) v += (OZ[f * 4 + z]! - m) ** 2;
    const sd = Math.sqrt(v / nF);
    if (sd > 1e-12) for (let f = 0; f < nF; f++) Z[f] = Z[f]! + OZ[f * 4 + z]! / sd;
  }
  let mu = 0;
  for (let f = 0; f < nF; f++) mu += Z[f]!;
  mu /= nF;
  for (let f = 0; f < nF; f++) Z[f] = Z[f]! - mu;
  const maxL = Math.min(nF - 2, 8 * 104 + 8);
  const ac = autocorr(Z, maxL);
  if (!(ac[0]! > 0)) return { bpmA: 0, bpmC: 0 };
  const A = new Float64Array(maxL + 1);
  for (let l = 0; l <= maxL; l++) A[l] = ac[l]! / ac[0]!;
  const maxAutour = (c: number, r: number) => {
    let m = -Infinity;
    for (let l = c - r; l <= c + r; l++) if (l >= 0 && l <= maxL) m = Math.max(m, A[l]!);
    return m === -Infinity ? 0 : m;
  };
  let best = 0,
    bs = -Infinity;
  for (let l = 23; l <= 104 && l <= maxL; l++) {
    const s = (A[l]! + 0.5 * maxAutour(2 * l, 1) + 0.25 * maxAutour(4 * l, 2)) * Math.exp(-0.5 * Math.log2((60 * FPS) / l / 120) ** 2);
    if (s > bs) ((bs = s), (best = l));
  }
  if (best === 0) return { bpmA: 0, bpmC: 0 };
  let periode = best;
  for (const k of [8, 4, 2]) {
    if (k * best + k + 1 > maxL) continue;
    let l = k * best;
    for (let j = k * best - k; j <= k * best + k; j++) if (A[j]! > A[l]!) l = j;
    let off = 0;
    if (l > 0 && l < maxL) {
      const y0 = A[l - 1]!,
        y1 = A[l]!,
        y2 = A[l + 1]!;
      const den = y0 - 2 * y1 + y2;
      if (den !== 0) off = clamp((0.5 * (y0 - y2)) / den, -0.5, 0.5);
    }
    periode = (l + off) / k;
    break;
  }
  return { bpmA: (60 * FPS) / periode, bpmC: clamp(A[best]!, 0, 1) };
}

/** The analysis of one sound (one or two channels at 22,050 Hz). */
export function analyserPiste(canaux: Float32Array[], fin: 0 | 1): ResultatPiste {
  const L = canaux[0] ?? new Float32Array(0);
  const R = canaux[1] ?? L;
  const N = L.length;
  const x = new Float32Array(N);
  for (let i = 0; i < N; i++) x[i] = (L[i]! + R[i]!) / 2;
  const dur = N / SR;

  // 1. Short window.
  // The band levels on the FFT's own power |X|² (the sound × Σ window ÷ 2): every band then
  // reads in the logarithmic part of ln(1 + 1,000 × power), so that a broad snare counts as
  // much as a kick and a quiet passage as much as a loud one.
  const gain = 512 / 2;
  const xg = new Float32Array(N);
  for (let i = 0; i < N; i++) xg[i] = x[i]! * gain;
  const bc = bandesCourtes(xg);
  const { SB, T: nF } = bc;
  const { OD, OZ, echelles } = attaques(bc);
  const nb = BANDES.nb;
  const od = new Uint8Array(nF);
  for (let f = 0; f < nF; f++) od[f] = Math.min(255, Math.round(128 * OD[f]!));
  const pics: number[] = [];
  for (let f = 3; f <= nF - 4; f++) {
    const v = OD[f]!;
    if (v < 0.1) continue;
    let maxi = true;
    for (let d = -3; d <= 3 && maxi; d++) if (d !== 0 && OD[f + d]! > v) maxi = false;
    if (!maxi) continue;
    const m = moyenne(OD, f - 10, f + 2);
    if (v < m + 0.06 + 0.2 * m) continue;
    if (pics.length > 0 && f - pics[pics.length - 1]! < 2) continue;
    pics.push(f);
  }
  // Each register's summed band levels per frame, for the hits' durations.
  const NR = new Float32Array(nF * 4);
  for (let f = 0; f < nF; f++) for (let b = 0; b < nb; b++) NR[f * 4 + REGISTRES[b]!] = NR[f * 4 + REGISTRES[b]!]! + SB[f * nb + b]!;
  const niveauRegistre = (f: number, z: number | 'mid') => (z === 'mid' ? NR[f * 4 + 1]! + NR[f * 4 + 2]! : NR[f * 4 + z]!);

  // 2. Long window.
  const sl = spectreLong(x);
  const { SP, nL } = sl;
  const SAL = salience(sl);
  const sal = new Uint8Array(SAL.length);
  for (let i = 0; i < SAL.length; i++) sal[i] = Math.min(255, Math.round(128 * SAL[i]!));
  const echelleSP = Math.max(1e-9, centile(SP, 99.5, 3));
  const ot = outilsTenue();
  const { w: w1, somme: s1 } = hann(1024);
  const op: OutilsPan = { w: w1, somme: s1, f: fft(1024), PL: new Float64Array(513), PR: new Float64Array(513) };

  // 3. Stationary noise, per half second.
  const nDemi = Math.ceil(dur * 2);
  const bruit = new Uint8Array(nDemi);
  const plat = new Float64Array(nL);
  for (let f = 0; f < nL; f++) {
    let lg = 0,
      ar = 0,
      c = 0;
    for (let p = 12; p <= 72 && p < NP; p++) {
      const v = SP[f * NP + p]!;
      lg += Math.log(v + 1e-12);
      ar += v;
      c++;
    }
    plat[f] = ar > 1e-9 ? Math.exp(lg / c) / (ar / c) : 0;
  }
  const rapportPic = pics.map((f) => {
    const t: number[] = [];
    for (let g = f - Math.round(0.5 * FPS); g <= f + Math.round(0.5 * FPS); g++) if (g >= 0 && g < nF) t.push(OD[g]!);
    const m = mediane(t);
    return m > 1e-9 ? OD[f]! / m : Infinity;
  });
  for (let h = 0; h < nDemi; h++) {
    const c = (h + 0.5) * 0.5;
    const r: number[] = [];
    for (let i = 0; i < pics.length; i++) {
      const t = (pics[i]! * BANDES.pas) / SR;
      if (Math.abs(t - c) <= 1.5) r.push(rapportPic[i]!);
    }
    if (r.length < 3) continue;
    const fl: number[] = [];
    for (let f = Math.max(0, Math.floor((c - 1.5) * FPSL)); f <= Math.min(nL - 1, Math.ceil((c + 1.5) * FPSL)); f++) fl.push(plat[f]!);
    if (centile(r, 90) < RAPPORT_BRUIT && mediane(fl) > 0.78) bruit[h] = 1;
  }
  const estBruit = (t: number) => bruit[clamp(Math.floor(t * 2), 0, nDemi - 1)] === 1;

  // Speech frames: share of 20 ms frames under half their 1 s window's mean RMS.
  const n20 = Math.floor(N / 441);
  const rms = new Float64Array(n20);
  for (let i = 0; i < n20; i++) {
    let s = 0;
    for (let j = i * 441; j < (i + 1) * 441; j++) s += x[j]! * x[j]!;
    rms[i] = Math.sqrt(s / 441);
  }
  const nSec = Math.ceil(n20 / 50);
  const creux = new Float64Array(nSec);
  for (let w = 0; w < nSec; w++) {
    let m = 0,
      c = 0;
    for (let i = w * 50; i < Math.min(n20, (w + 1) * 50); i++) ((m += rms[i]!), c++);
    m = c > 0 ? m / c : 0;
    let sous = 0;
    for (let i = w * 50; i < Math.min(n20, (w + 1) * 50); i++) if (rms[i]! < 0.5 * m) sous++;
    creux[w] = c > 0 && m > 1e-6 ? sous / c : 0;
  }

  // Events of the attack peaks.
  const evs: EvtX[] = [];
  const notesAt = new Map<number, NotesA>();
  const notesDe = (fL: number) => {
    let r = notesAt.get(fL);
    if (!r) notesAt.set(fL, (r = notesA(SP, nL, echelleSP, fL)));
    return r;
  };
  for (const f of pics) {
    const t0 = (f * BANDES.pas) / SR;
    if (estBruit(t0)) continue;
    const str = Math.min(1, OD[f]! ** 0.7);
    const fL = Math.round(t0 * FPSL);
    const na = notesDe(fL);
    const tonal = na.notes.length > 0 && na.tonalite > 0.3;
    if (tonal) {
      const premier = na.notes[0]!.somme;
      for (const n of na.notes) {
        const s = Math.min(1, str * (n.somme / premier) ** 0.6 * (0.55 + 0.45 * na.tonalite));
        if (s < 0.06) continue;
        const midi = LONG.p0 + n.p;
        const { d, attaque } = dureeNote(SAL, nL, fL, n.p);
        const tn = tenue(x, t0, d, midi, ot);
        if (tn >= 0.55) evs.push({ e: [t0, d, 0, midi, s, hauteur(midi), 0, Math.min(0.45, attaque, 0.6 * d)], env: enveloppe(SAL, nL, fL, n.p, d, 87) });
        else evs.push({ e: [t0, Math.min(d, 0.4), 2, midi, 0.9 * s, hauteur(midi), 0, Math.min(0.15, attaque)], env: null });
      }
    }
    const zm = (OZ[f * 4 + 1]! / echelles[1]! + OZ[f * 4 + 2]! / echelles[2]!) / 2;
    const bruitPart = tonal ? 1 - na.tonalite : 1;
    if (zm > 0.3 && bruitPart > 0.5) {
      const n0 = niveauRegistre(f, 'mid');
      let g = f + 1;
      while (g < nF && g - f < 0.6 * FPS && niveauRegistre(g, 'mid') >= 0.85 * n0) g++;
      const d = clamp((g - f) / FPS, 0.05, 0.6);
      evs.push({ e: [t0, d, 1, -2, Math.min(1, zm ** 0.7), 0.5, panoramique(L, R, t0, 150, 2500, op), bruitPart], env: null });
    }
  }
  // Low and high hits, each register with its own peaks.
  for (const [z, ecart, chute, pitch, haut, f0, f1] of [
    [0, 6, 0.8, -1, 0.04, 30, 150],
    [3, 3, 0.88, -3, 0.96, 2500, 11000],
  ] as const) {
    const v = (f: number) => OZ[f * 4 + z]! / echelles[z]!;
    let dern = -1000;
    for (let f = 2; f < nF - 2; f++) {
      const a = v(f);
      if (a < 0.22) continue;
      const t0 = (f * BANDES.pas) / SR;
      if (estBruit(t0)) continue;
      let maxi = true;
      for (let d = -2; d <= 2 && maxi; d++) if (d !== 0 && v(f + d) > a) maxi = false;
      if (!maxi) continue;
      let m = 0,
        c = 0;
      for (let g = f - 13; g <= f + 1; g++) if (g >= 0 && g < nF) ((m += v(g)), c++);
      m = c > 0 ? m / c : 0;
      if (a < m + 0.1 + 0.25 * m) continue;
      if (f - dern < ecart) continue;
      dern = f;
      const n0 = niveauRegistre(f, z);
      let g = f + 1;
      while (g < nF && g - f < 0.6 * FPS && niveauRegistre(g, z) >= chute * n0) g++;
      const d = clamp((g - f) / FPS, 0.04, 0.6);
      evs.push({ e: [t0, d, 1, pitch, Math.min(1, a ** 0.7), haut, panoramique(L, R, t0, f0, f1, op), 1], env: null });
    }
  }
  evs.sort((a, b) => a.e[0] - b.e[0]);

  // Speech: quiet-frame share with gliding voices among the tonal events.
  const par = new Uint8Array(nDemi);
  for (let h = 0; h < nDemi; h++) {
    const c = (h + 0.5) * 0.5;
    const w = Math.floor(c);
    const cr = moyenne(creux, w - 2, w + 2);
    if (cr <= 0.24) continue;
    let ton = 0,
      voix = 0;
    for (const { e } of evs) {
      if (e[2] === 1 || Math.abs(e[0] - c) > 2.5) continue;
      ton++;
      if (e[2] === 2) voix++;
    }
    if (ton >= 4 && voix / ton > 0.45) par[h] = 1;
  }
  const parole = (t: number) => (par[clamp(Math.floor(t * 2), 0, nDemi - 1)]! & 1) === 1;
  for (const ev of evs) {
    const e = ev.e;
    if (!parole(e[0])) continue;
    if (e[2] === 0) {
      e[2] = 2;
      e[1] = Math.min(e[1], 0.4);
      e[4] *= 0.9;
      e[7] = Math.min(0.15, e[7]);
      ev.env = null;
    }
    if (e[2] === 2) e[4] *= 0.5;
    else e[4] *= e[3] === -1 ? 0.3 : 0.45;
  }

  // 4. Pulse.
  const { beats, T, conf } = pulsation(OD);
  const bpm = T > 0 ? (60 * FPS) / T : 0;

  // 5. Lone notes, hits against notes, consonants.
  const notesEv = evs.filter((v) => v.e[2] !== 1);
  if (conf < 0.3) {
    const accomp = notesEv.map((a) =>
      notesEv.some((b) => b !== a && Math.abs(b.e[0] - a.e[0]) <= 1.5 && ((b.e[3] % 12) + 12) % 12 !== ((a.e[3] % 12) + 12) % 12),
    );
    for (let h = 0; h < nDemi; h++) {
      const c = (h + 0.5) * 0.5;
      let n = 0,
        k = 0;
      for (let i = 0; i < notesEv.length; i++) {
        if (Math.abs(notesEv[i]!.e[0] - c) > 6) continue;
        n++;
        if (accomp[i]) k++;
      }
      if (n > 0 && k / n < 0.7) par[h] = par[h]! | 2;
    }
  }
  const departs = Float64Array.from(notesEv.filter((v) => v.e[2] === 0 || v.e[2] === 2).map((v) => v.e[0])).sort();
  const procheDe = (v: Float64Array, t: number, avant: number, apres: number) => {
    let lo = 0,
      hi = v.length;
    while (lo < hi) {
      const m = (lo + hi) >> 1;
      if (v[m]! < t - avant) lo = m + 1;
      else hi = m;
    }
    return lo < v.length && v[lo]! <= t + apres;
  };
  const voix = Float64Array.from(evs.filter((v) => v.e[2] === 2).map((v) => v.e[0])).sort();
  const grille = beats.length >= 8 && conf >= 0.3;
  const horsGrille = (t: number, bas: boolean) => {
    if (!grille) return true;
    let lo = 0,
      hi = beats.length - 1;
    while (lo < hi) {
      const m = (lo + hi + 1) >> 1;
      if (beats[m]! <= t) lo = m;
      else hi = m - 1;
    }
    const b0 = beats[lo]!,
      b1 = lo + 1 < beats.length ? beats[lo + 1]! : b0 + (beats[lo]! - beats[Math.max(0, lo - 1)]! || 0.5);
    const d = b1 - b0;
    const divs = bas ? [2] : [4, 3];
    for (const q of divs) {
      const pas = d / q;
      const r = t - b0 - Math.round((t - b0) / pas) * pas;
      if (Math.abs(r) <= 0.035) return false;
    }
    return true;
  };
  const niveauBas = (f: number) => {
    let s = 0,
      c = 0;
    for (let b = 0; b < nb; b++) {
      if (440 * 2 ** ((36 + b - 69) / 12) >= 100) break;
      s += SB[f * nb + b]!;
      c++;
    }
    return c > 0 ? s / c : 0;
  };
  for (const ev of evs) {
    const e = ev.e;
    if (e[2] !== 1) continue;
    const note = procheDe(departs, e[0], 0.04, 0.04);
    let saut = 0;
    if (e[3] === -1) {
      const f = Math.round(e[0] * FPS);
      let ap = 0,
        av = 0;
      for (let g = f + 1; g <= f + 2; g++) ap += niveauBas(clamp(g, 0, nF - 1));
      for (let g = f - 3; g <= f - 1; g++) av += niveauBas(clamp(g, 0, nF - 1));
      saut = ap / 2 - av / 3;
    }
    (ev as EvtX & { hn?: number; hs?: number }).hn = note ? 1 : 0;
    (ev as EvtX & { hn?: number; hs?: number }).hs = saut;
    const haut = e[3] === -3;
    if (horsGrille(e[0], e[3] === -1) && (haut ? procheDe(voix, e[0], 0.15, 0.15) : procheDe(voix, e[0], 0.15, 0.03))) e[4] *= e[3] === -1 ? 0.45 : 0.35;
  }

  // 6. Harmony and metre.
  const nBeats = beats.length;
  const hb = new Float32Array(nBeats * 12);
  const pal = new Float64Array(12);
  const periode = T > 0 ? T / FPS : 0.5;
  const indexBeat = (t: number) => {
    let lo = 0,
      hi = nBeats - 1;
    if (nBeats === 0 || t < beats[0]!) return -1;
    while (lo < hi) {
      const m = (lo + hi + 1) >> 1;
      if (beats[m]! <= t) lo = m;
      else hi = m - 1;
    }
    return lo;
  };
  for (const { e } of notesEv) {
    const pc = ((e[3] % 12) + 12) % 12;
    const span = Math.min(e[1], 2 * periode);
    pal[pc] = pal[pc]! + e[4] * (span + 0.05);
    if (nBeats === 0) continue;
    const i0 = Math.max(0, indexBeat(e[0]));
    for (let i = i0; i < nBeats; i++) {
      const b0 = beats[i]!,
        b1 = i + 1 < nBeats ? beats[i + 1]! : b0 + periode;
      if (b0 >= e[0] + span && i > i0) break;
      const ov = Math.max(0, Math.min(b1, e[0] + span) - Math.max(b0, e[0]));
      hb[i * 12 + pc] = hb[i * 12 + pc]! + e[4] * (ov + 0.03);
    }
  }
  for (let i = 0; i < nBeats; i++) {
    let m = 0;
    for (let k = 0; k < 12; k++) m = Math.max(m, hb[i * 12 + k]!);
    if (m > 0) for (let k = 0; k < 12; k++) hb[i * 12 + k] = hb[i * 12 + k]! / m;
  }
  let pm = 0;
  for (let k = 0; k < 12; k++) pm = Math.max(pm, pal[k]!);
  const palF = Float32Array.from(pal, (v) => (pm > 0 ? v / pm : 0));
  let mes = 4,
    bar0 = 0;
  if (nBeats >= 16) {
    const bas = beats.map((b) => {
      const f = Math.round(b * FPS);
      let m = 0;
      for (let g = f - 2; g <= f + 2; g++) if (g >= 0 && g < nF) m = Math.max(m, OZ[g * 4]! / echelles[0]!);
      return m;
    });
    const chg = new Float64Array(nBeats);
    for (let i = 1; i < nBeats; i++) {
      let s = 0;
      for (let k = 0; k < 12; k++) s += Math.abs(hb[i * 12 + k]! - hb[(i - 1) * 12 + k]!);
      chg[i] = s;
    }
    let best = -Infinity;
    for (const M of [4, 3]) {
      for (let ph = 0; ph < M; ph++) {
        let a = 0,
          na = 0,
          o = 0,
          no = 0,
          h = 0;
        for (let i = 0; i < nBeats; i++) {
          if ((((i - ph) % M) + M) % M === 0) ((a += bas[i]!), na++, (h += chg[i]!));
          else ((o += bas[i]!), no++);
        }
        const s = (na ? a / na : 0) - (no ? o / no : 0) + 0.04 * (na ? h / na : 0) - (M === 3 ? 0.06 : 0);
        if (s > best) ((best = s), (mes = M), (bar0 = ph));
      }
    }
  }

  // 7. Curves at 43.066 per second.
  const loudD = new Float64Array(nL),
    airD = new Float64Array(nL),
    lowD = new Float64Array(nL);
  let b5k = 0;
  while (b5k < nb && 440 * 2 ** ((36 + b5k - 69) / 12) <= 5000) b5k++;
  for (let f = 0; f < nL; f++) {
    const c = f * LONG.pas;
    let s = 0,
      n = 0;
    for (let i = Math.max(0, c - 1024); i < Math.min(N, c + 1024); i++) ((s += x[i]! * x[i]!), n++);
    loudD[f] = 10 * Math.log10((n > 0 ? s / n : 0) + 1e-10);
    const g = Math.min(nF - 1, 2 * f);
    let tot = 0,
      ai = 0,
      lo = 0;
    for (let b = 0; b < nb; b++) {
      const v = SB[g * nb + b]!;
      tot += v;
      if (b >= b5k) ai += v;
      if (REGISTRES[b] === 0) lo += v;
    }
    airD[f] = tot > 1e-9 ? ai / tot : 0;
    lowD[f] = tot > 1e-9 ? lo / tot : 0;
  }
  lisser(loudD, 0.25, FPSL);
  lisser(airD, 0.08, FPSL);
  lisser(lowD, 0.08, FPSL);
  const loud = etaler(loudD, 8, 98.5, 3);
  const air = etaler(airD, 10, 99);
  const low = etaler(lowD, 10, 99);

  // 8. Drops.
  const drops: number[] = [];
  let dernDrop = -Infinity;
  for (let f = 86; f + 22 < nL; f++) {
    const avant = moyenne(loud, f - 86, f - 1);
    if (!(avant < 0.4 && loud[f + 22]! > 0.75 && loud[f + 22]! - avant > 0.45)) continue;
    if (f / FPSL - dernDrop < 12) continue;
    let fm = f,
      rm = -Infinity;
    for (let g = f; g < f + 22; g++) {
      const r = loud[g + 1]! - loud[g]!;
      if (r > rm) ((rm = r), (fm = g));
    }
    dernDrop = fm / FPSL;
    drops.push(dernDrop, Math.min(1, (loud[f + 22]! - avant) / 0.6));
    f = fm + Math.round(12 * FPSL);
  }

  // 9. Hits on notes; weak events go.
  for (const ev of evs) {
    const e = ev.e;
    if (e[2] !== 1 || e[3] === -2) continue;
    for (const o of notesEv) {
      const n = o.e;
      if (Math.abs(n[0] - e[0]) > 0.035) continue;
      if (e[3] === -1 && n[3] >= 72) continue;
      if (n[4] > 0.45 * e[4]) {
        e[4] *= 0.3;
        break;
      }
    }
  }
  const gardes = evs.filter((v) => v.e[4] >= 0.05);
  const ev = new Float32Array(gardes.length * 8);
  const eo = new Int32Array(gardes.length).fill(-1),
    ec = new Int32Array(gardes.length);
  const hnA = new Uint8Array(gardes.length),
    hsA = new Float32Array(gardes.length);
  let tailleEn = 0;
  for (const g of gardes) tailleEn += g.env ? g.env.length : 0;
  const en = new Uint8Array(tailleEn);
  let o = 0;
  gardes.forEach((g, i) => {
    ev.set(g.e, i * 8);
    const x2 = g as EvtX & { hn?: number; hs?: number };
    hnA[i] = x2.hn ?? 0;
    hsA[i] = x2.hs ?? 0;
    if (g.env) {
      eo[i] = o;
      ec[i] = g.env.length;
      en.set(g.env, o);
      o += g.env.length;
    }
  });

  // 10. Displayed BPM.
  const { bpmA, bpmC } = bpmAffiche(OZ, nF);

  // Frame-by-frame notes and the semitone picture.
  const trames = notesTrame({ SP, nL, SAL, OD, OZ, echelles, pics, x, notesDe, ot });
  const image = imageDemitons(x);

  return {
    ok: 1,
    fin,
    ev,
    en,
    eo,
    ec,
    hn: hnA,
    hs: hsA,
    par,
    dur,
    enHz: FPSL / 2,
    beats,
    bpm,
    bpmA,
    bpmC,
    mes,
    bar0,
    conf,
    hb,
    pal: palF,
    fpsC: FPSL,
    loud,
    air,
    low,
    drops: Float32Array.from(drops),
    sal,
    salP0: LONG.p0,
    salNP: NP,
    salHz: FPSL,
    od,
    odHz: FPS,
    ...trames,
    ...image,
  };
}

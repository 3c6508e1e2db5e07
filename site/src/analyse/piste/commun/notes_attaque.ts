// Notes starting at an attack, read on the long-window amplitudes: the rise of each
// semitone over its previous frames, harmonics taken away round by round; their duration,
// attack time, envelope and pitch hold.

import { fft, hann, puissances, type Fft } from './fenetres.ts';
import { HARMO, HARMO_P, LONG } from './spectre_long.ts';

const SR = 22050;
const FPSL = LONG.fps;
const NP = LONG.np;

const clamp = (x: number, a: number, b: number) => (x < a ? a : x > b ? b : x);

export interface NoteA {
  p: number; // index 0..80 (MIDI 28 + p)
  somme: number;
}

export interface NotesA {
  notes: NoteA[];
  tonalite: number;
}

export function notesA(SP: Float32Array, nL: number, echelleSP: number, fL: number): NotesA {
  const D = new Float64Array(NP);
  let total = 0;
  for (let p = 0; p < NP; p++) {
    let m = 0,
      c = 0;
    for (let f = fL + 2; f <= fL + 4; f++) if (f >= 0 && f < nL) ((m += SP[f * NP + p]!), c++);
    let mx = 0;
    for (let f = fL - 5; f <= fL - 2; f++) if (f >= 0 && f < nL) mx = Math.max(mx, SP[f * NP + p]!);
    const d = Math.max(0, (c > 0 ? m / c : 0) - 0.9 * mx) / echelleSP;
    D[p] = d;
    total += d;
  }
  const notes: NoteA[] = [];
  if (total <= 0) return { notes, tonalite: 0 };
  const H = new Float64Array(NP);
  let premier = 0;
  for (let tour = 0; tour < 5 && notes.length < 4; tour++) {
    for (let p = 0; p < NP; p++) {
      let h = 0,
        fort = 0;
      for (let j = 0; j < HARMO.length; j++) {
        const q = p + HARMO[j]!;
        if (q >= NP) continue;
        h += HARMO_P[j]! * D[q]!;
        if (j > 0) fort = Math.max(fort, D[q]!);
      }
      if (D[p]! < 0.25 * fort) h *= 0.3;
      H[p] = h;
    }
    let best = 0;
    for (let p = 1; p < NP; p++) if (H[p]! > H[best]!) best = p;
    const s = H[best]!;
    const voisin = Math.max(best > 0 ? H[best - 1]! : 0, best < NP - 1 ? H[best + 1]! : 0);
    if (s < 0.04 || s < 1.12 * voisin || (notes.length > 0 && s < 0.3 * premier)) break;
    const d0 = Math.max(D[best]!, 0.001);
    for (let j = 0; j < HARMO.length; j++) {
      const q = best + HARMO[j]!;
      if (q >= NP) continue;
      D[q] = D[q]! - Math.min(D[q]!, d0 * HARMO_P[j]! * 1.3 + 0.3 * D[q]!);
      if (j >= 1 && j <= 3) {
        if (q - 1 >= 0) D[q - 1] = D[q - 1]! * 0.5;
        if (q + 1 < NP) D[q + 1] = D[q + 1]! * 0.5;
      }
    }
    const lobe = best + LONG.p0 < 52 ? 2 : 1;
    for (let d = 1; d <= lobe; d++) {
      if (best - d >= 0) D[best - d] = D[best - d]! * 0.1;
      if (best + d < NP) D[best + d] = D[best + d]! * 0.1;
    }
    if (notes.some((n) => Math.abs(n.p - best) <= 1)) continue;
    if (notes.length === 0) premier = s;
    notes.push({ p: best, somme: s });
  }
  let reste = 0;
  for (let p = 0; p < NP; p++) reste += D[p]!;
  return { notes, tonalite: Math.min(1, (total - reste) / total) };
}

interface Duree {
  d: number;
  attaque: number;
}

export function dureeNote(SAL: Float32Array, nL: number, fL: number, p: number): Duree {
  let pic = 0;
  for (let f = fL; f <= fL + 4 && f < nL; f++) pic = Math.max(pic, SAL[f * NP + p]!);
  if (pic <= 0) return { d: 0.12, attaque: 0 };
  let fin = Math.min(nL - 1, fL + Math.round(8 * FPSL));
  for (let f = fL + 2; f < nL && f <= fL + Math.round(8 * FPSL); f++) {
    if (SAL[f * NP + p]! < 0.25 * pic) {
      fin = f;
      break;
    }
  }
  let m = SAL[Math.max(0, fL) * NP + p]!,
    fm = fL;
  for (let f = fL + 1; f < nL && f <= fL + Math.round(0.5 * FPSL); f++) {
    const v = SAL[f * NP + p]!;
    if (v > m * 1.04) ((m = v), (fm = f));
  }
  return { d: Math.max(0.08, (fin - fL) / FPSL), attaque: (fm - fL) / FPSL };
}

/** Envelope of a note: salience plus half its octave's, every second long frame, at most `max` values, scaled to 255. */
export function enveloppe(SAL: Float32Array, nL: number, fL: number, p: number, d: number, max: number): Uint8Array {
  const n = Math.max(1, Math.min(max, Math.ceil((d * FPSL) / 2)));
  const v = new Float64Array(n);
  let m = 0;
  for (let i = 0; i < n; i++) {
    const f = fL + 2 * i;
    if (f < 0 || f >= nL) continue;
    v[i] = SAL[f * NP + p]! + (p + 12 < NP ? 0.5 * SAL[f * NP + p + 12]! : 0);
    m = Math.max(m, v[i]!);
  }
  const o = new Uint8Array(n);
  if (m > 0) for (let i = 0; i < n; i++) o[i] = Math.round((255 * v[i]!) / m);
  return o;
}

/** Pitch hold of a note at MIDI `midi` starting at t0 lasting d: 1 held, 0.5 wavering, 0 gliding. */
export function tenue(x: Float32Array, t0: number, d: number, midi: number, outils: OutilsTenue): number {
  const span = Math.min(0.2, d);
  const n = clamp(Math.floor((span - 0.03) / 0.025) + 1, 3, 8);
  const choix: number[] = [];
  const { w, somme, f, P } = outils;
  for (let i = 0; i < n; i++) {
    const t = t0 + 0.03 + 0.025 * i;
    puissances(x, Math.round(t * SR) - 1024, w, somme, f, P);
    let best = -1,
      bq = 0;
    for (let c = -5; c <= 5; c++) {
      const q = midi + c * 0.25;
      const f0 = 440 * 2 ** ((q - 69) / 12);
      let s = 0,
        g = 1;
      for (let h = 1; h <= 8; h++, g *= 0.85) {
        const k = (h * f0 * 2048) / SR;
        if (k >= 1023) break;
        const k0 = Math.floor(k),
          a = k - k0;
        s += g * ((1 - a) * Math.sqrt(P[k0]!) + a * Math.sqrt(P[k0 + 1]!));
      }
      if (s > best) ((best = s), (bq = q));
    }
    choix.push(bq);
  }
  let loin = 0,
    mn = Infinity,
    mx = -Infinity;
  for (const q of choix) {
    if (Math.abs(q - midi) > 1.1) loin++;
    mn = Math.min(mn, q);
    mx = Math.max(mx, q);
  }
  if (loin / choix.length > 0.34) return 0;
  const r = mx - mn;
  return r <= 0.75 ? 1 : r <= 1.25 ? 0.5 : 0;
}

export interface OutilsTenue {
  w: Float64Array;
  somme: number;
  f: Fft;
  P: Float64Array;
}

export function outilsTenue(): OutilsTenue {
  const { w, somme } = hann(2048);
  return { w, somme, f: fft(2048), P: new Float64Array(1025) };
}

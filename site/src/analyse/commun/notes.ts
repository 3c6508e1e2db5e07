// Notes from the network's probabilities: onset peaks followed while the note sounds, then
// held notes found without an attack.

import { LNC } from './spectre.ts';

/** [start s, MIDI pitch, duration s, strength 0..1], with a fifth element 1 for a held note found without an attack. */
export type Note = [number, number, number, number] | [number, number, number, number, 1];

/** The thresholds the scheduler always reads notes with. */
export const REGLAGES_NOTES = { fps: LNC.fps, sOn: 0.35, sFr: 0.3, dmin: 0.05, tenue: true, tS: 0.6, tMin: 0.5 } as const;

/** Notes sorted by start, then pitch, from fr and on (T × 76 each). */
export function notesDe(
  fr: ArrayLike<number>,
  on: ArrayLike<number>,
  T: number,
  fps: number,
  sOn: number,
  sFr: number,
  dmin: number,
  tenue: boolean,
  tS: number,
  tMin: number,
): Note[] {
  const P = LNC.np;
  const nmin = Math.max(2, Math.round(dmin * fps));
  const nTenue = Math.max(nmin, Math.round(tMin * fps));
  const notes: Note[] = [];
  const utilise = new Uint8Array(T);
  const pics: number[] = [];
  for (let p = 0; p < P; p++) {
    const f = (t: number) => fr[t * P + p]!,
      o = (t: number) => on[t * P + p]!;
    pics.length = 0;
    for (let t = 0; t < T; t++) {
      const v = o(t);
      if (v >= sOn && (t === 0 || v >= o(t - 1)) && (t === T - 1 || v > o(t + 1))) pics.push(t);
    }
    utilise.fill(0);
    for (let i = 0; i < pics.length; i++) {
      const t = pics[i]!,
        fin = i + 1 < pics.length ? pics[i + 1]! : T;
      let u = t;
      while (u < fin && f(u) >= sFr) u++;
      const n = u - t;
      if (n >= nmin || o(t) > 0.8) {
        notes.push([t / fps, p + LNC.p0, Math.max(n, 1) / fps, o(t)]);
        utilise.fill(1, t, u);
      }
    }
    if (!tenue) continue;
    for (let t = 0; t < T;) {
      if (f(t) >= tS && !utilise[t]) {
        let u = t,
          somme = 0;
        while (u < T && f(u) >= sFr && !utilise[u]) somme += f(u++);
        if (u - t >= nTenue) notes.push([t / fps, p + LNC.p0, (u - t) / fps, (somme / (u - t)) * 0.5, 1]);
        t = u + 1;
      } else {
        t++;
      }
    }
  }
  return notes.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
}

const SOUS_HARMONIQUES = [12, 19, 24, 28, 31];
const AU_DESSUS_DE_LA_BASSE = [0, 12, 19, 24, 28, 31, 34, 36];

/**
 * One removal flag per note (notes sorted by start): a note read from an attack that is an
 * overtone of another attacked note starting within 50 ms, 12, 19, 24, 28 or 31 semitones
 * below it, when it is short (at most 0.12 s and half the lower note), or when the lower
 * note is a bass note (MIDI 43 or below) playing alone that outlasts it (1.05 ×).
 */
export function lnHarmo(notes: readonly Note[]): boolean[] {
  const retirer = notes.map(() => false);
  const tenue = (n: Note) => n.length > 4;
  notes.forEach((n, i) => {
    if (tenue(n)) return;
    const [debut, hauteur, duree] = n;
    for (let j = 0; j < notes.length && !retirer[i]; j++) {
      const b = notes[j]!;
      if (j === i || tenue(b) || Math.abs(b[0] - debut) > 0.05 || !SOUS_HARMONIQUES.includes(hauteur - b[1])) continue;
      if (duree <= 0.12 && duree <= b[2] / 2) {
        retirer[i] = true;
      } else if (b[1] <= 43 && duree <= 1.05 * b[2]) {
        const t = debut + 0.02;
        retirer[i] = notes.every((c, k) => k === j || !(c[0] <= t && t < c[0] + c[2]) || AU_DESSUS_DE_LA_BASSE.includes(c[1] - b[1]));
      }
    }
  });
  return retirer;
}

/** [low, high] pitch of the notes lnHarmo keeps (the 2nd and 98th percentiles by rank); null for fewer than 8. */
export function lnPlage(notes: readonly Note[]): [number, number] | null {
  const retirer = lnHarmo(notes);
  const h = notes
    .filter((_, i) => !retirer[i])
    .map((n) => n[1])
    .sort((a, b) => a - b);
  if (h.length < 8) return null;
  return [h[Math.round(0.02 * (h.length - 1))]!, h[Math.round(0.98 * (h.length - 1))]!];
}

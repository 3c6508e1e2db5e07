// The note reader's notes in the module layer: for the modules that ask for them, the
// whole-track analysis's note events are replaced, over the span the reader has read, by
// the reader's notes (harmonics removed).

import { LN, lnHarmo, lnNotes } from '../../analyse/commun/index.ts';

/** The modules that read the note reader's notes in place of the analysis's note events. */
export const VZX_LN: ReadonlySet<string> = new Set(['orbites']);

/** What the merge needs of an analysis record: its events, 8 numbers each, sorted by start. */
export interface AvecEvenements {
  ev: ArrayLike<number>;
}

export type AvecNotesLecteur<R> = Omit<R, 'ev'> & { ev: Float32Array; ln: 1 };

const clamp = (x: number, a: number, b: number) => Math.min(b, Math.max(a, x));

let memo: { r: unknown; rec: object; tok: number; fini: boolean; couv: number; res: unknown } | null = null;

/**
 * r with the reader's notes inside [deb, couv) in place of its pitched events there, while
 * the reader holds notes of `rec` (r itself otherwise; an absent r counts as no events).
 * Reused while the record, the reading and its finished state are the same and the span
 * grew by less than 4 s.
 */
export function vzxLnR<R extends AvecEvenements>(r: R | null, rec: object | null): AvecNotesLecteur<R> | R | null {
  if (!rec || LN.rec !== rec || !(LN.couv > 0) || (LN.long && !(LN.couv > LN.deb))) return r;
  const fini = LN.fait >= 1;
  if (memo && memo.r === r && memo.rec === rec && memo.tok === LN.tok && memo.fini === fini && LN.couv - memo.couv < 4 && LN.couv >= memo.couv)
    return memo.res as AvecNotesLecteur<R>;
  const { deb, couv } = LN;
  const ev = r?.ev ?? [];
  const liste: number[][] = [];
  for (let i = 0; i + 8 <= ev.length; i += 8) {
    const t = ev[i]!,
      k = ev[i + 2]!,
      p = ev[i + 3]!;
    if (k === 1 || p < 0 || t < deb || t >= couv) liste.push(Array.from({ length: 8 }, (_, j) => ev[i + j]!));
  }
  const notes = lnNotes();
  const retirer = lnHarmo(notes);
  notes.forEach((n, i) => {
    const [t, p, d, s] = n;
    if (retirer[i] || t < deb || t >= couv) return;
    const duree = Math.max(0.04, d);
    liste.push([t, duree, d < 0.15 ? 2 : 0, p, clamp(s || 0.3, 0.05, 1), clamp((p - 33) / 63, 0, 1), 0, n[4] === 1 ? Math.min(0.3, 0.3 * duree) : 0.012]);
  });
  liste.sort((a, b) => a[0]! - b[0]!);
  const sortie = new Float32Array(liste.length * 8);
  liste.forEach((e, i) => sortie.set(e, i * 8));
  const res = { ...(r ?? {}), ev: sortie, ln: 1 } as AvecNotesLecteur<R>;
  memo = { r, rec, tok: LN.tok, fini, couv: LN.couv, res };
  return res;
}

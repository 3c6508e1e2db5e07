// The note reader's notes as the views read them (`ArgsVue.notesLues`): the notes read so
// far with their harmonic flags, remade only when the reading moved on.

import { LN, lnHarmo, lnNotes } from '../analyse/index.ts';

type NotesLues = { notes: readonly (readonly number[])[]; harmo: readonly boolean[]; deb: number; couv: number; tok: number };

let memo: (NotesLues & { n: number }) | null = null;

export function notesLues(): NotesLues | null {
  if (!LN.rec || !(LN.couv > 0)) return null;
  const notes = lnNotes();
  if (memo && memo.tok === LN.tok && memo.couv === LN.couv && memo.deb === LN.deb && memo.n === notes.length) return memo;
  const triees = [...notes].sort((a, b) => a[0] - b[0]);
  memo = { notes: triees, harmo: lnHarmo(triees), deb: LN.deb, couv: LN.couv, tok: LN.tok, n: notes.length };
  return memo;
}

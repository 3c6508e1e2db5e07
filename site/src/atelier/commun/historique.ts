// The undo history of one creation: its JSON texts, newest last, and the
// index of the current one.

/** Steps kept per creation. */
export const PAS_MAX = 120;
/** Characters of all the steps of a creation together (images make steps heavy); at least 2 steps stay. */
export const CARACTERES_MAX = 20_000_000;

export interface Historique {
  l: string[];
  i: number;
}

export function creerHistorique(): Historique {
  return { l: [], i: -1 };
}

/** Pushes a step, unless it equals the current one: the redo part is cut, then the oldest steps dropped over the limits. */
export function histPush(h: Historique, texte: string): boolean {
  if (h.i >= 0 && h.l[h.i] === texte) return false;
  h.l.length = h.i + 1;
  h.l.push(texte);
  while (h.l.length > PAS_MAX) h.l.shift();
  let total = h.l.reduce((s, t) => s + t.length, 0);
  while (total > CARACTERES_MAX && h.l.length > 2) total -= h.l.shift()!.length;
  h.i = h.l.length - 1;
  return true;
}

/** The step one back (−1) or forward (+1), made current; null at either end. */
export function histGo(h: Historique, sens: -1 | 1): string | null {
  const j = h.i + sens;
  if (j < 0 || j >= h.l.length) return null;
  h.i = j;
  return h.l[j]!;
}

export const peutAnnuler = (h: Historique | undefined): boolean => !!h && h.i > 0;
export const peutRetablir = (h: Historique | undefined): boolean => !!h && h.i < h.l.length - 1;

// The undo/redo history of layout and view settings, without the DOM: two
// stacks of changes, one chain of changes per tab sharing them.

export type Valeurs = Record<string, unknown>;

export interface Entree {
  /** Before and after values of the keys the change touched (deep copies, null for absent). */
  b: Valeurs;
  a: Valeurs;
  lab: string;
  /** Made in the Atelier tab. */
  tab: boolean;
  /** An undo action of its own instead of values (a deferred deletion). */
  u?: () => void;
}

/** Steps kept in `back`. */
export const LH_MAX = 60;

export const copieValeur = (v: unknown): unknown => (v === undefined || v === null ? null : (JSON.parse(JSON.stringify(v)) as unknown));
const texte = (v: unknown) => JSON.stringify(v === undefined ? null : v);

export interface Historique {
  back: Entree[];
  fwd: Entree[];
}

export function creerHistorique(): Historique {
  return { back: [], fwd: [] };
}

/** Snapshot of `cles` in `source`. */
export function instantane(source: Valeurs, cles: readonly string[]): Valeurs {
  const o: Valeurs = {};
  for (const k of cles) o[k] = copieValeur(source[k]);
  return o;
}

/** Pushes onto a stack, dropping the oldest beyond the limit. */
export function empiler(pile: Entree[], e: Entree): void {
  pile.push(e);
  if (pile.length > LH_MAX) pile.splice(0, pile.length - LH_MAX);
}

/**
 * Records the change between `avant` and `source` for `cles`; false when no
 * key changed. A new change ends the redo chain of its own tab only.
 */
export function commettre(H: Historique, avant: Valeurs, source: Valeurs, cles: readonly string[], lab: string, tab: boolean): boolean {
  const b: Valeurs = {};
  const a: Valeurs = {};
  let n = 0;
  for (const k of cles) {
    if (!(k in avant)) continue;
    if (texte(avant[k]) === texte(source[k])) continue;
    b[k] = copieValeur(avant[k]);
    a[k] = copieValeur(source[k]);
    n++;
  }
  if (n === 0) return false;
  empiler(H.back, { b, a, lab, tab });
  H.fwd = H.fwd.filter((e) => e.tab !== tab);
  return true;
}

/** Takes out the most recent entry of tab `tab` from the undo (or redo) stack; null when there is none. */
export function prendre(H: Historique, redo: boolean, tab: boolean): Entree | null {
  const pile = redo ? H.fwd : H.back;
  for (let i = pile.length - 1; i >= 0; i--) {
    if (pile[i]!.tab === tab) return pile.splice(i, 1)[0]!;
  }
  return null;
}

/**
 * One step back (or forward) in tab `tab`: the values to apply and the entry,
 * moved onto the other stack; an entry with its own undo action is returned
 * without values and goes nowhere. Null when there is nothing to do.
 */
export function pas(H: Historique, redo: boolean, tab: boolean): { e: Entree; valeurs: Valeurs | null } | null {
  const e = prendre(H, redo, tab);
  if (!e) return null;
  if (e.u) return { e, valeurs: null };
  empiler(redo ? H.back : H.fwd, e);
  return { e, valeurs: redo ? e.a : e.b };
}

/** A label as an undo message names it: no final full stop. */
export function sansPoint(lab: string): string {
  return lab.replace(/[.。]\s*$/u, '');
}

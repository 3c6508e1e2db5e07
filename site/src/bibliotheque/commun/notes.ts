// Hearts and ratings without the DOM: the 4-bit code of a file (bits 0 to 2 the
// rating, bit 3 the heart), the stored map and its reading. Files are keyed by
// their exact path: two names that differ only by letter case are two files.

/** Stored value: [code, path, size] for a file with a path, [code] otherwise. */
export type ValeurNote = [number, string?, (number | null)?];
export type CarteNotes = Map<string, ValeurNote>;

export const COEUR = 8;

export const noteDe = (v: number): number => Math.min(5, v & 7);
export const coeurDe = (v: number): boolean => (v & COEUR) !== 0;
/** Rank used for sorting: rating × 2, + 1 when hearted (0 to 11). */
export const rang = (v: number): number => noteDe(v) * 2 + (coeurDe(v) ? 1 : 0);

export const avecCoeur = (v: number, oui: boolean): number => (oui ? v | COEUR : v & ~COEUR) & 15;
export const avecNote = (v: number, n: number): number => ((v & COEUR) | Math.max(0, Math.min(5, Math.round(n)))) & 15;

/** The key of a file: its exact path inside the program, else "~" + name + "|" + size. */
export function cleNote(f: { path: string; name: string; size: number | null }): string {
  return f.path ? f.path : `~${f.name}|${f.size ?? ''}`;
}

/** The stored text, read leniently: anything but a JSON object is an empty map; a bare number is a code. */
export function lireNotes(texte: string | null): CarteNotes {
  const m: CarteNotes = new Map();
  if (!texte) return m;
  let o: unknown;
  try {
    o = JSON.parse(texte);
  } catch {
    return m;
  }
  if (typeof o !== 'object' || o === null || Array.isArray(o)) return m;
  for (const [k, v] of Object.entries(o as Record<string, unknown>)) {
    const brut = Array.isArray(v) ? v : [v];
    const code = typeof brut[0] === 'number' && Number.isFinite(brut[0]) ? brut[0] & 15 : 0;
    if (code === 0) continue;
    const chemin = typeof brut[1] === 'string' ? brut[1] : undefined;
    const taille = typeof brut[2] === 'number' ? brut[2] : null;
    m.set(k, chemin === undefined ? [code] : [code, chemin, taille]);
  }
  return m;
}

export function ecrireNotes(m: CarteNotes): string {
  return JSON.stringify(Object.fromEntries(m));
}

/** Sets the new code of `cle` (removed when 0); the path and size kept from before when none is given. */
export function poserNote(m: CarteNotes, cle: string, code: number, chemin: string, taille: number | null): void {
  const c = code & 15;
  if (c === 0) {
    m.delete(cle);
    return;
  }
  const avant = m.get(cle);
  if (!chemin) m.set(cle, [c]);
  else m.set(cle, [c, chemin, taille ?? avant?.[2] ?? null]);
}

/** The codes after a heart toggle: all get it unless all have it (then all lose it); `oui` forces. */
export function basculerCoeurs(codes: readonly number[], oui?: boolean): number[] {
  const mettre = oui ?? !codes.every(coeurDe);
  return codes.map((v) => avecCoeur(v, mettre));
}

/** The codes after a rating key: all get `n`, or lose their rating when all already have `n`. */
export function appliquerNote(codes: readonly number[], n: number): number[] {
  const retirer = n > 0 && codes.length > 0 && codes.every((v) => noteDe(v) === n);
  return codes.map((v) => avecNote(v, retirer ? 0 : n));
}

/** The entry of `ancienne` moves to `nouvelle` (path `chemin`) unless that key already has one. */
export function renommerNote(m: CarteNotes, ancienne: string, nouvelle: string, chemin: string): boolean {
  const v = m.get(ancienne);
  if (!v || ancienne === nouvelle) return false;
  m.delete(ancienne);
  if (!m.has(nouvelle)) m.set(nouvelle, [v[0], chemin, v[2] ?? null]);
  return true;
}

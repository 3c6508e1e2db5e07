// Path rules of the folder tree and the folder history, without the document.
// Paths are POSIX: "/" separates, names are compared exactly.

import { estAudio, normPath } from '../../cadre/commun/index.ts';

/** True when `chemin` is `dossier` or lies under it. */
export function sous(chemin: string, dossier: string): boolean {
  const c = normPath(chemin);
  const d = normPath(dossier);
  if (c === d) return true;
  return c.startsWith(d === '/' ? '/' : d + '/');
}

/** Of the items with a path, the one whose path holds `chemin` most closely (the longest), or undefined. */
export function plusProche<T extends { path: string }>(chemin: string, items: Iterable<T>): T | undefined {
  let meilleur: T | undefined;
  for (const item of items) {
    if (!sous(chemin, item.path)) continue;
    if (!meilleur || normPath(item.path).length > normPath(meilleur.path).length) meilleur = item;
  }
  return meilleur;
}

/** Most paths the history keeps; the oldest go first. */
export const HISTOIRE_MAX = 200;

/**
 * The folder history: the paths shown in the list, with a current entry.
 * `ouvrir` opens a path and says whether it could.
 */
export class Histoire {
  L: string[] = [];
  i = -1;
  /** Index of the entry a move in the history is opening, or null: the next noted folder is that one. */
  nav: number | null = null;

  /** Notes a folder shown in the list. */
  noter(chemin: string): void {
    const cible = this.nav;
    this.nav = null;
    if (cible !== null && this.L[cible] !== undefined && normPath(this.L[cible]) === normPath(chemin)) {
      this.i = cible;
      return;
    }
    if (this.i >= 0 && normPath(this.L[this.i]!) === normPath(chemin)) return;
    this.L.splice(this.i + 1);
    this.L.push(chemin);
    if (this.L.length > HISTOIRE_MAX) this.L.splice(0, this.L.length - HISTOIRE_MAX);
    this.i = this.L.length - 1;
  }

  /**
   * Moves back (-1) or forward (+1) and opens that folder. A folder that no
   * longer opens is removed and the current entry stays: after a failed step
   * back the index points at the entry that followed the removed one, after a
   * failed step forward at the one before it. False when nothing moved.
   */
  async aller(pas: -1 | 1, ouvrir: (chemin: string) => Promise<boolean>): Promise<boolean> {
    const cible = this.i + pas;
    const chemin = this.L[cible];
    if (chemin === undefined) return false;
    this.nav = cible;
    let ouvert = false;
    try {
      ouvert = await ouvrir(chemin);
    } catch {
      ouvert = false;
    }
    if (this.nav === cible) {
      // Nothing was noted meanwhile (the folder was already the one shown).
      this.nav = null;
      if (ouvert) this.i = cible;
    }
    if (ouvert) return true;
    if (this.L[cible] === chemin) {
      this.L.splice(cible, 1);
      // Removing an entry before the current one shifts the current one down by one.
      if (cible < this.i) this.i -= 1;
    }
    return false;
  }
}

/**
 * The roots to show, in the user's remembered order (`ordre`, paths), without
 * those the user removed (`retirees`), new ones at the end. `ordre` is the new
 * remembered order when it changed, else null.
 */
export function racinesOrdonnees<T extends { path: string }>(
  racines: readonly T[],
  ordre: unknown,
  retirees: unknown,
): { racines: T[]; ordre: string[] | null } {
  const vues = Array.isArray(ordre) ? ordre.filter((p): p is string => typeof p === 'string') : [];
  const cachees = new Set(Array.isArray(retirees) ? retirees.filter((p): p is string => typeof p === 'string').map(normPath) : []);
  const rang = new Map(vues.map((p, k) => [normPath(p), k]));
  const visibles = racines.filter((r) => !cachees.has(normPath(r.path)));
  const connues = visibles.filter((r) => rang.has(normPath(r.path))).sort((a, b) => rang.get(normPath(a.path))! - rang.get(normPath(b.path))!);
  const nouvelles = visibles.filter((r) => !rang.has(normPath(r.path)));
  const resultat = [...connues, ...nouvelles];
  const nouvelOrdre = [...vues];
  for (const r of nouvelles) nouvelOrdre.push(r.path);
  return { racines: resultat, ordre: nouvelles.length > 0 || !Array.isArray(ordre) ? nouvelOrdre : null };
}

/**
 * The remembered order after moving `cle` to `place` (0-based) among `groupe`,
 * the shown roots of its kind in their shown order: the places these roots
 * hold in `ordre` are refilled in the new order, every other path keeps its
 * place. A shown root missing from `ordre` is added at its end first.
 */
export function deplacerDansOrdre(ordre: readonly string[], groupe: readonly string[], cle: string, place: number): string[] {
  const resultat = [...ordre];
  for (const p of groupe) if (!resultat.includes(p)) resultat.push(p);
  const places = groupe.map((p) => resultat.indexOf(p)).sort((a, b) => a - b);
  const nouveau = groupe.filter((p) => p !== cle);
  if (nouveau.length === groupe.length) return resultat;
  nouveau.splice(Math.max(0, Math.min(nouveau.length, place)), 0, cle);
  places.forEach((i, k) => (resultat[i] = nouveau[k]!));
  return resultat;
}

/**
 * The remembered order with the paths of `origine` (one section, in the system's order)
 * back in that order, together from where the first of them stood (at the end when
 * none did); every other path keeps its order.
 */
export function ordreDOrigine(ordre: readonly string[], origine: readonly string[]): string[] {
  const dans = new Set(origine);
  const premier = ordre.findIndex((p) => dans.has(p));
  const resultat = ordre.filter((p) => !dans.has(p));
  resultat.splice(premier < 0 ? resultat.length : premier, 0, ...origine);
  return resultat;
}

/** The folder that holds a path ("/" for a file at the top). */
export function dossierDe(chemin: string): string {
  return chemin.slice(0, chemin.lastIndexOf('/')) || '/';
}

/** What a list of chosen files opens: the first audio file's folder and its audio files there. */
export interface FichiersAOuvrir {
  /** Null when no audio file was given. */
  dossier: string | null;
  /** The audio files of that folder, in the order given. */
  fichiers: string[];
  /** Audio files of other folders were left out. */
  autresDossiers: boolean;
  /** The first file given that is not audio, or null. */
  nonAudio: string | null;
}

export function fichiersAOuvrir(chemins: readonly string[]): FichiersAOuvrir {
  const audio = chemins.filter(estAudio);
  const nonAudio = chemins.find((c) => !estAudio(c)) ?? null;
  if (audio.length === 0) return { dossier: null, fichiers: [], autresDossiers: false, nonAudio };
  const dossier = dossierDe(audio[0]!);
  const fichiers = audio.filter((c) => dossierDe(c) === dossier);
  return { dossier, fichiers, autresDossiers: fichiers.length < audio.length, nonAudio };
}

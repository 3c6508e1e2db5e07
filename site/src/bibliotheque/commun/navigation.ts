// Pure rules of folder navigation: what a pasted text names, the parent of a
// path, the order in which the folder wheel visits the tree's rows, and the
// walk of a picked folder through the browser's directory handles.

import { AUDIO_EXT, extension } from '../../cadre/commun/index.ts';

/** What a pasted text names: a file (opened in its folder) or a folder. */
export type CheminColle = { fichier: string; dossier: string } | { dossier: string };

/**
 * Reads a pasted text as an absolute path: trimmed, surrounding double quotes
 * removed, one line, starting with "/". A last component ending with an audio
 * extension of 2 to 5 letters or digits names a file; anything else is a
 * folder, trailing "/" dropped except for the root itself. Null otherwise.
 */
export function cheminColle(texte: string): CheminColle | null {
  let t = texte.trim();
  if (t.length >= 2 && t.startsWith('"') && t.endsWith('"')) t = t.slice(1, -1).trim();
  if (t === '' || /[\r\n]/.test(t) || !t.startsWith('/')) return null;
  const ext = /\.([A-Za-z0-9]{2,5})$/.exec(t);
  if (ext && AUDIO_EXT.has(ext[1]!.toLowerCase())) {
    const i = t.lastIndexOf('/');
    return { fichier: t, dossier: i === 0 ? '/' : t.slice(0, i) };
  }
  const sans = t.replace(/\/+$/, '');
  return { dossier: sans === '' ? '/' : sans };
}

/** The folder above an absolute path; the root is its own parent. */
export function parentChemin(chemin: string): string {
  const t = chemin.replace(/\/+$/, '');
  const i = t.lastIndexOf('/');
  return i <= 0 ? '/' : t.slice(0, i);
}

/**
 * The rows the folder wheel tries, in order, from the shown one in direction
 * d (+1 down, -1 up); nothing beyond either end. Without a shown row the walk
 * starts before the first row (or after the last one going up).
 */
export function voisinsArbre(ids: readonly string[], courant: string | null, d: 1 | -1): string[] {
  let i = courant === null ? -1 : ids.indexOf(courant);
  if (i < 0) i = d > 0 ? -1 : ids.length;
  const out: string[] = [];
  for (let k = i + d; k >= 0 && k < ids.length; k += d) out.push(ids[k]!);
  return out;
}

/** One shown row of the folder tree as the keyboard walks it. */
export interface LigneArbre {
  id: string;
  /** The row of the folder above it, null for a root. */
  parent: string | null;
  /** Its sub-folders are shown. */
  ouvert: boolean;
  /** It has sub-folders, or may have some (a folder not read yet). */
  pliable: boolean;
}

/** What a key does in the folder tree: mark another row, unfold, fold, or open a row. */
export type PasArbre = { aller: number } | { deplier: number } | { plier: number } | { ouvrir: number };

/**
 * The tree pattern from the marked row `i` (-1: none): Up and Down move by one
 * row, Right unfolds a folded folder then enters its first sub-folder, Left
 * folds an unfolded one then goes to the parent, Home and End go to the ends,
 * Enter opens. Null for another key or where the key does nothing.
 */
export function pasArbre(cle: string, lignes: readonly LigneArbre[], i: number): PasArbre | null {
  const n = lignes.length;
  if (n === 0) return null;
  if (i < 0 || i >= n)
    return cle === 'ArrowUp' || cle === 'End' ? { aller: n - 1 } : ['ArrowDown', 'Home', 'ArrowRight', 'ArrowLeft'].includes(cle) ? { aller: 0 } : null;
  const l = lignes[i]!;
  switch (cle) {
    case 'ArrowDown':
      return i + 1 < n ? { aller: i + 1 } : null;
    case 'ArrowUp':
      return i > 0 ? { aller: i - 1 } : null;
    case 'Home':
      return i > 0 ? { aller: 0 } : null;
    case 'End':
      return i < n - 1 ? { aller: n - 1 } : null;
    case 'ArrowRight':
      if (!l.pliable) return null;
      if (!l.ouvert) return { deplier: i };
      return lignes[i + 1]?.parent === l.id ? { aller: i + 1 } : null;
    case 'ArrowLeft': {
      if (l.ouvert && l.pliable) return { plier: i };
      const p = l.parent === null ? -1 : lignes.findIndex((x) => x.id === l.parent);
      return p >= 0 ? { aller: p } : null;
    }
    case 'Enter':
      return { ouvrir: i };
    default:
      return null;
  }
}

/** Identifier of a remembered folder: "h" and the time in milliseconds in base 36. */
export const idSouvenir = (ms: number): string => `h${ms.toString(36)}`;

/** The parts of a directory handle the walk uses. */
export interface PoigneeDossier<F> {
  kind: 'directory';
  name: string;
  values(): AsyncIterable<PoigneeDossier<F> | PoigneeFichier<F>>;
}
export interface PoigneeFichier<F> {
  kind: 'file';
  name: string;
  getFile(): Promise<F>;
}

/** One audio file found by the walk: its path from the picked folder (its name first), its file and handle. */
export interface Trouve<F> {
  rel: string;
  file: F;
  handle: PoigneeFichier<F>;
}

/**
 * Every audio file under a picked folder, depth first. A sub-folder (or file)
 * that fails is skipped; `progres(n)` is told every `pas` files.
 */
export async function parcourirPoignee<F>(racine: PoigneeDossier<F>, progres: (n: number) => void = () => {}, pas = 500): Promise<Trouve<F>[]> {
  const dans: Trouve<F>[] = [];
  const marcher = async (d: PoigneeDossier<F>, chemin: string): Promise<void> => {
    try {
      for await (const e of d.values()) {
        if (e.kind === 'directory') await marcher(e, `${chemin}${e.name}/`);
        else if (AUDIO_EXT.has(extension(e.name))) {
          try {
            dans.push({ rel: chemin + e.name, file: await e.getFile(), handle: e });
            if (dans.length % pas === 0) progres(dans.length);
          } catch {
            // unreadable file: skipped
          }
        }
      }
    } catch {
      // a folder that cannot be read is skipped with what it gave so far
    }
  };
  await marcher(racine, `${racine.name}/`);
  return dans;
}

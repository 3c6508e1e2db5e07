// The focused and selected records of the list, and the play request of a record.

import { normPath } from '../cadre/commun/index.ts';
import { SL, type Fichier } from './etat.ts';
import { busBibliotheque } from './evenements.ts';
import { revealId } from './liste/fenetre.ts';
import { updateRowStates } from './liste/lignes.ts';

/** Focuses a record; unless `garder`, it becomes the only selected one and the anchor. */
export function select(id: string, scroll = true, garder = false): void {
  if (!SL.files.has(id)) return;
  SL.selId = id;
  if (!garder) {
    SL.multi = new Set([id]);
    SL.ancre = id;
  }
  updateRowStates();
  if (scroll) revealId(id);
}

/** Several records become the selection; the first is focused, the anchor and revealed. */
export function selectionner(ids: readonly string[]): void {
  const presents = ids.filter((id) => SL.files.has(id));
  const premier = presents[0];
  if (premier === undefined) return;
  SL.selId = premier;
  SL.multi = new Set(presents);
  SL.ancre = premier;
  updateRowStates();
  revealId(premier);
}

/** Selected ids in view order. */
export function selIds(): string[] {
  return SL.view.filter((f) => SL.multi.has(f.id)).map((f) => f.id);
}

/** Plays a record (marks it played). */
export function jouer(f: Fichier): void {
  SL.joues.add(f.path ? normPath(f.path) : f.id);
  busBibliotheque.emettre('fichierDemande', { fichier: f, jouer: true });
  updateRowStates();
}

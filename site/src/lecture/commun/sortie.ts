// The output choice without the page: the status text of a choice, the text
// when the open device changes, the entries of the output menu and where the
// menu goes. Texts are given as a key with its values.

import type { CleTexte } from '../../cadre/commun/index.ts';

export interface Texte {
  cle: CleTexte;
  valeurs?: Record<string, unknown>;
}

/** The part of the engine's output list the page reads. */
export interface ListeSorties {
  sorties?: unknown;
  defaut?: string | null;
  choix?: string | null;
  actuelle?: string | null;
  repli?: boolean;
  mode?: string;
  mode_erreur?: string | null;
  modes?: unknown;
}

/** The status text after choosing the output `nom` (null: the system's default) with the engine's answer. */
export function texteChoix(nom: string | null, r: ListeSorties | null): Texte {
  const actuelle = r?.actuelle ?? null;
  if (nom === null) return actuelle ? { cle: 'so.suitDefaut', valeurs: { now: actuelle } } : { cle: 'so.suitDefaut0' };
  if (r?.repli && actuelle) return { cle: 'so.absente', valeurs: { want: nom, now: actuelle } };
  if (actuelle) return { cle: 'so.part', valeurs: { now: actuelle } };
  return { cle: 'so.retenue', valeurs: { want: nom } };
}

/**
 * What a state's open device changes: the new name to show, and the text to
 * show when a name was shown before (null at the first one or without a change).
 */
export function vueSortie(
  montree: string | null,
  sortie: string | null | undefined,
  repli: boolean,
  voulue: string | null,
): { montree: string; texte: Texte | null } | null {
  if (!sortie || sortie === montree) return null;
  if (montree === null) return { montree: sortie, texte: null };
  if (repli && voulue) return { montree: sortie, texte: { cle: 'so.absente', valeurs: { want: voulue, now: sortie } } };
  return { montree: sortie, texte: { cle: 'so.partMaint', valeurs: { now: sortie } } };
}

/** One radio item of the output menu; `nom` null is the default entry. */
export interface EntreeSortie {
  texte: Texte;
  nom: string | null;
  /** The open device, shown under the default entry. */
  sous?: string;
  coche: boolean;
}

/**
 * The menu's items: the default, the listed devices, then the configured device
 * when it is not listed. `voulue` is the configured device, checked only while
 * the engine plays (`natif`).
 */
export function entreesSortie(r: ListeSorties | null, voulue: string | null, natif: boolean, asio: boolean): EntreeSortie[] {
  const liste = Array.isArray(r?.sorties) ? (r.sorties as unknown[]).filter((s): s is string => typeof s === 'string' && s !== '') : [];
  const choisie = natif ? voulue : null;
  const defaut: EntreeSortie = { texte: { cle: asio ? 'so.asio1' : 'so.defaut' }, nom: null, coche: choisie === null };
  if (!asio && !voulue && r?.actuelle) defaut.sous = r.actuelle;
  const e: EntreeSortie[] = [defaut];
  for (const s of liste) e.push({ texte: { cle: 'so.nom', valeurs: { name: s } }, nom: s, coche: choisie === s });
  if (voulue && !liste.includes(voulue)) e.push({ texte: { cle: 'so.absenteNom', valeurs: { name: voulue } }, nom: voulue, coche: choisie === voulue });
  return e;
}

/**
 * The settings' state line: without the engine, the system's output; before
 * the first track, when it opens; in fallback, the missing device and the one
 * used meanwhile; else the open device. A mode error adds itself and the
 * return to the shared mode.
 */
export function ligneEtatSortie(moteur: boolean, r: ListeSorties | null, voulue: string | null): Texte[] {
  if (!moteur) return [{ cle: 'so.e.sansMoteur' }];
  const actuelle = r?.actuelle ?? null;
  const t: Texte[] = [];
  if (!actuelle) t.push({ cle: 'so.e.premier' });
  else if (r?.repli && voulue) t.push({ cle: 'so.e.absente', valeurs: { want: voulue, now: actuelle } });
  else t.push({ cle: 'so.e.part', valeurs: { now: actuelle } });
  const erreur = r?.mode_erreur;
  if (typeof erreur === 'string' && erreur !== '') t.push({ cle: 'so.e.erreur', valeurs: { e: erreur } }, { cle: 'so.e.partage' });
  return t;
}

/** The modes the mode selector offers: the engine's, without the exclusive one (never offered here). */
export function modesProposes(r: ListeSorties | null): { id: string; nom: string }[] {
  if (!Array.isArray(r?.modes)) return [];
  return (r.modes as unknown[])
    .filter(
      (m): m is { id: string; nom: string; dispo?: unknown } =>
        typeof (m as { id?: unknown })?.id === 'string' && typeof (m as { nom?: unknown }).nom === 'string',
    )
    .filter((m) => m.id !== 'exclusif' && m.dispo !== false)
    .map((m) => ({ id: m.id, nom: m.nom }));
}

/** The status text after choosing the mode `mode`, or after its failure `erreur`. */
export function texteMode(mode: string, erreur: string | null): Texte {
  if (erreur !== null) return { cle: 'so.m.err', valeurs: { e: erreur } };
  return { cle: mode === 'asio' ? 'so.m.asio' : 'so.m.partage' };
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Gap to the button and margin inside the window, px. */
export const ECART_MENU = 8;

/** The menu's top-left corner: above the button (below it without room), right-aligned with it, kept inside the window. */
export function placerMenuSortie(bouton: Rect, w: number, h: number, largeur: number, hauteur: number): { left: number; top: number } {
  let top = bouton.top - ECART_MENU - h;
  if (top < ECART_MENU) top = bouton.bottom + ECART_MENU;
  top = Math.max(ECART_MENU, Math.min(top, hauteur - ECART_MENU - h));
  const left = Math.max(ECART_MENU, Math.min(bouton.right - w, largeur - ECART_MENU - w));
  return { left, top };
}

/** The next item to focus for a key among `n` items from `i` (-1: none yet), or null for another key. */
export function pasMenu(cle: string, i: number, n: number): number | null {
  if (n === 0) return null;
  switch (cle) {
    case 'ArrowDown':
      return i < 0 ? 0 : (i + 1) % n;
    case 'ArrowUp':
      return i < 0 ? n - 1 : (i - 1 + n) % n;
    case 'Home':
      return 0;
    case 'End':
      return n - 1;
    default:
      return null;
  }
}

// The library's events: what the other areas (and the library's own parts)
// hear from it, and the few questions it asks them.

import { type Fichier, type Noeud } from './etat.ts';
import { creerBus } from '../cadre/commun/index.ts';
import type { Touches } from './commun/depot.ts';

export interface EvenementsBibliotheque {
  /** A folder became the open folder and its list is drawn. */
  dossierMontre: Noeud;
  /** A folder is asked to open (from the tree, an empty list's button, going up). */
  ouvrir: Noeud;
  /** The user picked a file: load it, or play it when `jouer`. */
  fichierDemande: { fichier: Fichier; jouer: boolean };
  /** The recursive list of a folder was read (or failed, empty). */
  profondLu: Noeud;
  /** The star of a folder of the tree: add it to the favourites or remove it. */
  basculerFavori: Noeud;
  /** The settings of the roots changed (favourites, order, removals): the tree's roots are rebuilt from them. */
  racinesChangees: void;
  /** A root left the tree, with everything it held. */
  racineRetiree: Noeud;
  /** A remembered browser-mode root asks for read access again. */
  rouvrir: Noeud;
  /** The start-up's retry button of an empty tree. */
  reessayer: void;
  /** Ctrl + V in the list: paste the copied files into the shown folder. */
  coller: void;
  /** Are copied files waiting to be pasted? A listener that has some sets `oui`. */
  copiesEnAttente: { oui: boolean };
  /** A row's states were set: areas add theirs. */
  ligne: { tr: HTMLTableRowElement; fichier: Fichier };
  /** A file now lives at another path (renamed or moved in the program); its record followed. */
  cheminChange: { ancien: string; nouveau: string };
  /** Files reached the Trash (exact paths). */
  partisCorbeille: readonly string[];
  /** Files started (true) or stopped (false) being dragged out of the window. */
  glisserSortie: boolean;
  /** The shell says the drag out was dropped on this window (the view may not have sent its drop event). */
  glisserDepose: null;
  /** The shell told the modifier keys held during the drag out. */
  glisserTouches: Touches;
  /** The back end's tags and technical details of these files were read. */
  etiquettesLues: readonly Fichier[];
  /** The play queue changed: the files prepared to follow are announced again. */
  fileChangee: void;
  /** The playing file left the list with nothing after it: playback stops. */
  arretDemande: void;
  /** The note column's cell is drawn; the column is offered only while someone listens. */
  celluleNote: { td: HTMLTableCellElement; fichier: Fichier };
}

export const busBibliotheque = creerBus<EvenementsBibliotheque>((e) => console.error(e));

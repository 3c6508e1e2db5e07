// The library's face: the only entry of the other areas into the library
// (folders, tree, list, selection, the start-up that opens them). Its state
// is read here (`bib`, read only) and changed through its functions.

// The area's settings are declared before any of its modules reads them.
import './commun/reglages.ts';
import './bibliotheque.css';
import { busCadre, summary } from '../cadre/index.ts';
import { installerArbre } from './arbre.ts';
import { installerDossiers } from './ouverture.ts';
import { SL, type Noeud } from './etat.ts';
import { busBibliotheque } from './evenements.ts';
import { installerListe } from './liste/installation.ts';
import { installerReglagesListe } from './liste/reglages.ts';
import { nodeName } from './modele.ts';
import { installerNavigateur } from './navigateur.ts';
import { installerSelection } from './selection.ts';
import { installerOperations } from './operations.ts';
import { installerNotes } from './notes.ts';
import { installerFile } from './file.ts';
import { installerCibles } from './cibles.ts';

export { centrerNoeud, renderTree, rootKind } from './arbre.ts';
export { init, remplacerGestionOuverture, remplacerReprise, repriseOuverte, type Ouverture } from './demarrage.ts';
export { dossierDe } from './commun/dossiers.ts';
export { dernierPas, openPath, ouvrirDossier, ouvrirFichiers } from './ouverture.ts';
export { marquerCourant, noterJoue, type Fichier, type Noeud } from './etat.ts';
export { bytesOf } from './modele.ts';
export { busBibliotheque, type EvenementsBibliotheque } from './evenements.ts';
export { revealId, revealRow } from './liste/fenetre.ts';
export { rafraichirLignes, resumeSelection, updateRowStates } from './liste/lignes.ts';
export { refreshList } from './liste/rendu.ts';
export { nodeName, rec, urlOf, type Rec } from './modele.ts';
export { jouer, select, selectionner, selIds } from './choix.ts';
export { actif as clavierActif, finirGlisser, touchesGlisser } from './selection.ts';
export { lkRangee, type OptionsRangee } from './rangee.ts';
export { cfConsomme, cfSuite, cfTaille, cfTirer } from './file.ts';
export { ntCoeurDistant, ntEtatDistant, ntNoteDistante } from './notes.ts';

type LectureSeule<T> = T extends Map<infer K, infer V> ? ReadonlyMap<K, V> : T extends Set<infer V> ? ReadonlySet<V> : T extends (infer V)[] ? readonly V[] : T;

/** The library's state as the other areas see it: read only. */
export const bib: { readonly [K in keyof typeof SL]: LectureSeule<(typeof SL)[K]> } = SL;

export function installerBibliotheque(): void {
  installerArbre();
  installerListe();
  installerSelection();
  installerOperations();
  installerNotes();
  installerFile();
  installerCibles();
  installerNavigateur();
  // The summary names the open folder: the rows shown and its display path.
  busCadre.sur('resume', (r) => {
    if (!SL.curNode) return;
    const noms: string[] = [];
    for (let n: Noeud | null = SL.curNode; n; n = n.parent) noms.unshift(nodeName(n));
    r.ouvert = { n: SL.view.length, chemin: noms.join(' / ') };
  });
  busBibliotheque.sur('dossierMontre', () => summary());
  installerDossiers();
  // After the hearts and ratings, whose cell the rating column's switch needs.
  installerReglagesListe();
}

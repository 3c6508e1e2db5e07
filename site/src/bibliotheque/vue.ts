// The library's face to the frame: tree, list and selection under the names
// the frame calls, set up once.

import './bibliotheque.css';
import { S, type Noeud } from '../cadre/etat.ts';
import { installerArbre, CROCHETS_ARBRE, renderTree } from './arbre.ts';
import { CROCHETS_LISTE, installerListe, refreshList } from './liste.ts';
import { installerNavigateur } from './navigateur.ts';
import { CROCHETS } from './modele.ts';
import { installerSelection } from './selection.ts';

export { centrerNoeud, renderTree, rootKind } from './arbre.ts';
export { refreshList, resumeSelection, revealId, revealRow, updateRowStates } from './liste.ts';
export { actif as clavierActif, jouer, select, selectionner, selIds } from './selection.ts';
export { CROCHETS };

export function installerBibliotheque(): void {
  CROCHETS_ARBRE.redessiner = () => {
    renderTree();
    refreshList();
  };
  CROCHETS_LISTE.ouvrir = (n: Noeud) => CROCHETS.ouvrirNoeud(n);
  installerArbre();
  installerListe();
  installerSelection();
  installerNavigateur();
  void S;
}

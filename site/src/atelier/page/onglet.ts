// Entering and leaving the Atelier tab, and sending the edited creation to the
// player: "Utiliser dans le lecteur" shows it there, "Voir en grand" does the
// same in the stage mode, from which Escape brings the Atelier back.

import { busCadre, ongletLecteur, SG, status, toggleStage, TR } from '../../cadre/index.ts';
import { requestDraw, setViz, updateVizButton } from '../../visualisations/index.ts';
import { mesurerLecteur } from './formats.ts';
import { LIENS } from './liens.ts';

/** The player's visualisation becomes the edited creation and the player's tab shows. */
export function utiliser(): boolean {
  const c = LIENS.at?.courante();
  if (!c) return false;
  setViz(`u:${c.id}`, true);
  ongletLecteur();
  LIENS.rendre();
  return true;
}

/** The same, then the stage mode; when it ends, the Atelier's tab comes back. */
export function voirEnGrand(): void {
  if (!utiliser()) return;
  toggleStage(true);
  SG.sceneAtelier = true;
  status(TR('rg.big.st'), true);
}

/** `quitter`: what leaving the tab closes of the Studio's own (its bubble). */
export function installerOnglet(quitter: () => void): void {
  LIENS.utiliser = () => void utiliser();
  LIENS.voirEnGrand = voirEnGrand;
  busCadre.sur('onglet', ({ atelier }) => {
    if (atelier) {
      // Measured while the player's panel still has its size.
      mesurerLecteur();
      return;
    }
    if (!SG.making) return;
    LIENS.dessinFin(true);
    quitter();
    // The player's tab shows again: its chooser's picture and its panel are drawn anew.
    queueMicrotask(() => {
      updateVizButton();
      requestDraw();
    });
  });
}

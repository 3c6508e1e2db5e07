// The metadata area's face: the panel that shows the chosen file's inspection
// report, and the list filter's tag button.

// The area's settings are declared before any of its modules reads them.
import './commun/reglages.ts';
import './metadonnees.css';
import { ajouterTextes, busCadre } from '../cadre/index.ts';
import { installerFiltreTags, relangFiltreTags } from './filtre_tags.ts';
import { installerPanneau } from './panneau.ts';
import { TEXTES_MF } from './textes.ts';

export { mfMontrer } from './panneau.ts';

/** The texts go in before the frame first draws its language. */
export function textesMetadonnees(): void {
  ajouterTextes(TEXTES_MF);
}

export function installerMetadonnees(): void {
  installerPanneau();
  installerFiltreTags();
  busCadre.sur('langue', relangFiltreTags);
}

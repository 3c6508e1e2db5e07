// The input widgets of the Atelier's settings panel: the value field, the
// colour field, the animation menu and the line under an animated field, with
// their texts and labels.

import './champs.css';
import { ajouterTextes } from '../../cadre/index.ts';
import { ETIQUETTES_MODULATIONS, TEXTES_MODULATIONS } from '../textes.ts';

export { ligneAnimation, menuAnimation, type CibleAnimation, type LigneAnimation } from './animation.ts';
export { colorField, type ChampCouleur } from './champ_couleur.ts';
export { numField, type ChampValeur, type OptionsChamp } from './champ_valeur.ts';

/** Adds the fields' and the animations' texts and labels to the page's tables; once, while the Atelier sets itself up. */
export function installerChamps(): void {
  ajouterTextes(TEXTES_MODULATIONS);
  // The labels, translated by their French text, under each language's "lab".
  ajouterTextes(Object.fromEntries(Object.entries(ETIQUETTES_MODULATIONS).map(([code, lab]) => [code, { lab }])));
}

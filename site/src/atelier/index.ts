// The Atelier's face: its texts and its set-up (the creations in the player's
// registry, the Studio tab's creations panel and preview), the creation
// renderer (the player's creations, the preview, thumbnails) and its test hook.

import './atelier.css';
import { ajouterTextes } from '../cadre/index.ts';
import { installerChamps } from './champs/index.ts';
import { installerStudio } from './page/studio.ts';
import { LABELS_CALQUE_ULMA, LABELS_CALQUES_SON, TEXTES_ATELIER, TEXTES_ATELIER_PAGE, TEXTES_EXPORT } from './textes.ts';
import { LABELS_MATIERES } from './textes_calques_matieres.ts';
import { LABELS_MODELES_TR, TEXTES_MODELES } from './textes_modeles.ts';
import { LABELS_REGLAGES, TEXTES_REGLAGES } from './textes_reglages.ts';
import { LABELS_LISTE_CALQUES, TEXTES_CALQUES } from './textes_calques.ts';

export * from './rendu/index.ts';

export function textesAtelier(): void {
  ajouterTextes(TEXTES_ATELIER);
  ajouterTextes(TEXTES_ATELIER_PAGE);
  ajouterTextes(TEXTES_EXPORT);
  ajouterTextes(TEXTES_CALQUES);
  ajouterTextes(LABELS_LISTE_CALQUES);
  // The layer types' labels, translated by their French text.
  ajouterTextes(LABELS_CALQUES_SON);
  ajouterTextes(Object.fromEntries(Object.entries(LABELS_MATIERES).map(([code, lab]) => [code, { lab }])));
  ajouterTextes(LABELS_CALQUE_ULMA);
  // The generators: the template and palette menus, the dice; the templates' labels.
  ajouterTextes(TEXTES_MODELES);
  ajouterTextes(LABELS_MODELES_TR);
  ajouterTextes(TEXTES_REGLAGES);
  ajouterTextes(LABELS_REGLAGES);
  installerChamps();
}

/** After the visualisations: the stored creations join the registry, and the tab's panels are built. */
export function installerAtelier(): void {
  installerStudio();
}

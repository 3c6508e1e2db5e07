// The shared WebGL2 context that views borrow, its quality levels, and the image
// effects drawn with it.

import './essai.ts';

export {
  serviceGl,
  VS_PLEIN,
  type Auditeur,
  type Emprunt,
  type EtatGl,
  type OptionsPeinture,
  type Pret,
  type Programme,
  type SourcesProgramme,
} from './service.ts';
export { borne, creerRegulateur, NIVEAU_MAX, NIVEAUX, noterImage, type Qualite, type Regulateur } from './commun/qualite.ts';
export * from '../effets/index.ts';

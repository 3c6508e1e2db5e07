// The frame's DOM-free face: what the DOM-free code of the other areas (and
// the language tables) may use from the frame.

export { creerBus, type Bus, type Ecouteur } from './bus.ts';
export { estTab, LB_CODES, lbEtiquettes } from './clavier.ts';
export * from './format.ts';
export { crans } from './gouttieres.ts';
export { hexLire } from './themes.ts';
export {
  declarerReglages,
  duType,
  EC_MODES,
  listeRegle,
  NORM_CIBLES,
  objetRegle,
  parmi,
  validerReglages,
  type CleReglage,
  type Regle,
  type Reglages,
  type TableReglages,
} from './reglages.ts';
export { cleDe, type Bloc, type CleTexte, type Source, type Texte } from './langues.ts';
export type * from './commandes.ts';
export { avecTransfert, creerCanal, DemandePerimee, EchecTravailleur, servir, type Canal, type Port, type Protocole, type Traitants } from './travailleurs.ts';

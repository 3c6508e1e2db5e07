// The Atelier's DOM-free face: the creation record, its repair, the layer
// types' table, undo, share codes and the creations' collection; the animated
// settings and the arithmetic of the value fields.

export * from './creation.ts';
export {
  creerAtelier,
  entreesRegistre,
  nomLibre,
  DELAI_ARME,
  DELAI_LISTE,
  DELAI_SAUVEGARDE,
  type Atelier,
  type Dependances,
  type EntreeRegistre,
  type Modele,
  type Reencodeur,
  type Suppression,
} from './creations.ts';
export { creerHistorique, histGo, histPush, CARACTERES_MAX, PAS_MAX, type Historique } from './historique.ts';
export { creaShare, creationMince, imagesCreation, jsonDuCode, lireCode, CODE_MAX, PREFIXE_CODE, type LectureCode } from './partage.ts';
export {
  BORNES_LIBRES,
  CV_TYPES,
  FAMILLES_CALQUES,
  typeCalque,
  type Bornes,
  type ReglageUi,
  type OptionsNum,
  type TypeCalque,
  type Unite,
} from './types_calques.ts';
export * from './sons.ts';
export {
  bpmDe,
  COMMON_NUMS,
  cvModApply,
  cvModPlace,
  cvModVal,
  cvSig,
  cvSpecs,
  estSourceMod,
  FX_NUMS,
  MOD_DEF,
  MOD_NUMS,
  MOD_SEP,
  MOD_SRC,
  MOD_TEMPO,
  MOD_TIMED,
  modChoisie,
  specDe,
  type EntreeNum,
  type SonsMod,
  type SourceMod,
  type Spec,
  type Specs,
} from './modulations.ts';
export { calc } from './calc.ts';
export {
  arrondiPas,
  barre,
  CODE_COULEUR_MAX,
  dansDures,
  decimales,
  facteur,
  horsPlage,
  lireCouleur,
  lireSaisie,
  nombreAffiche,
  pasAimant,
  pasClavier,
  SEUIL_GLISSER,
  suffixeUnite,
  texteValeur,
  valeurGlissee,
  valeurPas,
  type MesureChamp,
  type Saisie,
  type Touches,
} from './champs.ts';
export { SCENES_ULMA } from './calques_ulma.ts';
export {
  cvBpm,
  cvDemo,
  cvFeatures,
  cvHasard,
  cvKick,
  plier,
  CVF,
  DEMO_BPM,
  DEMO_CLE,
  DEMO_LUFS,
  PLI_MAX,
  PLI_MIN,
  type OptionsTraits,
  type SonLu,
} from './traits.ts';
export { creerDetecteur, cvTot, gainSections, passeBas, Q_BUTTERWORTH_4, type Detecteur, type Section } from './coups.ts';
export * from './rendu_regles.ts';
export * from './export.ts';
export { chladni, figureSable, placeQuintes, sabModes, SAB_LO, SAB_MODES } from './sable.ts';
export { mmss, motsDe, texteSource, NOMS_TEXTE_FR, type NomsTexte } from './sources_texte.ts';
export { PLAFONDS } from './calques_matieres.ts';
export {
  arrondiReglage,
  calqueParDefaut,
  creaPalette,
  creaVariant,
  cvRandCam,
  cvRandColor,
  cvRandEcho,
  cvRandMove,
  cvRandomize,
  cvRandRep,
  cvRandShape,
  cvRandTrail,
  cvSurprise,
  desSection,
  fondParDefaut,
  FONDS_PLEINS,
  hexHsl,
  hslHex,
  hueTurn,
  jiggle,
  PALETTES,
  SECTIONS_DES,
  VARIANTE,
  type Corps,
  type Hasard,
  type Palette,
  type SectionDes,
} from './generateurs.ts';
export { CV_TPL, LABELS_MODELES, modeleDe, TPL_CAT, TPL_VIDE, type Template } from './modeles.ts';
export * from './reglages.ts';
export * from './calques_ops.ts';

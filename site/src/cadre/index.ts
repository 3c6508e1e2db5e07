// The frame's face: the only entry of the other areas into the frame. The
// frame itself imports no area.

export { busCadre, type EvenementsCadre, type Ouvert } from './evenements.ts';
export { $, copierPressePapier, el, hGrad, icone, root } from './etat.ts';
export { estTab } from './commun/clavier.ts';
export { dansChamp, SG, suivreGeste, capturer } from './geste.ts';
export { ajouterTextes, cleDe, codeLangue, decimaleLangue, fmtPct, guill, lc1, NF, TL, TR, traduireLibre, type CleTexte } from './langues.ts';
export { langueDeDepart, relang } from './relang.ts';
export { closeGripMenu, menuOuvert, openGripMenu, type ItemMenu } from './menu.ts';
export { appel, binOf, commandeAbsente, etiquettesTranches, invEnAttente, NATIVE, pont, texteErreur, texteLisible, version } from './pont.ts';
export { cfg, declarerReglages, declarerVues, ecrireStockage, reglerCfg, saveCfg, store, type Cfg, type CleReglage } from './reglages.ts';
export { bulleBouton, status, summary } from './statut.ts';

export { ajouterPanneauAtelier, installerDisposition } from './disposition/installation.ts';
export { renderLay, replacerPanneaux } from './disposition/rendu.ts';
export { installerDocument, lueurDecouverte, lueurEnMouvement, lueurPas, ongletLecteur } from './document.ts';
export { installerGouttieres } from './gouttieres.ts';
export { installerHistorique, lAction, lApply, lCommit, LKEYS, lSnap, undoOffer } from './historique.ts';
export { installerMenu } from './menu.ts';
export { installerNom } from './nom.ts';
export { installerScene, toggleStage } from './scene.ts';
export { installerBulle } from './statut.ts';
export { installerTailles } from './tailles.ts';
export {
  dansReglages,
  declarerSection,
  installerPanneau,
  loCat,
  loReglagesVers,
  loRecherche,
  montrerReglages,
  reglagesOuverts,
  toggleSettings,
} from './panneau.ts';
export { installerJournalCoupures, renderJournal } from './journal_coupures.ts';
export { installerMolette, molettePour, type PasMolette } from './molette.ts';
export { installerJournalGestes, rtGestes, rtNote } from './gestes_journal.ts';
export { ligneGeste, rtCourt, rtPropre } from './commun/journal_gestes.ts';
export { applySkin, COL, installerThemes, readColors } from './themes.ts';
export { demarrerTravailleur, DemandePerimee, EchecTravailleur, type Travailleur } from './travailleur.ts';

// The music analysis's DOM-free face: the note reader's spectrum, network, notes,
// resampling and worker message handling, and the per-frame harmony (chords, key, note
// colours, names), for the page, its workers and the tests.

export { LNC, centreBin, entree, percentile, referenceDe, spectre, tailleFft, type Spectre } from './spectre.ts';
export { base64Octets, lirePoids, passe, type PoidsLn, type Reseau } from './reseau.ts';
export { lnHarmo, lnPlage, notesDe, REGLAGES_NOTES, type Note } from './notes.ts';
export { lnCadence, lnMono, lnMonoIci, tableCadence, type TableCadence } from './cadence.ts';
export { chauffer, lireTranche, monoDesCretes, traiterMessage, type MessageLecteur, type Reponse } from './travailleur.ts';
export { BANDES, bandesCourtes, registreBande, tableBandes, type Bandes, type TableBandes } from './bandes.ts';
export { LN_P } from './ln_poids.ts';
export { TRAITANTS_LECTEUR, type Probas, type ProtocoleLecteur } from './lecteur_protocole.ts';
export {
  binsDe,
  cadenceDeSonde,
  canauxSortie,
  enteteBloc,
  estNatifSeul,
  lirePlan,
  octetsDebut,
  PCM_TRANCHE,
  refusEntier,
  reponsesCompletes,
  requetesPassage,
  SONDE_CADENCE,
  stereoDesCretes,
  VT_LIMITES,
  VT_NATIF_SEUL,
  type EnteteBloc,
  type RequeteCretes,
} from './passages.ts';
export {
  baseFenetre,
  bornesDebut,
  bornesTranches,
  extrait,
  LN,
  LN_LONG,
  LN_TRANCHES,
  lnInstaller,
  lnLance,
  lnLanceLong,
  lnNotes,
  lnNouveau,
  lnReserve,
  prisesReference,
  sonLong,
  taillePool,
  TacheCourte,
  TacheLongue,
  type HoteLn,
  type LectureCachee,
  type Ouvrier,
  type SourceEntiere,
} from './ordonnance.ts';
export * from '../harmonie/commun/index.ts';

// The music analysis's face: the only entry of the other areas into it. The note reader's
// code is DOM-free (commun/); its workers and scheduler come on top of it.

export * from './commun/index.ts';
export * from './sources.ts';
export {
  installerPiste,
  SOURCE_PISTE,
  textesPiste,
  VT,
  VT_LEAD,
  VTF,
  vtCouvre,
  vtCouvreR,
  vtEnPlace,
  vtFusionEv,
  vtLance,
  vtResultat,
  type NotesLues,
} from './piste/vt.ts';
export { vtBarDur, vtBeatIdx, vtPhase } from './piste/commun/temps.ts';
export type { ResultatPiste } from './piste/commun/analyse.ts';
export { coeursProcessus, installerLecteurNotes, lnDemarrer, lnEstLong } from './lecteur_notes.ts';
export {
  brancherHarmonie,
  nomsMusique,
  vaEtat,
  vaKeyNow,
  vaNom,
  vaShown,
  vaTextes,
  vaTick,
  type BranchesHarmonie,
  type LecteurHarmonie,
  type SourceHarmonie,
} from './harmonie/page.ts';

// The music analysis's face: the only entry of the other areas into it. The note reader's
// code is DOM-free (commun/); its workers and scheduler come on top of it.

export * from './commun/index.ts';
export * from './sources.ts';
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

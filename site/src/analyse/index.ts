// The music analysis's face: the only entry of the other areas into it. The note reader's
// code is DOM-free (commun/); its workers and scheduler come on top of it.

export * from './commun/index.ts';

// The drum-hit and bass analysis: its worker and the one entry the page calls.
export { sgAnalyser, sgTravailleur, type SgMessage, type SgResultat, type TravailleurSg } from './batterie/lancer.ts';

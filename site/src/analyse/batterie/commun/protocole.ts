// What the page asks of the drum-hit and bass worker, and the worker's bodies (here, so that
// the tests run them over a message channel). `analyser` starts the analysis of a sound (its
// channels move to the worker) and answers its first result, the bass alone; each `suite`
// answers the next result of that analysis (progress, then the final one, `encore` false).
// A new `analyser` abandons the analysis before it.

import { avecTransfert, type Traitants } from '../../../cadre/commun/index.ts';
import { sgAnalyse, tamponsSg, type SgMessage, type SgResultat } from './analyse.ts';
import { lirePoidsSg, type ReseauSg } from './reseau_sg.ts';
import { SGW_CNN_W } from './sg_poids.ts';

export interface SgReponse {
  r: SgResultat;
  /** More results of this analysis follow. */
  encore: boolean;
}

export type ProtocoleBatterie = {
  analyser: { demande: SgMessage; reponse: SgReponse };
  suite: { demande: { id: number }; reponse: SgReponse };
};

let reseau: ReseauSg | null | undefined;
/** The network's weights, read once; null when they are misshapen. */
export function reseauSg(): ReseauSg | null {
  if (reseau === undefined) reseau = lirePoidsSg(SGW_CNN_W);
  return reseau;
}

let courante: { id: number; g: Generator<{ r: SgResultat; dernier: boolean }> } | null = null;

function suivant(id: number) {
  if (!courante || courante.id !== id) throw new Error(`analyse inconnue : ${id}`);
  const { value, done } = courante.g.next();
  if (done) throw new Error(`analyse terminée : ${id}`);
  if (value.dernier) courante = null;
  return avecTransfert<SgReponse>({ r: value.r, encore: !value.dernier }, tamponsSg(value.r));
}

export const TRAITANTS_BATTERIE: Traitants<ProtocoleBatterie> = {
  analyser: (m) => {
    courante = { id: m.id, g: sgAnalyse(m, reseauSg()) };
    return suivant(m.id);
  },
  suite: ({ id }) => suivant(id),
};

// The page's entry to the drum-hit and bass analysis: one worker of its own, or, when the page
// cannot start workers, the same analysis in place between the page's tasks. Each result is
// handed to `recu` as it comes (the bass alone first, progress results, the last one); the
// caller drops the results of an analysis it has replaced (its `id`).

import { demarrerTravailleur, type Travailleur } from '../../cadre/index.ts';
import { sgAnalyse, type SgMessage, type SgResultat } from './commun/analyse.ts';
import { reseauSg, type ProtocoleBatterie } from './commun/protocole.ts';
import Fabrique from './batterie.travailleur.ts?worker&inline';

export type { SgMessage, SgResultat } from './commun/analyse.ts';
export type TravailleurSg = Travailleur<ProtocoleBatterie>;

/** A new drum-hit worker; null when the page cannot start workers. */
export function sgTravailleur(): TravailleurSg | null {
  return demarrerTravailleur<ProtocoleBatterie>(Fabrique);
}

/**
 * Analyses the message's sound (`ch` move to the worker) and hands every result to `recu`;
 * resolves after the last. Without a worker (`t` null) it runs in place. Rejects when the
 * worker fails or the request was superseded (a later call on the same worker).
 */
export async function sgAnalyser(t: TravailleurSg | null, m: SgMessage, recu: (r: SgResultat) => void): Promise<void> {
  if (!t) {
    for (const { r } of sgAnalyse(m, reseauSg())) {
      recu(r);
      await new Promise((fin) => setTimeout(fin, 0));
    }
    return;
  }
  const sujet = 'sg';
  let rep = await t.demander('analyser', m, { transferer: m.ch.map((c) => c.buffer as ArrayBuffer), sujet });
  recu(rep.r);
  while (rep.encore) {
    rep = await t.demander('suite', { id: m.id }, { sujet });
    recu(rep.r);
  }
}

// Starting a worker bundled into the page. A worker is an entry file
// `<nom>.travailleur.ts` of an area, type-checked with the worker's library
// and importing only DOM-free code (commun/): it calls
// `servir<P>(self as unknown as Port, TRAITANTS)`. Its protocol type `P` and
// its bodies `TRAITANTS` live in the area's commun/, where the page imports the
// same type and the tests run the bodies over a MessageChannel. The build turns
// `import Fabrique from './<nom>.travailleur.ts?worker&inline'` into a
// constructor over a Blob of the worker's bundle, so nothing is evaluated
// from text at run time; the page calls `demarrerTravailleur<P>(Fabrique)`.

import { creerCanal, EchecTravailleur, type Canal, type OptionsDemande, type Port, type Protocole } from './commun/travailleurs.ts';

export { DemandePerimee, EchecTravailleur, type Protocole } from './commun/travailleurs.ts';

export interface Travailleur<P extends Protocole> {
  /**
   * One request; rejects with `EchecTravailleur` when the worker failed (then
   * and for every later request), with `DemandePerimee` when superseded.
   */
  demander<K extends keyof P & string>(genre: K, charge: P[K]['demande'], options?: OptionsDemande): Promise<P[K]['reponse']>;
  /** The worker failed or was stopped: every request rejects at once. */
  readonly hors: boolean;
  /** Ends the worker; pending requests reject with `EchecTravailleur`. */
  arreter(): void;
}

/** Starts the worker the constructor makes; null when the page cannot start workers. */
export function demarrerTravailleur<P extends Protocole>(Fabrique: new () => Worker): Travailleur<P> | null {
  let w: Worker;
  try {
    w = new Fabrique();
  } catch {
    return null;
  }
  const canal: Canal<P> = creerCanal<P>(w as unknown as Port);
  let hors = false;
  const finir = (raison: string) => {
    if (hors) return;
    hors = true;
    w.terminate();
    canal.echouer(new EchecTravailleur(raison));
  };
  w.addEventListener('error', (e) => {
    e.preventDefault();
    finir(e.message || 'erreur du travailleur');
  });
  w.addEventListener('messageerror', () => finir('message illisible du travailleur'));
  return {
    demander(genre, charge, options) {
      if (hors) return Promise.reject(new EchecTravailleur('travailleur arrêté'));
      return canal.demander(genre, charge, options);
    },
    get hors() {
      return hors;
    },
    arreter: () => finir('travailleur arrêté'),
  };
}

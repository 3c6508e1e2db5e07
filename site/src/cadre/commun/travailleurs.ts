// The message protocol between the page and its bundled workers, both sides.
// A protocol maps each request kind to what the page sends and what the worker
// answers; the page and the worker import the same protocol type, so that a
// kind, a payload or an answer that differs on one side fails the type check.
//
// Every request carries a token; its answer carries it back. A request sent
// with a `sujet` supersedes the pending ones of the same subject: they reject
// with `DemandePerimee` at once, and their answers are dropped when they come.
// Buffers listed in `transferer` move to the other side (the sender's copy is
// detached) instead of being copied.

/** What may move between the page and a worker without a copy. */
export type Transferable = ArrayBuffer;

/** Request kind to its payload and its answer; declare a protocol as a type alias (an interface has no index signature). */
export type Protocole = Record<string, { demande: unknown; reponse: unknown }>;

export interface MessageDemande<P extends Protocole, K extends keyof P = keyof P> {
  jeton: number;
  genre: K;
  charge: P[K]['demande'];
}

export type MessageReponse<P extends Protocole, K extends keyof P = keyof P> =
  { jeton: number; ok: true; valeur: P[K]['reponse'] } | { jeton: number; ok: false; erreur: string };

/** The one side of a message channel that both a Worker and a worker's global scope offer. */
export interface Port {
  postMessage(message: unknown, transferer: Transferable[]): void;
  addEventListener(type: 'message', f: (e: { data: unknown }) => void): void;
}

/** The request was superseded by a later one of the same subject, or the channel was closed. */
export class DemandePerimee extends Error {
  constructor() {
    super('demande périmée');
    this.name = 'DemandePerimee';
  }
}

/** The worker failed (its script, or a request's body): the request has no answer. */
export class EchecTravailleur extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'EchecTravailleur';
  }
}

export interface OptionsDemande {
  transferer?: Transferable[];
  /** A later request of the same subject supersedes this one. */
  sujet?: string;
}

export interface Canal<P extends Protocole> {
  demander<K extends keyof P & string>(genre: K, charge: P[K]['demande'], options?: OptionsDemande): Promise<P[K]['reponse']>;
  /** Rejects every pending request with `err`; later answers are dropped. */
  echouer(err: Error): void;
  /** Requests sent and not yet answered. */
  enAttente(): number;
}

interface Attente {
  sujet: string | undefined;
  fin: (v: unknown) => void;
  echec: (e: Error) => void;
}

/** The page's side over `port`: requests with tokens, answers matched back to them. */
export function creerCanal<P extends Protocole>(port: Port): Canal<P> {
  const attentes = new Map<number, Attente>();
  let prochain = 1;
  port.addEventListener('message', (e) => {
    const m = e.data as MessageReponse<P>;
    const a = attentes.get(m.jeton);
    // Unknown token: superseded or failed meanwhile; its answer is dropped.
    if (!a) return;
    attentes.delete(m.jeton);
    if (m.ok) a.fin(m.valeur);
    else a.echec(new EchecTravailleur(m.erreur));
  });
  return {
    demander(genre, charge, options = {}) {
      const { sujet, transferer = [] } = options;
      if (sujet !== undefined) {
        for (const [j, a] of attentes) {
          if (a.sujet !== sujet) continue;
          attentes.delete(j);
          a.echec(new DemandePerimee());
        }
      }
      const jeton = prochain++;
      return new Promise((fin, echec) => {
        attentes.set(jeton, { sujet, fin: fin as (v: unknown) => void, echec });
        const m: MessageDemande<P, typeof genre> = { jeton, genre, charge };
        try {
          port.postMessage(m, transferer);
        } catch (e) {
          attentes.delete(jeton);
          echec(new EchecTravailleur(String(e)));
        }
      });
    },
    echouer(err) {
      const liste = [...attentes.values()];
      attentes.clear();
      for (const a of liste) a.echec(err);
    },
    enAttente: () => attentes.size,
  };
}

/** An answer with the buffers that move back to the page with it. */
export interface AvecTransfert<R> {
  valeur: R;
  transferer: Transferable[];
}

const TRANSFERT = Symbol('transfert');
type Marque<R> = AvecTransfert<R> & { [TRANSFERT]: true };

/** Marks an answer whose `transferer` buffers move instead of being copied. */
export function avecTransfert<R>(valeur: R, transferer: Transferable[]): AvecTransfert<R> {
  return { valeur, transferer, [TRANSFERT]: true } as Marque<R>;
}

const estMarque = (v: unknown): v is Marque<unknown> => typeof v === 'object' && v !== null && TRANSFERT in v;

/** One body per request kind; it may answer a promise, or `avecTransfert(…)`. */
export type Traitants<P extends Protocole> = {
  [K in keyof P]: (charge: P[K]['demande']) => P[K]['reponse'] | AvecTransfert<P[K]['reponse']> | Promise<P[K]['reponse'] | AvecTransfert<P[K]['reponse']>>;
};

/**
 * The worker's side: answers each request on `port` (the worker's global
 * scope) with its kind's body, in the order they come. A body that throws
 * answers a failure, so that the page's request rejects instead of waiting.
 */
export function servir<P extends Protocole>(port: Port, traitants: Traitants<P>): void {
  port.addEventListener('message', (e) => {
    const { jeton, genre, charge } = e.data as MessageDemande<P>;
    const repondre = (r: MessageReponse<P>, transferer: Transferable[] = []) => port.postMessage(r, transferer);
    const traitant = traitants[genre];
    if (!traitant) {
      repondre({ jeton, ok: false, erreur: `genre de demande inconnu : ${String(genre)}` });
      return;
    }
    Promise.resolve()
      .then(() => traitant(charge))
      .then(
        (v) => (estMarque(v) ? repondre({ jeton, ok: true, valeur: v.valeur }, v.transferer) : repondre({ jeton, ok: true, valeur: v })),
        (err: unknown) => repondre({ jeton, ok: false, erreur: err instanceof Error ? err.message : String(err) }),
      );
  });
}

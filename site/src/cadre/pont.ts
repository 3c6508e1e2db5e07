// The page's one way to the back end: the shell's command bridge, wrapped once
// at load time so that every call is tracked until it settles.

import {
  binOf,
  commandeAbsente,
  decrireEnAttente,
  envelopper,
  estNatif,
  texteErreur as texteErreurBrut,
  type AppelEnAttente,
  type Invoquer,
  type NoyauCoquille,
  type PontCoquille,
} from './commun/pont.ts';
import type { NomCommande, ParametresDe, ReponseDe } from './commun/commandes.ts';
import { VoieSocket, type OuvrirSocket } from './commun/voie_socket.ts';
import { lbEtiquettes } from './commun/clavier.ts';
import { erreurLisible } from './commun/erreurs.ts';
import { TR } from './langues.ts';

export { binOf, commandeAbsente };

/** A failure's text in the interface's language: the back end's known sentences translated, the system's or a library's words kept as their detail. */
export function texteErreur(e: unknown): string {
  return erreurLisible(texteErreurBrut(e), TR);
}

/** A back-end error text carried in a reply (not a failure), in the interface's language. */
export function texteLisible(texte: string): string {
  return erreurLisible(texte, TR);
}

/** Shown when the shell does not give the application's version. */
export const ULMA_VERSION = '1.5.3';

declare global {
  /** Put in the page's global scope by the shell, before the page's scripts. */
  var ulmaCoquille: unknown;
  /** Hooks for the end-to-end tests, which drive the page through execute-script. */
  var __ulma:
    | {
        appel: typeof appel;
        appelPar: typeof appelPar;
        binOf: typeof binOf;
        invEnAttente: typeof invEnAttente;
        NATIVE: boolean;
        voie: typeof voie;
      }
    | undefined;
}

/** Id of the last call made through the bridge (0 before the first). */
export let invNum = 0;

/** Calls not settled yet, by id. A call that never settles stays here. */
export const INV_ATTENTE = new Map<number, AppelEnAttente>();

const ouvrirSocket: OuvrirSocket = (adresse, rappels) => {
  const ws = new WebSocket(adresse);
  ws.binaryType = 'arraybuffer';
  ws.onopen = () => rappels.ouverte();
  ws.onmessage = (e: MessageEvent) => rappels.message(e.data);
  ws.onclose = () => rappels.fermee();
  return ws;
};

/** The shell's command socket, when it gave one. */
let socket: VoieSocket | null = null;
/** The same socket through the web process's own connection, when the shell offers it. */
let locale: VoieSocket | null = null;

/** A raw body goes through the scheme, which takes it as it is. */
function corpsBrut(a: unknown): boolean {
  return a instanceof ArrayBuffer || ArrayBuffer.isView(a);
}

function suivre(invoquer: Invoquer, noyau: NoyauCoquille): Invoquer {
  const ouvrirLocale = noyau.locale;
  if (typeof ouvrirLocale === 'function') {
    locale = new VoieSocket(
      '',
      (_adresse, rappels) => ouvrirLocale(rappels),
      () => performance.now(),
    );
  }
  if (typeof noyau.socket === 'string') socket = new VoieSocket(noyau.socket, ouvrirSocket, () => performance.now());
  return (c, a, o) => {
    const id = ++invNum;
    INV_ATTENTE.set(id, { c, t: performance.now() });
    let reponse: Promise<unknown>;
    try {
      // The web process's own connection while it is open, else the WebSocket while it is
      // open, else the scheme: the same commands, answers and errors.
      const voieOuverte = corpsBrut(a) ? null : locale?.prete() ? locale : socket?.prete() ? socket : null;
      reponse = voieOuverte !== null ? voieOuverte.invoquer(c, a) : invoquer.call(noyau, c, a, o);
    } catch (e) {
      INV_ATTENTE.delete(id);
      return Promise.reject(e);
    }
    return Promise.resolve(reponse).finally(() => INV_ATTENTE.delete(id));
  };
}

const coquille: unknown = globalThis.ulmaCoquille;

/** True inside the program: the shell's bridge is there with its command-call function. */
export const NATIVE: boolean = estNatif(coquille);

/** The bridge all the page's code uses (undefined in a plain browser). */
export const pont: PontCoquille | undefined = envelopper(coquille, suivre);

/**
 * Calls a back-end command of the table (commun/commandes.ts), with the
 * arguments its row takes. Resolves with its answer (a binary one through
 * binOf); rejects with the back end's text. Callers test NATIVE first; outside
 * the program the call is refused.
 */
export function appel<C extends NomCommande>(commande: C, ...args: ParametresDe<C>): Promise<ReponseDe<C>> {
  const invoquer = NATIVE ? pont?.noyau?.invoquer : undefined;
  if (!invoquer) return Promise.reject(`Pas de pont de commandes pour ${commande}`);
  return invoquer(commande, args[0]) as Promise<ReponseDe<C>>;
}

/** The calls waiting more than 250 ms, for the journal: "moteur_signal ×2 1.3 s, lister 0.4 s" or "aucun". */
export function invEnAttente(): string {
  return decrireEnAttente(INV_ATTENTE.values(), performance.now());
}

/**
 * Whether calls take a socket now (the web process's own connection or the WebSocket),
 * and how many each answered by command (for the end-to-end tests).
 */
export function voie(): {
  socket: boolean;
  locale: boolean;
  websocket: boolean;
  repondus: Record<string, number>;
  repondusLocale: Record<string, number>;
  repondusWebsocket: Record<string, number>;
} {
  const repondus: Record<string, number> = {};
  for (const v of [locale, socket]) {
    for (const [c, n] of v?.repondus ?? []) repondus[c] = (repondus[c] ?? 0) + n;
  }
  const localeOuverte = locale?.estOuverte ?? false;
  const websocket = socket?.estOuverte ?? false;
  return {
    socket: localeOuverte || websocket,
    locale: localeOuverte,
    websocket,
    repondus,
    repondusLocale: Object.fromEntries(locale?.repondus ?? []),
    repondusWebsocket: Object.fromEntries(socket?.repondus ?? []),
  };
}

/**
 * One call through the named socket only, for the bridge benchmark: rejected when that
 * way is not open.
 */
export function appelPar(nom: 'locale' | 'websocket', commande: string, args?: unknown): Promise<unknown> {
  const v = nom === 'locale' ? locale : socket;
  if (v === null || !v.estOuverte) return Promise.reject(`IPC: ${nom} fermée`);
  return v.invoquer(commande, args);
}

let tranches: string[] | null = null;

/** The slices' key labels in the user's layout, read once from the shell's map (fixed labels without one). */
export function etiquettesTranches(): readonly string[] {
  const carte = pont?.['clavier'];
  tranches ??= lbEtiquettes(carte !== null && typeof carte === 'object' ? (carte as Record<string, unknown>) : null);
  return tranches;
}

/** The program's version: the shell's answer when it gives one, else ULMA_VERSION. */
export async function version(): Promise<string> {
  try {
    const v = await pont?.application?.version();
    if (typeof v === 'string' && v !== '') return v;
  } catch {
    // no answer from the shell: the page's own constant
  }
  return ULMA_VERSION;
}

globalThis.__ulma = { appel, appelPar, binOf, invEnAttente, NATIVE, voie };

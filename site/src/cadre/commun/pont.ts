// The shell's command bridge as the page sees it, and the pure parts of the
// page's wrapper around it (no DOM, no clock: callers pass the time in).

/**
 * The shell's command-call function: sends one request and resolves with the
 * parsed JSON answer, or with binary data for a raw answer; rejects with the
 * back end's bare error text. `args` is a plain object (the JSON body, omitted
 * for commands without arguments) or a Uint8Array (a raw body); `options` is
 * passed through unchanged.
 */
export type Invoquer = (commande: string, args?: unknown, options?: unknown) => Promise<unknown>;

export interface NoyauCoquille {
  invoquer?: Invoquer;
  /** The local-file address of an absolute path, or null. */
  adresseFichier?: (chemin: string) => string | null;
  /** The command socket's address ("ws://127.0.0.1:PORT/TOKEN"), null when it does not run. */
  socket?: string | null;
  /**
   * The web process's own connection to the command socket (the same frames, without
   * WebKit's network process): opens one and returns it; null when not offered.
   */
  locale?:
    | ((rappels: { ouverte(): void; message(d: unknown): void; fermee(): void }) => {
        send(texte: string): void;
        close(): void;
      })
    | null;
  [membre: string]: unknown;
}

export interface PontCoquille {
  noyau?: NoyauCoquille;
  application?: { version(): Promise<string>; [membre: string]: unknown };
  [membre: string]: unknown;
}

export type PontNatif = PontCoquille & { noyau: NoyauCoquille & { invoquer: Invoquer } };

/** A call that has not settled yet: command name, start time in ms (performance.now()). */
export interface AppelEnAttente {
  c: string;
  t: number;
}

/** A call is reported as waiting once it is older than this, in ms. */
export const ATTENTE_SIGNALEE_MS = 250;

export function estNatif(coquille: unknown): coquille is PontNatif {
  if (!estObjet(coquille)) return false;
  const noyau = (coquille as PontCoquille).noyau;
  return estObjet(noyau) && typeof noyau.invoquer === 'function';
}

/**
 * The bridge the page's code uses. With a command-call function: a shallow copy
 * of the shell's bridge whose `noyau` is a shallow copy of the shell's with
 * `invoquer` replaced by `suivre(invoquer of the shell, noyau of the shell)`;
 * every other member stays the shell's. Without one: the value as it is.
 */
export function envelopper(coquille: unknown, suivre: (invoquer: Invoquer, noyau: NoyauCoquille) => Invoquer): PontCoquille | undefined {
  if (!estNatif(coquille)) return coquille as PontCoquille | undefined;
  const noyau = copie(coquille.noyau);
  noyau.invoquer = suivre(coquille.noyau.invoquer, coquille.noyau);
  const pont = copie(coquille);
  pont.noyau = noyau;
  return pont;
}

/**
 * The calls waiting more than ATTENTE_SIGNALEE_MS at `maintenant`, longest
 * first, grouped by command in order of first appearance:
 * "moteur_signal ×2 1.3 s, lister 0.4 s" (count only above 1; age of the
 * group's longest call, in seconds with one decimal), or "aucun".
 */
export function decrireEnAttente(appels: Iterable<AppelEnAttente>, maintenant: number): string {
  const longs: { c: string; age: number }[] = [];
  for (const { c, t } of appels) {
    const age = maintenant - t;
    if (age > ATTENTE_SIGNALEE_MS) longs.push({ c, age });
  }
  longs.sort((a, b) => b.age - a.age);
  const groupes = new Map<string, { k: number; age: number }>();
  for (const { c, age } of longs) {
    const groupe = groupes.get(c);
    if (groupe) groupe.k++;
    else groupes.set(c, { k: 1, age });
  }
  if (groupes.size === 0) return 'aucun';
  const textes: string[] = [];
  for (const [c, { k, age }] of groupes) {
    textes.push(`${c}${k > 1 ? ` ×${k}` : ''} ${(age / 1000).toFixed(1)} s`);
  }
  return textes.join(', ');
}

/**
 * A binary command's answer as an ArrayBuffer, whatever form the web view gave
 * it: an ArrayBuffer as it is; a typed array or DataView as a copy of exactly
 * the viewed bytes; a plain array of numbers as those bytes; anything else null.
 * Callers still check the length against their layout's header.
 */
export function binOf(b: unknown): ArrayBuffer | null {
  if (b instanceof ArrayBuffer) return b;
  if (ArrayBuffer.isView(b)) return new Uint8Array(b.buffer, b.byteOffset, b.byteLength).slice().buffer;
  if (Array.isArray(b) && b.every((n) => typeof n === 'number')) return Uint8Array.from(b as number[]).buffer;
  return null;
}

/** The text of a failure: the error's message when it has one, else the value as text. */
export function texteErreur(e: unknown): string {
  if (estObjet(e)) {
    const message = (e as { message?: unknown }).message;
    if (typeof message === 'string' && message !== '') return message;
  }
  return String(e);
}

/**
 * True when a failure says that the back end lacks the command (one older than
 * the page): the feature then turns itself off silently. Only the dispatcher's
 * own answer counts, so that a body's error that happens to contain "not found"
 * never switches a feature off.
 */
export function commandeAbsente(e: unknown): boolean {
  return /^Command \S+ not found$/.test(texteErreur(e));
}

function estObjet(v: unknown): v is Record<string, unknown> {
  return (typeof v === 'object' || typeof v === 'function') && v !== null;
}

/** Shallow copy that keeps the prototype, so members the shell defines on it stay reachable. */
function copie<T extends object>(o: T): T {
  return Object.assign(Object.create(Object.getPrototypeOf(o)) as T, o);
}

// The decisions of the engine adapter, without the page: which player takes an
// address, the path behind a local-file address, how one engine snapshot moves
// the adapter's state, and when the following files are announced again.
// Times are page-clock milliseconds passed in by the caller.

import type { EtatMoteur as EtatMoteurDos } from '../../cadre/commun/index.ts';
import { extension } from '../../cadre/commun/index.ts';

/** Extensions always played by the web view's own element. */
export const SECOURS_EDGE: ReadonlySet<string> = new Set(['opus', 'weba', 'webm']);

/** Engine errors meaning that the engine cannot read the file (case-blind). */
export const NAT_ILLISIBLE = /pris en charge|Aucune piste audio lisible|Rien à décoder|inconnue|not found|unknown command/i;

/** Among those, the ones meaning that the engine itself is missing: it is not tried again. */
export const NAT_ABSENT = /inconnue|not found|unknown command/i;

/**
 * The absolute path behind an address of the back end's local-file server
 * ("http://127.0.0.1:PORT/TOKEN" followed by the percent-encoded path, each
 * component encoded on its own), or null for any other address.
 */
export function cheminDeAdresse(adresse: string): string | null {
  const m = /^http:\/\/(?:127\.0\.0\.1|localhost)(?::\d{1,5})?\/[0-9a-f]{32}(\/[^?#]*)$/i.exec(adresse);
  if (!m?.[1]) return null;
  try {
    return m[1]
      .split('/')
      .map((c) => decodeURIComponent(c))
      .join('/');
  } catch {
    return null;
  }
}

/** The extension of an address's last component, decoded, lower case. */
export function extensionAdresse(adresse: string): string {
  const sans = adresse.replace(/[?#].*$/, '');
  let nom = sans.slice(sans.lastIndexOf('/') + 1);
  try {
    nom = decodeURIComponent(nom);
  } catch {
    // a malformed escape: the raw name
  }
  return extension(nom);
}

/** The address goes to the native engine: the engine answered, it can read the kind, it never failed on it. */
export function pourNatif(adresse: string, natOK: boolean | null, tentes: ReadonlySet<string>): boolean {
  return natOK === true && !SECOURS_EDGE.has(extensionAdresse(adresse)) && !tentes.has(adresse) && cheminDeAdresse(adresse) !== null;
}

/** The following addresses the engine may take: up to, not including, the first one it cannot. */
export function suiteNative(urls: readonly string[], tentes: ReadonlySet<string>): string[] {
  const r: string[] = [];
  for (const u of urls) {
    if (SECOURS_EDGE.has(extensionAdresse(u)) || tentes.has(u)) break;
    r.push(u);
  }
  return r;
}

/**
 * A snapshot of the engine as `moteur_etat` and `moteur_attendre` answer it;
 * the members past `erreur` may be missing (an older back end).
 */
export type EtatMoteur = Pick<EtatMoteurDos, 'position' | 'duree' | 'lecture' | 'fini' | 'erreur'> & Partial<EtatMoteurDos>;

export interface ErreurLecteur {
  code: number;
  message: string;
}

/** The private state of the native player. */
export interface EtatNatif {
  rate: number;
  sansVitesse: boolean;
  src: string;
  path: string;
  dur: number;
  /** Seconds, at time `at`. */
  pos: number;
  at: number;
  paused: boolean;
  ended: boolean;
  vol: number;
  loop: boolean;
  err: ErreurLecteur | null;
  ready: number;
  /** Load generation. */
  tok: number;
  /** A command whose answer changes the state is in flight. */
  pending: boolean;
  /** The current load, settled (never rejected) once the engine answered. */
  loading: Promise<void> | null;
  lastErr: string | null;
  /** The last `enchaine` seen, -1 before the first answer. */
  ench: number;
  /** The last announced path list, joined by line feeds. */
  ann: string;
  annAt: number;
  /** Announced path -> its address. */
  urls: Map<string, string>;
  sansSuite: boolean;
  vuProchain: boolean;
  seekAt: number;
  lireAt: number;
  /** Pause and seek orders sent and not yet answered. */
  ordres: number;
  /** When the last pause or seek order was answered. */
  ordreAt: number;
  /** Pauses asked so far: a play still in flight when one comes does not start. */
  pauses: number;
}

export function etatNatif(maintenant: number): EtatNatif {
  return {
    rate: 1,
    sansVitesse: false,
    src: '',
    path: '',
    dur: Number.NaN,
    pos: 0,
    at: maintenant,
    paused: true,
    ended: false,
    vol: 1,
    loop: false,
    err: null,
    ready: 0,
    tok: 0,
    pending: false,
    loading: null,
    lastErr: null,
    ench: -1,
    ann: '',
    annAt: 0,
    urls: new Map(),
    sansSuite: false,
    vuProchain: true,
    seekAt: 0,
    lireAt: 0,
    ordres: 0,
    ordreAt: maintenant,
    pauses: 0,
  };
}

/** The played time: frozen while paused, else running at the rate since `at`; never past a known duration. */
export function tempsCourant(st: EtatNatif, maintenant: number): number {
  const t = st.paused ? st.pos : st.pos + ((maintenant - st.at) / 1000) * st.rate;
  return Number.isFinite(st.dur) ? Math.min(t, st.dur) : t;
}

/** Looks at the engine: quick just after a pause, or while playing without the long poll; slow otherwise (ms). */
export const REGARD_RAPIDE_MS = 50;
export const REGARD_LENT_MS = 1000;
/** Gap between two time reports of a playing file, told without asking the engine (ms). */
export const POULS_MS = 250;

/**
 * The wait before the next look at the engine, or null for none: with no file, and paused
 * while the long poll lives (only the page plays and seeks a paused engine, and the long
 * poll hears the rest: an idle window asks nothing). `attenteVivante`: the long poll
 * answers the engine's events (end, switch, error, output); `arret`: quick looks left
 * after a pause, until the engine's position holds.
 */
export function delaiRegard(st: EtatNatif, attenteVivante: boolean, arret: number): number | null {
  if (!st.path) return null;
  if (arret > 0) return REGARD_RAPIDE_MS;
  if (st.paused && attenteVivante) return null;
  if (!st.paused && !attenteVivante) return REGARD_RAPIDE_MS;
  return REGARD_LENT_MS;
}

export const MESSAGE_REPARTI = 'le moteur est reparti de zéro';

/** What the caller does after a snapshot was applied. */
export interface SuiteEtat {
  /** Events to fire, in order. */
  evenements: string[];
  /** The track ended with `loop` on: seek to 0 and play again. */
  boucle: boolean;
}

/**
 * Applies one snapshot `e`, asked at `t0`, to `st` at `maintenant`; null when
 * it is not applied at all (no file, a command in flight, an older switch count).
 */
export function suivreEtat(st: EtatNatif, e: EtatMoteur, t0: number, maintenant: number): SuiteEtat | null {
  if (!st.path || st.pending) return null;
  // Asked before the last play order was answered: it may still show the engine paused.
  const perime = t0 < st.lireAt;
  // Asked before the last seek or pause order was answered: the position may be the one
  // before the seek.
  const avantOrdre = st.ordres > 0 || t0 < st.ordreAt;
  const evenements: string[] = [];
  const n = typeof e.enchaine === 'number' ? e.enchaine : 0;
  if (st.ench < 0) st.ench = n;
  else if (n < st.ench) return null;
  if (e.prochain !== undefined) st.vuProchain = e.prochain !== null;
  if (n > st.ench) {
    st.ench = n;
    const adresse = typeof e.chemin === 'string' ? st.urls.get(e.chemin) : undefined;
    // A switch to a path this page did not announce (a late switch crossing a load) is not followed.
    if (adresse !== undefined && typeof e.chemin === 'string') {
      st.src = adresse;
      st.path = e.chemin;
      st.dur = e.duree !== null && e.duree > 0 ? e.duree : Number.NaN;
      st.pos = e.position;
      st.at = st.seekAt = maintenant;
      st.ended = false;
      st.err = null;
      st.lastErr = null;
      st.ann = '';
      st.ready = 4;
      evenements.push('enchaine', 'loadedmetadata');
    }
  }
  if (typeof e.erreur === 'string' && e.erreur !== st.lastErr) {
    st.lastErr = e.erreur;
    st.err = { code: 4, message: e.erreur };
    evenements.push('error');
  }
  if (e.duree !== null && Number.isFinite(e.duree) && e.duree > 0) st.dur = e.duree;
  const joue = !st.paused;
  if (joue && !avantOrdre && e.lecture && !e.fini && e.position + 1.5 < st.pos && maintenant - st.seekAt > 1000) {
    // A new output stream made the engine start again from 0: reported once, not followed.
    if (st.err?.code !== 2) {
      st.err = { code: 2, message: MESSAGE_REPARTI };
      evenements.push('error');
    }
    evenements.push('timeupdate');
    return { evenements, boucle: false };
  }
  if (joue && !perime && !avantOrdre) {
    st.pos = e.position;
    st.at = maintenant;
  }
  let boucle = false;
  if (!perime && e.fini && joue && !st.ended) {
    if (st.loop) {
      st.pos = 0;
      boucle = true;
    } else {
      st.ended = true;
      st.paused = true;
      st.pos = Number.isFinite(st.dur) ? st.dur : e.position;
      evenements.push('pause', 'ended');
    }
  } else if (!perime && !e.lecture && !e.fini && joue) {
    st.paused = true;
    st.pos = e.position;
    evenements.push('pause');
  } else if (!joue && !st.ended && !e.lecture && !e.fini && st.ordres === 0 && t0 > st.ordreAt) {
    // Paused, the engine's position is where the listener stopped; the page's own
    // estimate ran on until the order reached it. A state asked before the last
    // order was answered may still show the former position.
    st.pos = e.position;
  }
  evenements.push('timeupdate');
  return { evenements, boucle };
}

/** An announcement to send: the key to remember and the (path, address) pairs in order. */
export interface Annonce {
  cle: string;
  paires: [string, string][];
}

/** The same list is sent again at most this often, and only while the engine reports no following file. */
export const REANNONCE_MS = 5000;

/** The announcement `annoncer(urls)` sends now, or null when nothing is sent. */
export function annonceAFaire(st: EtatNatif, urls: readonly string[], maintenant: number): Annonce | null {
  if (st.sansSuite || !st.path) return null;
  const paires: [string, string][] = [];
  for (const u of urls) {
    const p = cheminDeAdresse(u);
    if (p !== null) paires.push([p, u]);
  }
  const cle = paires.map(([p]) => p).join('\n');
  if (cle === st.ann && (st.vuProchain || cle === '' || maintenant - st.annAt < REANNONCE_MS)) return null;
  return { cle, paires };
}

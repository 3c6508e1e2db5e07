// The note reader on the page: its workers, its host (the play position, the clock, the back
// end's passages) and the start of a reading with each track: the cached reading, the long
// path, or the start decode then the whole decode that the whole-track analysis makes and
// hands over (a refused whole decode goes to the long path).

import type { Fichier } from '../bibliotheque/index.ts';
import { NATIVE, pont } from '../cadre/index.ts';
import { audio, lecture } from '../lecture/index.ts';
import { vzxLnR } from '../visualisations/commun/index.ts';
import { lnMonoIci } from './commun/cadence.ts';
import { LN, lnInstaller, lnLance, lnLanceLong, lnNotes, lnNouveau, lnReserve } from './commun/ordonnance.ts';
import { refusEntier } from './commun/passages.ts';
import { nouveauLecteur } from './ouvriers.ts';
import { vtPassageBrut, vtSondeCadence } from './sources.ts';

declare global {
  /** The note reader for the end-to-end tests, read through execute-script. */
  var __ulmaNotes: { etat: () => Record<string, unknown> } | undefined;
}

/** Logical processors the process may use: the back end's count (it honours CPU affinity), else the web view's. */
export function coeursProcessus(): number | null {
  const c = (pont?.application as { processeurs?: unknown } | undefined)?.processeurs;
  if (typeof c === 'number' && c > 0) return c;
  return typeof navigator !== 'undefined' && navigator.hardwareConcurrency > 0 ? navigator.hardwareConcurrency : null;
}

let hote = false;
function installerHote(): void {
  if (hote) return;
  hote = true;
  lnInstaller({
    nouvel: nouveauLecteur,
    coeurs: coeursProcessus,
    position: () => (LN.rec !== null && LN.rec === lecture.current ? audio.currentTime || 0 : 0),
    joue: () => !audio.paused,
    minuterie: (f, ms) => setTimeout(f, ms),
    annuler: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    sonde: vtSondeCadence,
    passage: vtPassageBrut,
  });
}

/** Inside the program, a file with a path over 200 MiB or 25 minutes. */
export function lnEstLong(rec: Fichier): boolean {
  return NATIVE && !!rec.path && refusEntier(rec.size, rec.duration) !== null;
}

const dureeDe = (rec: Fichier): number | null =>
  rec.duration ?? (lecture.current === rec && Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : null);

/** The long path once the duration is known (the record's, or the player's), asked again for up to 10 s. */
function long(rec: Fichier, essais = 40): void {
  if (lecture.current !== rec && LN.rec !== rec) return;
  if (lnLanceLong(rec, rec.path, dureeDe(rec)) || essais <= 0) return;
  setTimeout(() => {
    if (LN.rec === rec && !LN.job) long(rec, essais - 1);
  }, 250);
}

/**
 * Starts reading `rec` without decoding it: its cached notes ('lu'), the long path for a file
 * the page does not decode whole ('long'), else a new reading that waits for the sound the
 * whole-track analysis decodes ('lire'). The record already read keeps its reading.
 */
export function lnDemarrer(rec: Fichier): 'lu' | 'long' | 'lire' {
  installerHote();
  if (LN.rec === rec) return LN.fait >= 1 ? 'lu' : LN.long || LN.secours === rec ? 'long' : 'lire';
  if (lnLance(rec, null)) return 'lu';
  lnNouveau(rec);
  if (lnEstLong(rec)) {
    LN.secours = rec;
    long(rec);
    return 'long';
  }
  lnReserve(true);
  return 'lire';
}

/** The start decode of the record being read (up to two channels at their rate). */
export function lnDebut(rec: Fichier, ch: readonly Float32Array[], sr: number): void {
  if (LN.rec === rec && LN.fait < 1 && !LN.long) lnLance(rec, lnMonoIci([...ch], sr, 24), true);
}

/** How long the whole file's copy may stay with the note reader before the caller copies the sound again. */
const RENDU_MS = 5000;

/**
 * Gives the reader the whole file (`ch`, copies it may move to a worker): resolves with the
 * same copies once its worker made the mono and handed them back, with them at once when it
 * does not take them, or null when nothing came back within 5 s.
 */
export function lnEntier(rec: Fichier, ch: Float32Array[], sr: number): Promise<Float32Array[] | null> {
  if (LN.rec !== rec || LN.fait >= 1 || LN.long) return Promise.resolve(ch);
  return new Promise((ok) => {
    const h = setTimeout(() => ok(null), RENDU_MS);
    lnLance(rec, { ch, sr }, false, (rendu) => {
      clearTimeout(h);
      ok(rendu);
    });
  });
}

/** The whole decode of `rec` failed or is refused: its file is read by the long path, unless it already is or was read whole. */
export function lnLong(rec: Fichier): void {
  if (!NATIVE || !rec.path || (LN.rec === rec && (LN.fait >= 1 || LN.long || LN.secours === rec))) return;
  if (LN.rec !== rec) lnNouveau(rec);
  LN.secours = rec;
  long(rec);
}

/** The note reader's host and its test hook; its readings start with the whole-track analysis of each track. */
export function installerLecteurNotes(): void {
  installerHote();
  globalThis.__ulmaNotes = {
    etat: () => {
      const rec = LN.rec as Fichier | null;
      const r = vzxLnR(null, rec);
      return {
        nom: rec?.name ?? null,
        duree: rec?.duration ?? null,
        taille: rec?.size ?? null,
        tok: LN.tok,
        couv: LN.couv,
        deb: LN.deb,
        fait: LN.fait,
        long: LN.long,
        pool: LN.pool.length,
        notes: lnNotes().length,
        module: r ? r.ev.length / 8 : 0,
        cache: LN.cache.size,
        plage: LN.plage,
      };
    },
  };
}

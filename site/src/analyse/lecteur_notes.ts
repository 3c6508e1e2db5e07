// The note reader on the page: its workers, its host (the play position, the clock, the back
// end's passages) and the start of a reading with each track: the cached reading, the long
// path, or the start decode then the whole decode (a refused whole decode goes to the long
// path).

import type { Fichier } from '../bibliotheque/index.ts';
import { NATIVE, pont } from '../cadre/index.ts';
import { audio, busLecture, lecture } from '../lecture/index.ts';
import { vzxLnR } from '../visualisations/commun/index.ts';
import { lnMonoIci } from './commun/cadence.ts';
import { LN, lnInstaller, lnLance, lnLanceLong, lnNotes, lnNouveau, lnReserve } from './commun/ordonnance.ts';
import { refusEntier } from './commun/passages.ts';
import { nouveauLecteur } from './ouvriers.ts';
import { RefusDecodage, VT_HOTE, vtPassageBrut, vtSondeCadence } from './sources.ts';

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

const deuxCanaux = (b: AudioBuffer): Float32Array[] => Array.from({ length: Math.min(2, b.numberOfChannels) }, (_, c) => b.getChannelData(c));

/** Starts reading `rec` unless it is already the record read. */
export function lnDemarrer(rec: Fichier): void {
  installerHote();
  if (LN.rec === rec) return;
  if (lnLance(rec, null)) return;
  if (lnEstLong(rec)) {
    lnNouveau(rec);
    long(rec);
    return;
  }
  lnNouveau(rec);
  lnReserve(true);
  const tok = LN.tok;
  const vivant = () => LN.tok === tok;
  VT_HOTE.debut(rec).then(
    (b) => {
      if (b && vivant() && LN.fait < 1) lnLance(rec, lnMonoIci(deuxCanaux(b), b.sampleRate, 24), true);
    },
    () => {},
  );
  VT_HOTE.decode(rec, vivant).then(
    (b) => {
      if (vivant()) lnLance(rec, { ch: deuxCanaux(b).map((c) => c.slice()), sr: b.sampleRate }, false);
    },
    (e: unknown) => {
      if (!vivant() || !(e instanceof RefusDecodage) || e.motif === 'abandon' || !NATIVE || !rec.path) return;
      LN.secours = rec;
      long(rec);
    },
  );
}

/** The reading starts with each track. */
export function installerLecteurNotes(): void {
  busLecture.sur('nouveauFichier', (f) => lnDemarrer(f));
  if (lecture.current) lnDemarrer(lecture.current);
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

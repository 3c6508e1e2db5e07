// Playback's events: what the areas built on playback (visualisations, the
// queue, the sleep timer, the settings panel) hear from it, and the questions
// it asks them. An event nobody listens to leaves playback as it is alone.

import { creerBus } from '../cadre/commun/index.ts';
import type { Fichier } from '../bibliotheque/index.ts';

export interface EvenementsLecture {
  /** The SoundFont in force changed: what was drawn or cached of MIDI files is stale. */
  soundFontChangee: void;
  /** A play order is about to start the sound: the element's audio graph is made. */
  graphe: void;
  /** The element became the player: its analysis graph is made here. */
  elementPris: HTMLAudioElement;
  /** A play order stops a running pause fade. */
  arreterFondu: void;
  /**
   * A pause or stop asks for the 120 ms fade: a listener that fades sets
   * `pris` and calls `fin` once done; untaken, `fin` runs at once.
   */
  fondu: { fin: () => void; pris: boolean };
  /** The current file changed while something was current before. */
  changementPiste: void;
  /** After a change of file: trails, peaks, details, clip count and meter memories. */
  nouveauFichier: Fichier;
  /** An error of the current file; untaken (`pris` false), it is said in the status line. */
  erreur: { fichier: Fichier; message: string; pris: boolean };
  /** The duration known from the peaks, seconds (0: none). */
  dureePics: { s: number };
  /** A followed-on file leaves the user's queue. */
  retirerDeFile: string;
  /** At the end of a file: a pause between files takes over the follow-on by setting `pris`. */
  pauseEntre: { pris: boolean };
  /** The head crossed the A-B region's end from inside it: a listener playing something else once keeps it going by setting `pris`. */
  finRegion: { pris: boolean };
  /** Does the sleep timer end at the end of this track? */
  minuterieFin: { oui: boolean };
  /** The sleep timer ended with the track. */
  finirMinuterie: void;
  /** The back end refused a speed change: the tape-speed control is redrawn. */
  vitesseRefusee: void;
  /** Each snapshot of the native engine: the normalisation gain in force (dB, null: none) and whether it is provisional. */
  gainMoteur: { db: number | null; attente: boolean };
  /** The output list or the open output changed: the settings' output section redraws. */
  sortiesChangees: void;
  /** The output picker asks for the settings at the output section; untaken, the settings panel is shown. */
  ouvrirReglagesSortie: { pris: boolean };
}

export const busLecture = creerBus<EvenementsLecture>((e) => console.error(e));

/** Asks `ev` with its record and gives the record back once every listener answered. */
export function demander<K extends keyof EvenementsLecture>(ev: K, r: EvenementsLecture[K]): EvenementsLecture[K] {
  (busLecture.emettre as (e: K, p: EvenementsLecture[K]) => void)(ev, r);
  return r;
}

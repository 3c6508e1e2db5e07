// Playback's state: the current file, the play order, the history and the
// listening count.

import { marquerCourant, type Fichier } from '../bibliotheque/index.ts';
import { creerEcoute, creerHistorique } from './commun/ordre.ts';

/**
 * Playback's state. Only playback writes it (the current file and whether it
 * sounds through `poserCourant` and `poserEnLecture`, which also tell the
 * list); the other areas read it through the face.
 */
export const ST = {
  /** The file loaded in the player. */
  current: null as Fichier | null,
  /** The player's source address (an object URL is revoked when replaced). */
  url: null as string | null,
  /** Bumped by each play order; an answer for an older one is dropped. */
  playTok: 0,
  /** The A-B region, null without one. */
  region: null as unknown,
  loop: false,
  playing: false,
  ...creerHistorique(),
  /** The user wants sound. */
  wantPlay: false,
  /** The `play` under way comes from the history. */
  histNav: false,
  tire: null as string | null,
  tireHist: null as number | null,
  /** A position to apply once the new file's duration is known. */
  reprise: null as number | null,
  /** performance.now() of the last source change. */
  srcAt: 0,
  /** The record reached by following on. */
  chainRec: null as Fichier | null,
  ecoute: creerEcoute(),
  /** Id of the current file whose play failed (its message is shown). */
  erreurId: null as string | null,
  /** At least one file was made current since loading. */
  avPrimed: false,
};

export function poserCourant(f: Fichier | null): void {
  ST.current = f;
  marquerCourant(f, ST.playing);
}

export function poserEnLecture(joue: boolean): void {
  ST.playing = joue;
  marquerCourant(ST.current, joue);
}

// When the drawing loop of a playing track wakes next: at the next display frame
// while something on screen moves at every frame, else by a timer at the first
// moment something visible is due (a read of the signal for the button's mini
// spectrum, the waveform's play head reaching its next column), and never later
// than `REVEIL_MAX_MS`. Each wake that changes the screen costs the web view a
// whole rendering update (a few ms of CPU whatever the size of the change), so
// what moves slowly is stepped a few times a second, not at every column.

import { PERIODE } from './cadence.ts';

/** Longest wait between two steps while a track plays (ms): the follow-ups of a step (a zoomed view following the head, the listening time of the automatic change) count on it. */
export const REVEIL_MAX_MS = 250;

/** Wait between two reads of the signal when only the button's mini spectrum shows it (ms): ten steps a second. */
export const REVEIL_SIGNAL_MS = 100;

/**
 * The same with the panel out of the layout (another tab shows): the period of the page's
 * state reports, which then ride on these steps (one wake-up of the page for both).
 */
export const REVEIL_SIGNAL_CACHE_MS = 150;

/** Shortest time between two moves of a slow play head (ms), and the most columns it may jump at once. */
export const TETE_PAS_MS = 200;
export const TETE_SAUT_MAX = 4;

export interface BesoinsReveil {
  /** A view on screen moves at every frame (a measurement view, the level meter, a gesture). */
  chaqueImage: boolean;
  /** Ms between two reads of the signal (the button's mini spectrum on screen); Infinity when nothing reads it. */
  signal: number;
  /** Ms until the painters' next change of their own (Infinity for none). */
  prochain: number;
  /** Ms between two such changes (the play head's column time; 0 during a gesture, Infinity for none). */
  periode: number;
}

/** 'image' for the next display frame, else the wait in ms before the next step. */
export function reveilBoucle(b: BesoinsReveil): 'image' | number {
  // What changes within a frame and a half moves at every frame: it follows the display.
  if (b.chaqueImage || !(b.periode >= 1.5 * PERIODE)) return 'image';
  const p = Number.isNaN(b.prochain) ? 0 : Math.max(0, b.prochain);
  return Math.min(REVEIL_MAX_MS, b.signal, p);
}

/**
 * Shortest time (ms) between two moves of a play head that crosses a column every
 * `periode` ms: a head slower than a frame and a half moves at most every `TETE_PAS_MS`,
 * by at most `TETE_SAUT_MAX` columns; a faster one (and a gesture, 0) follows the display.
 */
export function pasTete(periode: number): number {
  if (!(periode >= 1.5 * PERIODE) || periode === Infinity) return 0;
  return Math.min(TETE_PAS_MS, TETE_SAUT_MAX * periode);
}

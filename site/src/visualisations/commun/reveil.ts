// When the drawing loop of a playing track wakes next: at the next display frame
// while something on screen moves at every frame, else by a timer at the first
// moment something visible is due (a step of the signal readers, the waveform's
// play head reaching its next column), and never later than `REVEIL_MAX_MS`.

import { PERIODE } from './cadence.ts';

/** Longest wait between two steps while a track plays (ms): the follow-ups of a step (a zoomed view following the head, the listening time of the automatic change) count on it. */
export const REVEIL_MAX_MS = 250;

export interface BesoinsReveil {
  /** A view on screen moves at every frame (a measurement view, the level meter, a gesture). */
  chaqueImage: boolean;
  /** Something reads the signal at every step (the button's mini spectrum on screen). */
  signal: boolean;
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
  return Math.min(REVEIL_MAX_MS, b.signal ? PERIODE : Infinity, p);
}

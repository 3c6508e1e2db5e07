// Where the frames come from: the one place that knows the signal feed.
// `lireTrame` fills the source fields of `A` (samples and spectrum) and its
// rate; `compteur` is the count of frames played, for the new samples of a step.

import { A } from './etat.ts';

/** True when `A` holds a fresh frame. */
export function lireTrame(): boolean {
  void A;
  return false;
}

/** Frames played so far (the engine's counter, or the clock × rate on the browser path). */
export function compteur(now: number): number {
  return (now / 1000) * A.sr;
}

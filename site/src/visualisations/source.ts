// Where the frames come from: the one place that knows the signal feed.
// `lireTrame` fills the source fields of `A` (samples and spectrum) and its
// rate; `compteur` is the count of frames played, for the new samples of a step.

import { audio } from '../lecture/index.ts';
import { A } from './etat.ts';
import { NAT, pull, srate } from './flux/index.ts';

/** True when `A` holds a fresh frame. */
export function lireTrame(): boolean {
  if (!pull(A)) return false;
  A.sr = srate();
  return true;
}

/** Frames played so far: the engine's counter, or on the browser path the page clock × rate. */
export function compteur(now: number): number {
  return audio.isNative ? NAT.n : (now / 1000) * A.sr;
}

// Where the frames come from: the one place that knows the signal feed.
// `lireTrame` fills the source fields of `A` (samples and spectrum) and its
// rate; `compteur` is the count of frames played, for the new samples of a step;
// `nouveauxLus` how many samples of the window are new since the previous frame.

import { audio } from '../lecture/index.ts';
import { decalageFenetre } from './commun/trame.ts';
import { A } from './etat.ts';
import { horlogeTrame, NAT, pull, srate } from './flux/index.ts';

/** True when `A` holds a fresh frame: its samples, and its spectrum when `spectre`. */
export function lireTrame(spectre = true): boolean {
  if (!pull(A, spectre)) return false;
  A.sr = srate();
  return true;
}

/** Frames played so far: the engine's counter, or on the browser path the page clock × rate. */
export function compteur(now: number): number {
  return audio.isNative ? NAT.n : (now / 1000) * A.sr;
}

let compteurVu: number | null = null;
let horlogeVue = NaN;
/** The browser path's left window at the previous frame, to tell how far it really moved. */
let fenetreVue: Float32Array | null = null;

/**
 * The samples that came into the window since the previous call. On the engine's feed, the
 * counter's advance; on the browser path, the audio context's clock's advance (the analysers'
 * window moves with it, not with the page's clock, which a loaded page reads late or twice in
 * one rendering quantum), set right by the window itself (the clock read may be a quantum off
 * the window). Null at the first frame, or after the engine started its count again.
 */
export function nouveauxLus(): number | null {
  if (!audio.isNative) {
    compteurVu = null;
    const t = horlogeTrame();
    const avant = horlogeVue;
    horlogeVue = t;
    const precedente = fenetreVue?.length === A.tdL.length ? fenetreVue : null;
    const estime = Number.isFinite(avant) && t >= avant ? Math.round((t - avant) * A.sr) : null;
    const n = estime !== null && precedente ? decalageFenetre(precedente, A.tdL, estime) : estime;
    fenetreVue = precedente ?? new Float32Array(A.tdL.length);
    fenetreVue.set(A.tdL);
    return n;
  }
  horlogeVue = NaN;
  fenetreVue = null;
  const n = NAT.n;
  const avant = compteurVu;
  compteurVu = n;
  return avant === null || n < avant ? null : n - avant;
}

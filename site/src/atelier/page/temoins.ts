// The preview's overlays that follow the sound: the hit indicator (a dot lit
// at each hit, the estimated tempo) and the demonstration badge, found in the
// preview's area by id.

import { TR } from '../../cadre/index.ts';

/** The tempo text is written again at most this often, ms. */
export const BPM_PERIODE_MS = 600;

const T = {
  coup: null as HTMLElement | null,
  point: null as HTMLElement | null,
  bpm: null as HTMLElement | null,
  demo: null as HTMLElement | null,
  /** When the tempo was last written, and what it showed. */
  ecrit: -Infinity,
  texte: '',
  opacite: '',
};

/** Finds the overlays in the preview's area `zone` (the toolbar builds them, with their texts). */
export function installerTemoins(zone: HTMLElement): void {
  const coup = zone.querySelector<HTMLElement>('#crHit');
  T.coup = coup;
  T.point = coup?.querySelector<HTMLElement>('.cr-coup-point') ?? null;
  T.bpm = coup?.querySelector<HTMLElement>('.cr-coup-texte') ?? null;
  T.demo = zone.querySelector<HTMLElement>('#crDemo');
}

/** The dot's opacity for a hit strength 0..1. */
export const opaciteCoup = (kick: number): number => 0.15 + 0.85 * Math.min(1, Math.max(0, Number.isFinite(kick) ? kick : 0));

/** The tempo shown for a beat period in seconds. */
export const bpmAffiche = (per: number): number => Math.round(60 / Math.max(0.2, per > 0 && Number.isFinite(per) ? per : 0.5));

/** One frame of the indicator: the dot's opacity, the tempo (at most every 600 ms), the badge when not live. */
export function temoins(now: number, kick: number, per: number, live: boolean): void {
  const o = opaciteCoup(kick).toFixed(2);
  if (T.point && o !== T.opacite) {
    T.opacite = o;
    T.point.style.opacity = o;
  }
  if (T.bpm && now - T.ecrit >= BPM_PERIODE_MS) {
    T.ecrit = now;
    const t = TR('rg.hit.bpm', { n: bpmAffiche(per) });
    if (t !== T.texte) T.bpm.textContent = T.texte = t;
  }
  demoMontre(!live);
}

/** Shows or hides the demonstration badge. */
export function demoMontre(oui: boolean): void {
  if (T.demo && T.demo.hidden === oui) T.demo.hidden = !oui;
}

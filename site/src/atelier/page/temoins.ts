// The preview's overlays that follow the sound: the hit indicator (a dot lit
// at each hit, the estimated tempo) and the demonstration badge. They are
// found in the preview's area by id, or built there when the area has none.

import { el, TR } from '../../cadre/index.ts';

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

/** Finds or builds the overlays in the preview's area `zone`. */
export function installerTemoins(zone: HTMLElement): void {
  let coup = zone.querySelector<HTMLElement>('#crHit');
  if (!coup) {
    coup = el('div', 'cr-coup');
    coup.id = 'crHit';
    coup.append(el('span', 'cr-coup-point'), el('span', 'cr-coup-bpm'));
    zone.append(coup);
  }
  coup.title = TR('rg.hit.t');
  let demo = zone.querySelector<HTMLElement>('#crDemo');
  if (!demo) {
    demo = el('div', 'cr-demo');
    demo.id = 'crDemo';
    demo.hidden = true;
    zone.append(demo);
  }
  demo.textContent = TR('rg.demo');
  T.coup = coup;
  T.point = coup.querySelector<HTMLElement>('.cr-coup-point');
  T.bpm = coup.querySelector<HTMLElement>('.cr-coup-bpm');
  T.demo = demo;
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

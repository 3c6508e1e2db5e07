// A view painted apart from the panel (the chooser's thumbnails, another canvas): on a
// state of its own, from a frame of its own, into the canvas it is given.

import { creerTrame, N_TD, type Musique, type Trame } from '../commun/index.ts';
import type { Couleurs } from '../etat.ts';
import { reglagesValides, type Surface, type Vue } from './contrat.ts';

/** A thumbnail's size: 192 × 108 device px at a pixel ratio of 0.6. */
export const VIGNETTE: Readonly<Surface> = { w: 192, h: 108, dpr: 0.6, rulerH: 11, lanesH: 97 };

/** The thumbnails' frame: a few tones over a falling floor, and their samples. */
export function trameDemo(): Trame {
  const demo = creerTrame();
  demo.sr = 48000;
  const larg = demo.sr / N_TD;
  for (let k = 0; k < demo.freq.length; k++) demo.freq[k] = -40 - 28 * Math.log10(1 + (k * larg) / 400);
  for (const [f, db] of [
    [110, -22],
    [220, -26],
    [440, -30],
    [1320, -42],
    [3960, -58],
  ] as const) {
    const k = Math.round(f / larg);
    for (let d = -3; d <= 3; d++) demo.freq[k + d] = Math.max(demo.freq[k + d]!, db - 6 * Math.abs(d));
  }
  for (let i = 0; i < N_TD; i++) {
    const t = i / demo.sr;
    const m = 0.5 * Math.sin(2 * Math.PI * 110 * t) + 0.25 * Math.sin(2 * Math.PI * 440 * t);
    demo.tdL[i] = m + 0.08 * Math.sin(2 * Math.PI * 1320 * t);
    demo.tdR[i] = m - 0.08 * Math.sin(2 * Math.PI * 1320 * t + 1);
  }
  demo.live = true;
  return demo;
}

/**
 * Paints view `v` into `c` (a canvas of the surface's size) from frame `trame`, on a
 * state of its own: its background, 40 steps 100 ms apart (the curves reach their
 * values and the trails fill), then one drawing. Nothing of the panel's views is touched;
 * `mus` is only read.
 */
export function peindreVignette(
  c: CanvasRenderingContext2D,
  v: Vue,
  s: Readonly<Surface>,
  col: Readonly<Couleurs>,
  trame: Trame,
  mus: Musique,
  dec: string,
): void {
  const etat = v.etat();
  const a = { s, col, A: trame, mus, etat, now: 0, pos: 0, joue: false, dec, scene: true, choix: null, reglages: reglagesValides(v.reglages, undefined) };
  try {
    c.fillStyle = col.bg;
    c.fillRect(0, 0, s.w, s.h);
    if (v.regle) {
      c.fillStyle = col.line;
      c.fillRect(0, s.lanesH, s.w, 1);
    }
    v.fond?.(c, a);
    for (let i = 0; i < 40; i++) v.pas?.({ ...a, now: i * 100 });
    v.dessin(c, a);
  } finally {
    v.fin?.(etat);
  }
}

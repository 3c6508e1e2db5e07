// A view painted apart from the panel (the chooser's thumbnails, another canvas): on a
// state of its own, from a frame of its own, into the canvas it is given.

import { creerMusique, creerTrame, N_TD, type Musique, type Trame } from '../commun/index.ts';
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
 * The music measures a module's thumbnail is painted with: the demonstration
 * frame's A minor (A, C, E sounding, A on top), at a steady level. The live
 * measures say nothing before a track plays, and most modules draw nothing of
 * a silence.
 */
export function musiqueDemo(): Musique {
  const m = creerMusique();
  for (const [pc, v] of [
    [9, 1],
    [0, 0.55],
    [4, 0.7],
  ] as const) {
    m.ch[pc] = v;
    m.chS[pc] = v;
    m.chK[pc] = v;
  }
  m.key = m.keyNext = 21;
  m.chord = m.chordNext = 21;
  m.chordQ = 0.8;
  m.pc = m.pcNext = 9;
  m.e = 0.6;
  m.width = 0.35;
  m.bright = 0.4;
  return m;
}

/**
 * Paints view `v` into `c` (a canvas of the surface's size) from frame `trame`, on a
 * state of its own: its background, 40 steps 100 ms apart (the curves reach their
 * values and the trails fill), then one drawing. Nothing of the panel's views is touched;
 * `mus` is only read. A module is painted as if the demonstration played (its position
 * moves, the measures are `musiqueDemo`'s): a module at rest draws only its background.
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
  const module = v.genre === 'module';
  // A module played for its thumbnail shows its state to the window tests as the panel's
  // does: the panel's stays the one shown.
  const essais = (): Record<string, object> | undefined => (globalThis as { __ulmaModules?: Record<string, object> }).__ulmaModules;
  const montre = essais()?.[v.id];
  const m = module ? musiqueDemo() : mus;
  const a = { s, col, A: trame, mus: m, etat, now: 0, pos: 0, joue: module, dec, scene: true, choix: null, reglages: reglagesValides(v.reglages, undefined) };
  try {
    c.fillStyle = col.bg;
    c.fillRect(0, 0, s.w, s.h);
    if (v.regle) {
      c.fillStyle = col.line;
      c.fillRect(0, s.lanesH, s.w, 1);
    }
    v.fond?.(c, a);
    if (module) {
      // Notes struck every half second: a module reacts to onsets, not to a still spectrum.
      const base = Float32Array.from(trame.freq);
      const gL = Float32Array.from(trame.tdL);
      const gR = Float32Array.from(trame.tdR);
      try {
        for (let i = 0; i < 40; i++) {
          const baisse = i % 5 === 4 ? 0 : i % 5 === 0 ? 4 : 12;
          const g = 10 ** (-baisse / 20);
          for (let k = 0; k < base.length; k++) trame.freq[k] = base[k]! - baisse;
          for (let k = 0; k < gL.length; k++) {
            trame.tdL[k] = gL[k]! * g;
            trame.tdR[k] = gR[k]! * g;
          }
          const ai = { ...a, now: i * 100, pos: i * 0.1 };
          v.pas?.(ai);
          // Modules whose drawing advances their simulation (a growth, a fade) draw along.
          if (i >= 20 && i < 35) v.dessin(c, ai);
        }
      } finally {
        trame.freq.set(base);
        trame.tdL.set(gL);
        trame.tdR.set(gR);
      }
    } else for (let i = 0; i < 40; i++) v.pas?.({ ...a, now: i * 100 });
    v.dessin(c, module ? { ...a, now: 3900, pos: 3.9 } : a);
  } finally {
    v.fin?.(etat);
    const e = essais();
    if (e && module) {
      if (montre) e[v.id] = montre;
      else delete e[v.id];
    }
  }
}

// The visualisations' shared state: the per-frame audio record `A`, the music
// measures `MUS`, the panel `W` and the colour set `COL` the drawing loop hands
// the painters. Written only by this area.

import { cfg } from '../cadre/index.ts';
import { creerMusique, creerTrame } from './commun/index.ts';

export const A = creerTrame();
export const MUS = creerMusique();

/** The panel: sizes in device pixels (layout size × `dpr`), the base image and the work images of its size. */
export const W = {
  cv: null as HTMLCanvasElement | null,
  c: null as CanvasRenderingContext2D | null,
  w: 0,
  h: 0,
  dpr: 1,
  /** Drawing height above the ruler. */
  lanesH: 0,
  rulerH: 18,
  base: null as HTMLCanvasElement | null,
  /** Pointer x in CSS pixels, NaN outside. */
  hoverX: NaN,
  hoverY: NaN,
};

/** The resolved colours of the theme and the appearance settings. */
export const COL = {
  bg: '#1d1d21',
  panel2: '#25252a',
  line: '#34343b',
  text: '#e9e7e2',
  muted: '#9a978f',
  accent: '#f240a8',
  danger: '#ff5a4f',
  a: '#f5ac4d',
  b: '#6f1282',
  wa: '#6546a0',
  wb: '#2d76ae',
  head: '#f240a8',
};

export type Couleurs = typeof COL;

/** How many times the colour set was read: a new value after each reading. */
let lectures = 0;
export const versionCouleurs = (): number => lectures;

/** Reads the colour set again (after a theme or setting change). */
export function lireCouleurs(): void {
  lectures++;
  const css = getComputedStyle(document.documentElement);
  const v = (n: string, repli: string) => css.getPropertyValue(n).trim() || repli;
  COL.bg = v('--panel', COL.bg);
  COL.panel2 = v('--panel2', COL.panel2);
  COL.line = v('--line', COL.line);
  COL.text = v('--text', COL.text);
  COL.muted = v('--muted', COL.muted);
  COL.accent = v('--accent', COL.accent);
  COL.danger = v('--danger', COL.danger);
  const hex = (x: unknown, repli: string) => (typeof x === 'string' && /^#[0-9a-f]{6}$/i.test(x) ? x : repli);
  COL.a = hex(cfg.playA, COL.a);
  COL.b = hex(cfg.playB, COL.b);
  COL.wa = hex(cfg.waveA, COL.wa);
  COL.wb = hex(cfg.waveB, COL.wb);
  COL.head = hex(cfg['headCol'], COL.accent);
}

/** The canvas font of the meters' small texts: `taille` layout px of the theme's monospace face, scaled to the device. */
export function policeMono(taille: number, gras = false): string {
  const face = getComputedStyle(document.body).getPropertyValue('--f-mono') || 'monospace';
  return `${gras ? 'bold ' : ''}${Math.round(taille * W.dpr)}px ${face}`;
}

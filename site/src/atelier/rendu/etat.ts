// A render state: what one drawing of creations keeps between frames (the
// player, the Atelier's preview, each thumbnail and export has its own).

import type { EtatCalque } from '../commun/index.ts';

/** A snapshot of a layer for its echoes: half-size canvas and the time it was taken. */
export interface Echo {
  toile: HTMLCanvasElement;
  t: number;
}

/** What the renderer keeps per layer besides the layer's own memory. */
export interface ParCalque {
  /** Spin angle (°) and hue turn (°). */
  angle: number;
  teinte: number;
  /** The last hit seen, for the hue jump. */
  coup: number;
  echos: Echo[];
  /** Time of the last snapshot taken, s (NaN: none). */
  dernierEcho: number;
  toiles: Map<string, HTMLCanvasElement>;
}

export interface EtatRendu {
  /** Each layer's own memory, by layer id. */
  calques: Map<string, EtatCalque>;
  par: Map<string, ParCalque>;
  /** The trail (what the layers drew, kept from frame to frame), the layer canvas, the half-size glow, the feedback copy. */
  trainee: HTMLCanvasElement | null;
  calque: HTMLCanvasElement | null;
  lueur: HTMLCanvasElement | null;
  retour: HTMLCanvasElement | null;
  /** The glow blurred, and the layer turned in hue. */
  lueurFloue: HTMLCanvasElement | null;
  teinte: HTMLCanvasElement | null;
  /** A full-size work copy for the finishing effects, and a second for the colour split. */
  travail: HTMLCanvasElement | null;
  travail2: HTMLCanvasElement | null;
  /** Size drawn last. */
  w: number;
  h: number;
  /** The conic background's angle (rad) and the camera's (°). */
  angleFond: number;
  angleCam: number;
  /** Time of the last frame, s (NaN: none). */
  t: number;
  /** Layers whose error was reported. */
  erreurs: Set<string>;
  /** A thumbnail is computed with this state. */
  vignette: boolean;
}

export function cvState(vignette = false): EtatRendu {
  return {
    calques: new Map(),
    par: new Map(),
    trainee: null,
    calque: null,
    lueur: null,
    retour: null,
    lueurFloue: null,
    teinte: null,
    travail: null,
    travail2: null,
    w: 0,
    h: 0,
    angleFond: 0,
    angleCam: 0,
    t: NaN,
    erreurs: new Set(),
    vignette,
  };
}

/** Forgets everything drawn (a change of visualisation). */
export function viderEtat(S: EtatRendu): void {
  Object.assign(S, cvState(S.vignette));
}

export const toile = (w: number, h: number): HTMLCanvasElement => {
  const c = document.createElement('canvas');
  c.width = Math.max(1, Math.round(w));
  c.height = Math.max(1, Math.round(h));
  return c;
};

/** A canvas of exactly w × h, made or resized. */
export function aLaTaille(c: HTMLCanvasElement | null, w: number, h: number): HTMLCanvasElement {
  const l = Math.max(1, Math.round(w));
  const t = Math.max(1, Math.round(h));
  if (!c) return toile(l, t);
  if (c.width !== l) c.width = l;
  if (c.height !== t) c.height = t;
  return c;
}

export const ctx2d = (c: HTMLCanvasElement): CanvasRenderingContext2D => c.getContext('2d')!;

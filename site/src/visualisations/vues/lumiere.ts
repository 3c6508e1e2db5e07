// Drawing tools of the light scenes (Sable, Vitrail, Aurore, Singularité): work canvases
// kept in a view's state, colour arithmetic on hex colours, pre-blurred glow sprites (the
// web view's `shadowBlur` costs a blur per primitive: a sprite drawn many times costs one
// blur), and a seeded generator so that every layout is the same at each start.

import { vzxHex, vcRgb } from '../commun/index.ts';
import { dessinerAvecEffets } from '../effets/index.ts';

/** A work canvas and its 2D context. */
export interface Toile {
  cv: HTMLCanvasElement;
  c: CanvasRenderingContext2D;
}

/** `t` when it has this size (whole px, at least 1), else a new canvas of it. */
export function toile(t: Toile | null, w: number, h: number): Toile {
  const lw = Math.max(1, Math.round(w));
  const lh = Math.max(1, Math.round(h));
  if (t && t.cv.width === lw && t.cv.height === lh) return t;
  const cv = document.createElement('canvas');
  cv.width = lw;
  cv.height = lh;
  return { cv, c: cv.getContext('2d')! };
}

/** Park-Miller generator of seed `s`: numbers in [0, 1). */
export function pm(s: number): () => number {
  let x = Math.max(1, Math.floor(s) % 2147483647);
  return () => {
    x = (x * 16807) % 2147483647;
    return (x - 1) / 2147483646;
  };
}

/** `hex` darkened by k (0: unchanged, 1: black). */
export const sombre = (hex: string, k: number): string => {
  const [r, g, b] = vzxHex(hex);
  return vcRgb(r * (1 - k), g * (1 - k), b * (1 - k));
};

/** `hex` as rgba() at opacity a. */
export const rgba = (hex: string, a: number): string => {
  const [r, g, b] = vzxHex(hex);
  return `rgba(${r | 0},${g | 0},${b | 0},${Math.max(0, Math.min(1, a))})`;
};

/** The background is dark (relative luminance under 0.25). */
export const fondSombre = (hex: string): boolean => {
  const [r, g, b] = vzxHex(hex);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b < 110;
};

/**
 * A round glow of colour `hex`: a solid core of radius `coeur` px blurred by `flou` px
 * through the image effects, in a square canvas of side 2 × (coeur + 3 flou). Cached in
 * `cache` by its parameters.
 */
export function lueur(cache: Map<string, HTMLCanvasElement>, hex: string, coeur: number, flou: number): HTMLCanvasElement {
  const cle = `${hex}|${coeur}|${flou}`;
  let s = cache.get(cle);
  if (s) return s;
  const m = Math.ceil(coeur + 3 * flou);
  const src = document.createElement('canvas');
  src.width = src.height = 2 * m;
  const x = src.getContext('2d')!;
  x.fillStyle = hex;
  x.beginPath();
  x.arc(m, m, coeur, 0, 2 * Math.PI);
  x.fill();
  s = document.createElement('canvas');
  s.width = s.height = 2 * m;
  const y = s.getContext('2d')!;
  if (flou > 0) dessinerAvecEffets(y, src, { flou }, 0, 0);
  else y.drawImage(src, 0, 0);
  if (cache.size > 64) cache.clear();
  cache.set(cle, s);
  return s;
}

/** A radial glow from `hex` at the centre to transparent at the edge, side 2r (no blur needed). */
export function halo(cache: Map<string, HTMLCanvasElement>, hex: string, r: number): HTMLCanvasElement {
  const R = Math.max(1, Math.round(r));
  const cle = `h${hex}|${R}`;
  let s = cache.get(cle);
  if (s) return s;
  s = document.createElement('canvas');
  s.width = s.height = 2 * R;
  const x = s.getContext('2d')!;
  const g = x.createRadialGradient(R, R, 0, R, R, R);
  g.addColorStop(0, rgba(hex, 1));
  g.addColorStop(0.25, rgba(hex, 0.45));
  g.addColorStop(0.6, rgba(hex, 0.1));
  g.addColorStop(1, rgba(hex, 0));
  x.fillStyle = g;
  x.fillRect(0, 0, 2 * R, 2 * R);
  if (cache.size > 64) cache.clear();
  cache.set(cle, s);
  return s;
}

/** Exponential approach factor of a rate per 1/60 s over dt frames: 1 − (1 − rate)^dt. */
export const vers = (rate: number, dt: number): number => 1 - (1 - rate) ** dt;

/** MIDI pitch class of a frequency, Hz (A = 9). */
export const classeDe = (f: number): number => ((Math.round(69 + 12 * Math.log2(f / 440)) % 12) + 12) % 12;

// What one frame of the waveform view draws over its base image, in whole device
// pixels: the painter draws from this record only, so two equal records draw the
// same pixels and the frame is skipped (a repaint of the web view costs far more
// than building the record).

import { tranches } from './onde.ts';

/** The frame's inputs: times in seconds, `x` maps a time to a device x of the view. */
export interface EntreesImage {
  x: (t: number) => number;
  /** View width and height, lanes height (device px) and pixel ratio. */
  w: number;
  h: number;
  lanesH: number;
  dpr: number;
  tete: number;
  duree: number;
  region: { a: number; b: number } | null;
  reperes: readonly number[];
  actif: number;
  coupes: readonly number[];
  /** Index of the slice played once, −1 for none. */
  jeu: number;
  /** Letter of slice `i`. */
  lettre: (i: number) => string;
  /** The zoom window, null for the whole track. */
  zoom: { a: number; b: number } | null;
  /** Pointer x in CSS px, NaN outside. */
  survol: number;
  vz: number;
}

/** A slice badge: box (device px), letter, and whether it is the slice being played. */
export type Badge = { x: number; y: number; w: number; h: number; lettre: string; actif: boolean };

export interface ImageVague {
  /** Play head column; the played part covers [0, tete). */
  tete: number;
  region: { a: number; b: number } | null;
  reperes: { x: number; actif: boolean }[];
  coupes: number[];
  badges: Badge[];
  pouce: { x: number; w: number } | null;
  survol: number | null;
  vz: number;
}

/** Marker lines this far outside the view (CSS px) are not drawn. */
const MARGE_REPERE = 20;

/** Badge box (device px) of slice [a, b]. */
export function boiteBadge(e: Pick<EntreesImage, 'x' | 'dpr' | 'lanesH'>, a: number, b: number): { x: number; y: number; w: number; h: number } {
  const h = Math.round(16 * e.dpr);
  const w = Math.round(18 * e.dpr);
  const xa = e.x(a);
  const xb = e.x(b);
  const x = Math.round(Math.max(xa, Math.min(xb - w, (xa + xb) / 2 - w / 2)));
  return { x, y: e.lanesH - h - Math.round(4 * e.dpr), w, h };
}

/** The scroll thumb in the ruler (device px), zoomed only. */
export function boitePouce(zoom: { a: number; b: number } | null, duree: number, w: number, dpr: number): { x: number; w: number } | null {
  if (!zoom || !(duree > 0)) return null;
  return { x: Math.round((zoom.a / duree) * w), w: Math.round(Math.max(12 * dpr, ((zoom.b - zoom.a) / duree) * w)) };
}

/** The frame `e` describes, every position rounded to the device pixel it is drawn at. */
export function imageVague(e: EntreesImage): ImageVague {
  const d = e.dpr;
  const marge = MARGE_REPERE * d;
  const reperes: ImageVague['reperes'] = [];
  e.reperes.forEach((t, i) => {
    const x = Math.round(e.x(t));
    if (x >= -marge && x <= e.w + marge) reperes.push({ x, actif: i === e.actif });
  });
  const badges: Badge[] = [];
  tranches(e.coupes, e.duree).forEach(([a, b], i) => {
    const bx = boiteBadge(e, a, b);
    if (bx.x + bx.w >= 0 && bx.x <= e.w) badges.push({ ...bx, lettre: e.lettre(i), actif: e.jeu === i });
  });
  return {
    tete: Math.round(Math.min(e.w, Math.max(0, e.x(e.tete || 0)))),
    region: e.region ? { a: Math.round(e.x(e.region.a)), b: Math.round(e.x(e.region.b)) } : null,
    reperes,
    coupes: e.coupes.map((t) => Math.round(e.x(t))).filter((x) => x >= -d && x <= e.w + d),
    badges,
    pouce: boitePouce(e.zoom, e.duree, e.w, d),
    survol: Number.isFinite(e.survol) ? Math.round(e.survol * d) : null,
    vz: e.vz,
  };
}

/** The key of a frame: equal keys, same pixels. */
export const cleImage = (i: ImageVague): string => JSON.stringify(i);

/** The key of a frame but its play head, and the play head's column: when only that moves, only the strip it crossed changes. */
export const clesImage = (i: ImageVague): { fixe: string; tete: number } => ({ fixe: cleImage({ ...i, tete: -1 }), tete: i.tete });

/**
 * Ms of playing at `vitesse` from track time `t` until the play head's drawn column
 * changes, in a window [a, b] drawn over `w` device px (the column is x rounded: it
 * changes where x crosses a half). Infinity when the head does not move or lies past
 * the window's end.
 */
export function attenteColonne(t: number, a: number, b: number, w: number, vitesse: number): number {
  if (!(b > a) || !(w > 0) || !(vitesse > 0)) return Infinity;
  const pxS = w / (b - a);
  const x = (t - a) * pxS;
  if (x >= w - 0.5) return Infinity;
  // Before the window the column stays 0 until x reaches its first half.
  const seuil = x < 0 ? 0.5 : Math.floor(x + 0.5) + 0.5;
  return ((seuil - x) / pxS / vitesse) * 1000;
}

/** Ms of playing at `vitesse` between two columns of a window [a, b] drawn over `w` device px; Infinity when the head does not move. */
export function periodeColonne(a: number, b: number, w: number, vitesse: number): number {
  return b > a && w > 0 && vitesse > 0 ? ((b - a) / w / vitesse) * 1000 : Infinity;
}

// Arithmetic of the now-playing name over the visualisation, without the DOM:
// when it shows, which of the nine places lies under a point, the scale its
// corner handle gives, where its place picker goes, and the title band's
// height change under its own gutter.

import { NP_POS } from './reglages.ts';

export type PlaceNom = (typeof NP_POS)[number];

/** Row (0 top … 2 bottom) and column (0 left … 2 right) of a place. */
export function rangCol(p: PlaceNom): { r: number; c: number } {
  const i = NP_POS.indexOf(p);
  return { r: Math.floor(i / 3), c: i % 3 };
}

export interface EtatNom {
  /** A track is loaded. */
  charge: boolean;
  titlePos: string;
  npShow: string;
  stage: boolean;
}

/** The name shows over the visualisation. */
export function npVisible(e: EtatNom): boolean {
  if (!e.charge) return false;
  if (e.titlePos === 'over' || e.npShow === 'always') return true;
  if (e.npShow === 'never') return false;
  return e.stage && e.titlePos !== 'above' && e.titlePos !== 'below';
}

/** The place whose third of the box (w × h) holds the point (x, y), relative to the box. */
export function placeSous(x: number, y: number, w: number, h: number): PlaceNom {
  const tiers = (v: number, l: number) => (v < l / 3 ? 0 : v < (2 * l) / 3 ? 1 : 2);
  return NP_POS[tiers(y, h) * 3 + tiers(x, w)]!;
}

/** The corner of the box that its handle takes: the one away from its anchoring place. */
export function coinPoignee(p: PlaceNom): 'br' | 'bl' | 'tr' | 'tl' {
  const { r, c } = rangCol(p);
  if (r === 2) return c === 2 ? 'tl' : 'tr';
  return c === 2 ? 'bl' : 'br';
}

/**
 * The scale that the corner handle gives for a pointer offset (dx, dy) from
 * the press, with the box w0 × h0 at scale s0 then: the scale whose corner
 * lands nearest the pointer, clamped to [.6, 4].
 */
export function echelleCoin(p: PlaceNom, s0: number, w0: number, h0: number, dx: number, dy: number): number {
  const { r, c } = rangCol(p);
  const a = c === 1 ? (w0 - 2) / 2 : w0 - 2;
  const b = r === 1 ? (h0 - 2) / 2 : h0 - 2;
  const sx = c === 2 ? -1 : 1;
  const sy = r === 2 ? -1 : 1;
  const n = a * a + b * b;
  const s = n > 0 ? s0 * (1 + (sx * dx * a + sy * dy * b) / n) : s0;
  return Math.min(4, Math.max(0.6, s));
}

/**
 * Left and top of the place picker (pw × ph) inside the visualisation (width W),
 * for the place button at bx … bx + bw, by … by + bh (all relative to the
 * visualisation): centred on the button, 6 px from the sides, above when more
 * than 4 px of room are left there, else below.
 */
export function placeChoix(W: number, bx: number, by: number, bw: number, bh: number, pw: number, ph: number): { left: number; top: number } {
  const left = Math.max(6, Math.min(bx + bw / 2 - pw / 2, W - pw - 6));
  const dessus = by - ph - 4;
  return { left, top: dessus > 4 ? dessus : by + bh + 4 };
}

/**
 * Height change of a title band under the gutter between it and the waveform:
 * the drag offset D (positive downwards) taken downwards for the top band,
 * upwards for the bottom one, within the probe's room and the waveform's
 * height less 40 px.
 */
export function changeBande(D: number, haut: boolean, lo: number, hi: number, vague: number): number {
  const v = haut ? D : -D;
  const max = Math.min(hi, Math.max(0, vague - 40));
  return Math.max(lo, Math.min(max, v)) + 0;
}

// Sizes of the floating panels dragged by an edge or a corner, without the
// DOM: bounds from the window and the panel's place, the size for a pointer
// offset, the keyboard step.

export interface Marges {
  t: number;
  r: number;
  b: number;
  l: number;
}

export interface Desc {
  /** Free horizontal edge: left or right, or none. */
  x: 'l' | 'r' | null;
  /** Free vertical edge: top or bottom, or none. */
  y: 't' | 'b' | null;
  /** Centred: grows on both sides. */
  centre: boolean;
  marges: Marges;
  min: { w: number; h: number };
}

export interface Boite {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface Bornes {
  wMin: number;
  wMax: number;
  hMin: number;
  hMax: number;
}

/** Keyboard step of a handle, pixels. */
export const TZ_PAS = 16;

/**
 * The range of a drag: never smaller than the descriptor's minimum or the
 * current size when already smaller; never past the window's margin on the
 * free side (both margins for a centred panel).
 */
export function bornes(d: Desc, r: Boite, fenetre: { w: number; h: number }): Bornes {
  const wMin = Math.min(d.min.w, r.width);
  const hMin = Math.min(d.min.h, r.height);
  let wMax: number;
  let hMax: number;
  if (d.centre) {
    wMax = fenetre.w - d.marges.l - d.marges.r;
    hMax = fenetre.h - d.marges.t - d.marges.b;
  } else {
    wMax = d.x === 'l' ? r.right - d.marges.l : fenetre.w - d.marges.r - r.left;
    hMax = d.y === 't' ? r.bottom - d.marges.t : fenetre.h - d.marges.b - r.top;
  }
  return { wMin, wMax: Math.max(wMin, wMax), hMin, hMax: Math.max(hMin, hMax) };
}

export type Poignee = 'x' | 'y' | 'coin';

/** The size for a pointer offset (dx, dy) from the press; an edge handle changes its own dimension only. */
export function tailleTiree(d: Desc, p: Poignee, depart: { w: number; h: number }, dx: number, dy: number, b: Bornes): { w: number; h: number } {
  const sx = d.x === 'l' ? -1 : 1;
  const sy = d.y === 't' ? -1 : 1;
  const k = d.centre ? 2 : 1;
  const w = p === 'y' ? depart.w : Math.min(b.wMax, Math.max(b.wMin, depart.w + sx * k * dx));
  const h = p === 'x' ? depart.h : Math.min(b.hMax, Math.max(b.hMin, depart.h + sy * k * dy));
  return { w, h };
}

/** Where the left (or top) of a panel placed by its opener goes so that the opposite edge stays. */
export function origineFixe(d: Desc, r: Boite, w: number, h: number): { left: number; top: number } {
  return { left: d.x === 'l' ? r.right - w : r.left, top: d.y === 't' ? r.bottom - h : r.top };
}

/** A key on a handle: the new size along its dimension (pixels), in the direction of the free edge. */
export function tailleClavier(d: Desc, dim: 'w' | 'h', actuelle: number, touche: string, b: Bornes): number | null {
  const plus = dim === 'w' ? (d.x === 'l' ? 'ArrowLeft' : 'ArrowRight') : d.y === 't' ? 'ArrowUp' : 'ArrowDown';
  const moins = dim === 'w' ? (d.x === 'l' ? 'ArrowRight' : 'ArrowLeft') : d.y === 't' ? 'ArrowDown' : 'ArrowUp';
  const sens = touche === plus ? 1 : touche === moins ? -1 : 0;
  if (sens === 0) return null;
  const v = actuelle + sens * TZ_PAS * (d.centre ? 2 : 1);
  return dim === 'w' ? Math.min(b.wMax, Math.max(b.wMin, v)) : Math.min(b.hMax, Math.max(b.hMin, v));
}

/** Free edges of a menu from where it ended up against its anchor. */
export function bordsMenu(menu: Boite, ancre: Boite): { x: 'l' | 'r'; y: 't' | 'b' } {
  return { x: menu.left < ancre.left - 0.5 ? 'l' : 'r', y: menu.top >= ancre.bottom - 0.5 ? 'b' : 't' };
}

/** Where the generic menu opens against its anchor. */
export function placeMenu(ancre: Boite, w: number, h: number, fenetre: { w: number; h: number }): { left: number; top: number } {
  const left = Math.min(Math.max(8, ancre.left), Math.max(8, fenetre.w - w - 8));
  let top: number;
  if (ancre.bottom + 6 + h <= fenetre.h - 8) top = ancre.bottom + 6;
  else if (ancre.top - h - 6 >= 8) top = ancre.top - h - 6;
  else top = Math.max(8, fenetre.h - h - 8);
  return { left, top };
}

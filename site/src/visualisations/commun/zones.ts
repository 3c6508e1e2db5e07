// The part of the panel a measurement view's drawing changes from one frame to the
// next. In a software-rendered web view a canvas costs its repaint in proportion to
// the area it changed (painted again, copied to the window), whatever was drawn; a
// step that changes a few pixels repaints only the rectangle around them. Rectangles
// are in device pixels; every function here compares what was drawn last with what
// will be drawn now, and records the new state.

export interface Zone {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export const zoneVide = (): Zone => ({ x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity });

export const estVide = (z: Zone): boolean => !(z.x1 > z.x0 && z.y1 > z.y0);

/** Adds the rectangle from (x0, y0) to (x1, y1) to `z`. */
export function etendre(z: Zone, x0: number, y0: number, x1: number, y1: number): void {
  if (!(x1 > x0 && y1 > y0)) return;
  z.x0 = Math.min(z.x0, x0);
  z.y0 = Math.min(z.y0, y0);
  z.x1 = Math.max(z.x1, x1);
  z.y1 = Math.max(z.y1, y1);
}

export function unir(z: Zone, o: Zone): void {
  etendre(z, o.x0, o.y0, o.x1, o.y1);
}

/** The whole pixels that hold `z` within a w × h canvas; null when none. */
export function pixelsDe(z: Zone, w: number, h: number): { x: number; y: number; w: number; h: number } | null {
  const x0 = Math.max(0, Math.floor(z.x0));
  const y0 = Math.max(0, Math.floor(z.y0));
  const x1 = Math.min(w, Math.ceil(z.x1));
  const y1 = Math.min(h, Math.ceil(z.y1));
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, w: x1 - x0, h: y1 - y0 } : null;
}

/**
 * A curve through n points across `w` (point i at x = i / (n − 1) × w, y = H − v × Hh − dy),
 * drawn as quadratic pieces with each point the control of its piece: a point moves the
 * three pieces around it, which stay within the hull of their points. Adds the rectangle
 * of the pieces whose points changed from `vu` to `v`, `marge` wider (the stroke and its
 * edge), and copies `v` into `vu`.
 */
export function zoneCourbe(z: Zone, vu: Float32Array, v: Float32Array, n: number, w: number, H: number, Hh: number, dy: number, marge: number): void {
  let a = -1;
  let b = -1;
  for (let i = 0; i < n; i++) {
    if (vu[i] !== v[i]) {
      if (a < 0) a = i;
      b = i;
    }
  }
  if (a < 0) return;
  const i0 = Math.max(0, a - 2);
  const i1 = Math.min(n - 1, b + 2);
  let bas = Infinity;
  let haut = -Infinity;
  for (let i = i0; i <= i1; i++) {
    bas = Math.min(bas, vu[i]!, v[i]!);
    haut = Math.max(haut, vu[i]!, v[i]!);
  }
  const x = (i: number): number => (n > 1 ? (i / (n - 1)) * w : 0);
  etendre(z, x(i0) - marge, H - haut * Hh - dy - marge, x(i1) + marge, H - bas * Hh - dy + marge);
  vu.set(v.subarray(0, n));
}

/** Where bar i of a bar view lies across: its left x and width. */
export type PlaceBarre = (i: number) => [number, number];

/**
 * Bars standing on y = H with their value × Hh high, each with a cap of `cap` pixels
 * `ecart` above its falling peak when the peak exceeds 0.01. Adds the rectangles of the
 * bars whose value or peak changed from (`vu`, `pu`) to (`v`, `p`): between the old and
 * the new tops and caps, or down to H when `colonne` (the whole bar's colour follows its
 * value); then records the new values.
 */
export function zoneBarres(
  z: Zone,
  vu: Float32Array,
  v: ArrayLike<number>,
  pu: Float32Array,
  p: ArrayLike<number>,
  n: number,
  place: PlaceBarre,
  H: number,
  Hh: number,
  cap: number,
  ecart: number,
  colonne: boolean,
): void {
  for (let i = 0; i < n; i++) {
    const a = vu[i]!;
    const b = v[i]!;
    const pa = pu[i]!;
    const pb = p[i]!;
    if (a === b && pa === pb) continue;
    const [x, l] = place(i);
    let y0 = Infinity;
    let y1 = -Infinity;
    if (a !== b) {
      const ta = H - Math.max(0, a * Hh);
      const tb = H - Math.max(0, b * Hh);
      y0 = Math.min(ta, tb);
      y1 = colonne ? H : Math.max(ta, tb);
    }
    if (pa !== pb) {
      for (const q of [pa, pb]) {
        if (q > 0.01) {
          const yc = H - q * Hh - ecart;
          y0 = Math.min(y0, yc - cap);
          y1 = Math.max(y1, yc);
        }
      }
    }
    etendre(z, x - 1, y0 - 1, x + l + 1, y1 + 1);
    vu[i] = b;
    pu[i] = pb;
  }
}

/**
 * The spectrogram's rows that a scroll changes: a row whose visible columns all hold one
 * level looks the same scrolled. `diff[y]` counts the neighbouring columns of row y (in
 * time order) whose levels differ; `ecrireColonneSg` keeps it while it writes a column.
 */
export function ecrireColonneSg(idx: Uint8Array, diff: Int32Array, w: number, tete: number, niveaux: Uint8Array, lignes: Zone): void {
  const H = niveaux.length;
  const suivante = (tete + 1) % w;
  const precedente = (tete - 1 + w) % w;
  for (let y = 0; y < H; y++) {
    const r = y * w;
    const avant = diff[y]!;
    // The oldest column (at the head) goes: its pair with the next one goes with it.
    if (w > 1 && idx[r + tete] !== idx[r + suivante]) diff[y]!--;
    const nv = niveaux[y]!;
    idx[r + tete] = nv;
    // The new column follows the one written before it.
    if (w > 1 && idx[r + precedente] !== nv) diff[y]!++;
    if (avant > 0 || diff[y]! > 0) etendre(lignes, 0, y, w, y + 1);
  }
}

/** A rectangle of whole device pixels. */
export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

const touche = (a: Rect, b: Rect): boolean => a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;

/**
 * The whole pixels of the zones within a w × h canvas, as rectangles that do not touch:
 * two that overlap or share an edge become the one that holds both, so that no pixel is
 * copied twice. Zones far apart (the meter at the right edge, a curve's piece at the left)
 * stay apart: together their rectangles are far smaller than the one that holds them.
 */
export function rectanglesDe(zones: readonly Zone[], w: number, h: number): Rect[] {
  const r: Rect[] = [];
  for (const z of zones) {
    if (estVide(z)) continue;
    let p = pixelsDe(z, w, h);
    if (!p) continue;
    // Merging may make a rectangle touch one it did not: merge until none does.
    for (let i = 0; i < r.length;) {
      const q = r[i]!;
      if (!touche(p, q)) {
        i++;
        continue;
      }
      const x0 = Math.min(p.x, q.x);
      const y0 = Math.min(p.y, q.y);
      p = { x: x0, y: y0, w: Math.max(p.x + p.w, q.x + q.w) - x0, h: Math.max(p.y + p.h, q.y + q.h) - y0 };
      r.splice(i, 1);
      i = 0;
    }
    r.push(p);
  }
  return r;
}

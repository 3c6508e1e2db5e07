// Drawing tools the measurement views share: type, gradients, the dB grid and
// the frequency marks, a colour per column, and a line rasterised by hand.
// Sizes are device pixels; a "unit" is one CSS pixel times the pixel ratio.

import { DB_CAL } from '../commun/index.ts';
import { memesValeurs, rasteriserTrait, tamponsTrait, TUILE, type TamponsTrait } from '../commun/trait.ts';
import type { Couleurs } from '../etat.ts';
import type { Surface } from './contrat.ts';

const MONO = "'IBM Plex Mono', ui-monospace, monospace";
export const police = (u: number, s: Readonly<Surface>): string => `${Math.round(u * s.dpr)}px ${MONO}`;

export function grad(c: CanvasRenderingContext2D, a: string, b: string, x0: number, x1: number): CanvasGradient {
  const g = c.createLinearGradient(x0, 0, Math.max(x1, x0 + 1), 0);
  g.addColorStop(0, a);
  g.addColorStop(1, b);
  return g;
}

/** `hex` (#rrggbb) at opacity `a`, as a CSS colour. */
export function alpha(hex: string, a: number): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (!m) return `rgba(128,128,128,${a})`;
  return `rgba(${parseInt(m[1]!, 16)},${parseInt(m[2]!, 16)},${parseInt(m[3]!, 16)},${a})`;
}

/** y of a true level in dB on the spectrum views' scale (the calibration lifts a full-scale sine to 0 dB). */
const yDb = (db: number, H: number): number => H - Math.min(1, Math.max(0, (db - DB_CAL + 95) / 85)) * 0.94 * H;

export function lignesDb(c: CanvasRenderingContext2D, s: Readonly<Surface>, col: Readonly<Couleurs>): void {
  const H = s.lanesH;
  c.font = police(9.5, s);
  c.textBaseline = 'bottom';
  for (const db of [0, -20, -40, -60, -80]) {
    const y = Math.round(yDb(db, H)) + 0.5;
    c.fillStyle = col.line;
    c.fillRect(0, y, s.w, 1);
    c.fillStyle = col.muted;
    c.fillText(`${db} dB`, 4 * s.dpr, y - 2 * s.dpr);
  }
}

export function reperesX(c: CanvasRenderingContext2D, s: Readonly<Surface>, col: Readonly<Couleurs>, reperes: [string, number][], unite?: string): void {
  const H = s.lanesH;
  c.font = police(9.5, s);
  c.textBaseline = 'middle';
  c.textAlign = 'center';
  const marge = 2 * s.dpr;
  for (const [t, x] of reperes) {
    c.fillStyle = col.line;
    c.fillRect(Math.round(x), 0, 1, H);
    c.fillStyle = col.muted;
    // A label near an edge is moved inside it rather than cut.
    const demi = c.measureText(t).width / 2;
    const xt = Math.max(demi + marge, Math.min(s.w - demi - marge, x));
    c.fillText(t, Math.round(xt), H + s.rulerH / 2);
  }
  if (unite) {
    c.textAlign = 'right';
    c.fillText(unite, s.w - 4 * s.dpr, H + s.rulerH / 2);
  }
  c.textAlign = 'left';
}

/** A colour per column (a gradient across), as RGBA bytes, and what it was made from. */
export interface Teintes {
  cle: string;
  px: Uint8ClampedArray;
}

export const teintesVides = (): Teintes => ({ cle: '', px: new Uint8ClampedArray(0) });

/** The colour per column of the gradient from `a` at x0 to `b` at x1, `w` columns; rebuilt into `t` when its colours or geometry change. */
export function teintes(t: Teintes, a: string, b: string, x0: number, x1: number, w: number): Uint8ClampedArray {
  const cle = `${a}|${b}|${x0}|${x1}|${w}`;
  if (cle !== t.cle) {
    const cv = document.createElement('canvas');
    cv.width = Math.max(1, w);
    cv.height = 1;
    const c = cv.getContext('2d');
    if (!c) return t.px;
    c.fillStyle = grad(c, a, b, x0, x1);
    c.fillRect(0, 0, cv.width, 1);
    t.px = c.getImageData(0, 0, cv.width, 1).data;
    t.cle = cle;
  }
  return t.px;
}

/** A line rasterised by hand (commun/trait.ts), its image, and what it was drawn from last. */
export interface Trait {
  tampons: TamponsTrait;
  image: HTMLCanvasElement | null;
  pixels: ImageData | null;
  /** `pixels` as 32-bit words. */
  mots: Uint32Array;
  /** The tiles drawn last (x0, y0, x1, y1 each): the image holds the line there. */
  tuiles: Int32Array;
  nTuiles: number;
  /** The y values, their count, the colours and the geometry the image was drawn from. */
  vu: Float32Array;
  nVu: number;
  teinte: Uint8ClampedArray | null;
  cle: string;
  /** The colours per column as words and alphas, from `teinte` at an opacity. */
  couleur: Uint32Array;
  alpha: Float64Array;
}

export const trait = (): Trait => ({
  tampons: tamponsTrait(),
  image: null,
  pixels: null,
  mots: new Uint32Array(0),
  tuiles: new Int32Array(0),
  nTuiles: 0,
  vu: new Float32Array(0),
  nVu: 0,
  teinte: null,
  cle: '',
  couleur: new Uint32Array(0),
  alpha: new Float64Array(0),
});

/**
 * Draws onto `c` the polyline through the points (j / (n - 1) x w, y[j]) as a stroke with
 * round joins, `largeur` device pixels wide, anti-aliased, in the colour of each column
 * (RGBA bytes per column) at opacity `opacite`, as the images of its tiles. The same line
 * in the same colours and size as the previous drawing is not rasterised again: its
 * tiles are drawn from the image as they are (a steady signal, a frame without new samples).
 */
export function tracer(
  c: CanvasRenderingContext2D,
  t: Trait,
  y: Float32Array,
  n: number,
  w: number,
  H: number,
  largeur: number,
  teinte: Uint8ClampedArray,
  opacite: number,
): void {
  const hIm = Math.max(1, Math.ceil(H));
  const cle = `${w}x${hIm}|${largeur}|${opacite}`;
  if (cle !== t.cle || teinte !== t.teinte || n !== t.nVu || !memesValeurs(y, t.vu, n) || !t.image) {
    const im = (t.image ??= document.createElement('canvas'));
    if (im.width !== w || im.height !== hIm) {
      im.width = w;
      im.height = hIm;
      t.pixels = null;
    }
    const ic = im.getContext('2d');
    if (!ic) return;
    if (!t.pixels) {
      t.pixels = ic.createImageData(w, hIm);
      t.mots = new Uint32Array(t.pixels.data.buffer);
    }
    if (teinte !== t.teinte || cle !== t.cle) {
      if (t.couleur.length < w) {
        t.couleur = new Uint32Array(w);
        t.alpha = new Float64Array(w);
      }
      const mots = new Uint32Array(teinte.buffer, teinte.byteOffset, teinte.length >> 2);
      for (let x = 0; x < w; x++) {
        t.couleur[x] = (mots[x] ?? 0) & 0xffffff;
        t.alpha[x] = (teinte[x * 4 + 3] ?? 0) * opacite;
      }
    }
    if (t.tuiles.length < 4 * Math.ceil(w / TUILE)) t.tuiles = new Int32Array(4 * Math.ceil(w / TUILE));
    t.nTuiles = rasteriserTrait(t.tampons, y, n, w, hIm, largeur, t.couleur, t.alpha, t.mots, t.tuiles);
    const tu = t.tuiles;
    for (let k = 0; k < t.nTuiles; k++) {
      const x0 = tu[4 * k]!;
      const y0 = tu[4 * k + 1]!;
      ic.putImageData(t.pixels, 0, 0, x0, y0, tu[4 * k + 2]! - x0, tu[4 * k + 3]! - y0);
    }
    if (t.vu.length < n) t.vu = new Float32Array(n);
    t.vu.set(y.subarray(0, n));
    t.nVu = n;
    t.teinte = teinte;
    t.cle = cle;
  }
  const im = t.image;
  for (let k = 0; k < t.nTuiles; k++) {
    const x0 = t.tuiles[4 * k]!;
    const y0 = t.tuiles[4 * k + 1]!;
    const l = t.tuiles[4 * k + 2]! - x0;
    const h = t.tuiles[4 * k + 3]! - y0;
    c.drawImage(im, x0, y0, l, h, x0, y0, l, h);
  }
}

/** What a view's own colour entry `k` is under the user's choice, else `d`. */
export const propre = (choix: { cust: Record<string, string> } | null, k: string, d: string): string => choix?.cust[k] ?? d;

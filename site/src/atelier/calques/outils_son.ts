// Reading of a layer's settings and the pieces the spectrum and shape types
// share: the smoothed spectrum (mirrored with the lows in the centre when
// asked), the beat of a shape, typed arrays kept in the layer's memory, the
// layer's colours as a table for pixel fields, a small image enlarged.

import { cvHit, cvCol, cvLvl, cvSmooth, type Calque, type CvF, type EtatCalque } from '../commun/index.ts';
import type { Ctx2D, RenduCalque, Toile } from './contrat.ts';

/** A number setting, `d` when it is not a finite number. */
export function nb(L: Calque, cle: string, d: number): number {
  const v = L[cle];
  return typeof v === 'number' && Number.isFinite(v) ? v : d;
}

/** A whole number setting within [min, max]. */
export function ent(L: Calque, cle: string, d: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(nb(L, cle, d))));
}

export const oui = (L: Calque, cle: string, d = false): boolean => (typeof L[cle] === 'boolean' ? (L[cle] as boolean) : d);
export const choix = (L: Calque, cle: string, d: string): string => (typeof L[cle] === 'string' ? (L[cle] as string) : d);

/** A typed array of `n` kept in the layer's memory under `cle` (remade when its length changes, zeroed then). */
export function tableau(S: EtatCalque, cle: string, n: number): Float32Array {
  let a = S[cle];
  if (!(a instanceof Float32Array) || a.length !== n) {
    a = new Float32Array(n);
    S[cle] = a;
  }
  return a as Float32Array;
}

/**
 * The layer's smoothed spectrum at `n` points (its smoothing setting `cle`);
 * with `sym` the lows are in the centre and the highs at both ends.
 */
export function spectre(L: Calque, F: CvF, S: EtatCalque, n: number, dt: number, sym = false, cle = 'smooth', lisse = 0.7): Float32Array {
  const smooth = nb(L, cle, lisse);
  if (!sym) return cvSmooth(L, F, S, n, smooth, dt);
  const a = cvSmooth(L, F, S, Math.ceil(n / 2), smooth, dt);
  const out = tableau(S, '_sym', n);
  for (let i = 0; i < n; i++) out[i] = a[indexSym(i, n)]!;
  return out;
}

/** The point of the half-length spectrum shown at place i of n when the lows are in the centre. */
export const indexSym = (i: number, n: number): number => Math.min(Math.ceil(n / 2) - 1, Math.floor(Math.abs(i - (n - 1) / 2)));

/** The growth of a shape that beats: 1 + hit × `grow` ("Aux coups") or 1 + level × `grow` ("Au niveau"). */
export function battement(L: Calque, F: CvF, d: number): number {
  const g = nb(L, 'grow', d);
  return 1 + g * (L['src'] === 'lvl' ? cvLvl(L, F) : cvHit(L, F));
}

/** A line width in canvas pixels from a setting in CSS pixels. */
export const trait = (L: Calque, dpr: number, d: number, cle = 'thick'): number => Math.max(0.5 * dpr, nb(L, cle, d) * dpr);

/** A small pseudo-random source (the same sequence for the same seed). */
export function hasard(graine: number): () => number {
  let a = graine >>> 0 || 1;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function rgbDe(c: string): [number, number, number] {
  const m = /^rgba?\((\d+),(\d+),(\d+)/.exec(c);
  if (m) return [+m[1]!, +m[2]!, +m[3]!];
  const h = /^hsla?\(([\d.]+),([\d.]+)%,([\d.]+)%/.exec(c);
  if (!h) return [255, 255, 255];
  const hh = +h[1]! / 360;
  const s = +h[2]! / 100;
  const l = +h[3]! / 100;
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const f = (t: number) => {
    const u = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    const v = u < 1 / 6 ? p + (q - p) * 6 * u : u < 1 / 2 ? q : u < 2 / 3 ? p + (q - p) * (2 / 3 - u) * 6 : p;
    return Math.round(v * 255);
  };
  return [f(hh + 1 / 3), f(hh), f(hh - 1 / 3)];
}

/** The layer's colours at 256 positions (r, g, b in turn), remade only when its colour settings change. */
export function palette(L: Calque, S: EtatCalque): Uint8Array {
  const cle = `${String(L.cmode)}|${String(L.c1)}|${String(L.c2)}|${String(L.span)}`;
  let p = S['_pal'];
  if (!(p instanceof Uint8Array) || S['_palCle'] !== cle) {
    p = new Uint8Array(256 * 3);
    for (let i = 0; i < 256; i++) {
      const [r, g, b] = rgbDe(cvCol(L, i / 255));
      (p as Uint8Array)[3 * i] = r;
      (p as Uint8Array)[3 * i + 1] = g;
      (p as Uint8Array)[3 * i + 2] = b;
    }
    S['_pal'] = p;
    S['_palCle'] = cle;
  }
  return p as Uint8Array;
}

/** A small image of the layer (`cw` × `ch` pixels) on a work canvas, with its pixels kept between frames. */
export interface PetiteImage {
  toile: Toile;
  ctx: Ctx2D;
  img: ImageData;
}

export function petiteImage(R: RenduCalque, S: EtatCalque, nom: string, cw: number, ch: number): PetiteImage | null {
  const toile = R.toile(nom, cw, ch);
  const ctx = toile.getContext('2d') as Ctx2D | null;
  if (!ctx) return null;
  let img = S[`_img${nom}`] as ImageData | undefined;
  if (!img || img.width !== cw || img.height !== ch) {
    img = ctx.createImageData(cw, ch);
    S[`_img${nom}`] = img;
  }
  return { toile, ctx, img };
}

/** Puts the small image's pixels on its canvas and draws it enlarged (smoothed) over `w` × `h`. */
export function agrandir(ctx: Ctx2D, p: PetiteImage, w: number, h: number): void {
  p.ctx.putImageData(p.img, 0, 0);
  ctx.imageSmoothingEnabled = true;
  ctx.drawImage(p.toile, 0, 0, p.img.width, p.img.height, 0, 0, w, h);
}

/** A regular polygon (or a circle for fewer than 3 sides) added to the current path. */
export function polygone(ctx: Ctx2D, cx: number, cy: number, r: number, cotes: number, a0 = -Math.PI / 2): void {
  if (cotes < 3) {
    ctx.moveTo(cx + r, cy);
    ctx.arc(cx, cy, Math.max(0, r), 0, Math.PI * 2);
    return;
  }
  for (let i = 0; i <= cotes; i++) {
    const a = a0 + (i / cotes) * Math.PI * 2;
    if (i === 0) ctx.moveTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
    else ctx.lineTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
  }
  ctx.closePath();
}

/** A smooth curve through the points (quadratic segments through the midpoints), added to the current path. */
export function courbe(ctx: Ctx2D, xs: Float32Array, ys: Float32Array, n: number, suite = false): void {
  if (n < 1) return;
  if (suite) ctx.lineTo(xs[0]!, ys[0]!);
  else ctx.moveTo(xs[0]!, ys[0]!);
  for (let i = 1; i < n - 1; i++) ctx.quadraticCurveTo(xs[i]!, ys[i]!, (xs[i]! + xs[i + 1]!) / 2, (ys[i]! + ys[i + 1]!) / 2);
  if (n > 1) ctx.lineTo(xs[n - 1]!, ys[n - 1]!);
}

/** Where the layer's second colour lies: 1, or half-way round in rainbow mode (where 1 comes back to the first). */
export const u2 = (L: Calque): number => (L.cmode === 'rainbow' ? 0.5 : 1);

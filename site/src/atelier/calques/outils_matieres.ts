// Drawing helpers of the texture, own and composing layer types: settings
// read safely, typed arrays and particle swarms kept in the layer's memory,
// colour buckets, small shapes, soft sprites and decoded images.

import { cvCol, type Calque, type EtatCalque } from '../commun/index.ts';
import type { Ctx2D, RenduCalque, Toile } from './contrat.ts';

export { cvGrad } from './outils.ts';

/** A numeric setting of the layer, `d` when it is not a finite number. */
export function nb(L: Calque, cle: string, d: number): number {
  const v = L[cle];
  return typeof v === 'number' && Number.isFinite(v) ? v : d;
}

/** A text setting of the layer, `d` when it is not a text. */
export const txt = (L: Calque, cle: string, d: string): string => (typeof L[cle] === 'string' ? (L[cle] as string) : d);

/** A numeric array of the layer's memory, made again when its length changes. */
export function tableau(S: EtatCalque, cle: string, n: number): Float32Array {
  const a = S[cle];
  if (a instanceof Float32Array && a.length === n) return a;
  const b = new Float32Array(n);
  S[cle] = b;
  return b;
}

/**
 * A swarm of particles kept in the layer's memory: `k` numbers per particle in
 * one typed array, at most `cap` alive, the dead replaced by the last one.
 */
export interface Essaim {
  p: Float32Array;
  n: number;
  cap: number;
  k: number;
  /** Fraction of a particle carried over to the next frame's spawning. */
  reste: number;
}

export function essaim(S: EtatCalque, cle: string, cap: number, k: number): Essaim {
  const e = S[cle] as Essaim | undefined;
  if (e && e.cap === cap && e.k === k) return e;
  const neuf: Essaim = { p: new Float32Array(cap * k), n: 0, cap, k, reste: 0 };
  S[cle] = neuf;
  return neuf;
}

/** The index of a new particle's first number, or −1 when the swarm is full. */
export function naitre(e: Essaim): number {
  if (e.n >= e.cap) return -1;
  return e.n++ * e.k;
}

/** Removes particle `i` (its index, not its offset): the last one takes its place. */
export function mourir(e: Essaim, i: number): void {
  e.n--;
  if (i !== e.n) e.p.copyWithin(i * e.k, e.n * e.k, e.n * e.k + e.k);
}

/** How many particles a continuous rate gives this frame (the fractions carried over). */
export function aNaitre(e: Essaim, parSeconde: number, dt: number): number {
  const x = e.reste + Math.max(0, parSeconde) * dt;
  const k = Math.floor(x);
  e.reste = x - k;
  return k;
}

/** The layer's colours at `n` places 0..1, with opacity `a`: strings made once per frame for the buckets. */
export function teintes(L: Calque, S: EtatCalque, n: number, a = 1): string[] {
  const cle = `${L.cmode}|${L.c1}|${L.c2}|${L.span}|${n}|${a}`;
  const deja = S['_teintes'] as { cle: string; v: string[] } | undefined;
  if (deja && deja.cle === cle) return deja.v;
  const v: string[] = [];
  for (let i = 0; i < n; i++) v.push(cvCol(L, n > 1 ? i / (n - 1) : 0, a));
  S['_teintes'] = { cle, v };
  return v;
}

/** Red, green and blue 0..255 of the layer's colour at u. */
export function rgbCalque(L: Calque, u: number, sortie: Float32Array | number[], o = 0): void {
  if (L.cmode === 'rainbow') {
    const span = nb(L, 'span', 1);
    const h = ((((u * 360 * span) % 360) + 360) % 360) / 360;
    hslRgb(h, 0.95, 0.62, sortie, o);
    return;
  }
  const a = hex(L.c1);
  const b = L.cmode === 'one' ? a : hex(L.c2);
  const k = Math.min(1, Math.max(0, u));
  sortie[o] = ((a >> 16) & 255) + (((b >> 16) & 255) - ((a >> 16) & 255)) * k;
  sortie[o + 1] = ((a >> 8) & 255) + (((b >> 8) & 255) - ((a >> 8) & 255)) * k;
  sortie[o + 2] = (a & 255) + ((b & 255) - (a & 255)) * k;
}

function hex(c: unknown): number {
  return typeof c === 'string' && /^#[0-9a-f]{6}$/i.test(c) ? parseInt(c.slice(1), 16) : 0xffffff;
}

function hslRgb(h: number, s: number, l: number, o: Float32Array | number[], i: number): void {
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const f = (t: number): number => {
    const u = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (u < 1 / 6) return p + (q - p) * 6 * u;
    if (u < 1 / 2) return q;
    if (u < 2 / 3) return p + (q - p) * (2 / 3 - u) * 6;
    return p;
  };
  o[i] = f(h + 1 / 3) * 255;
  o[i + 1] = f(h) * 255;
  o[i + 2] = f(h - 1 / 3) * 255;
}

/** A 2D context of a work canvas. */
export const ctxDe = (t: Toile): Ctx2D | null => t.getContext('2d') as Ctx2D | null;

/** A small random generator with its own seed (the same figure every time for a seed). */
export function graine(s: number): () => number {
  let a = s >>> 0 || 1;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Adds a small shape of radius `s` at (x, y) to the current path (strokes for "spark" and "ring"). */
export function forme(ctx: Ctx2D, shape: string, x: number, y: number, s: number, vx = 0, vy = 0): void {
  switch (shape) {
    case 'square':
      ctx.rect(x - s, y - s, 2 * s, 2 * s);
      return;
    case 'spark': {
      const v = Math.hypot(vx, vy) || 1;
      const l = s * 3;
      ctx.moveTo(x, y);
      ctx.lineTo(x - (vx / v) * l, y - (vy / v) * l);
      return;
    }
    case 'ring':
      ctx.moveTo(x + s, y);
      ctx.arc(x, y, s, 0, 2 * Math.PI);
      return;
    case 'heart':
      ctx.moveTo(x, y + s);
      ctx.bezierCurveTo(x - 1.6 * s, y - 0.2 * s, x - 0.8 * s, y - 1.3 * s, x, y - 0.5 * s);
      ctx.bezierCurveTo(x + 0.8 * s, y - 1.3 * s, x + 1.6 * s, y - 0.2 * s, x, y + s);
      return;
    case 'star':
      for (let i = 0; i < 10; i++) {
        const a = -Math.PI / 2 + (i * Math.PI) / 5;
        const r = i % 2 ? s * 0.45 : s * 1.2;
        if (i) ctx.lineTo(x + Math.cos(a) * r, y + Math.sin(a) * r);
        else ctx.moveTo(x + Math.cos(a) * r, y + Math.sin(a) * r);
      }
      ctx.closePath();
      return;
    case 'note':
      ctx.moveTo(x + s * 0.6, y + s * 0.5);
      ctx.ellipse(x, y + s * 0.5, s * 0.6, s * 0.42, -0.4, 0, 2 * Math.PI);
      ctx.rect(x + s * 0.42, y - s * 1.6, s * 0.22, s * 2.1);
      ctx.rect(x + s * 0.42, y - s * 1.6, s * 0.8, s * 0.3);
      return;
    default:
      ctx.moveTo(x + s, y);
      ctx.arc(x, y, s, 0, 2 * Math.PI);
  }
}

/** Shapes drawn by stroking rather than filling. */
export const TRACEES = new Set(['spark', 'ring']);

/** A decoded image: what drawImage takes, with its size. */
export type ImageDecodee = CanvasImageSource & { width: number; height: number };

/**
 * The layer's image (a data URL) once decoded, else null: decoding is started
 * the first time a URL is seen and kept in the layer's memory under `cle`.
 */
export function imageDecodee(S: EtatCalque, cle: string, url: string): ImageDecodee | null {
  const e = S[cle] as { url: string; img: ImageDecodee | null; ok: boolean } | undefined;
  if (e && e.url === url) return e.ok ? e.img : null;
  const entree: { url: string; img: ImageDecodee | null; ok: boolean } = { url, img: null, ok: false };
  S[cle] = entree;
  if (!url || typeof Image === 'undefined') return null;
  const img = new Image();
  img.onload = () => {
    entree.ok = img.naturalWidth > 0;
  };
  img.src = url;
  entree.img = img;
  return null;
}

/** Side of one soft disc of a sprite sheet. */
export const SPRITE = 64;

/** A sprite sheet of `n` soft discs in the layer's colours, side by side, made again when the colours change. */
export function feuilleDouce(L: Calque, S: EtatCalque, R: RenduCalque, nom: string, n: number): Toile | null {
  const cols = teintes(L, S, n);
  const t = R.toile(nom, SPRITE * n, SPRITE);
  if (S['_feuille'] === cols && S['_feuilleToile'] === t) return t;
  const c = ctxDe(t);
  if (!c) return null;
  c.clearRect(0, 0, SPRITE * n, SPRITE);
  for (let i = 0; i < n; i++) {
    const g = c.createRadialGradient(SPRITE * (i + 0.5), SPRITE / 2, 0, SPRITE * (i + 0.5), SPRITE / 2, SPRITE / 2);
    g.addColorStop(0, cols[i]!);
    g.addColorStop(0.4, cols[i]!.replace(/^rgb\((.*)\)$/, 'rgba($1,0.45)').replace(/^hsl\((.*)\)$/, 'hsla($1,0.45)'));
    g.addColorStop(1, 'rgba(0,0,0,0)');
    c.fillStyle = g;
    c.fillRect(SPRITE * i, 0, SPRITE, SPRITE);
  }
  S['_feuille'] = cols;
  S['_feuilleToile'] = t;
  return t;
}

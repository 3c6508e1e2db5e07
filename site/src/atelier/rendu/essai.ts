// The renderer for the end-to-end tests and the benchmark: draws a creation
// on a canvas of its own from the demonstration signal, times it, and reads
// its pixels back (the tests check colours, the canvas filter being absent).

import { cvFeatures, cvNewF, type Creation, type CvF } from '../commun/index.ts';
import { cvState, ctx2d, toile, type EtatRendu } from './etat.ts';
import { cacheCadre, cvRenderFit } from './joueur.ts';
import { cvRender } from './rendu.ts';
import { cvThumb } from './vignettes.ts';

interface Essai {
  cv: HTMLCanvasElement | null;
  F: CvF;
  S: EtatRendu;
  /** The last drawing's creation, its next frame's time and its framing, for `suite`. */
  c: Creation | null;
  t: number;
  q: number | undefined;
}
const E: Essai = { cv: null, F: cvNewF(), S: cvState(), c: null, t: 0, q: undefined };

declare global {
  /** The renderer for the end-to-end tests, which drive the page through execute-script. */
  var __ulmaRendu:
    | {
        rendre(c: Creation, w: number, h: number, images?: number, debutMs?: number, q?: number): { ms: number };
        suite(images: number): { ms: number };
        vide(w: number, h: number, images?: number): { ms: number };
        pixel(x: number, y: number): number[];
        teintes(): { rouge: number; cyan: number; vert: number; bleu: number; autres: number };
        allumes(seuil: number): number;
        empreinte(): string;
        image(): string;
        vignette(c: Creation, cle: string): string;
      }
    | undefined;
}

/**
 * Draws `images` frames 33 ms apart from `debutMs` of the demonstration, with a fresh state;
 * mean ms per frame. With `q`, through the player's framing at quality `q`.
 */
function rendre(c: Creation, w: number, h: number, images = 1, debutMs = 4000, q?: number): { ms: number } {
  E.cv = toile(w, h);
  E.F = cvNewF();
  E.S = cvState();
  Object.assign(E, { c, t: debutMs, q });
  return suite(images);
}

/** Draws `images` more frames of the last drawing, from its state, 33 ms apart; mean ms per frame. */
function suite(images: number): { ms: number } {
  const { cv, c } = E;
  if (!cv || !c) return { ms: 0 };
  const cache = cacheCadre();
  const ctx = ctx2d(cv);
  let total = 0;
  for (let i = 0; i < images; i++) {
    cvFeatures(false, E.t, E.F);
    E.t += 33;
    const t0 = performance.now();
    if (E.q === undefined) cvRender(ctx, cv.width, cv.height, c, E.F, E.S, 1);
    else cvRenderFit(ctx, cv.width, cv.height, c, E.F, E.S, 1, cache, E.q);
    total += performance.now() - t0;
  }
  // Read one pixel: the drawing is done when the time is taken.
  ctx.getImageData(0, 0, 1, 1);
  return { ms: total / Math.max(1, images) };
}

/** The anchor of the benchmark: the same frames clearing and filling an empty canvas of that size. */
function vide(w: number, h: number, images = 1): { ms: number } {
  const cv = toile(w, h);
  const ctx = ctx2d(cv);
  const t0 = performance.now();
  for (let i = 0; i < images; i++) {
    ctx.clearRect(0, 0, w, h);
    ctx.fillStyle = '#06080d';
    ctx.fillRect(0, 0, w, h);
  }
  ctx.getImageData(0, 0, 1, 1);
  return { ms: (performance.now() - t0) / Math.max(1, images) };
}

function pixel(x: number, y: number): number[] {
  if (!E.cv) return [];
  return Array.from(ctx2d(E.cv).getImageData(Math.round(x), Math.round(y), 1, 1).data);
}

/**
 * Counts the saturated pixels of the last drawing (brightest channel at least 60, the
 * weakest under half of it) by hue family: red, cyan, green, blue, or another.
 */
function teintes(): { rouge: number; cyan: number; vert: number; bleu: number; autres: number } {
  const n = { rouge: 0, cyan: 0, vert: 0, bleu: 0, autres: 0 };
  if (!E.cv) return n;
  const d = ctx2d(E.cv).getImageData(0, 0, E.cv.width, E.cv.height).data;
  for (let i = 0; i < d.length; i += 4) {
    const r = d[i]!;
    const g = d[i + 1]!;
    const b = d[i + 2]!;
    const mx = Math.max(r, g, b);
    if (mx < 60 || Math.min(r, g, b) > mx / 2) continue;
    const fort = (v: number): boolean => v > 0.75 * mx;
    const faible = (v: number): boolean => v < 0.4 * mx;
    if (fort(r) && faible(g) && faible(b)) n.rouge++;
    else if (faible(r) && fort(g) && fort(b)) n.cyan++;
    else if (faible(r) && fort(g) && faible(b)) n.vert++;
    else if (faible(r) && faible(g) && fort(b)) n.bleu++;
    else n.autres++;
  }
  return n;
}

/** Pixels of the last drawing whose brightest channel exceeds `seuil`. */
function allumes(seuil: number): number {
  if (!E.cv) return 0;
  const d = ctx2d(E.cv).getImageData(0, 0, E.cv.width, E.cv.height).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) if (Math.max(d[i]!, d[i + 1]!, d[i + 2]!) > seuil) n++;
  return n;
}

/** A hash of every pixel of the last drawing: two equal hashes, two equal pictures. */
function empreinte(): string {
  if (!E.cv) return '';
  const d = ctx2d(E.cv).getImageData(0, 0, E.cv.width, E.cv.height).data;
  let h = 0x811c9dc5;
  for (let i = 0; i < d.length; i++) h = Math.imul(h ^ d[i]!, 0x01000193) >>> 0;
  return h.toString(16);
}

/** The renderer's test hook (the Atelier's texts, which the thumbnails write, are added with the area's). */
export function installerEssaiRendu(): void {
  globalThis.__ulmaRendu = {
    rendre,
    suite,
    vide,
    pixel,
    teintes,
    allumes,
    empreinte,
    image: () => E.cv?.toDataURL('image/png') ?? '',
    vignette: (c, cle) => cvThumb(c, cle),
  };
}

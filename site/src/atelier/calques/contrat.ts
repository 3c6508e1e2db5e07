// What a layer type's drawing receives and gives: the layer's canvas, its
// size, the layer with its settings (modulations applied), the frame's sound
// features, the layer's own memory and the device pixel ratio, and the
// renderer's services. One file per type exports its drawing; `liste.ts`
// holds them by id.

import type { Calque, CvF, EtatCalque } from '../commun/index.ts';

export type Toile = HTMLCanvasElement | OffscreenCanvas;
export type Ctx2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** The renderer's services lent to a layer for one frame. */
export interface RenduCalque {
  /** What the layers below have drawn so far (the trail canvas), for the types that copy it. */
  dessous: Toile | null;
  /** A thumbnail or still picture is being computed: scenes show their stored picture, nothing heavy runs. */
  vignette: boolean;
  /** Draws `src` on `ctx` blurred by `px` pixels (through the image-effects module: the canvas filter is not available here). */
  flou(ctx: Ctx2D, src: Toile, px: number, x?: number, y?: number, w?: number, h?: number): void;
  /** Draws `src` on `ctx` with its hue turned by `deg` degrees (through the image-effects module). */
  teinte(ctx: Ctx2D, src: Toile, deg: number): void;
  /** A work canvas of the layer, kept between frames by name (made or resized on demand). */
  toile(nom: string, w: number, h: number): Toile;
  /** The translation of a French label the layer writes on its picture (a note's name); the label itself without it. */
  tl?: (label: string) => string;
  /** The player's scenes, for the scene layer; none where the page's scenes are not at hand. */
  scene?: ScenesCalque;
}

/** The player's scenes drawn inside a layer, on a memory the layer keeps. */
export interface ScenesCalque {
  /** A new memory of a scene (its view state, its base image's key). */
  memoire(): object;
  /**
   * Draws scene `id` at w × h on a black background with the colours `deux` (null: the
   * player's), its base image on `base` (a work canvas of that size), one step when `pas`;
   * false for an id of no scene.
   */
  peindre(
    ctx: Ctx2D,
    w: number,
    h: number,
    dpr: number,
    id: string,
    memoire: object,
    o: { deux: readonly [string, string] | null; now: number; pas: boolean; base: Toile },
  ): boolean;
  /** Draws the scene's still picture covering w × h. */
  couvrir(ctx: Ctx2D, w: number, h: number, id: string, deux: readonly [string, string] | null): void;
}

export interface DessinCalque {
  /**
   * Draws the layer on its cleared canvas. Positions `x`, `y` are fractions of
   * the width and of the height from the bottom; sizes are fractions of
   * min(w, h) unless said.
   */
  draw(ctx: Ctx2D, w: number, h: number, L: Calque, F: CvF, S: EtatCalque, dpr: number, R: RenduCalque): void;
  /** The type's icon for the add menu and the layer list: drawn in a square of side `s`, in colour `c`. */
  ico(ctx: Ctx2D, s: number, c: string): void;
}

/** A type without its drawing yet draws nothing. */
export const SANS_DESSIN: DessinCalque = {
  draw() {},
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.strokeRect(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
  },
};

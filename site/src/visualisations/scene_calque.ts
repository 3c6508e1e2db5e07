// One of the player's scenes drawn inside another canvas (an Atelier layer): on
// a state the caller keeps, at the caller's size, on a black background, with
// the colours it is given and none of the user's per-view choices. The panel's
// own view, its state and its canvases are not touched.

import { cfg, decimaleLangue } from '../cadre/index.ts';
import { audio } from '../lecture/index.ts';
import { frappesLues } from './analyses_page.ts';
import { A, COL, MUS, type Couleurs } from './etat.ts';
import { notesLues } from './notes_lues.ts';
import { reglagesValides, type ArgsVue, type Surface, type Vue } from './vues/contrat.ts';
import { REGISTRE } from './vues/liste.ts';
import { peindreVignette, trameDemo, VIGNETTE } from './vues/vignette.ts';

/** What a scene keeps between the frames of one caller: the view, its state, its base image's key. */
export interface MemoireScene {
  vue: Vue | null;
  etat: unknown;
  cleFond: string;
  /** Page clock (ms) of the last step, so that a scene steps once per frame. */
  pas: number;
}

export const memoireScene = (): MemoireScene => ({ vue: null, etat: undefined, cleFond: '', pas: NaN });

/** Ends the scene's state (its work canvases are let go). */
export function finirScene(m: MemoireScene): void {
  m.vue?.fin?.(m.etat);
  m.vue = null;
  m.etat = undefined;
  m.cleFond = '';
}

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** The colour set lent to a scene: the player's, on black, with the two colours given. */
function couleurs(deux: readonly [string, string] | null): Couleurs {
  const c = { ...COL, bg: '#000000' };
  if (deux) [c.a, c.b] = deux;
  return c;
}

/** The scene's stored pictures by id and colours (the chooser's thumbnail, painted on black). */
const IMAGES = new Map<string, HTMLCanvasElement>();

/** The still picture of scene `id` (192 × 108), painted once per colours; null for an id of no scene. */
export function imageScene(id: string, deux: readonly [string, string] | null): HTMLCanvasElement | null {
  const v = REGISTRE.vue(id);
  if (!v || v.genre !== 'scene') return null;
  const col = couleurs(deux);
  const cle = `${id}|${col.a}|${col.b}`;
  let cv = IMAGES.get(cle);
  if (cv) return cv;
  cv = Object.assign(document.createElement('canvas'), { width: VIGNETTE.w, height: VIGNETTE.h });
  const c = cv.getContext('2d');
  if (!c) return null;
  if (IMAGES.size > 64) IMAGES.clear();
  try {
    peindreVignette(c, v, VIGNETTE, col, trameDemo(), MUS, decimaleLangue());
  } catch (e) {
    console.warn(`[Ulma] vignette « ${id} » :`, e);
  }
  IMAGES.set(cle, cv);
  return cv;
}

/** Draws the still picture of scene `id` covering w × h. */
export function couvrirImageScene(c: Ctx, w: number, h: number, id: string, deux: readonly [string, string] | null): void {
  const img = imageScene(id, deux);
  if (!img) return;
  const k = Math.max(w / img.width, h / img.height);
  const lw = img.width * k;
  const lh = img.height * k;
  c.drawImage(img, (w - lw) / 2, (h - lh) / 2, lw, lh);
}

/** The instant scenes are drawn at instead of the player's (a video export's frame), NaN for the player's. */
const INSTANT = { pos: NaN, duree: NaN };

/** Runs `f` with the scene layers drawn at `pos` of a track of `duree` s, then at the player's again. */
export function avecInstantScenes<T>(pos: number, duree: number, f: () => T): T {
  const avant = { ...INSTANT };
  INSTANT.pos = pos;
  INSTANT.duree = duree;
  try {
    return f();
  } finally {
    Object.assign(INSTANT, avant);
  }
}

/**
 * Draws scene `id` on `c` (w × h device px, pixel ratio `dpr`): its base image on `base`
 * (a work canvas of the caller's, of that size, rebuilt when the size or colours change),
 * one step when `pas` and not yet at this clock `now`, then its drawing. False for an id
 * of no scene.
 */
export function peindreScene(
  c: Ctx,
  w: number,
  h: number,
  dpr: number,
  id: string,
  m: MemoireScene,
  o: { deux: readonly [string, string] | null; now: number; pas: boolean; base: HTMLCanvasElement | OffscreenCanvas },
): boolean {
  const v = REGISTRE.vue(id);
  if (!v || v.genre !== 'scene') return false;
  if (m.vue !== v) {
    finirScene(m);
    m.vue = v;
    m.etat = v.etat();
  }
  const s: Surface = { w, h, dpr, lanesH: h, rulerH: 0 };
  const col = couleurs(o.deux);
  const a: ArgsVue<unknown> = {
    s,
    col,
    A,
    mus: MUS,
    etat: m.etat,
    now: o.now,
    pos: Number.isFinite(INSTANT.pos) ? INSTANT.pos : audio.currentTime || 0,
    duree: Number.isFinite(INSTANT.pos) ? Math.max(0, INSTANT.duree || 0) : Number.isFinite(audio.duration) && audio.duration > 0 ? audio.duration : 0,
    frappes: frappesLues(),
    notesLues: notesLues(),
    joue: o.pas,
    dec: decimaleLangue(),
    scene: true,
    choix: null,
    reglages: reglagesValides(v.reglages, cfg),
  };
  const cleFond = `${w}x${h}|${dpr}|${col.a}|${col.b}|${col.line}`;
  const base = o.base;
  const bc = base.getContext('2d') as Ctx | null;
  if (!bc) return false;
  if (m.cleFond !== cleFond) {
    if (m.cleFond) v.taille?.(a);
    m.cleFond = cleFond;
    bc.save();
    bc.setTransform(1, 0, 0, 1, 0, 0);
    bc.fillStyle = '#000000';
    bc.fillRect(0, 0, w, h);
    try {
      v.fond?.(bc as CanvasRenderingContext2D, a);
    } finally {
      bc.restore();
    }
  }
  if (o.pas && m.pas !== o.now) {
    m.pas = o.now;
    v.pas?.(a);
  }
  c.save();
  try {
    c.drawImage(base, 0, 0);
    v.dessin(c as CanvasRenderingContext2D, a);
  } finally {
    c.restore();
  }
  return true;
}

// The creations in the player: the framing (a wide band shows the middle of a
// 16:9 frame when asked), the automatic quality (a reduced image enlarged
// when frames come late), the player's own state, and the sound it is fed.

import { cqFrame, cqNew, cqReset, CVF, cvFeatures, type Creation, type CvF, type Qualite, type SonLu } from '../commun/index.ts';
import type { Musique } from '../../visualisations/commun/index.ts';
import { musiqueLecteur, trameLecteur } from '../../visualisations/index.ts';
import { aLaTaille, ctx2d, cvState, viderEtat, type EtatRendu } from './etat.ts';
import { cvRender } from './rendu.ts';

/** What a fitted drawing keeps: its work canvases. */
export interface CacheCadre {
  bande: HTMLCanvasElement | null;
  reduite: HTMLCanvasElement | null;
}
export const cacheCadre = (): CacheCadre => ({ bande: null, reduite: null });

/**
 * Draws `creation` to fit w × h: in "crop" mode a band wider than 1.9 : 1 is the middle of a
 * 16:9 frame; with q < 1 the frame is computed at w × q by h × q and enlarged with smoothing.
 */
export function cvRenderFit(
  ctx: CanvasRenderingContext2D,
  w: number,
  h: number,
  creation: Creation,
  F: CvF,
  S: EtatRendu,
  dpr: number,
  cache: CacheCadre,
  q = 1,
): void {
  const recadre = creation.fx.bandFit === 'crop' && w / Math.max(1, h) > 1.9;
  const cw = w;
  const ch = recadre ? Math.round((w * 9) / 16) : h;
  if (!recadre && q >= 1) {
    cvRender(ctx, w, h, creation, F, S, dpr);
    return;
  }
  const rw = Math.max(1, Math.round(cw * Math.min(1, q)));
  const rh = Math.max(1, Math.round(ch * Math.min(1, q)));
  cache.reduite = aLaTaille(cache.reduite, rw, rh);
  cvRender(ctx2d(cache.reduite), rw, rh, creation, F, S, dpr * Math.min(1, q));
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'copy';
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  const k = rw / cw;
  if (recadre) ctx.drawImage(cache.reduite, 0, ((ch - h) / 2) * k, rw, h * k, 0, 0, w, h);
  else ctx.drawImage(cache.reduite, 0, 0, rw, rh, 0, 0, w, h);
  ctx.restore();
}

/** The player's automatic quality, with its reduced canvas. */
export const CQ: Qualite & { cache: CacheCadre; dernier: number } = { ...cqNew(), cache: cacheCadre(), dernier: NaN };
/** The player's render state. */
export const CVM: EtatRendu = cvState();

/** The visualisation changed: quality back to 1, the player's drawing forgotten. */
export function resetCrea(): void {
  cqReset(CQ);
  CQ.dernier = NaN;
  viderEtat(CVM);
}

/** The player's frame of a creation at `now` ms (its features computed by the step before, in `CVF`). */
export function drawCrea(ctx: CanvasRenderingContext2D, w: number, h: number, creation: Creation, dpr: number, now: number): void {
  if (Number.isFinite(CQ.dernier)) cqFrame(CQ, now - CQ.dernier, now);
  CQ.dernier = now;
  cvRenderFit(ctx, w, h, creation, CVF, CVM, dpr, CQ.cache, CQ.q);
}

/** What the player's frame hands the features step (the frame record, the music measures, the play position). */
export interface TrameLue {
  freq: ArrayLike<number>;
  sr: number;
  tdL: ArrayLike<number>;
  tdR: ArrayLike<number>;
}
export function sonLu(A: TrameLue, mus: Musique | null, pos: number, dur: number, rec: SonLu['rec'] = null): SonLu {
  return { freq: A.freq, sr: A.sr, tdL: A.tdL, tdR: A.tdR, mus, pos, dur, rec };
}

/** The player's step for a creation: the shared features, with the creation's kick sensitivity. */
export function pasCrea(creation: Creation, live: boolean, now: number, son: SonLu | null, studio = false): CvF {
  const ks = typeof creation.fx.kickSens === 'number' ? creation.fx.kickSens : 1;
  return cvFeatures(live, now, CVF, son, { ks, studio });
}

/** The player's own frame and music measures (the Atelier's preview while a track plays). */
export const sonDuLecteur = (pos: number, dur: number, rec: SonLu['rec'] = null): SonLu => sonLu(trameLecteur, musiqueLecteur, pos, dur, rec);

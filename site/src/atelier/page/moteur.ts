// The renderer the page draws creations with: the features record, the render
// state and the drawing of one frame. This is the plain form used until the full
// renderer (trail, effects, compositing, quality) takes its place under the same
// names: background, then the layers from the back to the front, each on its own
// canvas, placed with its opacity and blend.

import { cvNewF, CV_BANDS, CV_N, CV_ONDE, type Calque, type Creation, type CvF, type EtatCalque } from '../commun/index.ts';
import { dessinCalque, type Ctx2D, type RenduCalque, type Toile } from '../calques/index.ts';

export interface EtatRendu {
  calques: Map<string, EtatCalque>;
  toiles: Map<string, Toile>;
  couche: HTMLCanvasElement | null;
  dessous: HTMLCanvasElement | null;
  erreurs: Set<string>;
  /** A thumbnail is computed with this state. */
  vignette: boolean;
}

export const cvState = (vignette = false): EtatRendu => ({ calques: new Map(), toiles: new Map(), couche: null, dessous: null, erreurs: new Set(), vignette });

/** The features record shared by the player and the Atelier. */
export const CVF: CvF = cvNewF();

const toile = (t: HTMLCanvasElement | null, w: number, h: number): HTMLCanvasElement => {
  const c = t ?? document.createElement('canvas');
  if (c.width !== w) c.width = w;
  if (c.height !== h) c.height = h;
  return c;
};

/** The features at `now` (ms): the demonstration signal at 118 BPM when nothing plays. */
export function cvFeatures(live: boolean, now: number, F: CvF): void {
  const t = now / 1000;
  F.dt = Math.min(0.1, Math.max(0, t - F.t));
  F.pt = F.t;
  F.t = t;
  F.demo = !live;
  const beat = (t * 118) / 60;
  const kick = Math.exp(-7 * (beat % 1));
  const hat = Math.exp(-14 * ((2 * beat + 0.5) % 1));
  const snare = Math.exp(-9 * ((((beat - 1) % 2) + 2) % 2));
  for (let i = 0; i < CV_N; i++) {
    const u = i / (CV_N - 1);
    const v =
      0.5 -
      0.22 * u +
      0.85 * kick * Math.max(0, 1 - Math.abs(u - 0.1) / 0.13) +
      0.5 * hat * Math.max(0, (u - 0.76) / 0.24) +
      0.5 * snare * Math.max(0, 1 - Math.abs(u - 0.62) / 0.14) +
      0.2 * (0.5 + 0.5 * Math.sin(38 * u + 2.1 * t)) * Math.max(0, 1 - Math.abs(u - 0.45) / 0.3);
    F.prev[i] = F.spec[i]!;
    F.spec[i] = Math.min(1, Math.max(0, v * (0.78 + 0.22 * Math.sin(0.37 * t + 5 * u))));
  }
  for (let i = 0; i < CV_ONDE; i++) {
    const x = i / CV_ONDE;
    const a = 0.3 + 0.4 * kick;
    F.wave[i] = a * (0.6 * Math.sin(2 * Math.PI * 3 * x + t) + 0.3 * Math.sin(2 * Math.PI * 11 * x - 2 * t) + 0.1 * Math.sin(2 * Math.PI * 37 * x));
    F.waveR[i] = a * (0.6 * Math.sin(2 * Math.PI * 3 * x + t + 0.4) + 0.3 * Math.sin(2 * Math.PI * 11 * x - 2 * t));
  }
  for (const k of Object.keys(CV_BANDS)) F.lv[k] = 0.4 + 0.4 * (k === 'bass' || k === 'sub' ? kick : k === 'high' || k === 'air' ? hat : 0.5 * (kick + snare));
  if (kick > 0.95 && t - F.lastKick > 0.2) {
    F.lastKick = t;
    F.kc++;
    F.kr = Math.random() * 2 - 1;
  }
  F.kick = kick;
  F.hat = hat;
  F.snare = snare;
  F.att = Math.max(kick, snare);
  if (hat > 0.95) F.lastHat = t;
  if (snare > 0.95) F.lastSnare = t;
  if (F.att > 0.95) F.lastAtt = t;
  F.per = 60 / 118;
  F.bc = beat;
  F.prog = (t / 90) % 1;
  F.push += F.dt * F.lv['all']! ** 1.5 * 2;
}

const BLENDS: Record<string, GlobalCompositeOperation> = {
  normal: 'source-over',
  add: 'lighter',
  screen: 'screen',
  multiply: 'multiply',
  difference: 'difference',
  overlay: 'overlay',
  lighten: 'lighten',
  exclusion: 'exclusion',
  mask: 'destination-in',
  cut: 'destination-out',
};

function fond(c: Ctx2D, w: number, h: number, cr: Creation): void {
  if (cr.bg.mode === 'solid') c.fillStyle = cr.bg.c1;
  else {
    const g = cr.bg.mode === 'h' ? c.createLinearGradient(0, 0, w, 0) : c.createLinearGradient(0, 0, 0, h);
    g.addColorStop(0, cr.bg.c1);
    g.addColorStop(1, cr.bg.c2);
    c.fillStyle = g;
  }
  c.fillRect(0, 0, w, h);
}

/** Draws one frame of creation `cr` on `ctx` (w × h device px). */
export function cvRender(ctx: Ctx2D, w: number, h: number, cr: Creation, F: CvF, S: EtatRendu, dpr: number): void {
  w = Math.max(1, Math.round(w));
  h = Math.max(1, Math.round(h));
  const dessous = (S.dessous = toile(S.dessous, w, h));
  const dc = dessous.getContext('2d')!;
  dc.globalCompositeOperation = 'source-over';
  dc.globalAlpha = 1;
  fond(dc, w, h, cr);
  const couche = (S.couche = toile(S.couche, w, h));
  const lc = couche.getContext('2d')!;
  const solo = cr.layers.some((l) => l.on && l.solo);
  for (let i = cr.layers.length - 1; i >= 0; i--) {
    const L = cr.layers[i] as Calque;
    const d = dessinCalque(L.type);
    if (!L.on || !d || (solo && !L.solo)) continue;
    let etat = S.calques.get(L.id);
    if (!etat) S.calques.set(L.id, (etat = {}));
    const R: RenduCalque = {
      dessous,
      vignette: S.vignette,
      flou: (c, src) => c.drawImage(src, 0, 0),
      teinte: (c, src) => c.drawImage(src, 0, 0),
      toile: (nom, tw, th) => {
        const cle = `${L.id}|${nom}`;
        const t = toile((S.toiles.get(cle) as HTMLCanvasElement | undefined) ?? null, Math.max(1, Math.round(tw)), Math.max(1, Math.round(th)));
        S.toiles.set(cle, t);
        return t;
      },
    };
    lc.setTransform(1, 0, 0, 1, 0, 0);
    lc.globalAlpha = 1;
    lc.globalCompositeOperation = 'source-over';
    lc.clearRect(0, 0, w, h);
    lc.save();
    try {
      d.draw(lc, w, h, L, F, etat, dpr, R);
    } catch (e) {
      if (!S.erreurs.has(L.id)) {
        S.erreurs.add(L.id);
        console.warn(`[Ulma] calque « ${L.type} » :`, e);
      }
    } finally {
      lc.restore();
    }
    dc.globalAlpha = Math.min(1, Math.max(0, Number(L['alpha'] ?? 1)));
    dc.globalCompositeOperation = BLENDS[String(L['blend'])] ?? 'source-over';
    dc.drawImage(couche, 0, 0);
  }
  dc.globalAlpha = 1;
  dc.globalCompositeOperation = 'source-over';
  ctx.drawImage(dessous, 0, 0, w, h);
}

// The creation renderer: background, trail (with its feedback tunnel), the
// layers from the back to the front each drawn on its own canvas and placed
// with their echoes, copies, hue, glow, opacity and blend mode, then the
// camera and the whole-image finish. Blur and hue rotation go through the
// image-effects module: the canvas filter does nothing in this web view.

import { TR } from '../../cadre/index.ts';
import { couvrirImageScene, dessinerAvecEffets, memoireScene, peindreScene, type MemoireScene } from '../../visualisations/index.ts';
import {
  calquesDessines,
  centreCalque,
  copiesKal,
  copiesSerie,
  cvFix,
  cvModApply,
  cvSpecs,
  cvHit,
  cvLvl,
  echoDu,
  echoNombre,
  echoOpacites,
  opaciteCalque,
  opacitesSerie,
  opMelange,
  sansTransformation,
  type Calque,
  type Creation,
  type CvF,
  type Effets,
  type EtatCalque,
} from '../commun/index.ts';
import { dessinCalque, type Ctx2D, type RenduCalque, type ScenesCalque, type Toile } from '../calques/index.ts';
import { aLaTaille, ctx2d, toile, type EtatRendu, type ParCalque } from './etat.ts';
import { finir } from './finition.ts';

const num = (v: unknown, d: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : d);

/** Reports a layer's drawing error once per layer and state. */
export let signalerErreurCalque = (L: Calque, e: unknown): void => {
  console.error(`Calque ${L.type} (${L.id}) :`, e);
};
export function surErreurCalque(f: (L: Calque, e: unknown) => void): void {
  signalerErreurCalque = f;
}

// ---- the effects module's services ----

let brouillon: HTMLCanvasElement | null = null;

/** The effects in the source's pixels when it is drawn scaled by sx, sy. */
const effetsA = (e: { flou?: number; teinte?: number }, sx: number, sy: number): { flou: number; teinte: number } => ({
  flou: e.flou ? e.flou / Math.max(1e-6, Math.min(Math.abs(sx), Math.abs(sy))) : 0,
  teinte: e.teinte ?? 0,
});

/** Draws `src` on `ctx` through the image effects, at (x, y) sized w × h (the source's size by default). */
function avecEffets(ctx: Ctx2D, src: Toile, e: { flou?: number; teinte?: number }, x = 0, y = 0, w = src.width, h = src.height): void {
  if (!src.width || !src.height) return;
  const sx = w / src.width;
  const sy = h / src.height;
  if (ctx instanceof CanvasRenderingContext2D) {
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(sx, sy);
    dessinerAvecEffets(ctx, src, effetsA(e, sx, sy), 0, 0);
    ctx.restore();
    return;
  }
  // A worker's canvas: through a page canvas of the source's size.
  brouillon = aLaTaille(brouillon, src.width, src.height);
  const b = ctx2d(brouillon);
  b.clearRect(0, 0, brouillon.width, brouillon.height);
  dessinerAvecEffets(b, src, effetsA(e, sx, sy), 0, 0);
  ctx.drawImage(brouillon, x, y, w, h);
}

export const flou = (ctx: Ctx2D, src: Toile, px: number, x?: number, y?: number, w?: number, h?: number): void =>
  px > 0 ? avecEffets(ctx, src, { flou: px }, x, y, w, h) : ctx.drawImage(src, x ?? 0, y ?? 0, w ?? src.width, h ?? src.height);
export const teinte = (ctx: Ctx2D, src: Toile, deg: number): void => avecEffets(ctx, src, { teinte: deg });

// ---- background ----

const IMAGES = new Map<string, HTMLImageElement>();
/** The background image of a data URL, loading (null until it can be drawn); repaints when it arrives through `quandImage`. */
function imageFond(url: string): HTMLImageElement | null {
  let i = IMAGES.get(url);
  if (!i) {
    if (IMAGES.size > 16) IMAGES.clear();
    i = new Image();
    i.src = url;
    IMAGES.set(url, i);
  }
  return i.complete && i.naturalWidth > 0 ? i : null;
}

/** The canvas can draw conic gradients. */
const conique = (ctx: CanvasRenderingContext2D): boolean => typeof (ctx as { createConicGradient?: unknown }).createConicGradient === 'function';

function hexRgb(c: string): [number, number, number] {
  const m = /^#([0-9a-f]{6})$/i.exec(c);
  const v = m ? parseInt(m[1]!, 16) : 0;
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

function fond(ctx: CanvasRenderingContext2D, w: number, h: number, c: Creation, F: CvF, S: EtatRendu, dt: number, dpr: number): void {
  const bg = c.bg;
  ctx.save();
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  if (bg.mode === 'solid') {
    ctx.fillStyle = bg.c1;
  } else if (bg.mode === 'conic' && conique(ctx)) {
    S.angleFond = (S.angleFond + num(bg.spin, 0.1) * 2 * Math.PI * 0.25 * dt) % (2 * Math.PI);
    const g = ctx.createConicGradient(S.angleFond, w / 2, h / 2);
    g.addColorStop(0, bg.c1);
    g.addColorStop(0.5, bg.c2);
    g.addColorStop(1, bg.c1);
    ctx.fillStyle = g;
  } else if (bg.mode === 'image') {
    ctx.fillStyle = bg.c1;
  } else if (bg.mode === 'radial') {
    const g = ctx.createRadialGradient(w / 2, h / 2, 0, w / 2, h / 2, Math.hypot(w, h) / 2);
    g.addColorStop(0, bg.c1);
    g.addColorStop(1, bg.c2);
    ctx.fillStyle = g;
  } else {
    const g = bg.mode === 'h' ? ctx.createLinearGradient(0, 0, w, 0) : ctx.createLinearGradient(0, 0, 0, h);
    g.addColorStop(0, bg.c1);
    g.addColorStop(1, bg.c2);
    ctx.fillStyle = g;
  }
  ctx.fillRect(0, 0, w, h);
  if (bg.mode === 'image' && bg.img) {
    const im = imageFond(bg.img);
    if (im) {
      const k = Math.max(w / im.naturalWidth, h / im.naturalHeight) * (1 + F.kick * num(bg.imgZoom, 0) * 0.08);
      const iw = im.naturalWidth * k;
      const ih = im.naturalHeight * k;
      const px = num(bg.imgBlur, 0) * dpr;
      if (px > 0) {
        S.retour = aLaTaille(S.retour, im.naturalWidth, im.naturalHeight);
        const r = ctx2d(S.retour);
        r.clearRect(0, 0, S.retour.width, S.retour.height);
        r.drawImage(im, 0, 0);
        flou(ctx, S.retour, px, (w - iw) / 2, (h - ih) / 2, iw, ih);
      } else ctx.drawImage(im, (w - iw) / 2, (h - ih) / 2, iw, ih);
      const dim = Math.min(1, num(bg.imgDim, 0.3));
      if (dim > 0) {
        ctx.fillStyle = `rgba(0,0,0,${dim})`;
        ctx.fillRect(0, 0, w, h);
      }
    }
  }
  const bk = num(c.fx.bgKick, 0);
  if (bk > 0 && F.kick > 0.01) {
    const [r, g, b] = hexRgb(bg.c2);
    ctx.globalCompositeOperation = 'lighter';
    ctx.globalAlpha = Math.min(1, F.kick * bk * 0.55);
    ctx.fillStyle = `rgb(${Math.round(r * 0.75 + 255 * 0.25)},${Math.round(g * 0.75 + 255 * 0.25)},${Math.round(b * 0.75 + 255 * 0.25)})`;
    ctx.fillRect(0, 0, w, h);
  }
  ctx.restore();
}

// ---- trail ----

function trainee(S: EtatRendu, fx: Effets, dt: number, dpr: number): void {
  const tr = S.trainee!;
  const c = ctx2d(tr);
  const w = tr.width;
  const h = tr.height;
  const t = Math.min(0.995, Math.max(0, num(fx.trail, 0)));
  if (t <= 0) {
    c.clearRect(0, 0, w, h);
    return;
  }
  const zoom = num(fx.fbZoom, 0);
  const rot = num(fx.fbRot, 0);
  const hue = num(fx.fbHue, 0);
  const bl = num(fx.fbBlur, 0);
  if (zoom || rot || hue || bl) {
    S.retour = aLaTaille(S.retour, w, h);
    const r = ctx2d(S.retour);
    r.globalCompositeOperation = 'copy';
    r.drawImage(tr, 0, 0);
    r.globalCompositeOperation = 'source-over';
    c.clearRect(0, 0, w, h);
    c.save();
    c.translate(w / 2, h / 2);
    c.rotate((rot * dt * Math.PI) / 180);
    const k = Math.pow(1 + zoom * 0.04, 60 * dt);
    c.scale(k, k);
    c.translate(-w / 2, -h / 2);
    const e = { flou: bl * dpr * 0.5, teinte: hue * dt };
    if (e.flou > 0 || Math.abs(e.teinte) > 0) dessinerAvecEffets(c, S.retour, e, 0, 0);
    else c.drawImage(S.retour, 0, 0);
    c.restore();
  }
  c.save();
  c.globalCompositeOperation = 'destination-out';
  c.globalAlpha = 1 - Math.pow(t, 60 * dt);
  c.fillStyle = '#000';
  c.fillRect(0, 0, w, h);
  c.restore();
}

// ---- layers ----

function parCalque(S: EtatRendu, id: string): ParCalque {
  let p = S.par.get(id);
  if (!p) S.par.set(id, (p = { angle: 0, teinte: 0, coup: NaN, echos: [], dernierEcho: NaN, toiles: new Map() }));
  return p;
}

function etatCalque(S: EtatRendu, id: string): EtatCalque {
  let e = S.calques.get(id);
  if (!e) S.calques.set(id, (e = {}));
  return e;
}

/** The player's scenes lent to the scene layer. */
const SCENES: ScenesCalque = {
  memoire: memoireScene,
  peindre: (c, w, h, dpr, id, m, o) => peindreScene(c, w, h, dpr, id, m as MemoireScene, o),
  couvrir: couvrirImageScene,
};

function services(S: EtatRendu, P: ParCalque): RenduCalque {
  return {
    dessous: S.trainee,
    vignette: S.vignette,
    flou,
    teinte,
    scene: SCENES,
    toile(nom, w, h) {
      const c = aLaTaille(P.toiles.get(nom) ?? null, w, h);
      P.toiles.set(nom, c);
      return c;
    },
  };
}

/**
 * The layer's echoes: half-size snapshots at least `ecGap` s apart, drawn under the
 * layer on its canvas, the newest most opaque.
 */
export function cvEcho(L: Calque, P: ParCalque, lc: HTMLCanvasElement, t: number): void {
  const N = echoNombre(L);
  if (N === 0) {
    P.echos.length = 0;
    P.dernierEcho = NaN;
    return;
  }
  const w = lc.width;
  const h = lc.height;
  let neuf: HTMLCanvasElement | null = null;
  if (echoDu(P.dernierEcho, t, L.ecGap)) {
    const vieux = P.echos.length >= N ? P.echos.pop()!.toile : null;
    neuf = aLaTaille(vieux, w / 2, h / 2);
    const n = ctx2d(neuf);
    n.globalCompositeOperation = 'copy';
    n.drawImage(lc, 0, 0, neuf.width, neuf.height);
    n.globalCompositeOperation = 'source-over';
  }
  while (P.echos.length > N) P.echos.pop();
  const ops = echoOpacites(P.echos.length, L.ecFade);
  const c = ctx2d(lc);
  c.save();
  c.globalCompositeOperation = 'destination-over';
  P.echos.forEach((e, i) => {
    c.globalAlpha = ops[i]!;
    c.drawImage(e.toile, 0, 0, w, h);
  });
  c.restore();
  if (neuf) {
    P.echos.unshift({ toile: neuf, t });
    P.dernierEcho = t;
  }
}

/**
 * Places the layer's canvas onto the trail: spin and hue, centre with drift and shake,
 * scale and angle, kaleidoscope and copies in series, glow at half size, opacity and blend.
 */
export function cvComposite(S: EtatRendu, L: Calque, P: ParCalque, F: CvF, dt: number, dpr: number): void {
  const lc = S.calque!;
  const tr = ctx2d(S.trainee!);
  const w = lc.width;
  const h = lc.height;
  const m = Math.min(w, h);
  const lv = cvLvl(L, F);
  const k = cvHit(L, F);
  // 1. Spin and hue.
  P.angle = (P.angle + num(L.spin, 0) * dt) % 360;
  P.teinte = (P.teinte + num(L.hueSpin, 0) * dt) % 360;
  const tc = L.trig === 'hat' ? F.lastHat : L.trig === 'snare' ? F.lastSnare : L.trig === 'att' ? F.lastAtt : F.lastKick;
  if (tc !== P.coup) {
    if (Number.isFinite(P.coup) && F.t - tc <= 0.1 && F.t >= tc) P.teinte = (P.teinte + num(L.hueKick, 0)) % 360;
    P.coup = tc;
  }
  const h0 = (((num(L.hue, 0) + P.teinte) % 360) + 360) % 360;
  const hue = h0 > 180 ? h0 - 360 : h0;
  // The layer's picture: turned in hue into a work canvas (drawing through the effects costs far less than changing a canvas in place).
  let img = lc;
  if (Math.abs(hue) > 0.5) {
    S.teinte = aLaTaille(S.teinte, w, h);
    const tc2 = ctx2d(S.teinte);
    tc2.clearRect(0, 0, w, h);
    dessinerAvecEffets(tc2, lc, { teinte: hue }, 0, 0);
    img = S.teinte;
  }
  // 2. Centre.
  let [cx, cy] = centreCalque(L, w, h, F.t);
  const sh = num(L.shake, 0);
  if (sh > 0 && k > 0) {
    cx += (Math.random() * 2 - 1) * k * sh * m * 0.05;
    cy += (Math.random() * 2 - 1) * k * sh * m * 0.05;
  }
  // 3. Scale, angle, copies.
  const echelle = num(L.scale, 1) * (1 + k * num(L.kickZoom, 0) * 0.35 + lv * num(L.lvZoom, 0) * 0.5);
  const angle = num(L.angle, 0) + P.angle;
  const N = copiesKal(L);
  // 4. Opacity.
  const op = opaciteCalque(L, lv);
  if (op <= 0.002) return;
  const blend = opMelange(L.blend) as GlobalCompositeOperation;
  const direct = sansTransformation(L, cx, cy, w, h, echelle, angle);
  const serie = opacitesSerie(L, op);
  const R = copiesSerie(L);

  const poser = (src: HTMLCanvasElement, facteur: number): void => {
    tr.save();
    tr.globalCompositeOperation = blend;
    if (direct) {
      tr.globalAlpha = Math.min(1, op * facteur);
      tr.drawImage(src, 0, 0, w, h);
      tr.restore();
      return;
    }
    for (let i = 0; i <= R; i++) {
      const a = serie[i];
      if (a === null || a === undefined) continue;
      const r = R - i;
      tr.globalAlpha = Math.min(1, a * facteur);
      const kr = echelle * Math.pow(num(L.repScale, 1), r);
      const ar = ((angle + r * num(L.repAngle, 0)) * Math.PI) / 180;
      const x = cx + r * num(L.repX, 0) * w;
      const y = cy - r * num(L.repY, 0) * h;
      for (let j = 0; j < N; j++) {
        tr.setTransform(1, 0, 0, 1, 0, 0);
        tr.translate(x, y);
        tr.rotate(ar + (j * 2 * Math.PI) / N);
        let sx = kr;
        let sy = kr;
        if (L.flipX === true) sx = -sx;
        if (L.flipY === true) sy = -sy;
        if (L.kalMir === true && j % 2 === 1) sx = -sx;
        tr.scale(sx, sy);
        tr.drawImage(src, -w / 2, -h / 2, w, h);
      }
    }
    tr.restore();
  };

  // 6. Glow at half size, then the layer.
  const g = num(L.glow, 0);
  if (g > 0) {
    S.lueur = aLaTaille(S.lueur, w / 2, h / 2);
    S.lueurFloue = aLaTaille(S.lueurFloue, w / 2, h / 2);
    const lu = ctx2d(S.lueur);
    lu.globalCompositeOperation = 'copy';
    lu.drawImage(img, 0, 0, S.lueur.width, S.lueur.height);
    lu.globalCompositeOperation = 'source-over';
    const lf = ctx2d(S.lueurFloue);
    lf.clearRect(0, 0, S.lueurFloue.width, S.lueurFloue.height);
    dessinerAvecEffets(lf, S.lueur, { flou: Math.max(1, Math.round(((3 + 20 * g) * dpr) / 2)) }, 0, 0);
    const ag = Math.min(1, 1.3 * g) * Math.min(1, 1.2 * op);
    poser(S.lueurFloue, ag / op);
  }
  poser(img, 1);
}

/** Draws one layer on the layer canvas, then its echoes, then places it. */
function dessinerCalque(S: EtatRendu, L0: Calque, F: CvF, dt: number, dpr: number): void {
  const L = cvModApply(L0, L0.mods, cvSpecs(L0.type), F);
  const lc = S.calque!;
  const c = ctx2d(lc);
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
  c.clearRect(0, 0, lc.width, lc.height);
  const P = parCalque(S, L.id);
  const Se = etatCalque(S, L.id);
  try {
    if (L.type === 'clone') {
      flou(c, S.trainee!, num(L.blur, 0) * dpr, 0, 0, lc.width, lc.height);
    } else {
      dessinCalque(L.type)?.draw(c, lc.width, lc.height, L, F, Se, dpr, services(S, P));
    }
  } catch (e) {
    if (!S.erreurs.has(L.id)) {
      S.erreurs.add(L.id);
      signalerErreurCalque(L, e);
    }
  }
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
  cvEcho(L, P, lc, F.t);
  cvComposite(S, L, P, F, dt, dpr);
}

/** Remakes the work canvases on a change of size. */
function taille(S: EtatRendu, w: number, h: number): void {
  if (S.w === w && S.h === h && S.trainee) return;
  S.w = w;
  S.h = h;
  S.trainee = aLaTaille(S.trainee, w, h);
  ctx2d(S.trainee).clearRect(0, 0, w, h);
  S.calque = aLaTaille(S.calque, w, h);
  S.lueur = null;
  S.lueurFloue = null;
  S.teinte = null;
  S.retour = null;
  S.travail = null;
  S.travail2 = null;
  for (const p of S.par.values()) {
    p.echos.length = 0;
    p.dernierEcho = NaN;
  }
}

/** Draws one frame of `creation` on `ctx` (w × h device px) from the features `F`, keeping its memory in `S`. */
export function cvRender(ctx: CanvasRenderingContext2D, w: number, h: number, creation: Creation, F: CvF, S: EtatRendu, dpr: number): void {
  const W = Math.max(1, Math.round(w));
  const H = Math.max(1, Math.round(h));
  taille(S, W, H);
  const c = cvFix(creation, TR('cr.untitled'));
  const fx = cvModApply(c.fx, c.fxMods, cvSpecs('fx'), F);
  const dt = Number.isFinite(S.t) ? Math.min(0.1, Math.max(0, F.t - S.t)) : 0.016;
  S.t = F.t;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  fond(ctx, W, H, c, F, S, dt, dpr);
  trainee(S, fx, dt, dpr);
  for (const L of calquesDessines(c)) dessinerCalque(S, L, F, dt, dpr);
  // Camera.
  const m = Math.min(W, H);
  S.angleCam = (S.angleCam + num(fx.camSpin, 0) * dt) % 360;
  const zoom = 1 + F.kick * num(fx.camZoom, 0) * 0.18;
  const sh = F.kick * num(fx.camShake, 0) * m * 0.04;
  ctx.save();
  if (S.angleCam || zoom !== 1 || sh) {
    ctx.translate(W / 2 + (Math.random() * 2 - 1) * sh, H / 2 + (Math.random() * 2 - 1) * sh);
    ctx.rotate((S.angleCam * Math.PI) / 180);
    ctx.scale(zoom, zoom);
    ctx.translate(-W / 2, -H / 2);
  }
  ctx.drawImage(S.trainee!, 0, 0);
  ctx.restore();
  finir(ctx, W, H, fx, F, S, dpr);
  ctx.restore();
}

export { toile };

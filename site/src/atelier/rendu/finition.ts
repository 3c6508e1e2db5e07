// The whole-image finish, after the camera: mirror, glitch, forward zoom blur,
// colour split, pixels, flash, vignette, grain and scan lines.

import type { CvF, Effets } from '../commun/index.ts';
import { aLaTaille, ctx2d, toile, type EtatRendu } from './etat.ts';

const num = (v: unknown, d: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : d);

/** A copy of what `ctx` holds, in the state's work canvas. */
function copie(ctx: CanvasRenderingContext2D, S: EtatRendu, w: number, h: number): HTMLCanvasElement {
  S.travail = aLaTaille(S.travail, w, h);
  const t = ctx2d(S.travail);
  t.globalCompositeOperation = 'copy';
  t.globalAlpha = 1;
  t.drawImage(ctx.canvas, 0, 0, w, h, 0, 0, w, h);
  t.globalCompositeOperation = 'source-over';
  return S.travail;
}

let grain: HTMLCanvasElement | null = null;
function tuileGrain(): HTMLCanvasElement {
  if (grain) return grain;
  grain = toile(160, 160);
  const c = ctx2d(grain);
  const d = c.createImageData(160, 160);
  for (let i = 0; i < d.data.length; i += 4) {
    const v = Math.floor(Math.random() * 256);
    d.data[i] = d.data[i + 1] = d.data[i + 2] = v;
    d.data[i + 3] = 255;
  }
  c.putImageData(d, 0, 0);
  return grain;
}

function miroir(ctx: CanvasRenderingContext2D, S: EtatRendu, w: number, h: number, mode: string): void {
  if (mode !== 'lr' && mode !== 'rl' && mode !== 'tb' && mode !== 'quad') return;
  const src = copie(ctx, S, w, h);
  const w2 = Math.floor(w / 2);
  const h2 = Math.floor(h / 2);
  ctx.save();
  if (mode === 'lr') {
    ctx.translate(w, 0);
    ctx.scale(-1, 1);
    ctx.drawImage(src, 0, 0, w2, h, 0, 0, w2, h);
  } else if (mode === 'rl') {
    ctx.translate(w, 0);
    ctx.scale(-1, 1);
    ctx.drawImage(src, w - w2, 0, w2, h, w - w2, 0, w2, h);
  } else if (mode === 'tb') {
    ctx.translate(0, h);
    ctx.scale(1, -1);
    ctx.drawImage(src, 0, 0, w, h2, 0, 0, w, h2);
  } else {
    for (const [sx, sy] of [
      [-1, 1],
      [1, -1],
      [-1, -1],
    ] as const) {
      ctx.setTransform(sx, 0, 0, sy, sx < 0 ? w : 0, sy < 0 ? h : 0);
      ctx.drawImage(src, 0, 0, w2, h2, 0, 0, w2, h2);
    }
  }
  ctx.restore();
}

function separation(ctx: CanvasRenderingContext2D, S: EtatRendu, w: number, h: number, d: number): void {
  const src = copie(ctx, S, w, h);
  S.travail2 = aLaTaille(S.travail2, w, h);
  const b = ctx2d(S.travail2);
  ctx.save();
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, w, h);
  ctx.globalCompositeOperation = 'lighter';
  for (const [col, dx] of [
    ['#ff0000', -d],
    ['#00ff00', 0],
    ['#0000ff', d],
  ] as const) {
    b.globalCompositeOperation = 'copy';
    b.drawImage(src, 0, 0);
    b.globalCompositeOperation = 'multiply';
    b.fillStyle = col;
    b.fillRect(0, 0, w, h);
    b.globalCompositeOperation = 'source-over';
    ctx.drawImage(S.travail2, dx, 0);
  }
  ctx.restore();
}

export function finir(ctx: CanvasRenderingContext2D, w: number, h: number, fx: Effets, F: CvF, S: EtatRendu, dpr: number): void {
  const m = Math.min(w, h);
  const kick = F.kick;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  // Mirror of the whole image.
  miroir(ctx, S, w, h, String(fx.mirror));
  // Glitch.
  const gl = num(fx.glitch, 0);
  if (gl > 0 && kick > 0.25) {
    const src = copie(ctx, S, w, h);
    const n = Math.round(3 + 10 * gl);
    const hm = Math.max(2, h * 0.08 * gl);
    for (let i = 0; i < n; i++) {
      const y = Math.floor(Math.random() * h);
      const hh = Math.max(1, Math.min(h - y, Math.round(Math.random() * hm)));
      const dx = (Math.random() - 0.5) * w * 0.12 * gl * kick;
      ctx.drawImage(src, 0, y, w, hh, dx, y, w, hh);
    }
  }
  // Forward zoom blur.
  const zb = num(fx.zblur, 0);
  if (zb > 0 && kick > 0.05) {
    const k = Math.min(1, kick * zb);
    const src = copie(ctx, S, w, h);
    ctx.globalCompositeOperation = 'lighter';
    for (let i = 1; i <= 3; i++) {
      const s = 1 + 0.06 * k * i;
      ctx.globalAlpha = (0.22 * k) / i;
      ctx.drawImage(src, (w - w * s) / 2, (h - h * s) / 2, w * s, h * s);
    }
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
  }
  // Colour split.
  const rgb = 0.35 * num(fx.rgb, 0) + num(fx.rgbKick, 0) * kick;
  if (rgb > 0.01) separation(ctx, S, w, h, Math.max(1, rgb * m * 0.02));
  // Pixels.
  const px = 0.5 * num(fx.pixel, 0) + num(fx.pixKick, 0) * kick;
  if (px > 0.02) {
    const p = Math.max(2, Math.round(2 + px * m * 0.03));
    const pw = Math.max(1, Math.ceil(w / p));
    const ph = Math.max(1, Math.ceil(h / p));
    S.travail2 = aLaTaille(S.travail2, pw, ph);
    const b = ctx2d(S.travail2);
    b.imageSmoothingEnabled = true;
    b.drawImage(ctx.canvas, 0, 0, w, h, 0, 0, pw, ph);
    ctx.imageSmoothingEnabled = false;
    ctx.globalCompositeOperation = 'copy';
    ctx.drawImage(S.travail2, 0, 0, pw, ph, 0, 0, pw * p, ph * p);
    ctx.globalCompositeOperation = 'source-over';
    ctx.imageSmoothingEnabled = true;
  }
  // Flash.
  const fl = num(fx.flash, 0);
  if (fl > 0 && kick > 0.02) {
    ctx.globalCompositeOperation = 'lighter';
    ctx.globalAlpha = Math.min(1, kick * kick * fl * 0.4);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, w, h);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
  }
  // Vignette.
  const vg = Math.min(1, num(fx.vig, 0));
  if (vg > 0) {
    const g = ctx.createRadialGradient(w / 2, h / 2, m * 0.25, w / 2, h / 2, Math.max(m * 0.25 + 1, 0.55 * Math.hypot(w, h)));
    g.addColorStop(0, 'rgba(0,0,0,0)');
    g.addColorStop(1, `rgba(0,0,0,${vg})`);
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, w, h);
  }
  // Grain.
  const gr = Math.min(1, 0.35 * num(fx.grain, 0));
  if (gr > 0) {
    const motif = ctx.createPattern(tuileGrain(), 'repeat');
    if (motif) {
      ctx.globalCompositeOperation = 'overlay';
      ctx.globalAlpha = gr;
      ctx.translate(-Math.floor(Math.random() * 160), -Math.floor(Math.random() * 160));
      ctx.fillStyle = motif;
      ctx.fillRect(0, 0, w + 160, h + 160);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = 'source-over';
    }
  }
  // Scan lines.
  const sc = Math.min(1, 0.5 * num(fx.scan, 0));
  if (sc > 0) {
    const pas = Math.max(2, Math.round(3 * dpr));
    const haut = pas / 2;
    ctx.fillStyle = `rgba(0,0,0,${sc})`;
    ctx.beginPath();
    for (let y = 0; y < h; y += pas) ctx.rect(0, y, w, haut);
    ctx.fill();
  }
  ctx.restore();
}

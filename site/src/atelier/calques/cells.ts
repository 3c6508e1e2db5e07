// The "cells" layer type: moving Voronoi cells as stained glass (lit panes
// with lead between them), outlines only or soft, each pane lit by its part of
// the spectrum; computed on a small image and enlarged.

import { cvDt, cvSmooth } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ctxDe, nb, tableau, txt } from './outils_matieres.ts';
import { palette } from './plasma.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, _dpr, R) {
    const dt = cvDt(S, F);
    const n = Math.round(Math.min(120, Math.max(3, nb(L, 'n', 36))));
    const cw = Math.round(Math.min(320, Math.max(16, nb(L, 'res', 120))));
    const ch = Math.max(2, Math.round((cw * h) / Math.max(1, w)));
    // Per cell: centre (0..1), its orbit's phase and speed.
    const p = tableau(S, 'p', n * 4);
    if (S['_n'] !== n) {
      for (let i = 0; i < n; i++) {
        p[4 * i] = Math.random();
        p[4 * i + 1] = Math.random();
        p[4 * i + 2] = Math.random() * 6.283;
        p[4 * i + 3] = 0.5 + Math.random();
      }
      S['_n'] = n;
    }
    const sp = cvSmooth(L, F, S, n, 0.8, dt);
    const tt = ((S['tt'] as number | undefined) ?? 0) + dt * nb(L, 'speed', 0.3);
    S['tt'] = tt;
    const cx = tableau(S, 'cx', n);
    const cy = tableau(S, 'cy', n);
    for (let i = 0; i < n; i++) {
      const a = p[4 * i + 2]! + tt * p[4 * i + 3]!;
      cx[i] = (p[4 * i]! + 0.06 * Math.cos(a)) * cw;
      cy[i] = (p[4 * i + 1]! + 0.06 * Math.sin(a * 1.3)) * ch;
    }
    const t = R.toile('cellules', cw, ch);
    const c = ctxDe(t);
    if (!c) return;
    let img = S['img'] as ImageData | undefined;
    if (!img || img.width !== cw || img.height !== ch) {
      img = c.createImageData(cw, ch);
      S['img'] = img;
    }
    const style = txt(L, 'style', 'glass');
    const plomb = nb(L, 'edge', 0.08) * cw * 0.25 + 0.3;
    const pal = palette(L, S);
    // The nearest cell and the distance to its border, per pixel: half the rows are measured again each frame, in turn.
    const plus = S['_plus'] instanceof Uint8Array && (S['_plus'] as Uint8Array).length === cw * ch ? (S['_plus'] as Uint8Array) : new Uint8Array(cw * ch);
    const neuf = S['_plus'] !== plus;
    S['_plus'] = plus;
    const bords = tableau(S, 'bords', cw * ch);
    const tour = ((S['_tour'] as number | undefined) ?? 0) ^ 1;
    S['_tour'] = tour;
    for (let y = neuf ? 0 : tour; y < ch; y += neuf ? 1 : 2) {
      for (let x = 0; x < cw; x++) {
        let d1 = 1e9;
        let d2 = 1e9;
        let k = 0;
        for (let i = 0; i < n; i++) {
          const dx = x - cx[i]!;
          const dy = y - cy[i]!;
          const q = dx * dx + dy * dy;
          if (q < d1) {
            d2 = d1;
            d1 = q;
            k = i;
          } else if (q < d2) d2 = q;
        }
        plus[y * cw + x] = k;
        bords[y * cw + x] = (Math.sqrt(d2) - Math.sqrt(d1)) / 2;
      }
    }
    const d = img.data;
    for (let j = 0; j < cw * ch; j++) {
      const k = Math.min(n - 1, plus[j]!);
      const bord = bords[j]!;
      const lum = Math.min(1, 0.25 + sp[k]!);
      const ci = ((k / Math.max(1, n - 1)) * 255) | 0;
      let a: number;
      if (style === 'lines') a = bord < plomb ? 1 : 0;
      else if (style === 'soft') a = lum * Math.min(1, bord / (plomb * 4 + 1));
      else a = bord < plomb ? 0 : lum;
      const o = j * 4;
      d[o] = pal[ci * 3]!;
      d[o + 1] = pal[ci * 3 + 1]!;
      d[o + 2] = pal[ci * 3 + 2]!;
      d[o + 3] = a * 255;
    }
    c.putImageData(img, 0, 0);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(t, 0, 0, w, h);
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.05;
    ctx.strokeRect(s * 0.12, s * 0.12, s * 0.76, s * 0.76);
    ctx.beginPath();
    ctx.moveTo(s * 0.12, s * 0.45);
    ctx.lineTo(s * 0.45, s * 0.4);
    ctx.lineTo(s * 0.55, s * 0.12);
    ctx.moveTo(s * 0.45, s * 0.4);
    ctx.lineTo(s * 0.6, s * 0.65);
    ctx.lineTo(s * 0.88, s * 0.55);
    ctx.moveTo(s * 0.6, s * 0.65);
    ctx.lineTo(s * 0.4, s * 0.88);
    ctx.stroke();
  },
};

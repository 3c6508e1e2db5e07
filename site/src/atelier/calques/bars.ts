// The "bars" layer type's drawing: spectrum bars, dots or LED segments from
// the bottom, the middle or the top, optionally with falling peaks.

import { cvCol, cvDt, cvPeaks } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { cvGrad } from './outils.ts';
import { choix, ent, indexSym, nb, oui, spectre, u2 } from './outils_son.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 56, 4, 256);
    const sym = oui(L, 'mirror');
    const v = spectre(L, F, S, n, dt, sym, 'fall', 0.75);
    const pics = cvPeaks(S);
    const larg = w * Math.min(1, Math.max(0.02, nb(L, 'width', 1)));
    const x0 = (w - larg) / 2;
    const pas = larg / n;
    const bw = Math.max(1, pas * (1 - Math.min(0.95, Math.max(0, nb(L, 'gap', 0.3)))));
    const H = h * nb(L, 'h', 0.8);
    const pos = choix(L, 'pos', 'bottom');
    const style = choix(L, 'style', 'bars');
    const rond = oui(L, 'round');
    // Where a bar starts and which way it grows (−1: upward).
    const base = pos === 'top' ? 0 : pos === 'mid' ? h / 2 : h;
    const sens = pos === 'top' ? 1 : -1;
    const haut = pos === 'mid' ? H / 2 : H;
    ctx.fillStyle = L.cmode === 'rainbow' ? cvGrad(ctx, L, x0, 0, x0 + larg, 0) : cvGrad(ctx, L, 0, base, 0, base + sens * haut);
    ctx.beginPath();
    const seg = Math.max(2 * dpr, bw * 0.55);
    for (let i = 0; i < n; i++) {
      const x = x0 + i * pas + (pas - bw) / 2;
      const l = Math.min(1.5, v[i]!) * haut;
      if (style === 'dots') {
        const r = bw / 2;
        const cy = base + sens * Math.max(r, l);
        ctx.moveTo(x + bw, cy);
        ctx.arc(x + r, cy, r, 0, Math.PI * 2);
        if (pos === 'mid') {
          ctx.moveTo(x + bw, base - sens * Math.max(r, l));
          ctx.arc(x + r, base - sens * Math.max(r, l), r, 0, Math.PI * 2);
        }
      } else if (style === 'led') {
        const k = Math.floor(l / seg);
        for (let j = 0; j < k; j++) {
          const y = base + sens * (j + 1) * seg;
          ctx.rect(x, Math.min(y, y - sens * seg * 0.7), bw, seg * 0.7);
          if (pos === 'mid') ctx.rect(x, Math.min(base - sens * (j + 1) * seg, base - sens * (j + 1) * seg + sens * seg * 0.7), bw, seg * 0.7);
        }
      } else {
        const y0 = pos === 'mid' ? base - l : Math.min(base, base + sens * l);
        const hh = pos === 'mid' ? 2 * l : l;
        if (hh < 0.5) continue;
        if (rond && ctx.roundRect) ctx.roundRect(x, y0, bw, hh, Math.min(bw / 2, hh / 2));
        else ctx.rect(x, y0, bw, hh);
      }
    }
    ctx.fill();
    if (oui(L, 'peaks')) {
      ctx.fillStyle = cvCol(L, u2(L));
      ctx.beginPath();
      const ph = Math.max(1.5 * dpr, 2 * dpr);
      for (let i = 0; i < n; i++) {
        const y = base + sens * Math.min(1.5, pics[sym ? indexSym(i, n) : i]!) * haut;
        ctx.rect(x0 + i * pas + (pas - bw) / 2, y - (sens < 0 ? ph : 0), bw, ph);
      }
      ctx.fill();
    }
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    const hs = [0.45, 0.7, 0.55, 0.3, 0.5];
    for (let i = 0; i < 5; i++) ctx.fillRect(s * (0.14 + i * 0.15), s * (0.86 - hs[i]!), s * 0.1, s * hs[i]!);
  },
};

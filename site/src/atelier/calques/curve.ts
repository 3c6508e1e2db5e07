// The "curve" layer type's drawing: the smoothed spectrum as a curve through
// the midpoints, optionally filled with a fading gradient, optionally mirrored
// about its base line.

import { cvCol, cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { cvGrad } from './outils.ts';
import { courbe, ent, nb, oui, spectre, tableau, trait, u2 } from './outils_son.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 96, 8, 512);
    const v = spectre(L, F, S, n, dt, oui(L, 'mirror'));
    const milieu = oui(L, 'mid');
    const base = h * (1 - (milieu ? 0.5 : nb(L, 'y', 0.05)));
    const H = h * nb(L, 'h', 0.7) * (milieu ? 0.5 : 1);
    const xs = tableau(S, '_x', n + 2);
    const ys = tableau(S, '_y', n + 2);
    const m = n + 2;
    for (let i = 0; i < m; i++) {
      xs[i] = (i / (m - 1)) * w;
      ys[i] = base - (i === 0 || i === m - 1 ? 0 : Math.min(1.5, v[i - 1]!)) * H;
    }
    const passe = (signe: number) => {
      if (signe < 0) for (let i = 0; i < m; i++) ys[i] = 2 * base - ys[i]!;
      if (oui(L, 'fill', true)) {
        const g = ctx.createLinearGradient(0, base - signe * H, 0, base);
        g.addColorStop(0, cvCol(L, u2(L), 0.55));
        g.addColorStop(1, cvCol(L, 0, 0.02));
        ctx.fillStyle = g;
        ctx.beginPath();
        courbe(ctx, xs, ys, m);
        ctx.lineTo(w, base);
        ctx.lineTo(0, base);
        ctx.closePath();
        ctx.fill();
      }
      ctx.strokeStyle = cvGrad(ctx, L, 0, 0, w, 0);
      ctx.lineWidth = trait(L, dpr, 2.5);
      ctx.lineJoin = 'round';
      ctx.beginPath();
      courbe(ctx, xs, ys, m);
      ctx.stroke();
    };
    passe(1);
    if (milieu) passe(-1);
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.08);
    ctx.beginPath();
    ctx.moveTo(s * 0.1, s * 0.8);
    ctx.quadraticCurveTo(s * 0.3, s * 0.1, s * 0.5, s * 0.55);
    ctx.quadraticCurveTo(s * 0.7, s * 0.85, s * 0.9, s * 0.35);
    ctx.stroke();
  },
};

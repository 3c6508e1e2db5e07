// The "glow" layer type: a radial glow whose radius and strength follow the level.

import { cvCol, cvLvl } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb } from './outils_matieres.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F) {
    const m = Math.min(w, h);
    const lv = cvLvl(L, F);
    const re = nb(L, 'react', 1);
    const r = Math.max(1, nb(L, 'r', 0.6) * m * (0.75 + 0.5 * lv * re));
    const a = Math.min(1, nb(L, 'str', 0.55) * (0.45 + 0.8 * lv * re));
    const x = nb(L, 'x', 0.5) * w;
    const y = h - nb(L, 'y', 0.5) * h;
    const g = ctx.createRadialGradient(x, y, 0, x, y, r);
    g.addColorStop(0, cvCol(L, 0, a));
    g.addColorStop(0.45, cvCol(L, 0.5, a * 0.45));
    g.addColorStop(1, cvCol(L, 1, 0));
    ctx.fillStyle = g;
    ctx.fillRect(x - r, y - r, 2 * r, 2 * r);
  },
  ico(ctx, s, c) {
    const g = ctx.createRadialGradient(s / 2, s / 2, 0, s / 2, s / 2, s * 0.45);
    g.addColorStop(0, c);
    g.addColorStop(1, 'rgba(0,0,0,0)');
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, s, s);
  },
};

// The "grid" layer type: a retro perspective grid scrolling toward the viewer
// under a striped sun at the horizon.

import { cvDt, cvLvl } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { cvGrad, nb } from './outils_matieres.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const hy = h - nb(L, 'hor', 0.45) * h;
    const cols = Math.round(Math.min(80, Math.max(2, nb(L, 'cols', 16))));
    const rangs = Math.round(Math.min(60, Math.max(2, nb(L, 'rows', 12))));
    const defile = (((S['z'] as number | undefined) ?? 0) + nb(L, 'speed', 0.5) * (1 + lv * nb(L, 'boost', 1)) * dt) % 1;
    S['z'] = defile < 0 ? defile + 1 : defile;
    const z0 = S['z'] as number;
    if (L['sun'] !== false) {
      const r = nb(L, 'sunSize', 0.22) * m * (1 + 0.05 * lv);
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, 0, w, hy);
      ctx.clip();
      ctx.fillStyle = cvGrad(ctx, L, 0, hy - 2 * r, 0, hy);
      ctx.beginPath();
      ctx.arc(w / 2, hy - r * 0.35, r, 0, 2 * Math.PI);
      ctx.fill();
      // The stripes, thicker toward the horizon, moving down slowly.
      ctx.globalCompositeOperation = 'destination-out';
      ctx.beginPath();
      for (let i = 0; i < 7; i++) {
        const f = (i + ((F.t * 0.4) % 1)) / 7;
        const y = hy - r * 0.35 + f * r * 0.95 - r * 0.1;
        ctx.rect(w / 2 - r, y, 2 * r, Math.max(1, r * 0.09 * f));
      }
      ctx.fill();
      ctx.restore();
    }
    ctx.strokeStyle = cvGrad(ctx, L, 0, h, 0, hy);
    ctx.lineWidth = nb(L, 'width', 1.5) * dpr;
    ctx.beginPath();
    const fuite = w / 2;
    const bas = h - hy;
    // Lines toward the vanishing point, spread wider than the layer at the bottom.
    for (let i = 0; i <= cols; i++) {
      const x = fuite + (i / cols - 0.5) * w * 3;
      ctx.moveTo(fuite + (x - fuite) * 0.02, hy);
      ctx.lineTo(x, h);
    }
    // Rows at depths 1 ÷ z, scrolling.
    for (let j = 0; j < rangs; j++) {
      const z = (j + 1 - z0) / rangs;
      const y = hy + bas * Math.pow(Math.max(0, z), 2.2);
      ctx.moveTo(0, y);
      ctx.lineTo(w, y);
    }
    ctx.moveTo(0, hy);
    ctx.lineTo(w, hy);
    ctx.stroke();
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.04;
    ctx.beginPath();
    for (let i = 0; i <= 6; i++) {
      ctx.moveTo(s * (0.42 + i * 0.027), s * 0.5);
      ctx.lineTo(s * (-0.1 + i * 0.2), s * 0.95);
    }
    for (const y of [0.5, 0.56, 0.66, 0.8, 0.95]) {
      ctx.moveTo(0, y * s);
      ctx.lineTo(s, y * s);
    }
    ctx.stroke();
    ctx.fillStyle = c;
    ctx.beginPath();
    ctx.arc(s / 2, s * 0.42, s * 0.2, Math.PI, 2 * Math.PI);
    ctx.fill();
  },
};

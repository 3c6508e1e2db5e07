// The "waves" layer type: superposed waves, each one's height following its
// part of the spectrum (lows at the back), filled or outlined.

import { cvCol, cvDt, cvSmooth } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb } from './outils_matieres.ts';

const PAS = 48;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const n = Math.round(Math.min(24, Math.max(1, nb(L, 'n', 5))));
    const niv = cvSmooth(L, F, S, n, 0.8, dt);
    const base = h - nb(L, 'base', 0.45) * h;
    const amp = nb(L, 'amp', 0.22) * h;
    const fr = (nb(L, 'freq', 1.5) * 2 * Math.PI) / w;
    const v = nb(L, 'speed', 0.5);
    const plein = L['fill'] !== false;
    ctx.lineWidth = nb(L, 'width', 2);
    ctx.lineJoin = 'round';
    for (let k = 0; k < n; k++) {
      const u = n > 1 ? k / (n - 1) : 0;
      const a = amp * (0.15 + niv[k]!) * (1 - 0.35 * u);
      const ph = F.t * v * (1 + 0.6 * k) + k * 1.7;
      const y0 = base + (k - (n - 1) / 2) * m * 0.03;
      ctx.beginPath();
      for (let i = 0; i <= PAS; i++) {
        const x = (i / PAS) * w;
        const y = y0 - a * (0.65 * Math.sin(x * fr * (1 + 0.3 * k) + ph) + 0.35 * Math.sin(x * fr * 2.3 - ph * 1.3));
        if (i) ctx.lineTo(x, y);
        else ctx.moveTo(x, y);
      }
      if (plein) {
        ctx.lineTo(w, h);
        ctx.lineTo(0, h);
        ctx.closePath();
        ctx.fillStyle = cvCol(L, u, 0.28 + 0.3 / n);
        ctx.fill();
      } else {
        ctx.strokeStyle = cvCol(L, u);
        ctx.stroke();
      }
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.06;
    ctx.beginPath();
    for (let k = 0; k < 3; k++) {
      const y = s * (0.35 + 0.17 * k);
      ctx.moveTo(s * 0.1, y);
      ctx.bezierCurveTo(s * 0.35, y - s * 0.16, s * 0.6, y + s * 0.16, s * 0.9, y);
    }
    ctx.stroke();
  },
};

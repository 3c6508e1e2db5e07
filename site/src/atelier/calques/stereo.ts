// The "stereo" layer type's drawing: left against right, as a goniometer
// (mid upward, side across: the figure turned by 45°) or an X–Y figure, as a
// line or dots.

import { CV_ONDE } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { cvGrad } from './outils.ts';
import { choix, ent, nb, trait } from './outils_son.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, _S, dpr) {
    const n = ent(L, 'n', 1024, 16, CV_ONDE);
    const debut = CV_ONDE - n;
    const m = Math.min(w, h);
    const k = m * nb(L, 'size', 0.42) * nb(L, 'sens', 1);
    const cx = w / 2;
    const cy = h / 2;
    const gonio = choix(L, 'mode', 'gonio') === 'gonio';
    const points = choix(L, 'style', 'line') === 'dots';
    const lw = trait(L, dpr, 1.5);
    const S2 = Math.SQRT1_2;
    const grad = cvGrad(ctx, L, cx - k, cy - k, cx + k, cy + k);
    if (points) ctx.fillStyle = grad;
    else {
      ctx.strokeStyle = grad;
      ctx.lineWidth = lw;
      ctx.lineJoin = 'round';
    }
    ctx.beginPath();
    for (let i = 0; i < n; i++) {
      const d = F.waveR[debut + i] ?? 0;
      // The mono wave is (left + right) ÷ 2.
      const g = 2 * (F.wave[debut + i] ?? 0) - d;
      let x: number;
      let y: number;
      if (gonio) {
        x = (d - g) * S2;
        y = (g + d) * S2;
      } else {
        x = g;
        y = d;
      }
      const px = cx + Math.max(-1.5, Math.min(1.5, x)) * k;
      const py = cy - Math.max(-1.5, Math.min(1.5, y)) * k;
      if (points) ctx.rect(px - lw / 2, py - lw / 2, lw, lw);
      else if (i === 0) ctx.moveTo(px, py);
      else ctx.lineTo(px, py);
    }
    if (points) ctx.fill();
    else ctx.stroke();
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.06);
    ctx.beginPath();
    for (let i = 0; i <= 48; i++) {
      const t = (i / 48) * Math.PI * 2;
      const x = s / 2 + s * 0.34 * Math.sin(2 * t);
      const y = s / 2 + s * 0.34 * Math.sin(3 * t);
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.stroke();
  },
};

// The "wave" layer type's drawing: the last samples as a line, a filled
// envelope or dots around a height.

import { CV_ONDE } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { cvGrad } from './outils.ts';
import { choix, nb, trait } from './outils_son.ts';

/** Points drawn across the layer at most (the samples read are spread over them). */
const POINTS = 512;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, _S, dpr) {
    const lu = Math.max(8, Math.round(CV_ONDE * Math.min(1, Math.max(0.02, nb(L, 'len', 1)))));
    const n = Math.min(POINTS, lu);
    const debut = CV_ONDE - lu;
    const amp = (h / 2) * nb(L, 'amp', 0.8) * nb(L, 'sens', 1);
    const y0 = h * (1 - nb(L, 'y', 0.5));
    const style = choix(L, 'style', 'line');
    const onde = F.wave;
    const ech = (i: number) => onde[debut + Math.floor((i * (lu - 1)) / Math.max(1, n - 1))] ?? 0;
    const lw = trait(L, dpr, 2.5);
    if (style === 'fill') {
      // The envelope: the largest magnitude over each slice, drawn above and below the height.
      ctx.fillStyle = cvGrad(ctx, L, 0, y0 - amp, 0, y0 + amp, true);
      ctx.beginPath();
      const pas = lu / n;
      const haut = (i: number) => {
        let m = 0;
        const a = debut + Math.floor(i * pas);
        const b = Math.min(CV_ONDE, debut + Math.floor((i + 1) * pas) + 1);
        for (let k = a; k < b; k++) m = Math.max(m, Math.abs(onde[k] ?? 0));
        return Math.min(1.2, m) * amp;
      };
      ctx.moveTo(0, y0);
      for (let i = 0; i < n; i++) ctx.lineTo((i / (n - 1)) * w, y0 - haut(i));
      for (let i = n - 1; i >= 0; i--) ctx.lineTo((i / (n - 1)) * w, y0 + haut(i));
      ctx.closePath();
      ctx.fill();
      return;
    }
    if (style === 'dots') {
      ctx.fillStyle = cvGrad(ctx, L, 0, 0, w, 0);
      ctx.beginPath();
      const pas = Math.max(1, Math.round(n / 160));
      for (let i = 0; i < n; i += pas) {
        const x = (i / (n - 1)) * w;
        const y = y0 - Math.max(-1.2, Math.min(1.2, ech(i))) * amp;
        ctx.moveTo(x + lw, y);
        ctx.arc(x, y, lw, 0, Math.PI * 2);
      }
      ctx.fill();
      return;
    }
    ctx.strokeStyle = cvGrad(ctx, L, 0, 0, w, 0);
    ctx.lineWidth = lw;
    ctx.lineJoin = 'round';
    ctx.beginPath();
    for (let i = 0; i < n; i++) {
      const x = (i / (n - 1)) * w;
      const y = y0 - Math.max(-1.2, Math.min(1.2, ech(i))) * amp;
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.stroke();
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.07);
    ctx.beginPath();
    for (let i = 0; i <= 24; i++) {
      const x = s * (0.08 + (0.84 * i) / 24);
      const y = s * (0.5 - 0.28 * Math.sin(i * 0.8) * Math.sin((i / 24) * Math.PI));
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.stroke();
  },
};

// The "clone" layer type: a copy of everything drawn below it so far, blurred;
// the renderer then places it like any layer (usually smaller, in kaleidoscope
// copies, blended).

import type { DessinCalque } from './contrat.ts';
import { nb } from './outils_matieres.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, _F, _S, dpr, R) {
    const src = R.dessous;
    if (!src) return;
    const flou = nb(L, 'blur', 2) * dpr;
    if (flou >= 0.5) R.flou(ctx, src, flou, 0, 0, w, h);
    else ctx.drawImage(src, 0, 0, w, h);
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.06;
    ctx.strokeRect(s * 0.14, s * 0.14, s * 0.46, s * 0.46);
    ctx.globalAlpha = 0.55;
    ctx.strokeRect(s * 0.4, s * 0.4, s * 0.46, s * 0.46);
    ctx.globalAlpha = 1;
  },
};

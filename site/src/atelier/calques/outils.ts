// Drawing helpers shared by the layer types.

import { cvCol, type Calque } from '../commun/index.ts';
import type { Ctx2D } from './contrat.ts';

/**
 * A gradient across a shape in the layer's colours: 12 stops for rainbow, else
 * two (folded |2u − 1| when `sym`).
 */
export function cvGrad(ctx: Ctx2D, L: Calque, x0: number, y0: number, x1: number, y1: number, sym = false): CanvasGradient {
  const g = ctx.createLinearGradient(x0, y0, x1, y1);
  if (L.cmode === 'rainbow') {
    for (let i = 0; i <= 11; i++) {
      const u = i / 11;
      g.addColorStop(u, cvCol(L, sym ? Math.abs(2 * u - 1) : u));
    }
  } else if (sym) {
    g.addColorStop(0, cvCol(L, 1));
    g.addColorStop(0.5, cvCol(L, 0));
    g.addColorStop(1, cvCol(L, 1));
  } else {
    g.addColorStop(0, cvCol(L, 0));
    g.addColorStop(1, cvCol(L, 1));
  }
  return g;
}

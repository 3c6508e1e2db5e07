// The "tree" layer type's drawing: a fractal tree whose branch angles open
// with the spectrum (one band per depth, the trunk the lows) and sway. The
// branches are drawn as one path per depth.

import { cvCol, cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ent, nb, spectre, tableau } from './outils_son.ts';

const RAD = Math.PI / 180;
/** Deepest tree drawn (8,191 branches). */
export const PROFONDEUR_MAX = 13;

/** Branches of a tree of depth d: the trunk, then each branch splits in two. */
export const branchesArbre = (d: number): number => 2 ** Math.max(0, Math.round(d)) - 1;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const prof = ent(L, 'depth', 9, 1, PROFONDEUR_MAX);
    const v = spectre(L, F, S, prof, dt);
    const m = Math.min(w, h);
    const spread = nb(L, 'spread', 28) * RAD;
    const ouvre = nb(L, 'open', 20) * RAD;
    const ratio = Math.min(0.95, Math.max(0.1, nb(L, 'ratio', 0.72)));
    const sway = nb(L, 'sway', 0.3);
    const tronc = m * nb(L, 'len', 0.28);
    const ep = Math.max(0.5, nb(L, 'thick', 8)) * dpr;
    const t = F.t;
    // The ends of the branches of one depth, x, y and angle in turn (two buffers in turn).
    const max = 2 ** (prof - 1);
    let a = tableau(S, '_a', 3 * max);
    let b = tableau(S, '_b', 3 * max);
    a[0] = w / 2;
    a[1] = h;
    a[2] = -Math.PI / 2 + sway * 0.06 * Math.sin(t * 0.9);
    let n = 1;
    let len = tronc;
    ctx.lineCap = 'round';
    for (let d = 0; d < prof; d++) {
      const u = prof > 1 ? d / (prof - 1) : 0;
      ctx.strokeStyle = cvCol(L, u);
      ctx.lineWidth = Math.max(0.6 * dpr, ep * Math.pow(0.68, d));
      const angle = spread + ouvre * Math.min(1.5, v[d]!);
      const balance = sway * 0.12 * Math.sin(t * 1.3 + d * 0.7);
      ctx.beginPath();
      for (let i = 0; i < n; i++) {
        const x = a[3 * i]!;
        const y = a[3 * i + 1]!;
        const ang = a[3 * i + 2]!;
        const x1 = x + Math.cos(ang) * len;
        const y1 = y + Math.sin(ang) * len;
        ctx.moveTo(x, y);
        ctx.lineTo(x1, y1);
        if (d < prof - 1) {
          b[6 * i] = x1;
          b[6 * i + 1] = y1;
          b[6 * i + 2] = ang - angle + balance;
          b[6 * i + 3] = x1;
          b[6 * i + 4] = y1;
          b[6 * i + 5] = ang + angle + balance;
        }
      }
      ctx.stroke();
      const c = a;
      a = b;
      b = c;
      n *= 2;
      len *= ratio;
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.06);
    ctx.beginPath();
    const br = (x: number, y: number, a: number, l: number, d: number) => {
      const x1 = x + Math.cos(a) * l;
      const y1 = y + Math.sin(a) * l;
      ctx.moveTo(x, y);
      ctx.lineTo(x1, y1);
      if (d > 0) {
        br(x1, y1, a - 0.5, l * 0.7, d - 1);
        br(x1, y1, a + 0.5, l * 0.7, d - 1);
      }
    };
    br(s / 2, s * 0.92, -Math.PI / 2, s * 0.28, 3);
    ctx.stroke();
  },
};

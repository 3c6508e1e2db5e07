// The "pulse" layer type's drawing: a disc or polygon growing with the hits or
// the level, sending out expanding outline waves at each hit (at most 16).

import { cvCol, cvDt, cvNewHit } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { battement, ent, nb, oui, polygone, tableau, trait, u2 } from './outils_son.ts';

/** Waves alive at once. */
export const ONDES_MAX = 16;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const m = Math.min(w, h);
    const cx = w / 2;
    const cy = h / 2;
    const r0 = m * nb(L, 'r', 0.1);
    const r = r0 * battement(L, F, 0.6);
    const cotes = ent(L, 'sides', 0, 0, 64);
    const lw = trait(L, dpr, 2);
    // Waves: their radius, −1 when free.
    const ondes = tableau(S, '_ondes', ONDES_MAX);
    if (!S['_init']) {
      ondes.fill(-1);
      S['_init'] = true;
    }
    if (cvNewHit(L, F, S) && oui(L, 'echoes', true)) {
      // A free place, else the oldest wave (the widest).
      let libre = 0;
      for (let i = 0; i < ONDES_MAX; i++) {
        if (ondes[i]! < 0) {
          libre = i;
          break;
        }
        if (ondes[i]! > ondes[libre]!) libre = i;
      }
      ondes[libre] = r;
    }
    const vit = m * nb(L, 'echo', 0.45);
    const portee = m * 0.75;
    ctx.lineWidth = lw;
    for (let i = 0; i < ONDES_MAX; i++) {
      const ro = ondes[i]!;
      if (ro < 0) continue;
      const nr = ro + vit * dt;
      const a = 1 - (nr - r0) / portee;
      if (a <= 0 || vit <= 0) {
        ondes[i] = -1;
        continue;
      }
      ondes[i] = nr;
      ctx.strokeStyle = cvCol(L, u2(L), a);
      ctx.beginPath();
      polygone(ctx, cx, cy, nr, cotes);
      ctx.stroke();
    }
    const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, Math.max(1, r));
    g.addColorStop(0, cvCol(L, 0));
    g.addColorStop(1, cvCol(L, u2(L)));
    ctx.beginPath();
    polygone(ctx, cx, cy, r, cotes);
    if (oui(L, 'fill', true)) {
      ctx.fillStyle = g;
      ctx.fill();
    } else {
      ctx.strokeStyle = g;
      ctx.stroke();
    }
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.06);
    ctx.beginPath();
    ctx.arc(s / 2, s / 2, s * 0.16, 0, Math.PI * 2);
    ctx.fill();
    ctx.beginPath();
    ctx.arc(s / 2, s / 2, s * 0.38, 0, Math.PI * 2);
    ctx.stroke();
  },
};

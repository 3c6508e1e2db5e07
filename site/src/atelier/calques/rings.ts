// The "rings" layer type's drawing: concentric circles, arcs whose length is
// the sound, or dashes, each ring swelling with its band (the inner rings the
// lows).

import { cvCol, cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { choix, ent, nb, spectre, trait } from './outils_son.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 12, 1, 80);
    const v = spectre(L, F, S, n, dt);
    const m = Math.min(w, h);
    const cx = w / 2;
    const cy = h / 2;
    const r0 = m * nb(L, 'r0', 0.05);
    const r1 = m * nb(L, 'r', 0.45);
    const react = nb(L, 'react', 0.4);
    const style = choix(L, 'style', 'circle');
    const a0 = (((S['a'] as number | undefined) ?? 0) + nb(L, 'arcSpin', 0.1) * dt * Math.PI * 2) % (Math.PI * 2);
    S['a'] = a0;
    const lw = trait(L, dpr, 2);
    ctx.lineCap = 'round';
    const pas = n > 1 ? (r1 - r0) / (n - 1) : 0;
    for (let i = 0; i < n; i++) {
      const val = Math.min(1.5, v[i]!);
      const r = Math.max(0, r0 + pas * i + val * react * pas * 1.5);
      const u = n > 1 ? i / (n - 1) : 0;
      ctx.strokeStyle = cvCol(L, u, 0.35 + 0.65 * Math.min(1, val));
      ctx.lineWidth = lw * (1 + val * react);
      ctx.beginPath();
      if (style === 'arc') {
        // Every second ring turns the other way.
        const a = (i % 2 ? -a0 : a0) + i * 0.7;
        const l = Math.max(0.02, Math.min(1, val)) * Math.PI * 2;
        ctx.arc(cx, cy, r, a, a + l);
      } else {
        if (style === 'dash' && ctx.setLineDash) {
          const c = 2 * Math.PI * r;
          const k = Math.max(6, Math.round(c / (lw * 8)));
          ctx.setLineDash([(c / k) * (0.25 + 0.5 * Math.min(1, val)), (c / k) * (0.75 - 0.5 * Math.min(1, val))]);
          ctx.lineDashOffset = ((i % 2 ? -1 : 1) * a0 * r) % c;
        }
        ctx.arc(cx, cy, r, 0, Math.PI * 2);
      }
      ctx.stroke();
    }
    if (style === 'dash' && ctx.setLineDash) ctx.setLineDash([]);
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.06);
    for (const r of [0.12, 0.25, 0.38]) {
      ctx.beginPath();
      ctx.arc(s / 2, s / 2, s * r, 0, Math.PI * 2);
      ctx.stroke();
    }
  },
};

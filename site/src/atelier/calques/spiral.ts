// The "spiral" layer type's drawing: the spectrum along a turning spiral, as a
// line pushed outward, as spikes or as dots.

import { cvCol, cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { choix, ent, nb, spectre, trait } from './outils_son.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 240, 16, 1200);
    const v = spectre(L, F, S, n, dt);
    const m = Math.min(w, h);
    const cx = w / 2;
    const cy = h / 2;
    const a0 = (((S['a'] as number | undefined) ?? 0) + nb(L, 'rot', 0.2) * dt) % (Math.PI * 2);
    S['a'] = a0;
    const tours = Math.max(0.1, nb(L, 'turns', 3));
    const r0 = m * nb(L, 'r0', 0.03);
    const r1 = m * nb(L, 'r', 0.42);
    const amp = m * nb(L, 'amp', 0.08);
    const style = choix(L, 'style', 'line');
    const lw = trait(L, dpr, 2);
    ctx.lineWidth = lw;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    // Four colour groups from the centre outward.
    for (let g = 0; g < 4; g++) {
      const i0 = Math.floor((g * n) / 4);
      const i1 = Math.min(n - 1, Math.floor(((g + 1) * n) / 4));
      ctx.beginPath();
      for (let i = i0; i <= i1; i++) {
        const u = i / (n - 1);
        const a = a0 + u * tours * Math.PI * 2;
        const r = r0 + (r1 - r0) * u;
        const e = Math.min(1.5, v[i]!) * amp;
        const c = Math.cos(a);
        const s = Math.sin(a);
        if (style === 'spikes') {
          ctx.moveTo(cx + c * r, cy + s * r);
          ctx.lineTo(cx + c * (r + e), cy + s * (r + e));
        } else if (style === 'dots') {
          const rd = lw * (0.6 + v[i]!);
          ctx.moveTo(cx + c * (r + e) + rd, cy + s * (r + e));
          ctx.arc(cx + c * (r + e), cy + s * (r + e), rd, 0, Math.PI * 2);
        } else if (i === i0) ctx.moveTo(cx + c * (r + e), cy + s * (r + e));
        else ctx.lineTo(cx + c * (r + e), cy + s * (r + e));
      }
      if (style === 'dots') {
        ctx.fillStyle = cvCol(L, (g + 0.5) / 4);
        ctx.fill();
      } else {
        ctx.strokeStyle = cvCol(L, (g + 0.5) / 4);
        ctx.stroke();
      }
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.07);
    ctx.beginPath();
    for (let i = 0; i <= 40; i++) {
      const u = i / 40;
      const a = u * Math.PI * 5;
      const r = s * (0.04 + 0.38 * u);
      if (i === 0) ctx.moveTo(s / 2 + r, s / 2);
      else ctx.lineTo(s / 2 + Math.cos(a) * r, s / 2 + Math.sin(a) * r);
    }
    ctx.stroke();
  },
};

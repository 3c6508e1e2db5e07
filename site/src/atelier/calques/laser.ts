// The "laser" layer type's drawing: a fan of beams from a point, their lengths
// following the spectrum, sweeping, jumping to a new direction on hits, added
// to each other as light.

import { cvCol, cvDt, cvNewHit } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ent, hasard, nb, oui, spectre, trait } from './outils_son.ts';

const RAD = Math.PI / 180;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 8, 1, 64);
    const v = spectre(L, F, S, n, dt, false, 'smooth', 0.7);
    const m = Math.min(w, h);
    const ox = w * nb(L, 'x', 0.5);
    const oy = h * (1 - nb(L, 'y', 0.05));
    // A new direction on each hit, the beams turning toward it.
    if (cvNewHit(L, F, S) && oui(L, 'jump', true)) {
      const r = hasard(Math.floor(F.t * 1000) + 17);
      S['cible'] = (r() - 0.5) * 50 * RAD;
    }
    const cible = (S['cible'] as number | undefined) ?? 0;
    const dir = ((S['dir'] as number | undefined) ?? 0) + (cible - ((S['dir'] as number | undefined) ?? 0)) * Math.min(1, 10 * dt);
    S['dir'] = dir;
    const phase = ((S['ph'] as number | undefined) ?? 0) + nb(L, 'speed', 0.5) * dt * Math.PI * 2;
    S['ph'] = phase % (Math.PI * 200);
    const spread = nb(L, 'spread', 70) * RAD;
    const swing = nb(L, 'swing', 20) * RAD * Math.sin(phase);
    const len = m * nb(L, 'len', 1.2);
    const lw = trait(L, dpr, 2);
    ctx.globalCompositeOperation = 'lighter';
    ctx.lineCap = 'round';
    for (let i = 0; i < n; i++) {
      const u = n > 1 ? i / (n - 1) : 0.5;
      const a = -Math.PI / 2 + dir + (u - 0.5) * spread + swing * (1 - 0.4 * Math.abs(u - 0.5));
      const l = len * (0.25 + 0.75 * Math.min(1.3, v[i]!));
      const x1 = ox + Math.cos(a) * l;
      const y1 = oy + Math.sin(a) * l;
      const g = ctx.createLinearGradient(ox, oy, x1, y1);
      g.addColorStop(0, cvCol(L, u, 0.95));
      g.addColorStop(1, cvCol(L, u, 0));
      ctx.strokeStyle = g;
      // A wide faint beam under a thin bright one.
      ctx.lineWidth = lw * 4;
      ctx.globalAlpha = 0.18;
      ctx.beginPath();
      ctx.moveTo(ox, oy);
      ctx.lineTo(x1, y1);
      ctx.stroke();
      ctx.lineWidth = lw;
      ctx.globalAlpha = 1;
      ctx.stroke();
    }
    ctx.globalCompositeOperation = 'source-over';
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.05);
    ctx.beginPath();
    for (let i = 0; i < 5; i++) {
      const a = -Math.PI / 2 + (i - 2) * 0.32;
      ctx.moveTo(s / 2, s * 0.9);
      ctx.lineTo(s / 2 + Math.cos(a) * s * 0.8, s * 0.9 + Math.sin(a) * s * 0.8);
    }
    ctx.stroke();
  },
};

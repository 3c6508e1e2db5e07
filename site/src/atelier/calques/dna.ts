// The "dna" layer type's drawing: a double helix of dots linked by rungs,
// turning faster with the level, its dots following the spectrum along its
// length.

import { cvCol, cvDt, cvLvl } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ent, nb, oui, spectre, u2 } from './outils_son.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 40, 2, 240);
    const v = spectre(L, F, S, n, dt);
    const m = Math.min(w, h);
    const vert = oui(L, 'vert');
    const long = (vert ? h : w) * nb(L, 'len', 0.9);
    const amp = m * nb(L, 'amp', 0.18);
    const tours = nb(L, 'turns', 3);
    const a = (((S['a'] as number | undefined) ?? 0) + nb(L, 'speed', 0.5) * (1 + nb(L, 'boost', 2) * cvLvl(L, F)) * dt * Math.PI * 2) % (Math.PI * 2000);
    S['a'] = a;
    const dot = m * nb(L, 'dot', 0.012);
    const cx = w / 2;
    const cy = h / 2;
    const rungs = oui(L, 'rungs', true);
    // A point of the helix: u along it, `off` across it.
    const px = (u: number, off: number) => (vert ? cx + off : cx + (u - 0.5) * long);
    const py = (u: number, off: number) => (vert ? cy + (u - 0.5) * long : cy + off);
    if (rungs) {
      ctx.lineWidth = Math.max(0.5 * dpr, dot * 0.35);
      ctx.strokeStyle = cvCol(L, 0.5, 0.35);
      ctx.beginPath();
      for (let i = 0; i < n; i++) {
        const u = n > 1 ? i / (n - 1) : 0.5;
        const s = Math.sin(u * tours * Math.PI * 2 + a) * amp;
        ctx.moveTo(px(u, s), py(u, s));
        ctx.lineTo(px(u, -s), py(u, -s));
      }
      ctx.stroke();
    }
    // Both strands: the far half of the dots first, dimmer, then the near half.
    for (let face = 0; face < 2; face++)
      for (let brin = 0; brin < 2; brin++) {
        ctx.fillStyle = cvCol(L, brin * u2(L), face ? 1 : 0.45);
        ctx.beginPath();
        for (let i = 0; i < n; i++) {
          const u = n > 1 ? i / (n - 1) : 0.5;
          const ph = u * tours * Math.PI * 2 + a + (brin ? Math.PI : 0);
          const z = Math.cos(ph);
          if ((z >= 0 ? 1 : 0) !== face) continue;
          const x = px(u, Math.sin(ph) * amp);
          const y = py(u, Math.sin(ph) * amp);
          const r = Math.max(0.5 * dpr, dot * (0.7 + 0.3 * z) * (0.6 + Math.min(1.5, v[i]!)));
          ctx.moveTo(x + r, y);
          ctx.arc(x, y, r, 0, Math.PI * 2);
        }
        ctx.fill();
      }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.05);
    for (const off of [0, Math.PI]) {
      ctx.beginPath();
      for (let i = 0; i <= 30; i++) {
        const u = i / 30;
        const x = s * (0.1 + 0.8 * u);
        const y = s / 2 + Math.sin(u * Math.PI * 3 + off) * s * 0.25;
        if (i === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      }
      ctx.stroke();
    }
  },
};

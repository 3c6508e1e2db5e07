// The "ring" layer type's drawing: the spectrum as radial strokes, dots or a
// filled blob around a slowly turning circle whose radius beats on hits.

import { cvCol, cvDt, cvHit } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { cvGrad } from './outils.ts';
import { choix, ent, nb, oui, spectre, tableau, trait } from './outils_son.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 120, 8, 720);
    const v = spectre(L, F, S, n, dt, oui(L, 'mirror', true));
    const m = Math.min(w, h);
    const cx = w / 2;
    const cy = h / 2;
    const a0 = ((S['a'] as number | undefined) ?? 0) + nb(L, 'rot', 0.15) * dt;
    S['a'] = a0 % (Math.PI * 2);
    const r = m * nb(L, 'r', 0.2) * (1 + cvHit(L, F) * nb(L, 'beat', 0.1));
    const len = m * nb(L, 'len', 0.22);
    const dir = choix(L, 'dir', 'out');
    const style = choix(L, 'style', 'lines');
    // Inner and outer ends of each stroke.
    const dedans = dir === 'in' ? 1 : dir === 'both' ? 0.5 : 0;
    const dehors = dir === 'in' ? 0 : dir === 'both' ? 0.5 : 1;
    const cos = tableau(S, '_cos', n);
    const sin = tableau(S, '_sin', n);
    for (let i = 0; i < n; i++) {
      const a = a0 + (i / n) * Math.PI * 2 - Math.PI / 2;
      cos[i] = Math.cos(a);
      sin[i] = Math.sin(a);
    }
    if (style === 'blob') {
      ctx.fillStyle = cvGrad(ctx, L, cx - r - len, cy, cx + r + len, cy);
      ctx.beginPath();
      for (let i = 0; i <= n; i++) {
        const k = i % n;
        const rr = r + Math.min(1.5, v[k]!) * len * (dir === 'in' ? -1 : 1);
        if (i === 0) ctx.moveTo(cx + cos[k]! * rr, cy + sin[k]! * rr);
        else ctx.lineTo(cx + cos[k]! * rr, cy + sin[k]! * rr);
      }
      ctx.closePath();
      ctx.fill();
      return;
    }
    const lw = trait(L, dpr, 2);
    if (style === 'dots') {
      // Colours in four groups along the ring: few style changes per frame.
      for (let g = 0; g < 4; g++) {
        ctx.fillStyle = cvCol(L, (g + 0.5) / 4);
        ctx.beginPath();
        for (let i = Math.floor((g * n) / 4); i < Math.floor(((g + 1) * n) / 4); i++) {
          const rr = r + Math.min(1.5, v[i]!) * len * (dir === 'in' ? -1 : 1);
          const x = cx + cos[i]! * rr;
          const y = cy + sin[i]! * rr;
          ctx.moveTo(x + lw, y);
          ctx.arc(x, y, lw, 0, Math.PI * 2);
        }
        ctx.fill();
      }
      return;
    }
    ctx.lineWidth = lw;
    ctx.lineCap = 'round';
    for (let g = 0; g < 4; g++) {
      ctx.strokeStyle = cvCol(L, (g + 0.5) / 4);
      ctx.beginPath();
      for (let i = Math.floor((g * n) / 4); i < Math.floor(((g + 1) * n) / 4); i++) {
        const l = Math.min(1.5, v[i]!) * len;
        const r0 = Math.max(0, r - l * dedans);
        const r1 = r + l * dehors;
        ctx.moveTo(cx + cos[i]! * r0, cy + sin[i]! * r0);
        ctx.lineTo(cx + cos[i]! * r1, cy + sin[i]! * r1);
      }
      ctx.stroke();
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.07);
    ctx.beginPath();
    for (let i = 0; i < 12; i++) {
      const a = (i / 12) * Math.PI * 2;
      const l = i % 2 ? 0.36 : 0.44;
      ctx.moveTo(s / 2 + Math.cos(a) * s * 0.22, s / 2 + Math.sin(a) * s * 0.22);
      ctx.lineTo(s / 2 + Math.cos(a) * s * l, s / 2 + Math.sin(a) * s * l);
    }
    ctx.stroke();
  },
};

// The "net" layer type: wandering points linked when close, the links brighter
// with the spectrum, the whole flashing on hits.

import { cvDt, cvHit, cvNewHit, cvSmooth, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb, tableau, teintes } from './outils_matieres.ts';

const OPACITES = 5;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const n = Math.round(Math.min(PLAFONDS.net, Math.max(4, nb(L, 'n', 60))));
    // Per point: x, y (px), vx, vy (fractions of m per second).
    const p = tableau(S, 'p', n * 4);
    if (S['_n'] !== n || S['_w'] !== w || S['_h'] !== h) {
      for (let i = 0; i < n; i++) {
        p[4 * i] = Math.random() * w;
        p[4 * i + 1] = Math.random() * h;
        const a = Math.random() * 2 * Math.PI;
        p[4 * i + 2] = Math.cos(a);
        p[4 * i + 3] = Math.sin(a);
      }
      S['_n'] = n;
      S['_w'] = w;
      S['_h'] = h;
    }
    const sp = cvSmooth(L, F, S, n, 0.8, dt);
    if (cvNewHit(L, F, S)) S['flash'] = 1;
    const flash = ((S['flash'] as number | undefined) ?? 0) * Math.pow(0.02, dt);
    S['flash'] = flash;
    const v = nb(L, 'speed', 0.3) * m * 0.1;
    for (let i = 0; i < n; i++) {
      const o = 4 * i;
      // A slow turn of the heading keeps them wandering.
      const a = Math.atan2(p[o + 3]!, p[o + 2]!) + (Math.random() - 0.5) * dt * 2;
      p[o + 2] = Math.cos(a);
      p[o + 3] = Math.sin(a);
      p[o]! += p[o + 2]! * v * dt * (1 + sp[i]!);
      p[o + 1]! += p[o + 3]! * v * dt * (1 + sp[i]!);
      if (p[o]! < 0 || p[o]! > w) p[o + 2] = -p[o + 2]!;
      if (p[o + 1]! < 0 || p[o + 1]! > h) p[o + 3] = -p[o + 3]!;
      p[o] = Math.min(w, Math.max(0, p[o]!));
      p[o + 1] = Math.min(h, Math.max(0, p[o + 1]!));
    }
    const portee = nb(L, 'reach', 0.18) * m;
    const p2 = portee * portee;
    const eclat = flash * nb(L, 'flash', 1) + 0.3 * cvHit(L, F);
    const cols = teintes(L, S, OPACITES);
    ctx.lineWidth = nb(L, 'width', 1) * dpr * (1 + eclat);
    for (let k = 0; k < OPACITES; k++) {
      ctx.beginPath();
      let vide = true;
      for (let i = 0; i < n; i++) {
        for (let j = i + 1; j < n; j++) {
          const dx = p[4 * j]! - p[4 * i]!;
          const dy = p[4 * j + 1]! - p[4 * i + 1]!;
          const d2 = dx * dx + dy * dy;
          if (d2 > p2) continue;
          const f = (1 - Math.sqrt(d2) / portee) * (0.3 + 0.5 * (sp[i]! + sp[j]!) + eclat);
          if (Math.min(OPACITES - 1, Math.floor(f * OPACITES)) !== k) continue;
          ctx.moveTo(p[4 * i]!, p[4 * i + 1]!);
          ctx.lineTo(p[4 * j]!, p[4 * j + 1]!);
          vide = false;
        }
      }
      if (vide) continue;
      ctx.globalAlpha = Math.min(1, (k + 1) / OPACITES);
      ctx.strokeStyle = cols[k]!;
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
    const r = nb(L, 'dot', 2.5) * dpr;
    if (r > 0) {
      ctx.fillStyle = cols[OPACITES - 1]!;
      ctx.beginPath();
      for (let i = 0; i < n; i++) {
        const ri = r * (1 + sp[i]! + eclat * 0.5);
        ctx.moveTo(p[4 * i]! + ri, p[4 * i + 1]!);
        ctx.arc(p[4 * i]!, p[4 * i + 1]!, ri, 0, 2 * Math.PI);
      }
      ctx.fill();
    }
  },
  ico(ctx, s, c) {
    const pts = [
      [0.2, 0.3],
      [0.5, 0.2],
      [0.8, 0.35],
      [0.35, 0.7],
      [0.7, 0.75],
    ] as const;
    ctx.strokeStyle = c;
    ctx.fillStyle = c;
    ctx.lineWidth = s * 0.04;
    ctx.beginPath();
    for (const [a, b] of [
      [0, 1],
      [1, 2],
      [0, 3],
      [1, 3],
      [3, 4],
      [2, 4],
      [1, 4],
    ] as const) {
      ctx.moveTo(pts[a][0] * s, pts[a][1] * s);
      ctx.lineTo(pts[b][0] * s, pts[b][1] * s);
    }
    ctx.stroke();
    ctx.beginPath();
    for (const [x, y] of pts) {
      ctx.moveTo(x * s + s * 0.06, y * s);
      ctx.arc(x * s, y * s, s * 0.06, 0, 2 * Math.PI);
    }
    ctx.fill();
  },
};

// The "flow" layer type: particles following a curl-noise field with short
// trails, faster with the sound; the field shifts at each hit.

import { cvDt, cvLvl, cvNewHit, cvNoise, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb, tableau, teintes } from './outils_matieres.ts';

const GROUPES = 6;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const n = Math.round(Math.min(PLAFONDS.flow, Math.max(10, nb(L, 'n', 900))));
    const T = Math.round(Math.min(24, Math.max(1, nb(L, 'trail', 6)))) + 1;
    // Per particle: T points of its trail (x, y in 0..w, 0..h), the newest at `tete`.
    const pts = tableau(S, 'pts', n * T * 2);
    const age = tableau(S, 'age', n);
    if (S['_n'] !== n * 100 + T) {
      for (let i = 0; i < n; i++) {
        const x = Math.random() * w;
        const y = Math.random() * h;
        for (let j = 0; j < T; j++) {
          pts[(i * T + j) * 2] = x;
          pts[(i * T + j) * 2 + 1] = y;
        }
        age[i] = Math.random() * 4;
      }
      S['_n'] = n * 100 + T;
      S['tete'] = 0;
      S['off'] = 0;
    }
    if (cvNewHit(L, F, S)) S['off'] = (S['off'] as number) + nb(L, 'shift', 1) * (1 + Math.random());
    const off = S['off'] as number;
    const tete = ((S['tete'] as number) + 1) % T;
    S['tete'] = tete;
    const avant = (tete + T - 1) % T;
    const z = nb(L, 'zoom', 1.5) / m;
    const v = nb(L, 'speed', 1) * m * 0.25 * (0.3 + 1.5 * lv);
    const tt = F.t * 0.15 + off;
    // The field on a coarse grid each frame, read between its nodes by each particle.
    const GX = 33;
    const GY = Math.max(2, Math.round((GX * h) / Math.max(1, w)) + 1);
    const champ = tableau(S, 'champ', GX * GY * 2);
    const e = 0.01;
    const sx = w / (GX - 1);
    const sy = h / (GY - 1);
    for (let j = 0; j < GY; j++) {
      for (let i = 0; i < GX; i++) {
        // The curl of the noise: (∂ψ/∂y, −∂ψ/∂x).
        const px = i * sx * z;
        const py = j * sy * z;
        const p0 = cvNoise(px + off, py, tt);
        champ[(j * GX + i) * 2] = (cvNoise(px + off, py + e, tt) - p0) / e;
        champ[(j * GX + i) * 2 + 1] = -(cvNoise(px + off + e, py, tt) - p0) / e;
      }
    }
    for (let i = 0; i < n; i++) {
      const o = (i * T + avant) * 2;
      let x = pts[o]!;
      let y = pts[o + 1]!;
      age[i]! -= dt;
      if (age[i]! < 0 || x < 0 || y < 0 || x > w || y > h) {
        x = Math.random() * w;
        y = Math.random() * h;
        age[i] = 2 + Math.random() * 4;
        for (let j = 0; j < T; j++) {
          pts[(i * T + j) * 2] = x;
          pts[(i * T + j) * 2 + 1] = y;
        }
      }
      const gx = Math.min(GX - 1.001, x / sx);
      const gy = Math.min(GY - 1.001, y / sy);
      const ix = gx | 0;
      const iy = gy | 0;
      const fx = gx - ix;
      const fy = gy - iy;
      const a = (iy * GX + ix) * 2;
      const b = a + GX * 2;
      const vx = (champ[a]! * (1 - fx) + champ[a + 2]! * fx) * (1 - fy) + (champ[b]! * (1 - fx) + champ[b + 2]! * fx) * fy;
      const vy = (champ[a + 1]! * (1 - fx) + champ[a + 3]! * fx) * (1 - fy) + (champ[b + 1]! * (1 - fx) + champ[b + 3]! * fx) * fy;
      const q = (i * T + tete) * 2;
      pts[q] = x + vx * v * dt;
      pts[q + 1] = y + vy * v * dt;
    }
    const cols = teintes(L, S, GROUPES);
    ctx.lineWidth = nb(L, 'width', 1.2);
    ctx.lineCap = 'butt';
    ctx.lineJoin = 'bevel';
    for (let c = 0; c < GROUPES; c++) {
      ctx.beginPath();
      for (let i = c; i < n; i += GROUPES) {
        for (let j = 1; j <= T - 1; j++) {
          const o = (i * T + ((tete + j) % T)) * 2;
          if (j === 1) ctx.moveTo(pts[o]!, pts[o + 1]!);
          else ctx.lineTo(pts[o]!, pts[o + 1]!);
        }
        const o = (i * T + tete) * 2;
        ctx.lineTo(pts[o]!, pts[o + 1]!);
      }
      ctx.strokeStyle = cols[c]!;
      ctx.globalAlpha = 0.75;
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.06;
    ctx.beginPath();
    for (let k = 0; k < 3; k++) {
      const y = s * (0.3 + k * 0.2);
      ctx.moveTo(s * 0.12, y);
      ctx.bezierCurveTo(s * 0.4, y - s * 0.15, s * 0.6, y + s * 0.15, s * 0.88, y);
    }
    ctx.stroke();
  },
};

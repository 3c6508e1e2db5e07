// The "stars" layer type: a star field flying toward the viewer, faster with
// the sound, with streaks.

import { cvDt, cvLvl, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb, tableau, teintes } from './outils_matieres.ts';

const GROUPES = 6;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const n = Math.round(Math.min(PLAFONDS.stars, Math.max(20, nb(L, 'n', 400))));
    // Per star: x, y (−1..1), depth z (0..1], colour place.
    const p = tableau(S, 'p', n * 4);
    if (S['_n'] !== n) {
      for (let i = 0; i < n; i++) {
        p[4 * i] = Math.random() * 2 - 1;
        p[4 * i + 1] = Math.random() * 2 - 1;
        p[4 * i + 2] = 0.05 + Math.random() * 0.95;
        p[4 * i + 3] = Math.random();
      }
      S['_n'] = n;
    }
    const v = nb(L, 'speed', 0.6) * (1 + lv * nb(L, 'boost', 1.5));
    const tr = nb(L, 'streak', 1);
    const cx = w / 2;
    const cy = h / 2;
    const f = Math.max(w, h) * 0.5;
    const taille = nb(L, 'star', 1.6) * dpr;
    const dz = v * dt * 0.5;
    for (let i = 0; i < n; i++) {
      p[4 * i + 2]! -= dz;
      if (p[4 * i + 2]! <= 0.02) {
        p[4 * i] = Math.random() * 2 - 1;
        p[4 * i + 1] = Math.random() * 2 - 1;
        p[4 * i + 2] = 1;
      }
    }
    const cols = teintes(L, S, GROUPES);
    ctx.lineCap = 'round';
    for (let c = 0; c < GROUPES; c++) {
      ctx.beginPath();
      for (let i = 0; i < n; i++) {
        if (Math.min(GROUPES - 1, Math.floor(p[4 * i + 3]! * GROUPES)) !== c) continue;
        const z = p[4 * i + 2]!;
        const x = cx + (p[4 * i]! / z) * f * 0.4;
        const y = cy + (p[4 * i + 1]! / z) * f * 0.4;
        if (x < -10 || y < -10 || x > w + 10 || y > h + 10) continue;
        // The streak: where the star was a moment ago.
        const z2 = Math.min(1, z + dz * (1 + tr * 6));
        const x2 = cx + (p[4 * i]! / z2) * f * 0.4;
        const y2 = cy + (p[4 * i + 1]! / z2) * f * 0.4;
        ctx.moveTo(x2, y2);
        ctx.lineTo(x + 0.01, y);
      }
      ctx.strokeStyle = cols[c]!;
      ctx.lineWidth = taille;
      ctx.stroke();
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.05;
    ctx.lineCap = 'round';
    ctx.beginPath();
    for (let i = 0; i < 8; i++) {
      const a = (i / 8) * 2 * Math.PI + 0.3;
      ctx.moveTo(s / 2 + Math.cos(a) * s * 0.15, s / 2 + Math.sin(a) * s * 0.15);
      ctx.lineTo(s / 2 + Math.cos(a) * s * 0.42, s / 2 + Math.sin(a) * s * 0.42);
    }
    ctx.stroke();
  },
};

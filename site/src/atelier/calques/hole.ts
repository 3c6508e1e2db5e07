// The "hole" layer type: a black hole with a tilted accretion disk of particles
// turning faster inside (angular speed ∝ radius^−1.5), a photon ring, flares at hits.

import { cvDt, cvHit, cvLvl, cvNewHit, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb, tableau, teintes } from './outils_matieres.ts';

const GROUPES = 8;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const n = Math.round(Math.min(PLAFONDS.hole, Math.max(50, nb(L, 'n', 900))));
    // Per particle: radius (in hole radii, 1.2..disk), angle.
    const p = tableau(S, 'p', n * 2);
    const disque = Math.max(1.3, nb(L, 'disk', 3.2));
    if (S['_n'] !== n * 1000 + disque) {
      for (let i = 0; i < n; i++) {
        p[2 * i] = 1.2 + Math.pow(Math.random(), 1.6) * (disque - 1.2);
        p[2 * i + 1] = Math.random() * 2 * Math.PI;
      }
      S['_n'] = n * 1000 + disque;
    }
    if (cvNewHit(L, F, S)) S['flare'] = 1;
    const flare = ((S['flare'] as number | undefined) ?? 0) * Math.pow(0.04, dt);
    S['flare'] = flare;
    const rh = nb(L, 'size', 0.09) * m * (1 + 0.08 * cvHit(L, F));
    const cx = w / 2;
    const cy = h / 2;
    const incl = Math.cos((nb(L, 'tilt', 72) * Math.PI) / 180);
    const v = nb(L, 'speed', 1) * (1.5 + 2 * lv);
    for (let i = 0; i < n; i++) p[2 * i + 1]! += v * dt * Math.pow(p[2 * i]!, -1.5) * 2;
    const cols = teintes(L, S, GROUPES);
    const points = (devant: boolean): void => {
      for (let c = 0; c < GROUPES; c++) {
        ctx.beginPath();
        for (let i = 0; i < n; i++) {
          const r = p[2 * i]!;
          const u = (r - 1.2) / (disque - 1.2);
          if (Math.min(GROUPES - 1, Math.floor(u * GROUPES)) !== c) continue;
          const a = p[2 * i + 1]!;
          const sa = Math.sin(a);
          if (sa > 0 !== devant) continue;
          const x = cx + Math.cos(a) * r * rh;
          const y = cy + sa * r * rh * incl;
          const s = Math.max(0.8, (1.6 - u) * m * 0.0035);
          ctx.rect(x - s / 2, y - s / 2, s, s);
        }
        ctx.fillStyle = cols[c]!;
        ctx.fill();
      }
    };
    ctx.globalAlpha = 0.85;
    points(false);
    ctx.globalAlpha = 1;
    // The hole, its glow and the photon ring.
    const g = ctx.createRadialGradient(cx, cy, rh * 0.9, cx, cy, rh * (1.8 + flare * nb(L, 'flare', 1)));
    g.addColorStop(0, cols[0]!);
    g.addColorStop(1, 'rgba(0,0,0,0)');
    ctx.globalAlpha = 0.35 + 0.4 * flare;
    ctx.fillStyle = g;
    ctx.fillRect(cx - rh * 4, cy - rh * 4, rh * 8, rh * 8);
    ctx.globalAlpha = 1;
    ctx.fillStyle = '#000';
    ctx.beginPath();
    ctx.arc(cx, cy, rh, 0, 2 * Math.PI);
    ctx.fill();
    if (L['ring'] !== false) {
      ctx.strokeStyle = cols[0]!;
      ctx.lineWidth = Math.max(1, rh * 0.06 * (1 + flare));
      ctx.beginPath();
      ctx.arc(cx, cy, rh * 1.06, 0, 2 * Math.PI);
      ctx.stroke();
    }
    ctx.globalAlpha = 0.9;
    points(true);
    ctx.globalAlpha = 1;
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.06;
    ctx.beginPath();
    ctx.ellipse(s / 2, s / 2, s * 0.4, s * 0.13, 0, 0, 2 * Math.PI);
    ctx.stroke();
    ctx.fillStyle = c;
    ctx.beginPath();
    ctx.arc(s / 2, s / 2, s * 0.16, 0, 2 * Math.PI);
    ctx.fill();
  },
};

// The "galaxy" layer type: a spiral galaxy of stars in arms, turning, with a
// bright core; it beats on hits.

import { cvCol, cvDt, cvHit, cvLvl, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb, tableau, teintes } from './outils_matieres.ts';

const GROUPES = 8;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const n = Math.round(Math.min(PLAFONDS.galaxy, Math.max(100, nb(L, 'n', 2200))));
    const bras = Math.round(Math.min(12, Math.max(1, nb(L, 'arms', 3))));
    // Per star: radius 0..1, arm, offset from the arm, brightness.
    const p = tableau(S, 'p', n * 4);
    if (S['_n'] !== n) {
      for (let i = 0; i < n; i++) {
        const r = Math.pow(Math.random(), 0.7);
        p[4 * i] = r;
        p[4 * i + 1] = Math.floor(Math.random() * 1000);
        p[4 * i + 2] = (Math.random() + Math.random() + Math.random() - 1.5) * (0.5 - 0.3 * r);
        p[4 * i + 3] = Math.random();
      }
      S['_n'] = n;
    }
    const rot = ((S['rot'] as number | undefined) ?? 0) + nb(L, 'speed', 0.15) * dt * 2 * Math.PI * (1 + lv);
    S['rot'] = rot;
    const k = cvHit(L, F);
    const R = nb(L, 'size', 0.42) * m * (1 + k * nb(L, 'beat', 0.3) * 0.2);
    const tw = nb(L, 'twist', 2.2) * 2 * Math.PI;
    const cx = w / 2;
    const cy = h / 2;
    const e = Math.max(0.5, nb(L, 'star', 1.4) * dpr);
    const cols = teintes(L, S, GROUPES);
    for (let c = 0; c < GROUPES; c++) {
      ctx.beginPath();
      for (let i = 0; i < n; i++) {
        const r = p[4 * i]!;
        if (Math.min(GROUPES - 1, Math.floor(r * GROUPES)) !== c) continue;
        const a = ((p[4 * i + 1]! % bras) * 2 * Math.PI) / bras + r * tw + p[4 * i + 2]! + rot * (1.2 - 0.5 * r);
        const x = cx + Math.cos(a) * r * R;
        const y = cy + Math.sin(a) * r * R * 0.62;
        const s = e * (0.5 + p[4 * i + 3]!);
        ctx.rect(x - s / 2, y - s / 2, s, s);
      }
      ctx.fillStyle = cols[c]!;
      ctx.fill();
    }
    const cr = R * 0.22 * (0.6 + nb(L, 'core', 0.5)) * (1 + 0.3 * k);
    if (cr > 0.5) {
      const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, cr);
      g.addColorStop(0, cvCol(L, 0, 0.95));
      g.addColorStop(0.35, cvCol(L, 0.2, 0.45));
      g.addColorStop(1, cvCol(L, 0.4, 0));
      ctx.fillStyle = g;
      ctx.fillRect(cx - cr, cy - cr, 2 * cr, 2 * cr);
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.06;
    ctx.beginPath();
    for (let b = 0; b < 2; b++) {
      for (let i = 0; i <= 20; i++) {
        const r = (i / 20) * 0.4 * s;
        const a = b * Math.PI + (i / 20) * 4;
        const x = s / 2 + Math.cos(a) * r;
        const y = s / 2 + Math.sin(a) * r;
        if (i) ctx.lineTo(x, y);
        else ctx.moveTo(x, y);
      }
    }
    ctx.stroke();
  },
};

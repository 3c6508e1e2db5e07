// The "orbit" layer type's drawing: bodies on elliptic orbits around the
// centre, slower the farther out (speed ∝ radius^−1.5), their sizes following
// the spectrum (the inner bodies the lows).

import { cvCol, cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ent, nb, oui, spectre, tableau } from './outils_son.ts';

const DOR = Math.PI * (3 - Math.sqrt(5));

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 12, 1, 128);
    const v = spectre(L, F, S, n, dt);
    const ang = tableau(S, '_ang', n);
    if (S['_n'] !== n) {
      for (let i = 0; i < n; i++) ang[i] = i * 2.4;
      S['_n'] = n;
    }
    const m = Math.min(w, h);
    const R = m * nb(L, 'r', 0.42);
    const ecc = Math.min(0.99, Math.max(0, nb(L, 'ecc', 0.3)));
    const vit = nb(L, 'speed', 0.6);
    const taille = m * nb(L, 'size', 0.025);
    const cx = w / 2;
    const cy = h / 2;
    const chemins = oui(L, 'paths', true);
    const b = Math.sqrt(1 - ecc * ecc);
    if (chemins) {
      ctx.lineWidth = Math.max(0.5, dpr);
      ctx.strokeStyle = cvCol(L, 0.5, 0.22);
      ctx.beginPath();
      for (let i = 0; i < n; i++) {
        const a = R * (0.18 + (0.82 * (i + 1)) / n);
        const rot = i * DOR;
        // The centre is at one focus of each ellipse.
        const fx = cx - Math.cos(rot) * a * ecc;
        const fy = cy - Math.sin(rot) * a * ecc;
        ctx.moveTo(fx + Math.cos(rot) * a, fy + Math.sin(rot) * a);
        ctx.ellipse(fx, fy, a, a * b, rot, 0, Math.PI * 2);
      }
      ctx.stroke();
    }
    ctx.fillStyle = cvCol(L, 0);
    ctx.beginPath();
    ctx.arc(cx, cy, taille * 1.6, 0, Math.PI * 2);
    ctx.fill();
    for (let i = 0; i < n; i++) {
      const k = 0.18 + (0.82 * (i + 1)) / n;
      const a = R * k;
      ang[i] = (ang[i]! + vit * Math.pow(k, -1.5) * 0.5 * dt) % (Math.PI * 2);
      const rot = i * DOR;
      const fx = cx - Math.cos(rot) * a * ecc;
      const fy = cy - Math.sin(rot) * a * ecc;
      const ex = Math.cos(ang[i]!) * a;
      const ey = Math.sin(ang[i]!) * a * b;
      const x = fx + ex * Math.cos(rot) - ey * Math.sin(rot);
      const y = fy + ex * Math.sin(rot) + ey * Math.cos(rot);
      ctx.fillStyle = cvCol(L, n > 1 ? i / (n - 1) : 1);
      ctx.beginPath();
      ctx.arc(x, y, Math.max(0.5 * dpr, taille * (0.4 + Math.min(1.5, v[i]!))), 0, Math.PI * 2);
      ctx.fill();
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.fillStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.04);
    ctx.beginPath();
    ctx.ellipse(s / 2, s / 2, s * 0.4, s * 0.22, -0.4, 0, Math.PI * 2);
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(s / 2, s / 2, s * 0.08, 0, Math.PI * 2);
    ctx.moveTo(s * 0.85, s * 0.38);
    ctx.arc(s * 0.8, s * 0.36, s * 0.06, 0, Math.PI * 2);
    ctx.fill();
  },
};

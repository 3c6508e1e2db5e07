// The "flower" layer type's drawing: a rose curve or a spirograph figure
// breathing with the spectrum along its turn.

import { cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { cvGrad } from './outils.ts';
import { choix, ent, nb, spectre, trait } from './outils_son.ts';

/** Points along the curve. */
const POINTS = 720;
/** Points of the spectrum read around the turn (mirrored: no seam). */
const SPECTRE = 64;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const v = spectre(L, F, S, SPECTRE, dt, true);
    const k = ent(L, 'k', 5, 1, 64);
    const d = Math.max(0, nb(L, 'd', 0.4));
    const m = Math.min(w, h);
    const R = m * nb(L, 'r', 0.3);
    const wob = nb(L, 'wob', 0.3);
    const spiro = choix(L, 'mode', 'rose') === 'spiro';
    const ph = (((S['ph'] as number | undefined) ?? 0) + dt * 0.15) % (Math.PI * 2);
    S['ph'] = ph;
    const cx = w / 2;
    const cy = h / 2;
    const q = 1 / (k + 1);
    ctx.beginPath();
    for (let i = 0; i <= POINTS; i++) {
      const t = (i / POINTS) * Math.PI * 2;
      const s = v[Math.min(SPECTRE - 1, Math.floor((i / POINTS) * SPECTRE))]!;
      const e = R * (1 + wob * 0.6 * Math.min(1.5, s));
      let x: number;
      let y: number;
      if (spiro) {
        // A hypotrochoid: a circle of radius q rolling inside the unit circle, the pen at d × q from its centre.
        const a = ((1 - q) / q) * t + ph;
        x = ((1 - q) * Math.cos(t) + d * q * 2 * Math.cos(a)) / (1 - q + 2 * d * q);
        y = ((1 - q) * Math.sin(t) - d * q * 2 * Math.sin(a)) / (1 - q + 2 * d * q);
      } else {
        const r = 1 - d + d * Math.cos(k * (t + ph));
        x = Math.cos(t) * r;
        y = Math.sin(t) * r;
      }
      if (i === 0) ctx.moveTo(cx + x * e, cy + y * e);
      else ctx.lineTo(cx + x * e, cy + y * e);
    }
    ctx.closePath();
    ctx.strokeStyle = cvGrad(ctx, L, cx - R, cy - R, cx + R, cy + R);
    ctx.lineWidth = trait(L, dpr, 2);
    ctx.lineJoin = 'round';
    ctx.stroke();
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.05);
    ctx.beginPath();
    for (let i = 0; i <= 120; i++) {
      const t = (i / 120) * Math.PI * 2;
      const r = s * 0.4 * (0.55 + 0.45 * Math.cos(5 * t));
      if (i === 0) ctx.moveTo(s / 2 + r, s / 2);
      else ctx.lineTo(s / 2 + Math.cos(t) * r, s / 2 + Math.sin(t) * r);
    }
    ctx.stroke();
  },
};

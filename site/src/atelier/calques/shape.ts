// The "shape" layer type's drawing: a polygon or a star, filled or outlined,
// beating with the hits or the level, optionally wobbling with the spectrum
// along its outline.

import { cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { cvGrad } from './outils.ts';
import { battement, choix, ent, nb, oui, spectre, trait } from './outils_son.ts';

/** Points along each side when the outline wobbles. */
const PAR_COTE = 8;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const m = Math.min(w, h);
    const cx = w / 2;
    const cy = h / 2;
    const cotes = ent(L, 'sides', 6, 3, 64);
    const etoile = oui(L, 'star');
    const creux = Math.min(1, Math.max(0, nb(L, 'inner', 0.5)));
    const r = m * nb(L, 'size', 0.18) * battement(L, F, 0.35);
    const wob = nb(L, 'wob', 0);
    const sommets = etoile ? cotes * 2 : cotes;
    const n = wob > 0 ? sommets * PAR_COTE : sommets;
    const v = wob > 0 ? spectre(L, F, S, n, dt, true, 'smooth', 0.7) : null;
    ctx.beginPath();
    for (let i = 0; i <= n; i++) {
      const k = i % n;
      // Along the outline between the corners, straight sides.
      const pos = (k / n) * sommets;
      const s0 = Math.floor(pos);
      const f = pos - s0;
      const ra = etoile && s0 % 2 ? creux : 1;
      const rb = etoile && (s0 + 1) % 2 ? creux : 1;
      const a0 = -Math.PI / 2 + (s0 / sommets) * Math.PI * 2;
      const a1 = -Math.PI / 2 + ((s0 + 1) / sommets) * Math.PI * 2;
      let x = Math.cos(a0) * ra * (1 - f) + Math.cos(a1) * rb * f;
      let y = Math.sin(a0) * ra * (1 - f) + Math.sin(a1) * rb * f;
      if (v) {
        const e = 1 + wob * 0.5 * Math.min(1.5, v[k]!);
        x *= e;
        y *= e;
      }
      if (i === 0) ctx.moveTo(cx + x * r, cy + y * r);
      else ctx.lineTo(cx + x * r, cy + y * r);
    }
    ctx.closePath();
    const g = cvGrad(ctx, L, cx - r, cy - r, cx + r, cy + r);
    if (choix(L, 'style', 'fill') === 'fill') {
      ctx.fillStyle = g;
      ctx.fill();
    } else {
      ctx.strokeStyle = g;
      ctx.lineWidth = trait(L, dpr, 3);
      ctx.lineJoin = 'round';
      ctx.stroke();
    }
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.beginPath();
    for (let i = 0; i < 10; i++) {
      const a = -Math.PI / 2 + (i / 10) * Math.PI * 2;
      const r = s * (i % 2 ? 0.18 : 0.42);
      if (i === 0) ctx.moveTo(s / 2 + Math.cos(a) * r, s / 2 + Math.sin(a) * r);
      else ctx.lineTo(s / 2 + Math.cos(a) * r, s / 2 + Math.sin(a) * r);
    }
    ctx.closePath();
    ctx.fill();
  },
};

// The "fire" layer type: flames rising from a base whose strength across its
// width follows the spectrum, turbulent, added light on light.

import { cvDt, cvNoise, cvSpecAt, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { essaim, feuilleDouce, mourir, naitre, nb, SPRITE, tableau } from './outils_matieres.ts';

/** Per flame: x, y, vx, vy, age, life, size, place across the base. */
const K = 8;
const GROUPES = 8;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, _dpr, R) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const e = essaim(S, 'p', PLAFONDS.fire, K);
    const larg = nb(L, 'w', 0.8) * w;
    const haut = nb(L, 'h', 0.5) * h;
    const cx = nb(L, 'x', 0.5) * w;
    const by = h - nb(L, 'y', 0.02) * h;
    const s = nb(L, 'size', 0.04) * m;
    const turb = nb(L, 'turb', 1);
    const dens = nb(L, 'rate', 1);
    const vie = 0.9;
    const montee = haut / vie;
    const p = e.p;
    const restes = tableau(S, 'restes', 32);
    // Each of 32 columns spawns with the spectrum at its place.
    for (let j = 0; j < 32; j++) {
      const u = (j + 0.5) / 32;
      const f = Math.min(1.5, cvSpecAt(L, F, Math.abs(2 * u - 1)));
      const reste = restes[j]! + dt * dens * 120 * (0.08 + f * f);
      let k = Math.floor(reste);
      restes[j] = reste - k;
      while (k-- > 0) {
        const o = naitre(e);
        if (o < 0) break;
        p[o] = cx + (u - 0.5 + (Math.random() - 0.5) / 32) * larg;
        p[o + 1] = by;
        p[o + 2] = (Math.random() - 0.5) * s;
        p[o + 3] = -montee * (0.5 + 0.7 * f) * (0.7 + 0.6 * Math.random());
        p[o + 4] = 0;
        p[o + 5] = vie * (0.5 + 0.6 * Math.random()) * (0.6 + 0.5 * f);
        p[o + 6] = s * (0.4 + 0.5 * Math.random()) * (0.7 + 0.5 * f);
        p[o + 7] = u;
      }
    }
    for (let i = e.n - 1; i >= 0; i--) {
      const o = i * K;
      p[o + 4]! += dt;
      if (p[o + 4]! >= p[o + 5]!) {
        mourir(e, i);
        continue;
      }
      const n = cvNoise((p[o]! / m) * 6, (p[o + 1]! / m) * 6, F.t * 2);
      p[o + 2] = p[o + 2]! * Math.pow(0.1, dt) + n * turb * m * 1.5 * dt;
      // Flames lean back to the middle of their column as they rise.
      p[o]! += p[o + 2]! * dt;
      p[o + 1]! += p[o + 3]! * dt;
    }
    const sprite = feuilleDouce(L, S, R, 'flammes', GROUPES);
    if (!sprite) return;
    const avant = ctx.globalCompositeOperation;
    ctx.globalCompositeOperation = 'lighter';
    for (let i = 0; i < e.n; i++) {
      const o = i * K;
      const age = p[o + 4]! / p[o + 5]!;
      // Hot and small at the base, cooler, wider and fading higher up.
      const r = p[o + 6]! * (1.6 - 0.9 * age);
      ctx.globalAlpha = Math.min(1, age * 6) * (1 - age) * 0.55;
      ctx.drawImage(sprite, SPRITE * Math.min(GROUPES - 1, Math.floor(age * GROUPES)), 0, SPRITE, SPRITE, p[o]! - r, p[o + 1]! - r * 1.3, 2 * r, 2.6 * r);
    }
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = avant;
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.beginPath();
    ctx.moveTo(0.5 * s, 0.12 * s);
    ctx.bezierCurveTo(0.85 * s, 0.45 * s, 0.8 * s, 0.88 * s, 0.5 * s, 0.88 * s);
    ctx.bezierCurveTo(0.2 * s, 0.88 * s, 0.15 * s, 0.55 * s, 0.35 * s, 0.4 * s);
    ctx.bezierCurveTo(0.38 * s, 0.55 * s, 0.45 * s, 0.6 * s, 0.5 * s, 0.6 * s);
    ctx.bezierCurveTo(0.45 * s, 0.4 * s, 0.5 * s, 0.25 * s, 0.5 * s, 0.12 * s);
    ctx.fill();
  },
};

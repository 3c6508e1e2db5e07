// The "smoke" layer type: soft puffs (a blurred sprite in the layer's colours)
// rising from the bottom, a point or everywhere, spreading and fading, with a
// puff at each hit.

import { cvDt, cvLvl, cvNewHit, cvNoise, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { aNaitre, essaim, feuilleDouce, mourir, naitre, nb, SPRITE, txt } from './outils_matieres.ts';

/** Per puff: x, y, vx, vy, age, life, size, colour place. */
const K = 8;
const TEINTES = 4;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, _dpr, R) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const e = essaim(S, 'p', PLAFONDS.smoke, K);
    const src = txt(L, 'src', 'bottom');
    const life = Math.max(0.2, nb(L, 'life', 4));
    const s = nb(L, 'size', 0.14) * m;
    const rise = nb(L, 'rise', 0.12) * m;
    const turb = nb(L, 'turb', 1);
    const x0 = nb(L, 'x', 0.5) * w;
    const y0 = h - nb(L, 'y', 0.1) * h;
    let k = aNaitre(e, nb(L, 'rate', 0.5) * 30 * (0.25 + lv), dt);
    if (cvNewHit(L, F, S)) k += Math.round(nb(L, 'puff', 10));
    const p = e.p;
    for (let i = 0; i < k; i++) {
      const o = naitre(e);
      if (o < 0) break;
      p[o] = src === 'bottom' ? Math.random() * w : src === 'all' ? Math.random() * w : x0 + (Math.random() - 0.5) * s * 0.5;
      p[o + 1] = src === 'bottom' ? h + s * 0.2 : src === 'all' ? Math.random() * h : y0;
      p[o + 2] = (Math.random() - 0.5) * m * 0.05;
      p[o + 3] = -rise * (0.6 + 0.8 * Math.random()) * (1 + lv);
      p[o + 4] = 0;
      p[o + 5] = life * (0.6 + 0.4 * Math.random());
      p[o + 6] = s * (0.5 + 0.5 * Math.random());
      p[o + 7] = Math.random();
    }
    for (let i = e.n - 1; i >= 0; i--) {
      const o = i * K;
      p[o + 4]! += dt;
      if (p[o + 4]! >= p[o + 5]!) {
        mourir(e, i);
        continue;
      }
      const n = cvNoise((p[o]! / m) * 3, (p[o + 1]! / m) * 3, F.t * 0.5);
      p[o]! += (p[o + 2]! + n * turb * m * 0.08) * dt;
      p[o + 1]! += p[o + 3]! * dt;
    }
    const sprite = feuilleDouce(L, S, R, 'bouffees', TEINTES);
    for (let i = 0; i < e.n; i++) {
      const o = i * K;
      const a = p[o + 4]! / p[o + 5]!;
      // Fades in quickly, out slowly, and spreads.
      const op = Math.min(1, a * 8) * (1 - a) * 0.45;
      const r = p[o + 6]! * (0.6 + 1.4 * a);
      ctx.globalAlpha = op;
      if (sprite)
        ctx.drawImage(sprite, SPRITE * Math.min(TEINTES - 1, Math.floor(p[o + 7]! * TEINTES)), 0, SPRITE, SPRITE, p[o]! - r, p[o + 1]! - r, 2 * r, 2 * r);
    }
    ctx.globalAlpha = 1;
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.07;
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(0.4 * s, 0.85 * s);
    ctx.bezierCurveTo(0.2 * s, 0.65 * s, 0.6 * s, 0.55 * s, 0.4 * s, 0.35 * s);
    ctx.bezierCurveTo(0.3 * s, 0.25 * s, 0.45 * s, 0.15 * s, 0.5 * s, 0.12 * s);
    ctx.moveTo(0.62 * s, 0.85 * s);
    ctx.bezierCurveTo(0.45 * s, 0.7 * s, 0.8 * s, 0.6 * s, 0.65 * s, 0.42 * s);
    ctx.stroke();
  },
};

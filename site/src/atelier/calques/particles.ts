// The "particles" layer type: particles born at a point, along the bottom or
// the top, everywhere, or drawn in toward a point, spawning with the level and
// in bursts at hits, with gravity and spread.

import { cvDt, cvLvl, cvNewHit, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { aNaitre, essaim, forme, mourir, naitre, nb, teintes, TRACEES, txt } from './outils_matieres.ts';

/** Per particle: x, y, vx, vy (px, px/s), age, life (s), size (px), colour place. */
const K = 8;
const GROUPES = 8;
const OPACITES = 4;

function lancer(
  p: Float32Array,
  o: number,
  src: string,
  w: number,
  h: number,
  m: number,
  x0: number,
  y0: number,
  v: number,
  ouv: number,
  life: number,
  s: number,
): void {
  const a = -Math.PI / 2 + (Math.random() - 0.5) * ouv;
  const vv = v * (0.4 + 0.6 * Math.random());
  let x = x0;
  let y = y0;
  let vx = Math.cos(a) * vv;
  let vy = Math.sin(a) * vv;
  if (src === 'bottom' || src === 'top') {
    x = Math.random() * w;
    y = src === 'bottom' ? h + s : -s;
    vx = (Math.random() - 0.5) * v * 0.3;
    vy = (src === 'bottom' ? -1 : 1) * vv;
  } else if (src === 'all') {
    x = Math.random() * w;
    y = Math.random() * h;
    const b = Math.random() * 2 * Math.PI;
    vx = Math.cos(b) * vv * 0.3;
    vy = Math.sin(b) * vv * 0.3;
  } else if (src === 'in') {
    const b = Math.random() * 2 * Math.PI;
    const r = m * (0.35 + 0.25 * Math.random());
    x = x0 + Math.cos(b) * r;
    y = y0 + Math.sin(b) * r;
    vx = (-Math.cos(b) * r) / life;
    vy = (-Math.sin(b) * r) / life;
  }
  p[o] = x;
  p[o + 1] = y;
  p[o + 2] = vx;
  p[o + 3] = vy;
  p[o + 4] = 0;
  p[o + 5] = life * (0.6 + 0.4 * Math.random());
  p[o + 6] = s * (0.5 + Math.random());
  p[o + 7] = Math.random();
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const e = essaim(S, 'p', PLAFONDS.particles, K);
    const src = txt(L, 'src', 'point');
    const shape = txt(L, 'shape', 'dot');
    const life = Math.max(0.1, nb(L, 'life', 1.6));
    const v = nb(L, 'speed', 0.35) * m;
    const ouv = (nb(L, 'spread', 360) * Math.PI) / 180;
    const s = nb(L, 'size', 0.012) * m;
    const x0 = nb(L, 'x', 0.5) * w;
    const y0 = h - nb(L, 'y', 0.5) * h;
    let k = aNaitre(e, nb(L, 'rate', 0.4) * 300 * (0.1 + lv), dt);
    if (cvNewHit(L, F, S)) k += Math.round(nb(L, 'burst', 30));
    for (let i = 0; i < k; i++) {
      const o = naitre(e);
      if (o < 0) break;
      lancer(e.p, o, src, w, h, m, x0, y0, v * (src === 'in' ? 1 : 1 + lv), ouv, life, s);
    }
    const g = nb(L, 'grav', 0) * m;
    const p = e.p;
    for (let i = e.n - 1; i >= 0; i--) {
      const o = i * K;
      p[o + 4]! += dt;
      if (p[o + 4]! >= p[o + 5]!) {
        mourir(e, i);
        continue;
      }
      if (src !== 'in') p[o + 3]! += g * dt;
      p[o]! += p[o + 2]! * dt;
      p[o + 1]! += p[o + 3]! * dt;
    }
    // One path per colour and opacity step.
    const cols = teintes(L, S, GROUPES);
    const trace = TRACEES.has(shape);
    ctx.lineWidth = Math.max(1, s * 0.35);
    ctx.lineCap = 'round';
    for (let c = 0; c < GROUPES; c++) {
      for (let a = 0; a < OPACITES; a++) {
        let vide = true;
        for (let i = 0; i < e.n; i++) {
          const o = i * K;
          const vie = 1 - p[o + 4]! / p[o + 5]!;
          if (Math.min(GROUPES - 1, Math.floor(p[o + 7]! * GROUPES)) !== c || Math.min(OPACITES - 1, Math.floor(vie * OPACITES)) !== a) continue;
          if (vide) {
            ctx.beginPath();
            vide = false;
          }
          forme(ctx, shape, p[o]!, p[o + 1]!, p[o + 6]! * (src === 'in' ? vie : 1), p[o + 2]!, p[o + 3]!);
        }
        if (vide) continue;
        ctx.globalAlpha = (a + 1) / OPACITES;
        if (trace) {
          ctx.strokeStyle = cols[c]!;
          ctx.stroke();
        } else {
          ctx.fillStyle = cols[c]!;
          ctx.fill();
        }
      }
    }
    ctx.globalAlpha = 1;
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.beginPath();
    for (const [x, y, r] of [
      [0.5, 0.5, 0.1],
      [0.25, 0.3, 0.06],
      [0.75, 0.28, 0.07],
      [0.3, 0.75, 0.05],
      [0.72, 0.72, 0.06],
      [0.5, 0.18, 0.04],
    ] as const)
      forme(ctx, 'dot', x * s, y * s, r * s);
    ctx.fill();
  },
};

// The "bolt" layer type: lightning bolts with branches at each hit, from the
// top, the centre or the sides, fading over their life.

import { cvCol, cvDt, cvNewHit } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb, txt } from './outils_matieres.ts';

/** Bolts alive at once. */
const ECLAIRS_MAX = 12;
/** Points of one bolt with its branches (x, y pairs; NaN starts a new line). */
const POINTS_MAX = 600;

interface Eclairs {
  pts: Float32Array;
  nb: Uint16Array;
  age: Float32Array;
  u: Float32Array;
  n: number;
}

/** A jagged line from (x0, y0) to (x1, y1) by midpoint displacement, added to `pts` from `k`; branches are added after it. */
function tracer(pts: Float32Array, k: number, x0: number, y0: number, x1: number, y1: number, jag: number, branche: number, prof: number): number {
  const seg = 16;
  const dx = x1 - x0;
  const dy = y1 - y0;
  const l = Math.hypot(dx, dy) || 1;
  const nx = -dy / l;
  const ny = dx / l;
  const debut = k;
  let off = 0;
  for (let i = 0; i <= seg && k + 2 <= POINTS_MAX * 2; i++) {
    const f = i / seg;
    off += (Math.random() - 0.5) * jag * l * 0.12;
    off *= i === seg ? 0 : 0.85;
    pts[k++] = x0 + dx * f + nx * off;
    pts[k++] = y0 + dy * f + ny * off;
  }
  const fin = k;
  if (prof < 2) {
    for (let i = debut + 4; i < fin - 4; i += 2) {
      if (Math.random() > branche * 0.18 || k + 2 * 20 > POINTS_MAX * 2) continue;
      pts[k++] = NaN;
      pts[k++] = NaN;
      const bx = pts[i]!;
      const by = pts[i + 1]!;
      const a = Math.atan2(dy, dx) + (Math.random() - 0.5) * 1.6;
      const bl = l * (0.15 + 0.25 * Math.random()) * (1 - prof * 0.4);
      k = tracer(pts, k, bx, by, bx + Math.cos(a) * bl, by + Math.sin(a) * bl, jag, branche, prof + 1);
    }
  }
  return k;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    let E = S['e'] as Eclairs | undefined;
    if (!E) {
      E = {
        pts: new Float32Array(ECLAIRS_MAX * POINTS_MAX * 2),
        nb: new Uint16Array(ECLAIRS_MAX),
        age: new Float32Array(ECLAIRS_MAX),
        u: new Float32Array(ECLAIRS_MAX),
        n: 0,
      };
      S['e'] = E;
    }
    const life = Math.max(0.05, nb(L, 'life', 0.35));
    for (let i = E.n - 1; i >= 0; i--) {
      E.age[i]! += dt;
      if (E.age[i]! < life) continue;
      E.n--;
      if (i !== E.n) {
        E.pts.copyWithin(i * POINTS_MAX * 2, E.n * POINTS_MAX * 2, (E.n + 1) * POINTS_MAX * 2);
        E.nb[i] = E.nb[E.n]!;
        E.age[i] = E.age[E.n]!;
        E.u[i] = E.u[E.n]!;
      }
    }
    if (cvNewHit(L, F, S)) {
      const de = txt(L, 'from', 'top');
      const jag = nb(L, 'jag', 0.5);
      const br = nb(L, 'branch', 0.5);
      for (let j = 0; j < Math.round(nb(L, 'n', 1)) && E.n < ECLAIRS_MAX; j++) {
        let x0 = w * (0.2 + 0.6 * Math.random());
        let y0 = 0;
        let x1 = x0 + (Math.random() - 0.5) * w * 0.3;
        let y1 = h * (0.6 + 0.4 * Math.random());
        if (de === 'centre') {
          const a = Math.random() * 2 * Math.PI;
          x0 = w / 2;
          y0 = h / 2;
          x1 = x0 + Math.cos(a) * Math.min(w, h) * 0.48;
          y1 = y0 + Math.sin(a) * Math.min(w, h) * 0.48;
        } else if (de === 'sides') {
          const g = Math.random() < 0.5;
          x0 = g ? 0 : w;
          y0 = h * (0.2 + 0.6 * Math.random());
          x1 = g ? w * (0.5 + 0.4 * Math.random()) : w * (0.1 + 0.4 * Math.random());
          y1 = y0 + (Math.random() - 0.5) * h * 0.5;
        }
        const i = E.n++;
        E.nb[i] = tracer(E.pts.subarray(i * POINTS_MAX * 2, (i + 1) * POINTS_MAX * 2), 0, x0, y0, x1, y1, jag, br, 0) / 2;
        E.age[i] = 0;
        E.u[i] = Math.random();
      }
    }
    const lw = nb(L, 'width', 2.5) * dpr;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    for (let i = 0; i < E.n; i++) {
      const o = i * POINTS_MAX * 2;
      const a = 1 - E.age[i]! / life;
      ctx.beginPath();
      let nouveau = true;
      for (let j = 0; j < E.nb[i]!; j++) {
        const x = E.pts[o + 2 * j]!;
        const y = E.pts[o + 2 * j + 1]!;
        if (Number.isNaN(x)) {
          nouveau = true;
          continue;
        }
        if (nouveau) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
        nouveau = false;
      }
      // A wide faint stroke for the glow, then the bright core.
      ctx.strokeStyle = cvCol(L, E.u[i]!, a * 0.25);
      ctx.lineWidth = lw * 4;
      ctx.stroke();
      ctx.strokeStyle = cvCol(L, E.u[i]!, a);
      ctx.lineWidth = lw;
      ctx.stroke();
    }
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.beginPath();
    ctx.moveTo(0.58 * s, 0.08 * s);
    ctx.lineTo(0.28 * s, 0.55 * s);
    ctx.lineTo(0.48 * s, 0.55 * s);
    ctx.lineTo(0.38 * s, 0.92 * s);
    ctx.lineTo(0.72 * s, 0.42 * s);
    ctx.lineTo(0.52 * s, 0.42 * s);
    ctx.closePath();
    ctx.fill();
  },
};

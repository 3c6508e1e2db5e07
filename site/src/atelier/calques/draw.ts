// The "draw" layer type: the user's freehand strokes (in units of the smaller
// side from the layer's centre), trembling and waving with the sound, drawn
// progressively with the level, in a loop or at each hit, optionally filled.

import { cvDt, cvLvl, cvNewHit, cvNoise, cvSpecAt, type Calque, type CvF, type EtatCalque } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { cvGrad, nb, txt } from './outils_matieres.ts';

/** The strokes of the layer: lists of x, y pairs. */
function traits(L: Calque): readonly (readonly number[])[] {
  const v = L['strokes'];
  return Array.isArray(v) ? (v.filter((t) => Array.isArray(t)) as number[][]) : [];
}

/** The fraction of the drawing shown now, 0..1. */
export function partTracee(prog: string, L: Calque, F: CvF, S: EtatCalque, lv: number): number {
  const boucle = Math.max(0.2, nb(L, 'loop', 2));
  switch (prog) {
    case 'level':
      return Math.min(1, lv);
    case 'loop':
      return (((F.t % boucle) + boucle) % boucle) / boucle;
    case 'hit': {
      if (cvNewHit(L, F, S)) S['coup'] = F.t;
      const t0 = S['coup'];
      return typeof t0 === 'number' ? Math.min(1, Math.max(0, (F.t - t0) / boucle)) : 1;
    }
    default:
      return 1;
  }
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    cvDt(S, F);
    const T = traits(L);
    if (!T.length) return;
    const m = Math.min(w, h);
    const lv = cvLvl(L, F);
    let total = 0;
    for (const t of T) total += t.length >> 1;
    let reste = Math.round(partTracee(txt(L, 'prog', 'none'), L, F, S, lv) * total);
    if (reste <= 0) return;
    const cx = w / 2;
    const cy = h / 2;
    const tr = nb(L, 'tremble', 0.3) * m * 0.008 * (0.25 + lv);
    const ond = nb(L, 'wave', 0.3) * m * 0.02;
    const plein = L['fill'] === true;
    ctx.beginPath();
    let j = 0;
    for (const t of T) {
      const n = Math.min(t.length >> 1, reste);
      reste -= n;
      for (let i = 0; i < n; i++, j++) {
        const u = total > 1 ? j / (total - 1) : 0;
        const dx = cvNoise(j * 0.37, 1.3, F.t * 9) * tr;
        const dy = cvNoise(2.1, j * 0.41, F.t * 9) * tr + Math.sin(j * 0.25 - F.t * 5) * ond * cvSpecAt(L, F, u);
        const x = cx + t[2 * i]! * m + dx;
        const y = cy + t[2 * i + 1]! * m + dy;
        if (i) ctx.lineTo(x, y);
        else ctx.moveTo(x, y);
      }
      if (plein && n > 2) ctx.closePath();
      if (reste <= 0) break;
    }
    if (plein) {
      ctx.fillStyle = cvGrad(ctx, L, 0, cy - m / 2, 0, cy + m / 2);
      ctx.fill();
    } else {
      ctx.strokeStyle = cvGrad(ctx, L, cx - m / 2, 0, cx + m / 2, 0);
      ctx.lineWidth = nb(L, 'width', 3) * dpr;
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      ctx.stroke();
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = s * 0.07;
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(s * 0.15, s * 0.7);
    ctx.bezierCurveTo(s * 0.3, s * 0.2, s * 0.45, s * 0.9, s * 0.6, s * 0.45);
    ctx.bezierCurveTo(s * 0.7, s * 0.2, s * 0.85, s * 0.35, s * 0.85, s * 0.3);
    ctx.stroke();
  },
};

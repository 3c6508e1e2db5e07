// The "city" layer type's drawing: a skyline whose building heights follow the
// spectrum, windows lit in the second colour, a new pattern of lit windows at
// each hit.

import { cvCol, cvDt, cvNewHit } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ent, nb, oui, spectre, u2 } from './outils_son.ts';

/** A window's light: a hash of the pattern, the building and the window, 0..1. */
export function lumiere(graine: number, i: number, r: number, c: number): number {
  let x = Math.imul(graine ^ 0x9e3779b9, 0x85ebca6b) ^ Math.imul(i + 1, 0xc2b2ae35) ^ Math.imul(r + 7, 0x27d4eb2f) ^ Math.imul(c + 13, 0x165667b1);
  x = Math.imul(x ^ (x >>> 15), 0x2c1b3c6d);
  x ^= x >>> 13;
  return (x >>> 0) / 4294967296;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 28, 2, 160);
    const v = spectre(L, F, S, n, dt, false, 'smooth', 0.8);
    if (cvNewHit(L, F, S)) S['graine'] = (((S['graine'] as number | undefined) ?? 1) * 1103515245 + 12345) >>> 0;
    const graine = (S['graine'] as number | undefined) ?? 1;
    const pas = w / n;
    const bw = pas * (1 - Math.min(0.9, Math.max(0, nb(L, 'gap', 0.12))));
    const base = nb(L, 'base', 0.15);
    const H = nb(L, 'h', 0.6);
    const m = Math.min(w, h);
    const fen = Math.max(1.5 * dpr, m * 0.012);
    const fenetres = oui(L, 'win', true);
    const lit = Math.min(1, Math.max(0, nb(L, 'lit', 0.45)));
    // Each building has its own height beside the sound (fixed per position).
    const propre = (i: number) => 0.55 + 0.45 * lumiere(7, i, 0, 0);
    const g = ctx.createLinearGradient(0, h * (1 - base - H), 0, h);
    g.addColorStop(0, cvCol(L, 0));
    g.addColorStop(1, cvCol(L, 0, 0.35));
    ctx.fillStyle = g;
    ctx.beginPath();
    for (let i = 0; i < n; i++) {
      const hh = h * (base * propre(i) + H * Math.min(1.5, v[i]!));
      ctx.rect(i * pas + (pas - bw) / 2, h - hh, bw, hh);
    }
    ctx.fill();
    if (!fenetres || bw < fen * 2) return;
    ctx.fillStyle = cvCol(L, u2(L));
    ctx.beginPath();
    const cols = Math.max(1, Math.floor((bw - fen) / (fen * 2)));
    const marge = (bw - (cols * 2 - 1) * fen) / 2;
    for (let i = 0; i < n; i++) {
      const hh = h * (base * propre(i) + H * Math.min(1.5, v[i]!));
      const rangs = Math.floor((hh - fen) / (fen * 2));
      const x0 = i * pas + (pas - bw) / 2 + marge;
      for (let r = 0; r < rangs; r++)
        for (let c = 0; c < cols; c++) if (lumiere(graine, i, r, c) < lit) ctx.rect(x0 + c * fen * 2, h - fen * 2 * (r + 1), fen, fen);
    }
    ctx.fill();
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    for (const [x, hh] of [
      [0.1, 0.4],
      [0.3, 0.65],
      [0.52, 0.5],
      [0.72, 0.75],
    ] as const)
      ctx.fillRect(s * x, s * (0.9 - hh), s * 0.17, s * hh);
  },
};

// The "sand" layer type: grains on a vibrating square plate (side min(w, h),
// repeated across the layer) sliding toward the nodal lines of the Chladni
// figure cos(nπx)cos(mπy) − cos(mπx)cos(nπy); the playing note or the fixed
// numbers choose the figure, the level shakes the grains and hits make them jump.

import { chladni, cvDt, cvHit, cvLvl, cvNewHit, figureSable, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ctxDe, nb, tableau, txt } from './outils_matieres.ts';
import { palette } from './plasma.ts';

/** cos(πv) on a table of 2,048 steps per period (sin(πv) = cos(π(v + 1.5))). */
const PAS_TABLE = 1024;
const COS = new Float32Array(2 * PAS_TABLE);
for (let i = 0; i < COS.length; i++) COS[i] = Math.cos((Math.PI * i) / PAS_TABLE);
function cosPi(v: number): number {
  const k = (v * PAS_TABLE) | 0;
  return COS[((k % (2 * PAS_TABLE)) + 2 * PAS_TABLE) % (2 * PAS_TABLE)]!;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr, R) {
    const cote = Math.max(1, Math.floor(Math.min(w, h)));
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const n = Math.round(Math.min(PLAFONDS.sand, Math.max(100, nb(L, 'grains', 7000))));
    const g = tableau(S, 'g', n * 2);
    if (S['_n'] !== n) {
      for (let i = 0; i < g.length; i++) g[i] = Math.random();
      S['_n'] = n;
    }
    const avant = (S['fig'] as [number, number] | undefined) ?? null;
    const fig = figureSable(txt(L, 'fig', 'note') === 'fixed', nb(L, 'n', 3), nb(L, 'm', 5), F.notePc, cote / Math.max(0.5, dpr), avant);
    S['fig'] = fig;
    const [a, b] = fig;
    const vit = nb(L, 'speed', 1) * dt * 0.9;
    const sec = nb(L, 'shake', 1) * (0.002 + lv * 0.012);
    const saut = cvNewHit(L, F, S) ? nb(L, 'jump', 1) * 0.05 * (0.4 + cvHit(L, F)) : 0;
    let hasard = ((S['_hasard'] as number | undefined) ?? 12345) >>> 0;
    const aP = a * Math.PI;
    const bP = b * Math.PI;
    for (let i = 0; i < n; i++) {
      const x = g[2 * i]!;
      const y = g[2 * i + 1]!;
      const ca = cosPi(a * x);
      const sa = cosPi(a * x + 1.5);
      const cb = cosPi(b * x);
      const sb = cosPi(b * x + 1.5);
      const cay = cosPi(a * y);
      const say = cosPi(a * y + 1.5);
      const cby = cosPi(b * y);
      const sby = cosPi(b * y + 1.5);
      // f and its slope, from the tables.
      const f = ca * cby - cb * cay;
      const fx = -aP * sa * cby + bP * sb * cay;
      const fy = -bP * ca * sby + aP * cb * say;
      // Down the slope of f²: toward the nodal lines; where the plate moves most the grains move most.
      const norme = Math.sqrt(fx * fx + fy * fy) + 1e-6;
      const af = f < 0 ? -f : f;
      const pas = Math.min(0.02, af * vit * 0.25) * (f < 0 ? -1 : 1);
      const agit = sec * af * 2 + saut * (0.3 + af);
      // A cheap generator for the shaking (two numbers per grain per frame).
      hasard = (hasard * 1664525 + 1013904223) >>> 0;
      const r1 = hasard / 4294967296 - 0.5;
      hasard = (hasard * 1664525 + 1013904223) >>> 0;
      const r2 = hasard / 4294967296 - 0.5;
      let nx = x - (fx * pas) / norme + r1 * agit;
      let ny = y - (fy * pas) / norme + r2 * agit;
      if (nx < 0) nx = -nx;
      else if (nx > 1) nx = 2 - nx;
      if (ny < 0) ny = -ny;
      else if (ny > 1) ny = 2 - ny;
      g[2 * i] = nx;
      g[2 * i + 1] = ny;
    }
    S['_hasard'] = hasard;
    // One plate written pixel by pixel on the work canvas, then repeated to cover the layer.
    const t = R.toile('plaque', cote, cote);
    const c = ctxDe(t);
    if (!c) return;
    let img = S['img'] as ImageData | undefined;
    if (!img || img.width !== cote) {
      img = c.createImageData(cote, cote);
      S['img'] = img;
    }
    const d = img.data;
    d.fill(0);
    const pal = palette(L, S);
    const r = Math.max(1, Math.round(nb(L, 'grain', 1.4) * dpr));
    const bord = cote - r;
    for (let i = 0; i < n; i++) {
      const gx = g[2 * i]!;
      const gy = g[2 * i + 1]!;
      const x0 = Math.min(bord, Math.floor(gx * cote));
      const y0 = Math.min(bord, Math.floor(gy * cote));
      const k = (((gx + gy) / 2) * 255) | 0;
      const cr = pal[k * 3]!;
      const cg = pal[k * 3 + 1]!;
      const cb = pal[k * 3 + 2]!;
      for (let y = y0; y < y0 + r; y++) {
        for (let x = x0; x < x0 + r; x++) {
          const o = (y * cote + x) * 4;
          d[o] = cr;
          d[o + 1] = cg;
          d[o + 2] = cb;
          d[o + 3] = 255;
        }
      }
    }
    c.putImageData(img, 0, 0);
    const x0 = (w - cote) / 2 - Math.ceil((w - cote) / 2 / cote) * cote;
    const y0 = (h - cote) / 2 - Math.ceil((h - cote) / 2 / cote) * cote;
    for (let y = y0; y < h; y += cote) for (let x = x0; x < w; x += cote) ctx.drawImage(t, x, y);
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    ctx.beginPath();
    for (let i = 0; i < 26; i++) {
      for (let j = 0; j < 26; j++) {
        const x = i / 25;
        const y = j / 25;
        if (Math.abs(chladni(1, 3, x, y)) < 0.12) ctx.rect(s * (0.1 + 0.8 * x), s * (0.1 + 0.8 * y), s * 0.03, s * 0.03);
      }
    }
    ctx.fill();
  },
};

// The "sand" layer type: grains on a vibrating square plate (side min(w, h),
// repeated across the layer) sliding toward the nodal lines of the Chladni
// figure cos(nπx)cos(mπy) − cos(mπx)cos(nπy); the playing note or the fixed
// numbers choose the figure, the level shakes the grains and hits make them jump.

import { chladni, cvDt, cvHit, cvLvl, cvNewHit, figureSable, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ctxDe, cvGrad, nb, tableau, txt } from './outils.ts';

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
    const d = 1e-3;
    for (let i = 0; i < n; i++) {
      const x = g[2 * i]!;
      const y = g[2 * i + 1]!;
      const f = chladni(a, b, x, y);
      // Down the slope of f²: toward the nodal lines; where the plate moves most the grains move most.
      const fx = (chladni(a, b, x + d, y) - f) / d;
      const fy = (chladni(a, b, x, y + d) - f) / d;
      const norme = Math.hypot(fx, fy) + 1e-6;
      const pas = Math.min(0.02, Math.abs(f) * vit * 0.25);
      const agit = sec * Math.abs(f) * 2 + saut * (0.3 + Math.abs(f));
      let nx = x - (Math.sign(f) * fx * pas) / norme + (Math.random() - 0.5) * agit;
      let ny = y - (Math.sign(f) * fy * pas) / norme + (Math.random() - 0.5) * agit;
      if (nx < 0) nx = -nx;
      else if (nx > 1) nx = 2 - nx;
      if (ny < 0) ny = -ny;
      else if (ny > 1) ny = 2 - ny;
      g[2 * i] = nx;
      g[2 * i + 1] = ny;
    }
    // One plate drawn on the work canvas, then repeated to cover the layer.
    const t = R.toile('plaque', cote, cote);
    const c = ctxDe(t);
    if (!c) return;
    c.clearRect(0, 0, cote, cote);
    c.fillStyle = cvGrad(c, L, 0, 0, cote, cote);
    const r = Math.max(0.5, nb(L, 'grain', 1.4) * dpr);
    c.beginPath();
    for (let i = 0; i < n; i++) c.rect(g[2 * i]! * cote - r / 2, g[2 * i + 1]! * cote - r / 2, r, r);
    c.fill();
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

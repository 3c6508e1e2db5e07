// The "ripple" layer type's drawing: drops falling at random places or at one
// point, at a steady rate and at each hit, each sending out a few expanding,
// fading circles.

import { cvCol, cvDt, cvNewHit } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { choix, ent, hasard, nb, oui, tableau, trait } from './outils_son.ts';

/** Drops alive at once. */
const GOUTTES = 48;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    // Each drop: x, y (fractions), age (s; −1 free), strength.
    const g = tableau(S, '_g', 4 * GOUTTES);
    if (!S['_init']) {
      for (let i = 0; i < GOUTTES; i++) g[4 * i + 2] = -1;
      S['_init'] = true;
    }
    let rnd = S['_rnd'] as (() => number) | undefined;
    if (!rnd) {
      rnd = hasard(9173);
      S['_rnd'] = rnd;
    }
    const life = Math.max(0.1, nb(L, 'life', 2.5));
    const point = choix(L, 'where', 'rand') === 'point';
    const tomber = (force: number) => {
      let libre = 0;
      for (let i = 0; i < GOUTTES; i++) {
        if (g[4 * i + 2]! < 0) {
          libre = i;
          break;
        }
        if (g[4 * i + 2]! > g[4 * libre + 2]!) libre = i;
      }
      g[4 * libre] = point ? nb(L, 'x', 0.5) : 0.1 + 0.8 * rnd();
      g[4 * libre + 1] = point ? nb(L, 'y', 0.5) : 0.1 + 0.8 * rnd();
      g[4 * libre + 2] = 0;
      g[4 * libre + 3] = force;
    };
    let reste = ((S['reste'] as number | undefined) ?? 0) + Math.max(0, nb(L, 'rate', 0.5)) * dt;
    while (reste >= 1) {
      tomber(0.7);
      reste -= 1;
    }
    S['reste'] = reste;
    if (cvNewHit(L, F, S) && oui(L, 'onHit', true)) tomber(1);
    const m = Math.min(w, h);
    const vit = m * nb(L, 'speed', 0.25);
    const cercles = ent(L, 'circles', 3, 1, 16);
    const lw = trait(L, dpr, 2);
    ctx.lineWidth = lw;
    for (let i = 0; i < GOUTTES; i++) {
      const age = g[4 * i + 2]!;
      if (age < 0) continue;
      const na = age + dt;
      if (na > life) {
        g[4 * i + 2] = -1;
        continue;
      }
      g[4 * i + 2] = na;
      const x = g[4 * i]! * w;
      const y = (1 - g[4 * i + 1]!) * h;
      const f = g[4 * i + 3]!;
      for (let c = 0; c < cercles; c++) {
        // The circles follow each other a fifth of a second apart.
        const t = na - c * 0.2;
        if (t <= 0) continue;
        const a = (1 - na / life) * f * (1 - (0.5 * c) / cercles);
        ctx.strokeStyle = cvCol(L, c / Math.max(1, cercles - 1), a);
        ctx.beginPath();
        ctx.arc(x, y, vit * t, 0, Math.PI * 2);
        ctx.stroke();
      }
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.05);
    for (const r of [0.08, 0.2, 0.34]) {
      ctx.beginPath();
      ctx.ellipse(s / 2, s / 2, s * r, s * r * 0.55, 0, 0, Math.PI * 2);
      ctx.stroke();
    }
  },
};

// The "tunnel" layer type's drawing: polygon rings flying toward the viewer,
// one at each hit and at a steady rate, each turned a little more than the
// previous one (the twist).

import { cvCol, cvDt, cvLvl, cvNewHit } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ent, nb, oui, polygone, tableau, trait } from './outils_son.ts';

/** Rings alive at once. */
const ANNEAUX = 64;
const RAD = Math.PI / 180;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    // Each ring: its depth (1 far, 0 at the eye; −1 free) and its turn.
    const z = tableau(S, '_z', ANNEAUX);
    const tour = tableau(S, '_tour', ANNEAUX);
    if (!S['_init']) {
      z.fill(-1);
      S['_init'] = true;
    }
    let compte = (S['compte'] as number | undefined) ?? 0;
    const naitre = () => {
      let libre = -1;
      for (let i = 0; i < ANNEAUX; i++) if (z[i]! < 0) libre = i;
      if (libre < 0) return;
      z[libre] = 1;
      tour[libre] = compte * nb(L, 'twist', 8) * RAD;
      compte++;
    };
    let reste = ((S['reste'] as number | undefined) ?? 0) + Math.max(0, nb(L, 'rate', 2)) * dt;
    while (reste >= 1) {
      naitre();
      reste -= 1;
    }
    if (cvNewHit(L, F, S) && oui(L, 'onHit', true)) naitre();
    S['reste'] = reste;
    S['compte'] = compte % 100000;
    const m = Math.min(w, h);
    const diag = Math.hypot(w, h) / 2;
    const vit = Math.max(0, nb(L, 'speed', 1)) * 0.35 * (1 + cvLvl(L, F));
    const cotes = ent(L, 'sides', 4, 0, 64);
    const lw = trait(L, dpr, 2);
    const cx = w / 2;
    const cy = h / 2;
    for (let i = 0; i < ANNEAUX; i++) {
      if (z[i]! < 0) continue;
      const nz = z[i]! - vit * dt * (0.3 + z[i]!);
      const r = (m * 0.06) / Math.max(0.01, nz);
      if (nz <= 0.01 || r > diag * 1.5) {
        z[i] = -1;
        continue;
      }
      z[i] = nz;
      ctx.strokeStyle = cvCol(L, nz, Math.min(1, (1 - nz) * 3));
      ctx.lineWidth = lw * Math.min(6, 0.3 / Math.max(0.05, nz));
      ctx.beginPath();
      polygone(ctx, cx, cy, r, cotes, -Math.PI / 2 + tour[i]!);
      ctx.stroke();
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.05);
    for (const [r, a] of [
      [0.1, 0.3],
      [0.22, 0.15],
      [0.4, 0],
    ] as const) {
      ctx.beginPath();
      for (let i = 0; i <= 4; i++) {
        const t = a + Math.PI / 4 + (i / 4) * Math.PI * 2;
        if (i === 0) ctx.moveTo(s / 2 + Math.cos(t) * s * r, s / 2 + Math.sin(t) * s * r);
        else ctx.lineTo(s / 2 + Math.cos(t) * s * r, s / 2 + Math.sin(t) * s * r);
      }
      ctx.stroke();
    }
  },
};

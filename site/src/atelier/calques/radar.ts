// The "radar" layer type's drawing: a radar screen with its rings and cross,
// a turning sweep with a fading trail, and blips where the sweep is at each
// hit.

import { cvCol, cvDt, cvHit, cvNewHit } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ent, hasard, nb, oui, tableau, trait, u2 } from './outils_son.ts';

/** Blips kept at once. */
const BLIPS = 32;
/** Slices of the sweep's trail. */
const TRANCHES = 24;
const RAD = Math.PI / 180;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const m = Math.min(w, h);
    const R = m * nb(L, 'size', 0.42);
    const cx = w / 2;
    const cy = h / 2;
    const lw = trait(L, dpr, 1.5);
    const a = (((S['a'] as number | undefined) ?? 0) + nb(L, 'speed', 0.5) * Math.PI * 2 * dt) % (Math.PI * 2);
    S['a'] = a;
    // Blips: angle, distance (fraction), age (s; −1 free).
    const b = tableau(S, '_b', 3 * BLIPS);
    if (!S['_init']) {
      for (let i = 0; i < BLIPS; i++) b[3 * i + 2] = -1;
      S['_init'] = true;
    }
    if (cvNewHit(L, F, S) && oui(L, 'blips', true)) {
      const r = hasard(Math.floor(F.t * 977) + 3);
      let libre = 0;
      for (let i = 0; i < BLIPS; i++) {
        if (b[3 * i + 2]! < 0) {
          libre = i;
          break;
        }
        if (b[3 * i + 2]! > b[3 * libre + 2]!) libre = i;
      }
      b[3 * libre] = a - 0.05;
      b[3 * libre + 1] = 0.15 + 0.8 * r();
      b[3 * libre + 2] = 0;
    }
    ctx.lineWidth = lw;
    ctx.strokeStyle = cvCol(L, 0, 0.5);
    ctx.beginPath();
    const anneaux = ent(L, 'rings', 4, 1, 32);
    for (let i = 1; i <= anneaux; i++) {
      ctx.moveTo(cx + (R * i) / anneaux, cy);
      ctx.arc(cx, cy, (R * i) / anneaux, 0, Math.PI * 2);
    }
    if (oui(L, 'cross', true)) {
      ctx.moveTo(cx - R, cy);
      ctx.lineTo(cx + R, cy);
      ctx.moveTo(cx, cy - R);
      ctx.lineTo(cx, cy + R);
    }
    ctx.stroke();
    // The trail behind the sweep, in slices fading away.
    const trail = Math.max(0, nb(L, 'trail', 60)) * RAD;
    const sens = nb(L, 'speed', 0.5) >= 0 ? 1 : -1;
    const k = cvHit(L, F);
    for (let i = 0; i < TRANCHES; i++) {
      const a0 = a - (sens * (trail * i)) / TRANCHES;
      const a1 = a - (sens * (trail * (i + 1))) / TRANCHES;
      ctx.fillStyle = cvCol(L, 0, (1 - i / TRANCHES) * (0.35 + 0.25 * k));
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.arc(cx, cy, R, Math.min(a0, a1), Math.max(a0, a1));
      ctx.closePath();
      ctx.fill();
    }
    ctx.strokeStyle = cvCol(L, 0);
    ctx.lineWidth = lw * 1.5;
    ctx.beginPath();
    ctx.moveTo(cx, cy);
    ctx.lineTo(cx + Math.cos(a) * R, cy + Math.sin(a) * R);
    ctx.stroke();
    for (let i = 0; i < BLIPS; i++) {
      const age = b[3 * i + 2]!;
      if (age < 0) continue;
      const na = age + dt;
      if (na > 3) {
        b[3 * i + 2] = -1;
        continue;
      }
      b[3 * i + 2] = na;
      const x = cx + Math.cos(b[3 * i]!) * R * b[3 * i + 1]!;
      const y = cy + Math.sin(b[3 * i]!) * R * b[3 * i + 1]!;
      ctx.fillStyle = cvCol(L, u2(L), 1 - na / 3);
      ctx.beginPath();
      ctx.arc(x, y, m * 0.012 * (1 + 0.6 * Math.max(0, 1 - na * 2)), 0, Math.PI * 2);
      ctx.fill();
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.fillStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.05);
    ctx.beginPath();
    ctx.arc(s / 2, s / 2, s * 0.4, 0, Math.PI * 2);
    ctx.moveTo(s * 0.7, s / 2);
    ctx.arc(s / 2, s / 2, s * 0.2, 0, Math.PI * 2);
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(s / 2, s / 2);
    ctx.arc(s / 2, s / 2, s * 0.4, -Math.PI / 2, -Math.PI / 6);
    ctx.closePath();
    ctx.fill();
  },
};

// The "confetti" layer type: paper pieces from the top, bursting from a point
// or shot by two canons at the bottom, fluttering as they fall.

import { cvDt, cvLvl, cvNewHit, PLAFONDS } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { aNaitre, essaim, mourir, naitre, nb, teintes, txt } from './outils_matieres.ts';

/** Per piece: x, y, vx, vy, age, angle, spin, colour place, phase, size. */
const K = 10;
const GROUPES = 12;
const VIE = 6;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S) {
    const m = Math.min(w, h);
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const e = essaim(S, 'p', PLAFONDS.confetti, K);
    const src = txt(L, 'src', 'top');
    const s = nb(L, 'size', 0.014) * m;
    let k = aNaitre(e, nb(L, 'rate', 0.1) * 120 * (0.2 + lv), dt);
    if (cvNewHit(L, F, S)) k += Math.round(nb(L, 'n', 60));
    const x0 = nb(L, 'x', 0.5) * w;
    const y0 = h - nb(L, 'y', 0.6) * h;
    const p = e.p;
    for (let i = 0; i < k; i++) {
      const o = naitre(e);
      if (o < 0) break;
      const r = Math.random();
      if (src === 'burst') {
        const a = Math.random() * 2 * Math.PI;
        const v = m * (0.4 + 1.2 * Math.random());
        p[o] = x0;
        p[o + 1] = y0;
        p[o + 2] = Math.cos(a) * v;
        p[o + 3] = Math.sin(a) * v - m * 0.4;
      } else if (src === 'canons') {
        const gauche = i % 2 === 0;
        const a = -Math.PI / 2 + (gauche ? 0.45 : -0.45) + (Math.random() - 0.5) * 0.4;
        const v = m * (1.2 + 0.9 * Math.random());
        p[o] = gauche ? 0 : w;
        p[o + 1] = h;
        p[o + 2] = Math.cos(a) * v;
        p[o + 3] = Math.sin(a) * v;
      } else {
        p[o] = Math.random() * w;
        p[o + 1] = -s * 2 - Math.random() * h * 0.25;
        p[o + 2] = (Math.random() - 0.5) * m * 0.2;
        p[o + 3] = m * (0.05 + 0.1 * Math.random());
      }
      p[o + 4] = 0;
      p[o + 5] = Math.random() * 6.283;
      p[o + 6] = (Math.random() - 0.5) * 12;
      p[o + 7] = r;
      p[o + 8] = Math.random() * 6.283;
      p[o + 9] = s * (0.6 + 0.8 * Math.random());
    }
    const g = nb(L, 'grav', 1) * m * 0.6;
    const fl = nb(L, 'flutter', 1);
    const frein = Math.pow(0.2, dt);
    for (let i = e.n - 1; i >= 0; i--) {
      const o = i * K;
      p[o + 4]! += dt;
      if (p[o + 4]! > VIE || p[o + 1]! > h + 4 * s || (src !== 'top' && p[o + 1]! < -h)) {
        mourir(e, i);
        continue;
      }
      p[o + 2]! *= frein;
      p[o + 3] = p[o + 3]! * frein + g * dt;
      // A falling piece of paper sways and slows to its fall speed.
      const chute = g * 0.5;
      if (p[o + 3]! > chute) p[o + 3] = chute + (p[o + 3]! - chute) * Math.pow(0.05, dt);
      p[o + 8]! += dt * (3 + fl * 4);
      p[o]! += (p[o + 2]! + Math.sin(p[o + 8]!) * fl * m * 0.06) * dt;
      p[o + 1]! += p[o + 3]! * dt;
      p[o + 5]! += p[o + 6]! * dt * fl;
    }
    const cols = teintes(L, S, GROUPES);
    for (let c = 0; c < GROUPES; c++) {
      let vide = true;
      for (let i = 0; i < e.n; i++) {
        const o = i * K;
        if (Math.min(GROUPES - 1, Math.floor(p[o + 7]! * GROUPES)) !== c) continue;
        if (vide) {
          ctx.beginPath();
          vide = false;
        }
        const x = p[o]!;
        const y = p[o + 1]!;
        const sz = p[o + 9]!;
        const ca = Math.cos(p[o + 5]!);
        const sa = Math.sin(p[o + 5]!);
        // The piece turning over: its height shrinks and grows.
        const hy = sz * 0.6 * Math.abs(Math.cos(p[o + 8]!)) + 0.5;
        const ax = ca * sz;
        const ay = sa * sz;
        const bx = -sa * hy;
        const by = ca * hy;
        ctx.moveTo(x - ax - bx, y - ay - by);
        ctx.lineTo(x + ax - bx, y + ay - by);
        ctx.lineTo(x + ax + bx, y + ay + by);
        ctx.lineTo(x - ax + bx, y - ay + by);
        ctx.closePath();
      }
      if (vide) continue;
      ctx.fillStyle = cols[c]!;
      ctx.fill();
    }
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    for (const [x, y, a] of [
      [0.3, 0.3, 0.4],
      [0.6, 0.25, -0.6],
      [0.45, 0.55, 1.1],
      [0.72, 0.62, 0.2],
      [0.28, 0.72, -0.9],
    ] as const) {
      ctx.save();
      ctx.translate(x * s, y * s);
      ctx.rotate(a);
      ctx.fillRect(-0.08 * s, -0.04 * s, 0.16 * s, 0.08 * s);
      ctx.restore();
    }
  },
};

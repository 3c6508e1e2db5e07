// The "aurora" layer type: curtains of light made of vertical strips whose
// heights follow the spectrum and soft noise, bright at their foot.

import { cvCol, cvDt, cvNoise, cvSmooth } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { nb, tableau } from './outils_matieres.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S) {
    const dt = cvDt(S, F);
    const n = Math.round(Math.min(8, Math.max(1, nb(L, 'n', 3))));
    const bandes = Math.round(Math.min(300, Math.max(10, nb(L, 'strips', 90))));
    const sp = cvSmooth(L, F, S, bandes, 0.85, dt);
    const haut = nb(L, 'h', 0.45) * h;
    const pied = h - nb(L, 'y', 0.4) * h;
    const ond = nb(L, 'wave', 0.5);
    const t = F.t * nb(L, 'speed', 0.3);
    const lw = w / bandes;
    const pied2 = tableau(S, 'pied', bandes + 1);
    const haut2 = tableau(S, 'haut', bandes + 1);
    const avant = ctx.globalCompositeOperation;
    ctx.globalCompositeOperation = 'lighter';
    for (let k = 0; k < n; k++) {
      const u = n > 1 ? k / (n - 1) : 0.5;
      const g = ctx.createLinearGradient(0, pied - haut * 1.4, 0, pied + haut * 0.1);
      g.addColorStop(0, cvCol(L, 1 - u, 0));
      g.addColorStop(0.75, cvCol(L, u, 0.35));
      g.addColorStop(1, cvCol(L, u, 0));
      // The curtain: its foot waves, its top breathes with the spectrum.
      for (let i = 0; i <= bandes; i++) {
        const fx = i / bandes;
        pied2[i] = pied + cvNoise(fx * 4 + k * 3, k, t) * ond * haut * 0.35 - k * haut * 0.08;
        haut2[i] = haut * (0.25 + 0.55 * sp[Math.min(bandes - 1, i)]! + 0.25 * (0.5 + 0.5 * cvNoise(fx * 9 + k * 5, 2 * k, t * 1.7)));
      }
      ctx.fillStyle = g;
      ctx.beginPath();
      ctx.moveTo(0, pied2[0]! + haut * 0.08);
      for (let i = 0; i <= bandes; i++) ctx.lineTo(i * lw, pied2[i]! - haut2[i]!);
      for (let i = bandes; i >= 0; i--) ctx.lineTo(i * lw, pied2[i]! + haut * 0.08);
      ctx.closePath();
      ctx.fill();
      // Rays along the curtain, brighter where the spectrum is.
      ctx.strokeStyle = g;
      ctx.lineWidth = Math.max(1, lw * 0.6);
      ctx.globalAlpha = 0.5;
      ctx.beginPath();
      for (let i = k % 3; i < bandes; i += 3) {
        if (sp[i]! < 0.35) continue;
        ctx.moveTo(i * lw, pied2[i]!);
        ctx.lineTo(i * lw, pied2[i]! - haut2[i]! * 1.1);
      }
      ctx.stroke();
      ctx.globalAlpha = 1;
    }
    ctx.globalCompositeOperation = avant;
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    for (let i = 0; i < 8; i++) {
      const hh = s * (0.3 + 0.25 * Math.abs(Math.sin(i * 1.3)));
      ctx.globalAlpha = 0.5 + 0.5 * Math.abs(Math.cos(i));
      ctx.fillRect(s * (0.12 + i * 0.095), s * 0.75 - hh, s * 0.07, hh);
    }
    ctx.globalAlpha = 1;
  },
};

// The "lines" layer type's drawing: ridge lines, the successive spectra
// stacked in perspective from the front (the newest) to the back, each one
// hiding what lies behind it.

import { cvCol, cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ent, nb, spectre, tableau, trait } from './outils_son.ts';

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr) {
    const dt = cvDt(S, F);
    const n = ent(L, 'n', 28, 2, 128);
    const pts = ent(L, 'pts', 64, 8, 256);
    const v = spectre(L, F, S, pts, dt, false, 'smooth', 0.5);
    const hist = tableau(S, '_hist', n * pts);
    let tete = (S['tete'] as number | undefined) ?? 0;
    const tous = 1 / Math.max(0.1, nb(L, 'rate', 16));
    let attente = ((S['att'] as number | undefined) ?? 0) + dt;
    if (attente >= tous) {
      attente = Math.min(attente - tous, tous);
      tete = (tete + n - 1) % n;
    }
    S['att'] = attente;
    S['tete'] = tete;
    // The newest line follows the sound between steps.
    hist.set(v, tete * pts);
    const persp = Math.min(1, Math.max(0, nb(L, 'persp', 0.6)));
    const amp = h * nb(L, 'amp', 0.35);
    const occ = Math.min(1, Math.max(0, nb(L, 'occ', 0.92)));
    const glisse = attente / tous;
    ctx.lineWidth = trait(L, dpr, 1.5);
    ctx.lineJoin = 'round';
    for (let k = n - 1; k >= 0; k--) {
      // Depth 0 at the front, 1 at the back.
      const z = Math.min(1, (k + glisse) / n);
      const e = 1 - persp * 0.65 * z;
      const base = h * (0.92 - 0.62 * z);
      const larg = w * 0.92 * e;
      const x0 = (w - larg) / 2;
      const row = ((tete + k) % n) * pts;
      ctx.beginPath();
      ctx.moveTo(x0, base);
      for (let i = 0; i < pts; i++) {
        const u = pts > 1 ? i / (pts - 1) : 0.5;
        // Ridges rise most in the middle of the line.
        const fen = Math.sin(Math.PI * u);
        ctx.lineTo(x0 + u * larg, base - Math.min(1.5, hist[row + i]!) * amp * e * (0.35 + 0.65 * fen));
      }
      ctx.lineTo(x0 + larg, base);
      if (occ > 0) {
        ctx.globalCompositeOperation = 'destination-out';
        ctx.fillStyle = `rgba(0,0,0,${occ})`;
        ctx.fill();
        ctx.globalCompositeOperation = 'source-over';
      }
      ctx.strokeStyle = cvCol(L, z, 1 - 0.7 * z);
      ctx.stroke();
    }
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.lineWidth = Math.max(1, s * 0.06);
    for (let k = 0; k < 4; k++) {
      const y = s * (0.35 + k * 0.16);
      ctx.beginPath();
      ctx.moveTo(s * 0.1, y);
      ctx.lineTo(s * 0.35, y);
      ctx.lineTo(s * 0.48, y - s * (0.12 + 0.04 * (k % 2)));
      ctx.lineTo(s * 0.6, y);
      ctx.lineTo(s * 0.9, y);
      ctx.stroke();
    }
  },
};

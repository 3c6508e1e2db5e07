// The "spectro" layer type's drawing: a scrolling spectrogram. The past
// spectra are kept as a ring of rows; each frame they are written into a
// small image (frequency × time) that is enlarged over the layer.

import { cvDt } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { agrandir, choix, ent, nb, palette, petiteImage, spectre } from './outils_son.ts';

/** Rows of time kept. */
const RANGS = 256;

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, dpr, R) {
    const dt = cvDt(S, F);
    const bins = ent(L, 'bins', 96, 8, 128);
    const v = spectre(L, F, S, bins, dt, false, 'smooth', 0.3);
    let hist = S['_hist'] as Uint8Array | undefined;
    if (!hist || hist.length !== bins * RANGS) {
      hist = new Uint8Array(bins * RANGS);
      S['_hist'] = hist;
      S['tete'] = 0;
    }
    const dir = choix(L, 'dir', 'up');
    const vertical = dir === 'up' || dir === 'down';
    const etendue = vertical ? h : w;
    // Rows to add: the scrolling speed in canvas pixels over the height of one row.
    let reste = ((S['reste'] as number | undefined) ?? 0) + (Math.max(0, nb(L, 'speed', 120)) * dpr * dt * RANGS) / Math.max(1, etendue);
    let tete = (S['tete'] as number | undefined) ?? 0;
    const contraste = Math.max(0.1, nb(L, 'contrast', 1.4));
    const ajout = Math.min(RANGS, Math.floor(reste));
    reste -= Math.floor(reste);
    for (let k = 0; k < ajout; k++) {
      tete = (tete + 1) % RANGS;
      for (let b = 0; b < bins; b++) hist[tete * bins + b] = Math.round(255 * Math.pow(Math.min(1, v[b]!), contraste));
    }
    S['reste'] = reste;
    S['tete'] = tete;
    const cw = vertical ? bins : RANGS;
    const chh = vertical ? RANGS : bins;
    const p = petiteImage(R, S, 'spectro', cw, chh);
    if (!p) return;
    const pal = palette(L, S);
    const d = p.img.data;
    for (let age = 0; age < RANGS; age++) {
      const row = ((tete - age + RANGS) % RANGS) * bins;
      for (let b = 0; b < bins; b++) {
        const val = hist[row + b]!;
        let x: number;
        let y: number;
        if (dir === 'up') ((x = b), (y = RANGS - 1 - age));
        else if (dir === 'down') ((x = b), (y = age));
        else if (dir === 'left') ((x = RANGS - 1 - age), (y = bins - 1 - b));
        else ((x = age), (y = bins - 1 - b));
        const o = 4 * (y * cw + x);
        d[o] = pal[3 * val]!;
        d[o + 1] = pal[3 * val + 1]!;
        d[o + 2] = pal[3 * val + 2]!;
        d[o + 3] = val;
      }
    }
    agrandir(ctx, p, w, h);
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    for (let i = 0; i < 5; i++)
      for (let j = 0; j < 5; j++) {
        ctx.globalAlpha = 0.2 + 0.8 * (((i * 7 + j * 3) % 5) / 4);
        ctx.fillRect(s * (0.12 + i * 0.16), s * (0.12 + j * 0.16), s * 0.14, s * 0.14);
      }
    ctx.globalAlpha = 1;
  },
};

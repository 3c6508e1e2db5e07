// The "plasma" layer type: summed sines coloured between the layer's two
// colours or as a rainbow, computed on a small image and enlarged, moving
// faster with the sound.

import { cvDt, cvLvl, type Calque, type EtatCalque } from '../commun/index.ts';
import type { DessinCalque } from './contrat.ts';
import { ctxDe, nb, rgbCalque, tableau } from './outils_matieres.ts';

/** The layer's colours on 256 steps (r, g, b), made again when they change. */
export function palette(L: Calque, S: EtatCalque): Float32Array {
  const p = tableau(S, '_pal', 256 * 3);
  const cle = `${L.cmode}|${L.c1}|${L.c2}|${L.span}`;
  if (S['_palCle'] !== cle) {
    for (let i = 0; i < 256; i++) rgbCalque(L, i / 255, p, i * 3);
    S['_palCle'] = cle;
  }
  return p;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, _dpr, R) {
    const dt = cvDt(S, F);
    const lv = cvLvl(L, F);
    const cw = Math.round(Math.min(256, Math.max(8, nb(L, 'res', 64))));
    const ch = Math.max(2, Math.round((cw * h) / Math.max(1, w)));
    const t = R.toile('plasma', cw, ch);
    const c = ctxDe(t);
    if (!c) return;
    let img = S['img'] as ImageData | undefined;
    if (!img || img.width !== cw || img.height !== ch) {
      img = c.createImageData(cw, ch);
      S['img'] = img;
    }
    const tt = ((S['tt'] as number | undefined) ?? 0) + dt * nb(L, 'speed', 0.5) * (1 + lv * nb(L, 'boost', 1) * 2);
    S['tt'] = tt;
    const z = (nb(L, 'zoom', 1.5) * 6) / cw;
    const k = nb(L, 'contrast', 1);
    const pal = palette(L, S);
    const d = img.data;
    for (let y = 0; y < ch; y++) {
      for (let x = 0; x < cw; x++) {
        const X = x * z;
        const Y = y * z;
        let v = Math.sin(X + tt) + Math.sin(Y * 0.8 - tt * 1.3) + Math.sin((X + Y) * 0.6 + tt * 0.7);
        const cx = X - cw * z * 0.5 + Math.sin(tt * 0.33) * 3;
        const cy = Y - ch * z * 0.5 + Math.cos(tt * 0.41) * 3;
        v += Math.sin(Math.sqrt(cx * cx + cy * cy) + tt);
        // −4..4 to 0..1, through the contrast.
        const u = Math.min(1, Math.max(0, 0.5 + 0.5 * Math.sin((v * Math.PI * k) / 4)));
        const i = (u * 255) | 0;
        const o = (y * cw + x) * 4;
        d[o] = pal[i * 3]!;
        d[o + 1] = pal[i * 3 + 1]!;
        d[o + 2] = pal[i * 3 + 2]!;
        d[o + 3] = 255;
      }
    }
    c.putImageData(img, 0, 0);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(t, 0, 0, w, h);
  },
  ico(ctx, s, c) {
    ctx.fillStyle = c;
    for (let i = 0; i < 6; i++) {
      for (let j = 0; j < 6; j++) {
        ctx.globalAlpha = 0.2 + 0.8 * (0.5 + 0.5 * Math.sin(i * 0.9 + Math.sin(j * 0.8) * 2));
        ctx.fillRect(s * (0.1 + i * 0.135), s * (0.1 + j * 0.135), s * 0.135, s * 0.135);
      }
    }
    ctx.globalAlpha = 1;
  },
};

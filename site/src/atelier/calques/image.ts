// The "image" layer type: the user's image (a data URL, decoded once), its
// larger side the layer's size, beating with hits or the level, optionally
// tinted in the layer's colours.

import { cvDt, cvHit, cvLvl, type Calque, type EtatCalque } from '../commun/index.ts';
import type { DessinCalque, RenduCalque, Toile } from './contrat.ts';
import { ctxDe, cvGrad, imageDecodee, nb, txt, type ImageDecodee } from './outils_matieres.ts';

/** The image in the layer's colours (shading kept, transparency kept), made again when they change. */
function teintee(img: ImageDecodee, L: Calque, S: EtatCalque, R: RenduCalque): Toile | null {
  const iw = Math.max(1, Math.round(img.width));
  const ih = Math.max(1, Math.round(img.height));
  const t = R.toile('teinte', iw, ih);
  const cle = `${L.cmode}|${L.c1}|${L.c2}|${L.span}|${iw}|${ih}`;
  if (S['_teinte'] === cle && S['_teinteImg'] === img && S['_teinteToile'] === t) return t;
  const c = ctxDe(t);
  if (!c) return null;
  c.globalCompositeOperation = 'source-over';
  c.clearRect(0, 0, iw, ih);
  c.drawImage(img, 0, 0, iw, ih);
  c.globalCompositeOperation = 'multiply';
  c.fillStyle = cvGrad(c, L, 0, 0, iw, ih);
  c.fillRect(0, 0, iw, ih);
  c.globalCompositeOperation = 'destination-in';
  c.drawImage(img, 0, 0, iw, ih);
  c.globalCompositeOperation = 'source-over';
  S['_teinte'] = cle;
  S['_teinteImg'] = img;
  S['_teinteToile'] = t;
  return t;
}

export const dessin: DessinCalque = {
  draw(ctx, w, h, L, F, S, _dpr, R) {
    cvDt(S, F);
    const img = imageDecodee(S, '_image', txt(L, 'img', ''));
    if (!img || !img.width || !img.height) return;
    const m = Math.min(w, h);
    const k = txt(L, 'beat', 'hit') === 'level' ? Math.min(1.5, cvLvl(L, F)) : cvHit(L, F);
    const cote = nb(L, 'size', 0.3) * m * (1 + k * nb(L, 'grow', 0.25));
    const f = cote / Math.max(img.width, img.height);
    const iw = img.width * f;
    const ih = img.height * f;
    const x = nb(L, 'x', 0.5) * w;
    const y = h - nb(L, 'y', 0.5) * h;
    const src = L['tint'] === true ? teintee(img, L, S, R) : img;
    if (src) ctx.drawImage(src, x - iw / 2, y - ih / 2, iw, ih);
  },
  ico(ctx, s, c) {
    ctx.strokeStyle = c;
    ctx.fillStyle = c;
    ctx.lineWidth = s * 0.06;
    ctx.strokeRect(s * 0.12, s * 0.2, s * 0.76, s * 0.6);
    ctx.beginPath();
    ctx.moveTo(s * 0.16, s * 0.76);
    ctx.lineTo(s * 0.4, s * 0.45);
    ctx.lineTo(s * 0.58, s * 0.64);
    ctx.lineTo(s * 0.68, s * 0.54);
    ctx.lineTo(s * 0.84, s * 0.76);
    ctx.fill();
    ctx.beginPath();
    ctx.arc(s * 0.68, s * 0.36, s * 0.07, 0, 2 * Math.PI);
    ctx.fill();
  },
};

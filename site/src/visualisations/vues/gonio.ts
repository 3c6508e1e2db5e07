// The goniometer: the stereo image as a fading trail of points (mid up, side across)
// and the correlation gauge on the ruler.

import { TR } from '../../cadre/index.ts';
import { etendre, pasCorr, pixelsDe, texteCorr, unir, zoneVide, type Trame, type Zone } from '../commun/index.ts';
import type { Couleurs } from '../etat.ts';
import { vue, type Surface } from './contrat.ts';
import { police, propre, teintes, teintesVides, type Teintes } from './outils.ts';

export interface EtatGonio {
  /** The trail image of the surface's size, kept across steps, and the rectangle holding every point plotted on it since it was made. */
  trail: HTMLCanvasElement | null;
  zoneTrail: Zone;
  /** A step faded the trail since the last drawing. */
  pasFait: boolean;
  /** The points' pixels and the marks of the pixels they cover. */
  xs: Int32Array;
  ys: Int32Array;
  marque: Uint8Array;
  teintes: Teintes;
  /** The gauge as drawn. */
  jauge: string;
}

/** Opacity of the plotted points, and what the fade keeps of the trail at each step (1 − 0.16), in 256ths. */
const A_POINT = Math.round(0.55 * 255);
const GARDE = Math.round(0.84 * 256);

/** The trail image of the surface's size (made again, empty, when the size changed). */
function trainee(e: EtatGonio, s: Readonly<Surface>): CanvasRenderingContext2D | null {
  if (!e.trail || e.trail.width !== Math.max(1, s.w) || e.trail.height !== Math.max(1, s.h)) {
    e.trail = document.createElement('canvas');
    e.zoneTrail = zoneVide();
    e.trail.width = Math.max(1, s.w);
    e.trail.height = Math.max(1, s.h);
  }
  return e.trail.getContext('2d');
}

/** The correlation gauge's colour, bar end and text as drawn now. */
function jauge(A: Trame, s: Readonly<Surface>, col: Readonly<Couleurs>, dec: string): { couleur: string; bx: number; texte: string } {
  // The bar ends on a 32nd of a pixel: a correlation settling by less draws the same.
  return { couleur: A.corr < 0 ? col.danger : col.accent, bx: Math.round((s.w / 2 + A.corr * 0.2 * s.w) * 32) / 32, texte: texteCorr(A.corr, dec) };
}

export const GONIO = vue<EtatGonio>({
  id: 'gonio',
  cle: 'viz.l.gonio',
  genre: 'mesure',
  entrees: ['signal'],
  palette: [
    { id: 'gauche', def: (c) => c.wa },
    { id: 'droite', def: (c) => c.wb },
    { id: 'jauge', cible: 'acc' },
  ],
  icone: '<circle cx="12" cy="12" r="9"/><path d="M12 3v18M3 12h18M10 9l4 6M11 15l2-6"/>',
  etat: () => ({
    trail: null,
    zoneTrail: zoneVide(),
    pasFait: false,
    xs: new Int32Array(0),
    ys: new Int32Array(0),
    marque: new Uint8Array(0),
    teintes: teintesVides(),
    jauge: '',
  }),
  fond(c, { s, col }) {
    const { w, dpr } = s;
    const H = s.lanesH;
    const r = 0.46 * H;
    const cx = w / 2;
    const cy = H / 2;
    c.strokeStyle = col.line;
    c.lineWidth = 1;
    c.beginPath();
    c.arc(cx, cy, r, 0, 2 * Math.PI);
    c.moveTo(cx, cy - r);
    c.lineTo(cx, cy + r);
    c.moveTo(cx - r, cy);
    c.lineTo(cx + r, cy);
    const d = r * Math.SQRT1_2;
    c.moveTo(cx - d, cy - d);
    c.lineTo(cx + d, cy + d);
    c.moveTo(cx + d, cy - d);
    c.lineTo(cx - d, cy + d);
    c.stroke();
    c.fillStyle = col.muted;
    c.font = police(10, s);
    c.textAlign = 'center';
    c.textBaseline = 'bottom';
    c.fillText('M', cx, cy - r - 2 * dpr);
    c.textBaseline = 'middle';
    c.fillText('L', cx - d - 8 * dpr, cy - d - 6 * dpr);
    c.fillText('R', cx + d + 8 * dpr, cy - d - 6 * dpr);
    c.textAlign = 'left';
    c.fillText('S', cx + r + 5 * dpr, cy);
    // The gauge's scale on the ruler.
    const y = H + s.rulerH / 2;
    const x0 = 0.3 * w;
    const x1 = 0.7 * w;
    c.fillStyle = col.line;
    c.fillRect(x0, Math.round(y), x1 - x0, 1);
    c.fillRect(Math.round(w / 2), Math.round(y - 4 * dpr), 1, Math.round(8 * dpr));
    c.fillStyle = col.muted;
    c.font = police(9.5, s);
    c.textAlign = 'right';
    c.fillText('−1', x0 - 4 * dpr, y);
    c.fillText(TR('viz.gonio.corr'), x0 - 24 * dpr, y);
    c.textAlign = 'left';
    c.fillText('+1', x1 + 4 * dpr, y);
  },
  /**
   * The correlation, then the trail faded and the new points plotted, both in the trail's
   * pixels within the rectangle that holds its points (the canvas's own path of 4,096
   * squares took 2.7 ms to rasterise; this takes a fraction). The squares of a step are
   * one shape: where they overlap the colour is laid once.
   */
  pas({ A, s, col, choix, etat: e }) {
    pasCorr(A);
    const t = trainee(e, s);
    if (!t || !e.trail) return;
    const { w, dpr } = s;
    const H = s.lanesH;
    const tw = e.trail.width;
    const th = e.trail.height;
    const r = 0.46 * H;
    const cx = w / 2;
    const cy = H / 2;
    const k = 0.7071 * r;
    const sz = Math.max(1, Math.round(1.2 * dpr));
    const nP = Math.ceil(A.tdL.length / 2);
    if (e.xs.length < nP) {
      e.xs = new Int32Array(nP);
      e.ys = new Int32Array(nP);
    }
    const { xs, ys } = e;
    let x0 = Infinity;
    let x1 = -Infinity;
    let y0 = Infinity;
    let y1 = -Infinity;
    for (let i = 0, j = 0; i < A.tdL.length; i += 2, j++) {
      const l = A.tdL[i]!;
      const rr = A.tdR[i]!;
      const x = Math.round(cx + (rr - l) * k);
      const y = Math.round(cy - (l + rr) * k);
      xs[j] = x;
      ys[j] = y;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
    // The trail's points so far and the new ones; nothing lies outside.
    const zt = e.zoneTrail;
    if (nP > 0) etendre(zt, x0, y0, x1 + sz, y1 + sz);
    const R = pixelsDe(zt, tw, th);
    if (!R) return;
    const img = t.getImageData(R.x, R.y, R.w, R.h);
    const d = img.data;
    for (let q = 3; q < d.length; q += 4) d[q] = (d[q]! * GARDE) >> 8;
    if (e.marque.length < R.w * R.h) e.marque = new Uint8Array(R.w * R.h);
    const marque = e.marque;
    marque.fill(0, 0, R.w * R.h);
    for (let j = 0; j < nP; j++) {
      const px = xs[j]! - R.x;
      const py = ys[j]! - R.y;
      for (let dy = 0; dy < sz; dy++) {
        const yy = py + dy;
        if (yy < 0 || yy >= R.h) continue;
        for (let dx = 0; dx < sz; dx++) {
          const xx = px + dx;
          if (xx >= 0 && xx < R.w) marque[yy * R.w + xx] = 1;
        }
      }
    }
    const teinte = teintes(e.teintes, propre(choix, 'gauche', col.wa), propre(choix, 'droite', col.wb), cx - r, cx + r, tw);
    for (let yy = 0; yy < R.h; yy++)
      for (let xx = 0; xx < R.w; xx++) {
        if (!marque[yy * R.w + xx]) continue;
        const o = (yy * R.w + xx) * 4;
        const c = (R.x + xx) * 4;
        // Source over: the point's colour at 55 % over what the trail holds.
        const ad = d[o + 3]!;
        const garde = (ad * (255 - A_POINT)) / 255;
        const ao = A_POINT + garde;
        for (let ch = 0; ch < 3; ch++) d[o + ch] = (teinte[c + ch]! * A_POINT + d[o + ch]! * garde) / ao;
        d[o + 3] = ao;
      }
    t.putImageData(img, R.x, R.y);
    e.pasFait = true;
  },
  zone(z, { A, s, col, dec, etat: e }) {
    if (e.pasFait && e.trail) unir(z, e.zoneTrail);
    e.pasFait = false;
    const j = jauge(A, s, col, dec);
    const cle = `${j.couleur}|${j.bx}|${j.texte}`;
    if (cle !== e.jauge) {
      e.jauge = cle;
      const y = s.lanesH + s.rulerH / 2;
      etendre(z, 0.3 * s.w - 2 * s.dpr, y - 6 * s.dpr, s.w, y + 6 * s.dpr);
    }
  },
  dessin(c, { A, s, col, dec, etat: e }) {
    const { w, dpr } = s;
    const H = s.lanesH;
    if (e.trail) c.drawImage(e.trail, 0, 0);
    const y = H + s.rulerH / 2;
    const x0 = 0.3 * w;
    const demi = 0.2 * w;
    const { couleur, bx, texte } = jauge(A, s, col, dec);
    c.fillStyle = couleur;
    const bh = 3 * dpr;
    c.fillRect(Math.min(w / 2, bx), y - bh / 2, Math.abs(bx - w / 2), bh);
    c.fillRect(bx - dpr, y - 5.5 * dpr, 2 * dpr, 11 * dpr);
    c.fillStyle = col.text;
    c.font = police(10, s);
    c.textBaseline = 'middle';
    c.fillText(texte, x0 + 2 * demi + 30 * dpr, y);
  },
});

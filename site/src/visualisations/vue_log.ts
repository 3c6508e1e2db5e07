// The log curve's painter. The curve (its filled area, its line and the peak line) lives
// in an image of the panel's size over transparency, kept across frames: a step repaints
// there only the columns of the pieces whose points changed, and the painter draws the
// image. Filling and stroking a path of some 600 quadratic pieces costs about a
// millisecond of the frame however little of it changed (a steady tone moves a few
// dozen columns); drawing over is associative, so the image over the background shows
// what the fills and strokes painted over it in turn.

import { bandePoints, ecartValeurs, finPiece, piecesBande, type Bande } from './commun/courbe_log.ts';
import { A, COL, W } from './etat.ts';
import { alpha } from './sonie_vue.ts';

/** The image, the state it was drawn for, its two gradients, and the values it shows. */
const COUCHE = {
  image: null as HTMLCanvasElement | null,
  cle: '',
  degrade: null as CanvasGradient | null,
  fondu: null as CanvasGradient | null,
  lcur: new Float32Array(1200),
  lpk: new Float32Array(1200),
};

/** Half the wider line and its anti-aliased edge, with room to spare: device pixels. */
const margeLog = (dpr: number): number => 2 + 1.7 * dpr;

/** Adds to the current path the pieces k0 to k1 of the curve through `v`, dy pixels higher. */
function pieces(c: CanvasRenderingContext2D, v: Float32Array, n: number, w: number, H: number, Hh: number, dy: number, k0: number, k1: number): void {
  const y = (i: number): number => H - v[i]! * Hh - dy;
  const fin = (k: number): number => (k <= 0 ? y(0) : k >= n - 1 ? y(n - 1) : (y(k) + y(k + 1)) / 2);
  c.moveTo(finPiece(k0 - 1, n, w), fin(k0 - 1));
  for (let k = k0; k <= k1; k++) {
    if (k >= n - 1) c.lineTo(w, y(n - 1));
    else c.quadraticCurveTo((k / (n - 1)) * w, y(k), finPiece(k, n, w), fin(k));
  }
}

/**
 * Paints the curve into the image `c` (its own context), whole or only within `bande`,
 * `g` the waveform gradient across and `fondu` the background's vertical fade.
 */
function peindreCouche(c: CanvasRenderingContext2D, n: number, bande: Bande | null, g: CanvasGradient, fondu: CanvasGradient): void {
  const { w, h, dpr } = W;
  const H = W.lanesH;
  const Hh = 0.94 * H;
  const [k0, k1] = bande ? piecesBande(bande.x0, bande.x1, n, w, margeLog(dpr)) : [1, n - 1];
  c.save();
  try {
    if (bande) {
      c.beginPath();
      c.rect(bande.x0, 0, bande.x1 - bande.x0, h);
      c.clip();
      c.clearRect(bande.x0, 0, bande.x1 - bande.x0, h);
    } else c.clearRect(0, 0, w, h);
    c.beginPath();
    pieces(c, A.lcur, n, w, H, Hh, 0, k0, k1);
    c.lineTo(finPiece(k1, n, w), H);
    c.lineTo(finPiece(k0 - 1, n, w), H);
    c.closePath();
    c.globalAlpha = 0.32;
    c.fillStyle = g;
    c.fill();
    c.globalAlpha = 1;
    c.fillStyle = fondu;
    c.fill();
    c.lineJoin = 'round';
    c.beginPath();
    pieces(c, A.lcur, n, w, H, Hh, 0, k0, k1);
    c.strokeStyle = g;
    c.lineWidth = 1.7 * dpr;
    c.stroke();
    c.beginPath();
    pieces(c, A.lpk, n, w, H, Hh, dpr, k0, k1);
    c.globalAlpha = 0.45;
    c.strokeStyle = COL.accent;
    c.lineWidth = dpr;
    c.stroke();
  } finally {
    c.restore();
  }
}

/**
 * Draws the log curve (`A.lcur`, its peaks `A.lpk`, `A.nLog` points) onto `c`: a path
 * through the points as quadratic curves, the area below it filled with the waveform
 * gradient at 32 % and faded towards the background, the curve stroked with the gradient
 * (1.7 pixel ratio, round joins), the peak line one pixel ratio higher in the accent
 * colour at 45 %, one pixel ratio wide.
 */
export function peindreLog(c: CanvasRenderingContext2D): void {
  const n = A.nLog;
  if (n < 2) return;
  const { w, h, dpr } = W;
  if (w < 1 || h < 1) return;
  const im = (COUCHE.image ??= document.createElement('canvas'));
  const ic = im.getContext('2d');
  if (!ic) return;
  const cle = `${w}|${h}|${W.lanesH}|${dpr}|${n}|${COL.wa}|${COL.wb}|${COL.bg}|${COL.accent}`;
  if (cle !== COUCHE.cle || im.width !== w || im.height !== h) {
    if (im.width !== w) im.width = w;
    if (im.height !== h) im.height = h;
    const H = W.lanesH;
    const g = ic.createLinearGradient(0, 0, w, 0);
    g.addColorStop(0, COL.wa);
    g.addColorStop(1, COL.wb);
    // From the top of the curve's range (H − 0.94 H) to its foot.
    const fondu = ic.createLinearGradient(0, 0.06 * H, 0, H);
    fondu.addColorStop(0, alpha(COL.bg, 0));
    fondu.addColorStop(1, alpha(COL.bg, 0.75));
    COUCHE.degrade = g;
    COUCHE.fondu = fondu;
    peindreCouche(ic, n, null, g, fondu);
    COUCHE.cle = cle;
  } else {
    const a = ecartValeurs(COUCHE.lcur, A.lcur, n);
    const b = ecartValeurs(COUCHE.lpk, A.lpk, n);
    if ((a || b) && COUCHE.degrade && COUCHE.fondu) {
      const i0 = Math.min(a ? a[0] : n, b ? b[0] : n);
      const i1 = Math.max(a ? a[1] : -1, b ? b[1] : -1);
      peindreCouche(ic, n, bandePoints(i0, i1, n, w, margeLog(dpr)), COUCHE.degrade, COUCHE.fondu);
    }
  }
  COUCHE.lcur.set(A.lcur.subarray(0, n));
  COUCHE.lpk.set(A.lpk.subarray(0, n));
  c.drawImage(im, 0, 0);
}


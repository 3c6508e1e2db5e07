// The log analyser: the spectrum as a curve over 20 Hz to 20 kHz on a log axis. The
// curve (its filled area, its line and the peak line) lives in an image of the panel's
// size over transparency, kept across frames: a drawing repaints there only the columns
// of the pieces whose points changed, and draws the image. Filling and stroking a path
// of some 600 quadratic pieces costs about a millisecond of the frame however little of
// it changed (a steady tone moves a few dozen columns); drawing over is associative, so
// the image over the background shows what the fills and strokes painted over it in turn.

import { noteDe, pasLog, pointsLog, zoneCourbe, type Trame } from '../commun/index.ts';
import { bandePoints, ecartValeurs, finPiece, piecesBande, type Bande } from '../commun/courbe_log.ts';
import type { Couleurs } from '../etat.ts';
import { vue, type Surface } from './contrat.ts';
import { alpha, lignesDb, reperesX } from './outils.ts';

interface EtatLog {
  /** The curve's image, the state it was drawn for, its two gradients, and the values it shows. */
  image: HTMLCanvasElement | null;
  cle: string;
  degrade: CanvasGradient | null;
  fondu: CanvasGradient | null;
  lcur: Float32Array;
  lpk: Float32Array;
  /** The values the last drawing showed, to find what the next one changes. */
  vuCur: Float32Array;
  vuPk: Float32Array;
}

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
function peindreCouche(
  c: CanvasRenderingContext2D,
  s: Readonly<Surface>,
  col: Readonly<Couleurs>,
  A: Trame,
  n: number,
  bande: Bande | null,
  g: CanvasGradient,
  fondu: CanvasGradient,
): void {
  const { w, h, dpr } = s;
  const H = s.lanesH;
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
    c.strokeStyle = col.accent;
    c.lineWidth = dpr;
    c.stroke();
  } finally {
    c.restore();
  }
}

export const LOG = vue<EtatLog>({
  id: 'log',
  cle: 'viz.l.log',
  genre: 'mesure',
  entrees: ['spectre'],
  palette: [
    { id: 'graves', cible: 'wa' },
    { id: 'aigus', cible: 'wb' },
    { id: 'cretes', cible: 'acc' },
  ],
  icone: '<path d="M3 20V4M3 20h18M4 17c3-1 4-9 7-9s3 6 6 6 3-3 4-4"/>',
  etat: () => ({
    image: null,
    cle: '',
    degrade: null,
    fondu: null,
    lcur: new Float32Array(1200),
    lpk: new Float32Array(1200),
    vuCur: new Float32Array(1200),
    vuPk: new Float32Array(1200),
  }),
  fond(c, { s, col }) {
    lignesDb(c, s, col);
    const r: [string, number][] = [50, 100, 200, 500, 1000, 2000, 5000, 10000].map((f) => [
      f >= 1000 ? `${f / 1000}k` : String(f),
      (Math.log(f / 20) / Math.log(1000)) * s.w,
    ]);
    reperesX(c, s, col, r, 'Hz');
  },
  pas({ A, s }) {
    pasLog(A, pointsLog(s.w, s.dpr));
  },
  zone(z, { A, s, etat }) {
    const H = s.lanesH;
    const marge = 2 + 1.7 * s.dpr;
    zoneCourbe(z, etat.vuCur, A.lcur, A.nLog, s.w, H, 0.94 * H, 0, marge);
    zoneCourbe(z, etat.vuPk, A.lpk, A.nLog, s.w, H, 0.94 * H, s.dpr, marge);
  },
  /**
   * The curve (`A.lcur`, its peaks `A.lpk`, `A.nLog` points): a path through the points as
   * quadratic curves, the area below it filled with the waveform gradient at 32 % and
   * faded towards the background, the curve stroked with the gradient (1.7 pixel ratio,
   * round joins), the peak line one pixel ratio higher in the accent colour at 45 %, one
   * pixel ratio wide.
   */
  dessin(c, { A, s, col, etat: e }) {
    const n = A.nLog;
    if (n < 2) return;
    const { w, h, dpr } = s;
    if (w < 1 || h < 1) return;
    const im = (e.image ??= document.createElement('canvas'));
    const ic = im.getContext('2d');
    if (!ic) return;
    const cle = `${w}|${h}|${s.lanesH}|${dpr}|${n}|${col.wa}|${col.wb}|${col.bg}|${col.accent}`;
    if (cle !== e.cle || im.width !== w || im.height !== h) {
      if (im.width !== w) im.width = w;
      if (im.height !== h) im.height = h;
      const H = s.lanesH;
      const g = ic.createLinearGradient(0, 0, w, 0);
      g.addColorStop(0, col.wa);
      g.addColorStop(1, col.wb);
      // From the top of the curve's range (H − 0.94 H) to its foot.
      const fondu = ic.createLinearGradient(0, 0.06 * H, 0, H);
      fondu.addColorStop(0, alpha(col.bg, 0));
      fondu.addColorStop(1, alpha(col.bg, 0.75));
      e.degrade = g;
      e.fondu = fondu;
      peindreCouche(ic, s, col, A, n, null, g, fondu);
      e.cle = cle;
    } else {
      const a = ecartValeurs(e.lcur, A.lcur, n);
      const b = ecartValeurs(e.lpk, A.lpk, n);
      if ((a || b) && e.degrade && e.fondu) {
        const i0 = Math.min(a ? a[0] : n, b ? b[0] : n);
        const i1 = Math.max(a ? a[1] : -1, b ? b[1] : -1);
        peindreCouche(ic, s, col, A, n, bandePoints(i0, i1, n, w, margeLog(dpr)), e.degrade, e.fondu);
      }
    }
    e.lcur.set(A.lcur.subarray(0, n));
    e.lpk.set(A.lpk.subarray(0, n));
    c.drawImage(im, 0, 0);
  },
  bulle(x, _y, larg, { dec }) {
    const f = 20 * 1000 ** Math.min(1, Math.max(0, x / larg));
    return `${f.toFixed(1).replace('.', dec)} Hz · ${noteDe(f)}`;
  },
});

// The measurement views' painters and their static backgrounds: log curve,
// linear bars, musical spectrum, oscilloscope, goniometer, spectrogram. The
// loudness view is in sonie_vue.ts. Sizes are device pixels; a "unit" is one
// CSS pixel times the pixel ratio.

import { decimaleLangue, TR } from '../cadre/index.ts';
import {
  colonneSg,
  DB_CAL,
  fenetreOsc,
  lignesSg,
  nomMidi,
  pasCorr,
  pasLin,
  pasLog,
  pasNotes,
  pointsLog,
  SG_PAL,
  SG_SPAN,
  tableSg,
  texteCorr,
  ecrireColonneSg,
  etendre,
  pixelsDe,
  unir,
  zoneBarres,
  zoneCourbe,
  zoneVide,
  type LigneSg,
  type Zone,
} from './commun/index.ts';
import { memesValeurs, rasteriserTrait, tamponsTrait, TUILE, type TamponsTrait } from './commun/trait.ts';
import { A, COL, W } from './etat.ts';
import { alpha } from './sonie_vue.ts';
import { paC } from './palette.ts';
import { peindreLog } from './vue_log.ts';

const MONO = "'IBM Plex Mono', ui-monospace, monospace";
const police = (u: number) => `${Math.round(u * W.dpr)}px ${MONO}`;

function grad(c: CanvasRenderingContext2D, a: string, b: string, x0: number, x1: number): CanvasGradient {
  const g = c.createLinearGradient(x0, 0, Math.max(x1, x0 + 1), 0);
  g.addColorStop(0, a);
  g.addColorStop(1, b);
  return g;
}

/** y of a true level in dB on the spectrum views' scale (the calibration lifts a full-scale sine to 0 dB). */
const yDb = (db: number, H: number): number => H - Math.min(1, Math.max(0, (db - DB_CAL + 95) / 85)) * 0.94 * H;

function lignesDb(c: CanvasRenderingContext2D): void {
  const H = W.lanesH;
  c.font = police(9.5);
  c.textBaseline = 'bottom';
  for (const db of [0, -20, -40, -60, -80]) {
    const y = Math.round(yDb(db, H)) + 0.5;
    c.fillStyle = COL.line;
    c.fillRect(0, y, W.w, 1);
    c.fillStyle = COL.muted;
    c.fillText(`${db} dB`, 4 * W.dpr, y - 2 * W.dpr);
  }
}

function reperesX(c: CanvasRenderingContext2D, reperes: [string, number][], unite?: string): void {
  const H = W.lanesH;
  c.font = police(9.5);
  c.textBaseline = 'middle';
  c.textAlign = 'center';
  for (const [t, x] of reperes) {
    c.fillStyle = COL.line;
    c.fillRect(Math.round(x), 0, 1, H);
    c.fillStyle = COL.muted;
    c.fillText(t, Math.round(x), H + W.rulerH / 2);
  }
  if (unite) {
    c.textAlign = 'right';
    c.fillText(unite, W.w - 4 * W.dpr, H + W.rulerH / 2);
  }
  c.textAlign = 'left';
}

/** What each view puts in the panel's base image, over the panel colour. */
export function fondMesure(id: string, c: CanvasRenderingContext2D): void {
  const { w, dpr } = W;
  const H = W.lanesH;
  if (id === 'log') {
    lignesDb(c);
    const r: [string, number][] = [50, 100, 200, 500, 1000, 2000, 5000, 10000].map((f) => [f >= 1000 ? `${f / 1000}k` : String(f), (Math.log(f / 20) / Math.log(1000)) * w]);
    reperesX(c, r, 'Hz');
  } else if (id === 'lin') {
    lignesDb(c);
    const top = A.sr / 2;
    const pas = top > 30000 ? 5000 : 2000;
    const r: [string, number][] = [];
    for (let f = pas; f < top; f += pas) r.push([`${f / 1000}k`, (f / top) * w]);
    reperesX(c, r);
  } else if (id === 'notes') {
    const cw = w / 104;
    const noires = new Set([1, 3, 6, 8, 10]);
    c.font = police(9.5);
    c.textBaseline = 'top';
    for (let k = 0; k < 104; k++) {
      const m = 12 + k;
      const x = k * cw;
      const gap = cw > 2 ? 1 : 0;
      if (noires.has(m % 12)) {
        c.globalAlpha = 0.035;
        c.fillStyle = COL.text;
        c.fillRect(x, 0, cw, H);
        c.globalAlpha = 1;
        c.fillStyle = COL.line;
        c.fillRect(x, H, cw - gap, W.rulerH * 0.6);
      } else {
        c.fillStyle = COL.panel2;
        c.fillRect(x, H + 1, cw - gap, W.rulerH - 1);
      }
      if (m % 12 === 0) {
        c.fillStyle = COL.line;
        c.fillRect(Math.round(x), 0, 1, H);
        c.fillStyle = COL.muted;
        c.fillText(`C${m / 12 - 1}`, Math.round(x) + 2 * dpr, 2 * dpr);
      }
    }
  } else if (id === 'osc') {
    c.fillStyle = COL.line;
    for (const f of [0.25, 0.5, 0.75]) c.fillRect(0, Math.round(H * f), w, 1);
    reperesX(
      c,
      [10, 20, 30, 40].map((ms) => [`${ms} ms`, (ms / 50) * w]),
    );
    c.fillStyle = COL.muted;
    c.textAlign = 'right';
    c.textBaseline = 'middle';
    c.fillText(TR('viz.osc.win'), w - 4 * dpr, H + W.rulerH / 2);
    c.textAlign = 'left';
  } else if (id === 'gonio') {
    const r = 0.46 * H;
    const cx = w / 2;
    const cy = H / 2;
    c.strokeStyle = COL.line;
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
    c.fillStyle = COL.muted;
    c.font = police(10);
    c.textAlign = 'center';
    c.textBaseline = 'bottom';
    c.fillText('M', cx, cy - r - 2 * dpr);
    c.textBaseline = 'middle';
    c.fillText('L', cx - d - 8 * dpr, cy - d - 6 * dpr);
    c.fillText('R', cx + d + 8 * dpr, cy - d - 6 * dpr);
    c.textAlign = 'left';
    c.fillText('S', cx + r + 5 * dpr, cy);
    // The gauge's scale on the ruler.
    const y = H + W.rulerH / 2;
    const x0 = 0.3 * w;
    const x1 = 0.7 * w;
    c.fillStyle = COL.line;
    c.fillRect(x0, Math.round(y), x1 - x0, 1);
    c.fillRect(Math.round(w / 2), Math.round(y - 4 * dpr), 1, Math.round(8 * dpr));
    c.fillStyle = COL.muted;
    c.font = police(9.5);
    c.textAlign = 'right';
    c.fillText('−1', x0 - 4 * dpr, y);
    c.fillText(TR('viz.gonio.corr'), x0 - 24 * dpr, y);
    c.textAlign = 'left';
    c.fillText('+1', x1 + 4 * dpr, y);
  } else if (id === 'sgram') {
    sgRuler(c);
  }
}

/** One step of view `id` at `now` ms (the spectrogram scrolls by the time since its previous step). */
export function pasMesure(id: string, now: number): void {
  if (id === 'log') pasLog(A, pointsLog(W.w, W.dpr));
  else if (id === 'lin') pasLin(A, W.w, W.dpr);
  else if (id === 'notes') pasNotes(A);
  else if (id === 'gonio') pasGonio();
  else if (id === 'sgram') pasSg(now);
}

export function peindreMesure(id: string, c: CanvasRenderingContext2D): void {
  if (id === 'log') peindreLog(c);
  else if (id === 'lin') peindreLin(c);
  else if (id === 'notes') peindreNotes(c);
  else if (id === 'osc') peindreOsc(c);
  else if (id === 'gonio') peindreGonio(c);
  else if (id === 'sgram') peindreSg(c);
}

/** What the views drew last, to find what a new drawing changes. */
const VU = {
  lcur: new Float32Array(1200),
  lpk: new Float32Array(1200),
  bars: new Float32Array(600),
  pk: new Float32Array(600),
  notes: new Float32Array(104),
  notePk: new Float32Array(104),
  /** The oscilloscope trace's rows, top and bottom (empty when none was drawn). */
  osc: zoneVide(),
  /** Its y per sample, their count (0: no trace) and the panel's size then. */
  oscY: new Float32Array(0),
  nOscY: 0,
  oscCle: '',
  /** The goniometer's gauge as drawn. */
  jauge: '',
};

/** Per trail image, the rectangle holding every point plotted on it since it was last cleared (the thumbnails plot on one of their own). */
const zonesTrainee = new WeakMap<HTMLCanvasElement, Zone>();
/** A step faded the trail since the last drawing. */
const TRAIL = { pas: false };

/**
 * Adds to `z` the part of the panel that the drawing of view `id` would change from the
 * previous one (the panel's base image, ruler and meter aside), and records the new state
 * as drawn: the caller draws at least that part. The loudness view is the caller's.
 */
export function zoneMesure(id: string, z: Zone): void {
  const { w, dpr } = W;
  const H = W.lanesH;
  const Hh = 0.94 * H;
  if (id === 'log') {
    const n = A.nLog;
    const marge = 2 + 1.7 * dpr;
    zoneCourbe(z, VU.lcur, A.lcur, n, w, H, Hh, 0, marge);
    zoneCourbe(z, VU.lpk, A.lpk, n, w, H, Hh, dpr, marge);
  } else if (id === 'lin') {
    const n = A.nBars;
    zoneBarres(z, VU.bars, A.bars, VU.pk, A.pk, n, (i) => [Math.round((i * w) / n), A.bw], H, Hh, Math.max(1, Math.round(1.5 * dpr)), dpr, false);
  } else if (id === 'notes') {
    const cw = w / 104;
    zoneBarres(z, VU.notes, A.notes, VU.notePk, A.notePk, 104, (i) => [i * cw, cw], H, Hh, Math.max(1, Math.round(1.5 * dpr)), dpr, true);
  } else if (id === 'osc') {
    const bande = zoneVide();
    let n = 0;
    if (A.live) {
      const t = yOsc();
      n = t.n;
      const y = t.y;
      // The same trace on the same rows as drawn last changes nothing.
      const cle = `${w}x${H}|${dpr}`;
      if (cle === VU.oscCle && n === VU.nOscY && memesValeurs(y, VU.oscY, n)) return;
      let haut = Infinity;
      let bas = -Infinity;
      for (let j = 0; j < n; j++) {
        if (y[j]! < haut) haut = y[j]!;
        if (y[j]! > bas) bas = y[j]!;
      }
      // The pen's radius: the rasteriser covers no row beyond it (half a pixel more for the rounding of y).
      const marge = 0.8 * dpr + 0.5;
      etendre(bande, -1, haut - marge, w + 1, bas + marge);
      if (VU.oscY.length < n) VU.oscY = new Float32Array(n);
      VU.oscY.set(y.subarray(0, n));
      VU.oscCle = cle;
    }
    VU.nOscY = n;
    unir(z, VU.osc);
    unir(z, bande);
    VU.osc = bande;
  } else if (id === 'gonio') {
    const zt = W.trail ? zonesTrainee.get(W.trail) : undefined;
    if (TRAIL.pas && zt) unir(z, zt);
    TRAIL.pas = false;
    const j = jauge();
    const cle = `${j.couleur}|${j.bx}|${j.texte}`;
    if (cle !== VU.jauge) {
      VU.jauge = cle;
      const y = H + W.rulerH / 2;
      etendre(z, 0.3 * w - 2 * dpr, y - 6 * dpr, w, y + 6 * dpr);
    }
  } else if (id === 'sgram') {
    unir(z, SG.zone);
    SG.zone = zoneVide();
  }
}

function peindreLin(c: CanvasRenderingContext2D): void {
  const n = A.nBars;
  const { w, dpr } = W;
  const H = W.lanesH;
  const Hh = 0.94 * H;
  c.fillStyle = grad(c, COL.wa, COL.wb, 0, w);
  for (let i = 0; i < n; i++) {
    const h = A.bars[i]! * Hh;
    if (h > 0) c.fillRect(Math.round((i * w) / n), H - h, A.bw, h);
  }
  c.fillStyle = COL.accent;
  const cap = Math.max(1, Math.round(1.5 * dpr));
  for (let i = 0; i < n; i++) {
    const p = A.pk[i]!;
    if (p > 0.01) c.fillRect(Math.round((i * w) / n), H - p * Hh - dpr - cap, A.bw, cap);
  }
}

function peindreNotes(c: CanvasRenderingContext2D): void {
  const { w, dpr } = W;
  const H = W.lanesH;
  const Hh = 0.94 * H;
  const cw = w / 104;
  const gap = cw > 3 ? 1 : 0;
  const g = grad(c, COL.wa, COL.wb, 0, w);
  const cap = Math.max(1, Math.round(1.5 * dpr));
  for (let k = 0; k < 104; k++) {
    const v = A.notes[k]!;
    const x = k * cw;
    const h = v * Hh;
    if (h > 0) {
      c.fillStyle = g;
      c.fillRect(x, H - h, cw - gap, h);
      c.globalAlpha = v ** 1.6;
      c.fillStyle = COL.accent;
      c.fillRect(x, H - h, cw - gap, h);
      c.globalAlpha = 1;
    }
    const p = A.notePk[k]!;
    if (p > 0.01) {
      c.fillStyle = COL.accent;
      c.fillRect(x, H - p * Hh - dpr - cap, cw - gap, cap);
    }
  }
}

/** A line rasterised by hand (commun/trait.ts), its image, and what it was drawn from last. */
interface Trait {
  tampons: TamponsTrait;
  image: HTMLCanvasElement | null;
  pixels: ImageData | null;
  /** `pixels` as 32-bit words. */
  mots: Uint32Array;
  /** The tiles drawn last (x0, y0, x1, y1 each): the image holds the line there. */
  tuiles: Int32Array;
  nTuiles: number;
  /** The y values, their count, the colours and the geometry the image was drawn from. */
  vu: Float32Array;
  nVu: number;
  teinte: Uint8ClampedArray | null;
  cle: string;
  /** The colours per column as words and alphas, from `teinte` at an opacity. */
  couleur: Uint32Array;
  alpha: Float64Array;
}

const trait = (): Trait => ({
  tampons: tamponsTrait(),
  image: null,
  pixels: null,
  mots: new Uint32Array(0),
  tuiles: new Int32Array(0),
  nTuiles: 0,
  vu: new Float32Array(0),
  nVu: 0,
  teinte: null,
  cle: '',
  couleur: new Uint32Array(0),
  alpha: new Float64Array(0),
});

/**
 * Draws onto `c` the polyline through the points (j / (n - 1) x w, y[j]) as a stroke with
 * round joins, `largeur` device pixels wide, anti-aliased, in the colour of each column
 * (RGBA bytes per column) at opacity `opacite`, as the images of its tiles. The same line
 * in the same colours and size as the previous drawing is not rasterised again: its
 * tiles are drawn from the image as they are (a steady signal, a frame without new samples).
 */
function tracer(c: CanvasRenderingContext2D, t: Trait, y: Float32Array, n: number, w: number, H: number, largeur: number, teinte: Uint8ClampedArray, opacite: number): void {
  const hIm = Math.max(1, Math.ceil(H));
  const cle = `${w}x${hIm}|${largeur}|${opacite}`;
  if (cle !== t.cle || teinte !== t.teinte || n !== t.nVu || !memesValeurs(y, t.vu, n) || !t.image) {
    const im = (t.image ??= document.createElement('canvas'));
    if (im.width !== w || im.height !== hIm) {
      im.width = w;
      im.height = hIm;
      t.pixels = null;
    }
    const ic = im.getContext('2d');
    if (!ic) return;
    if (!t.pixels) {
      t.pixels = ic.createImageData(w, hIm);
      t.mots = new Uint32Array(t.pixels.data.buffer);
    }
    if (teinte !== t.teinte || cle !== t.cle) {
      if (t.couleur.length < w) {
        t.couleur = new Uint32Array(w);
        t.alpha = new Float64Array(w);
      }
      const mots = new Uint32Array(teinte.buffer, teinte.byteOffset, teinte.length >> 2);
      for (let x = 0; x < w; x++) {
        t.couleur[x] = (mots[x] ?? 0) & 0xffffff;
        t.alpha[x] = (teinte[x * 4 + 3] ?? 0) * opacite;
      }
    }
    if (t.tuiles.length < 4 * Math.ceil(w / TUILE)) t.tuiles = new Int32Array(4 * Math.ceil(w / TUILE));
    t.nTuiles = rasteriserTrait(t.tampons, y, n, w, hIm, largeur, t.couleur, t.alpha, t.mots, t.tuiles);
    const tu = t.tuiles;
    for (let k = 0; k < t.nTuiles; k++) {
      const x0 = tu[4 * k]!;
      const y0 = tu[4 * k + 1]!;
      ic.putImageData(t.pixels, 0, 0, x0, y0, tu[4 * k + 2]! - x0, tu[4 * k + 3]! - y0);
    }
    if (t.vu.length < n) t.vu = new Float32Array(n);
    t.vu.set(y.subarray(0, n));
    t.nVu = n;
    t.teinte = teinte;
    t.cle = cle;
  }
  const im = t.image;
  for (let k = 0; k < t.nTuiles; k++) {
    const x0 = t.tuiles[4 * k]!;
    const y0 = t.tuiles[4 * k + 1]!;
    const l = t.tuiles[4 * k + 2]! - x0;
    const h = t.tuiles[4 * k + 3]! - y0;
    c.drawImage(im, x0, y0, l, h, x0, y0, l, h);
  }
}

/** The oscilloscope's trace: its y per sample, and its line. */
const OSC = { y: new Float32Array(0), trait: trait() };

/** The oscilloscope's window and the y of its samples (into OSC.y) for the panel as it is. */
function yOsc(): { n: number; y: Float32Array } {
  const H = W.lanesH;
  const { n, debut } = fenetreOsc(A);
  if (OSC.y.length < n) OSC.y = new Float32Array(n);
  const y = OSC.y;
  for (let j = 0; j < n; j++) y[j] = H / 2 - ((A.tdL[debut + j]! + A.tdR[debut + j]!) / 2) * 0.46 * H;
  return { n, y };
}

function peindreOsc(c: CanvasRenderingContext2D): void {
  if (!A.live) return;
  const { w, dpr } = W;
  const H = W.lanesH;
  if (w < 1 || H < 1) return;
  const { n, y } = yOsc();
  tracer(c, OSC.trait, y, n, w, H, 1.6 * dpr, teintes(COL.wa, COL.wb, 0, w, w), 1);
}

/** The trail image of the panel's size (kept across frames; cleared on a change of view). */
function trainee(): CanvasRenderingContext2D | null {
  if (!W.trail || W.trail.width !== W.w || W.trail.height !== W.h) {
    W.trail = document.createElement('canvas');
    zonesTrainee.set(W.trail, zoneVide());
    W.trail.width = Math.max(1, W.w);
    W.trail.height = Math.max(1, W.h);
  }
  return W.trail.getContext('2d');
}

/** The trail's colour per column (the gradient across the circle), as RGBA bytes; rebuilt when its colours or geometry change. */
const TEINTES = { cle: '', px: new Uint8ClampedArray(0) };

function teintes(a: string, b: string, x0: number, x1: number, w: number): Uint8ClampedArray {
  const cle = `${a}|${b}|${x0}|${x1}|${w}`;
  if (cle !== TEINTES.cle) {
    const cv = document.createElement('canvas');
    cv.width = Math.max(1, w);
    cv.height = 1;
    const c = cv.getContext('2d');
    if (!c) return TEINTES.px;
    c.fillStyle = grad(c, a, b, x0, x1);
    c.fillRect(0, 0, cv.width, 1);
    TEINTES.px = c.getImageData(0, 0, cv.width, 1).data;
    TEINTES.cle = cle;
  }
  return TEINTES.px;
}

/** Opacity of the plotted points, and what the fade keeps of the trail at each step (1 − 0.16), in 256ths. */
const A_POINT = Math.round(0.55 * 255);
const GARDE = Math.round(0.84 * 256);

/** The goniometer's buffers, kept across steps: its points' pixels and the marks of the pixels they cover. */
const GONIO = { xs: new Int32Array(0), ys: new Int32Array(0), marque: new Uint8Array(0) };

/**
 * One step of the goniometer: the correlation, then the trail faded and the new points
 * plotted, both in the trail's pixels within the rectangle that holds its points (the
 * canvas's own path of 4,096 squares took 2.7 ms to rasterise; this takes a fraction).
 * The squares of a step are one shape: where they overlap the colour is laid once.
 */
function pasGonio(): void {
  pasCorr(A);
  const t = trainee();
  if (!t || !W.trail) return;
  const { w, dpr } = W;
  const H = W.lanesH;
  const tw = W.trail.width;
  const th = W.trail.height;
  const r = 0.46 * H;
  const cx = w / 2;
  const cy = H / 2;
  const k = 0.7071 * r;
  const s = Math.max(1, Math.round(1.2 * dpr));
  const nP = Math.ceil(A.tdL.length / 2);
  if (GONIO.xs.length < nP) {
    GONIO.xs = new Int32Array(nP);
    GONIO.ys = new Int32Array(nP);
  }
  const { xs, ys } = GONIO;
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
  const zt = zonesTrainee.get(W.trail);
  if (!zt) return;
  if (nP > 0) etendre(zt, x0, y0, x1 + s, y1 + s);
  const R = pixelsDe(zt, tw, th);
  if (!R) return;
  const img = t.getImageData(R.x, R.y, R.w, R.h);
  const d = img.data;
  for (let q = 3; q < d.length; q += 4) d[q] = (d[q]! * GARDE) >> 8;
  if (GONIO.marque.length < R.w * R.h) GONIO.marque = new Uint8Array(R.w * R.h);
  const marque = GONIO.marque;
  marque.fill(0, 0, R.w * R.h);
  for (let j = 0; j < nP; j++) {
    const px = xs[j]! - R.x;
    const py = ys[j]! - R.y;
    for (let dy = 0; dy < s; dy++) {
      const yy = py + dy;
      if (yy < 0 || yy >= R.h) continue;
      for (let dx = 0; dx < s; dx++) {
        const xx = px + dx;
        if (xx >= 0 && xx < R.w) marque[yy * R.w + xx] = 1;
      }
    }
  }
  const teinte = teintes(paC('gauche', COL.wa), paC('droite', COL.wb), cx - r, cx + r, tw);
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
  TRAIL.pas = true;
}

/** The trail is empty again (a change of view). */
export function traineeEffacee(): void {
  if (W.trail) zonesTrainee.set(W.trail, zoneVide());
  TRAIL.pas = true;
}

/** The correlation gauge's colour, bar end and text as drawn now. */
function jauge(): { couleur: string; bx: number; texte: string } {
  // The bar ends on a 32nd of a pixel: a correlation settling by less draws the same.
  return { couleur: A.corr < 0 ? COL.danger : COL.accent, bx: Math.round((W.w / 2 + A.corr * 0.2 * W.w) * 32) / 32, texte: texteCorr(A.corr, decimaleLangue()) };
}

function peindreGonio(c: CanvasRenderingContext2D): void {
  const { w, dpr } = W;
  const H = W.lanesH;
  if (W.trail) c.drawImage(W.trail, 0, 0);
  const y = H + W.rulerH / 2;
  const x0 = 0.3 * w;
  const demi = 0.2 * w;
  const { couleur, bx, texte } = jauge();
  c.fillStyle = couleur;
  const bh = 3 * dpr;
  c.fillRect(Math.min(w / 2, bx), y - bh / 2, Math.abs(bx - w / 2), bh);
  c.fillRect(bx - dpr, y - 5.5 * dpr, 2 * dpr, 11 * dpr);
  c.fillStyle = COL.text;
  c.font = police(10);
  c.textBaseline = 'middle';
  c.fillText(texte, x0 + 2 * demi + 30 * dpr, y);
}

/** The spectrogram: a circular image with one column per pixel and the level of each cell for the tooltip. */
const SG = {
  cle: '',
  img: null as HTMLCanvasElement | null,
  col: null as ImageData | null,
  lvl: new Uint8Array(0),
  idx: new Uint8Array(0),
  lignes: [] as LigneSg[],
  /** Per row, how many neighbouring columns differ (a row of one level looks the same scrolled). */
  diff: new Int32Array(0),
  /** Columns still to write before `diff` tells the truth (the image kept over a resize is not in `idx`). */
  inconnu: 0,
  /** The rows the steps changed since the last drawing. */
  zone: zoneVide(),
  head: 0,
  acc: 0,
  lt: 0,
  clear: true,
  lut: tableSg(),
};

/** The spectrogram's next column (it advances while the image scrolls). */
export const sgTete = (): number => SG.head;

/** Runs `f` on a spectrogram of its own (the thumbnails), then puts the panel's back. */
export function avecSgAPart(f: () => void): void {
  const sauve = { ...SG };
  Object.assign(SG, { cle: '', img: null, col: null, head: 0, acc: 0, lt: 0, clear: true, zone: zoneVide() });
  try {
    f();
  } finally {
    Object.assign(SG, sauve);
  }
}

/** The spectrogram's colour table from these stops; the image starts again. */
export function sgCouleurs(arrets: readonly string[]): void {
  SG.lut = tableSg(arrets);
  SG.clear = true;
}

/** Clears the image at the next step or drawing (a change of view, the "clear" action, a colour change). */
export function effacerSg(): void {
  SG.clear = true;
}

function preparerSg(): CanvasRenderingContext2D | null {
  const w = W.w;
  const H = W.lanesH;
  if (w < 2 || H < 2) return null;
  const cle = `${w}x${H}:${A.sr}:${A.freq.length}`;
  if (cle !== SG.cle || !SG.img) {
    const img = document.createElement('canvas');
    img.width = w;
    img.height = H;
    const x = img.getContext('2d')!;
    x.fillStyle = SG_PAL[0];
    x.fillRect(0, 0, w, H);
    // The previous image, scaled to the new size, in time order.
    if (SG.img && !SG.clear) {
      const o = SG.img;
      const h0 = SG.head;
      const f = w / o.width;
      x.drawImage(o, h0, 0, o.width - h0, o.height, 0, 0, (o.width - h0) * f, H);
      x.drawImage(o, 0, 0, h0, o.height, (o.width - h0) * f, 0, h0 * f, H);
      SG.head = 0;
    } else SG.head = 0;
    SG.img = img;
    SG.cle = cle;
    SG.col = x.createImageData(1, H);
    SG.lvl = new Uint8Array(H);
    SG.idx = new Uint8Array(w * H);
    SG.diff = new Int32Array(H);
    SG.inconnu = SG.clear ? 0 : w;
    SG.lignes = lignesSg(H, A.sr, A.freq.length);
  }
  const x = SG.img.getContext('2d')!;
  if (SG.clear) {
    x.fillStyle = SG_PAL[0];
    x.fillRect(0, 0, w, H);
    SG.idx.fill(0);
    SG.diff.fill(0);
    SG.inconnu = 0;
    etendre(SG.zone, 0, 0, w, H);
    SG.head = 0;
    SG.acc = 0;
    SG.clear = false;
  }
  return x;
}

function pasSg(now: number): void {
  const x = preparerSg();
  if (!x || !SG.col) return;
  const dt = SG.lt > 0 ? Math.min(0.25, (now - SG.lt) / 1000) : 0;
  SG.lt = now;
  const w = W.w;
  SG.acc += (dt * w) / SG_SPAN;
  const n = Math.min(w, Math.floor(SG.acc));
  SG.acc -= Math.floor(SG.acc);
  if (n <= 0) return;
  colonneSg(A.freq, SG.lignes, SG.lvl);
  const px = new Uint32Array(SG.col.data.buffer);
  const H = SG.lvl.length;
  for (let y = 0; y < H; y++) px[y] = SG.lut[SG.lvl[y]!]!;
  for (let k = 0; k < n; k++) {
    x.putImageData(SG.col, SG.head, 0);
    ecrireColonneSg(SG.idx, SG.diff, w, SG.head, SG.lvl, SG.zone);
    SG.head = (SG.head + 1) % w;
  }
  if (SG.inconnu > 0) {
    SG.inconnu = Math.max(0, SG.inconnu - n);
    etendre(SG.zone, 0, 0, w, H);
  }
}

function peindreSg(c: CanvasRenderingContext2D): void {
  preparerSg();
  const { w, dpr } = W;
  const H = W.lanesH;
  c.fillStyle = SG_PAL[0];
  c.fillRect(0, 0, w, H);
  if (SG.img) {
    const h0 = SG.head;
    c.drawImage(SG.img, h0, 0, w - h0, H, 0, 0, w - h0, H);
    if (h0 > 0) c.drawImage(SG.img, 0, 0, h0, H, w - h0, 0, h0, H);
  }
  // A dark band fading from the left edge, under the labels.
  const lb = 1.6 * 46 * dpr;
  const fondu = c.createLinearGradient(0, 0, lb, 0);
  fondu.addColorStop(0, alpha(SG_PAL[0], 0.72));
  fondu.addColorStop(0.62, alpha(SG_PAL[0], 0.45));
  fondu.addColorStop(1, alpha(SG_PAL[0], 0));
  c.fillStyle = fondu;
  c.fillRect(0, 0, lb, H);
  const top = A.sr / 2;
  const yF = (f: number) => (1 - Math.log(f / 20) / Math.log(top / 20)) * H;
  let prec = Infinity;
  c.font = police(10.5);
  c.textBaseline = 'middle';
  for (const [t, f] of [['20', 20], ['50', 50], ['100', 100], ['200', 200], ['500', 500], ['1k', 1000], ['2k', 2000], ['5k', 5000], ['10k', 10000], ['20k', 20000]] as const) {
    if (f >= 0.98 * top) continue;
    const y = yF(f);
    if (y < 8 * dpr || y > H - 6 * dpr || Math.abs(prec - y) < 13 * dpr) continue;
    prec = y;
    c.fillStyle = 'rgba(255,255,255,0.07)';
    c.fillRect(0, Math.round(y), w, 1);
    c.fillStyle = 'rgba(255,255,255,0.28)';
    c.fillRect(0, Math.round(y), 5 * dpr, 1);
    c.fillStyle = 'rgba(240,240,240,0.88)';
    c.fillText(t, (y < 46 * dpr ? 48 : 8) * dpr, y);
  }
  c.fillStyle = 'rgba(240,240,240,0.5)';
  c.fillText('Hz', 8 * dpr, H - 12 * dpr);
}

/** The spectrogram's ruler: a tick every 5 s from the right edge, and the level legend at the left. */
export function sgRuler(c: CanvasRenderingContext2D): void {
  const { w, dpr } = W;
  const y0 = W.lanesH;
  const ym = y0 + W.rulerH / 2;
  c.font = police(9.5);
  c.textBaseline = 'middle';
  c.textAlign = 'right';
  for (let s = 0; s <= SG_SPAN; s += 5) {
    const x = w - (s / SG_SPAN) * w;
    const t = s === 0 ? TR('sg.now') : `−${s} s`;
    if (x - c.measureText(t).width - 4 * dpr <= 200 * dpr) continue;
    c.fillStyle = COL.line;
    c.fillRect(Math.round(x) - 1, y0, 1, 4 * dpr);
    c.fillStyle = COL.muted;
    c.fillText(t, x - 4 * dpr, ym);
  }
  c.textAlign = 'left';
  c.fillStyle = COL.muted;
  c.fillText('−110', 4 * dpr, ym);
  const gx = 4 * dpr + c.measureText('−110 ').width;
  const g = c.createLinearGradient(gx, 0, gx + 70 * dpr, 0);
  SG_PAL.forEach((p, i) => g.addColorStop(i / (SG_PAL.length - 1), p));
  c.fillStyle = g;
  c.fillRect(gx, ym - 4 * dpr, 70 * dpr, 8 * dpr);
  c.fillStyle = COL.muted;
  c.fillText('−10 dB FS', gx + 74 * dpr, ym);
}

/** The spectrogram cell under CSS pixel (x, y): frequency, note, level and age; null outside. */
export function bulleSg(x: number, y: number, dec: string): string | null {
  const px = Math.round(x * W.dpr);
  const py = Math.round(y * W.dpr);
  const H = W.lanesH;
  if (px < 0 || px >= W.w || py < 0 || py >= H || !SG.img) return null;
  const top = A.sr / 2;
  const f = 20 * (top / 20) ** (1 - (py + 0.5) / H);
  const tf = f >= 1000 ? `${(f / 1000).toFixed(1).replace('.', dec)} kHz` : `${Math.round(f)} Hz`;
  const colonne = (SG.head - (W.w - px) + W.w) % W.w;
  const niveau = SG.idx[py * W.w + colonne] ?? 0;
  const tl = niveau === 0 ? '< −110 dB' : `${Math.round(-110 + (niveau / 255) * 100)} dB`.replace('-', '−');
  const age = ((W.w - px) / (W.w / SG_SPAN)).toFixed(1).replace('.', dec);
  return [tf, nomMidi(Math.round(69 + 12 * Math.log2(f / 440))), tl, TR('sg.ago', { t: age })].join(' · ');
}

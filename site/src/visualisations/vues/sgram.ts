// The spectrogram: the last 20 s of the spectrum scrolling right to left, one column per
// pixel written into a circular image, with the level of each cell for the tooltip.

import { TR } from '../../cadre/index.ts';
import {
  arretsSg,
  colonneSg,
  ecrireColonneSg,
  etendre,
  lignesSg,
  nomMidi,
  SG_PAL,
  SG_SPAN,
  tableSg,
  unir,
  zoneVide,
  type EffetChoix,
  type LigneSg,
  type Trame,
  type Zone,
} from '../commun/index.ts';
import { vue, type Surface } from './contrat.ts';
import { alpha, police } from './outils.ts';

export interface EtatSg {
  cle: string;
  img: HTMLCanvasElement | null;
  col: ImageData | null;
  lvl: Uint8Array;
  idx: Uint8Array;
  lignes: LigneSg[];
  /** Per row, how many neighbouring columns differ (a row of one level looks the same scrolled). */
  diff: Int32Array;
  /** Columns still to write before `diff` tells the truth (the image kept over a resize is not in `idx`). */
  inconnu: number;
  /** The rows the steps changed since the last drawing. */
  zone: Zone;
  /** The next column (it advances while the image scrolls). */
  head: number;
  acc: number;
  lt: number;
  /** The image is cleared at the next step or drawing (a new state, the "clear" action, a colour change). */
  clear: boolean;
  /** The colour table, the stops it was made from, and the choice it was made under (null: none; undefined: not yet). */
  lut: Uint32Array;
  lutCle: string;
  lutChoix: EffetChoix | null | undefined;
}

const RIEN: EffetChoix = { cols: {}, cust: {}, v: null };

/** Keeps the colour table in step with the user's choice; a new table starts the image again. */
function table(e: EtatSg, choix: EffetChoix | null): void {
  // The host hands the same record while the choice and the colours stay.
  if (choix === e.lutChoix) return;
  e.lutChoix = choix;
  const arrets = arretsSg(choix ?? RIEN);
  const cle = arrets.join();
  if (cle === e.lutCle) return;
  e.lutCle = cle;
  e.lut = tableSg(arrets);
  e.clear = true;
}

function preparer(e: EtatSg, A: Trame, s: Readonly<Surface>): CanvasRenderingContext2D | null {
  const w = s.w;
  const H = s.lanesH;
  if (w < 2 || H < 2) return null;
  const cle = `${w}x${H}:${A.sr}:${A.freq.length}`;
  if (cle !== e.cle || !e.img) {
    const img = document.createElement('canvas');
    img.width = w;
    img.height = H;
    const x = img.getContext('2d')!;
    x.fillStyle = SG_PAL[0];
    x.fillRect(0, 0, w, H);
    // The previous image, scaled to the new size, in time order.
    if (e.img && !e.clear) {
      const o = e.img;
      const h0 = e.head;
      const f = w / o.width;
      x.drawImage(o, h0, 0, o.width - h0, o.height, 0, 0, (o.width - h0) * f, H);
      x.drawImage(o, 0, 0, h0, o.height, (o.width - h0) * f, 0, h0 * f, H);
    }
    e.head = 0;
    e.img = img;
    e.cle = cle;
    e.col = x.createImageData(1, H);
    e.lvl = new Uint8Array(H);
    e.idx = new Uint8Array(w * H);
    e.diff = new Int32Array(H);
    e.inconnu = e.clear ? 0 : w;
    e.lignes = lignesSg(H, A.sr, A.freq.length);
  }
  const x = e.img.getContext('2d')!;
  if (e.clear) {
    x.fillStyle = SG_PAL[0];
    x.fillRect(0, 0, w, H);
    e.idx.fill(0);
    e.diff.fill(0);
    e.inconnu = 0;
    etendre(e.zone, 0, 0, w, H);
    e.head = 0;
    e.acc = 0;
    e.clear = false;
  }
  return x;
}

export const SGRAM = vue<EtatSg>({
  id: 'sgram',
  cle: 'viz.l.sgram',
  genre: 'mesure',
  entrees: ['spectre'],
  palette: [
    { id: 'forts', def: SG_PAL[6] },
    { id: 'moyens', def: SG_PAL[4] },
    { id: 'faibles', def: SG_PAL[2] },
  ],
  icone: '<path d="M3 4h18v16H3zM6 16v-4M9 16V8M12 16v-6M15 16v-3M18 16V9"/>',
  actions: [{ id: 'effacer', agir: ({ etat }) => void (etat.clear = true) }],
  etat: () => ({
    cle: '',
    img: null,
    col: null,
    lvl: new Uint8Array(0),
    idx: new Uint8Array(0),
    lignes: [],
    diff: new Int32Array(0),
    inconnu: 0,
    zone: zoneVide(),
    head: 0,
    acc: 0,
    lt: 0,
    clear: true,
    lut: tableSg(),
    lutCle: '',
    lutChoix: undefined,
  }),
  /** The ruler: a tick every 5 s from the right edge, and the level legend at the left. */
  fond(c, { s, col }) {
    const { w, dpr } = s;
    const y0 = s.lanesH;
    const ym = y0 + s.rulerH / 2;
    c.font = police(9.5, s);
    c.textBaseline = 'middle';
    c.textAlign = 'right';
    for (let t = 0; t <= SG_SPAN; t += 5) {
      const x = w - (t / SG_SPAN) * w;
      const txt = t === 0 ? TR('sg.now') : `−${t} s`;
      if (x - c.measureText(txt).width - 4 * dpr <= 200 * dpr) continue;
      c.fillStyle = col.line;
      c.fillRect(Math.round(x) - 1, y0, 1, 4 * dpr);
      c.fillStyle = col.muted;
      c.fillText(txt, x - 4 * dpr, ym);
    }
    c.textAlign = 'left';
    c.fillStyle = col.muted;
    c.fillText('−110', 4 * dpr, ym);
    const gx = 4 * dpr + c.measureText('−110 ').width;
    const g = c.createLinearGradient(gx, 0, gx + 70 * dpr, 0);
    SG_PAL.forEach((p, i) => g.addColorStop(i / (SG_PAL.length - 1), p));
    c.fillStyle = g;
    c.fillRect(gx, ym - 4 * dpr, 70 * dpr, 8 * dpr);
    c.fillStyle = col.muted;
    c.fillText('−10 dB FS', gx + 74 * dpr, ym);
  },
  /** Scrolls by the time since the previous step. */
  pas({ A, s, now, choix, etat: e }) {
    table(e, choix);
    const x = preparer(e, A, s);
    if (!x || !e.col) return;
    const dt = e.lt > 0 ? Math.min(0.25, (now - e.lt) / 1000) : 0;
    e.lt = now;
    const w = s.w;
    e.acc += (dt * w) / SG_SPAN;
    const n = Math.min(w, Math.floor(e.acc));
    e.acc -= Math.floor(e.acc);
    if (n <= 0) return;
    colonneSg(A.freq, e.lignes, e.lvl);
    const px = new Uint32Array(e.col.data.buffer);
    const H = e.lvl.length;
    for (let y = 0; y < H; y++) px[y] = e.lut[e.lvl[y]!]!;
    for (let k = 0; k < n; k++) {
      x.putImageData(e.col, e.head, 0);
      ecrireColonneSg(e.idx, e.diff, w, e.head, e.lvl, e.zone);
      e.head = (e.head + 1) % w;
    }
    if (e.inconnu > 0) {
      e.inconnu = Math.max(0, e.inconnu - n);
      etendre(e.zone, 0, 0, w, H);
    }
  },
  zone(z, { etat: e }) {
    unir(z, e.zone);
    e.zone = zoneVide();
  },
  dessin(c, { A, s, choix, etat: e }) {
    table(e, choix);
    preparer(e, A, s);
    const { w, dpr } = s;
    const H = s.lanesH;
    c.fillStyle = SG_PAL[0];
    c.fillRect(0, 0, w, H);
    if (e.img) {
      const h0 = e.head;
      c.drawImage(e.img, h0, 0, w - h0, H, 0, 0, w - h0, H);
      if (h0 > 0) c.drawImage(e.img, 0, 0, h0, H, w - h0, 0, h0, H);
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
    c.font = police(10.5, s);
    c.textBaseline = 'middle';
    for (const [t, f] of [
      ['20', 20],
      ['50', 50],
      ['100', 100],
      ['200', 200],
      ['500', 500],
      ['1k', 1000],
      ['2k', 2000],
      ['5k', 5000],
      ['10k', 10000],
      ['20k', 20000],
    ] as const) {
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
  },
  /** The cell under the pointer: frequency, note, level and age. */
  bulle(x, y, _larg, { A, s, dec, etat: e }) {
    const px = Math.round(x * s.dpr);
    const py = Math.round(y * s.dpr);
    const H = s.lanesH;
    if (px < 0 || px >= s.w || py < 0 || py >= H || !e.img) return null;
    const top = A.sr / 2;
    const f = 20 * (top / 20) ** (1 - (py + 0.5) / H);
    const tf = f >= 1000 ? `${(f / 1000).toFixed(1).replace('.', dec)} kHz` : `${Math.round(f)} Hz`;
    const colonne = (e.head - (s.w - px) + s.w) % s.w;
    const niveau = e.idx[py * s.w + colonne] ?? 0;
    const tl = niveau === 0 ? '< −110 dB' : `${Math.round(-110 + (niveau / 255) * 100)} dB`.replace('-', '−');
    const age = ((s.w - px) / (s.w / SG_SPAN)).toFixed(1).replace('.', dec);
    return [tf, nomMidi(Math.round(69 + 12 * Math.log2(f / 440))), tl, TR('sg.ago', { t: age })].join(' · ');
  },
});

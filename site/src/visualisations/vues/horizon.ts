// Horizon: a synthwave landscape. A striped sun on the horizon, a night sky with twinkling
// and shooting stars, and a relief of 22 ridge lines scrolling towards the viewer, each the
// perceived spectrum at the moment it left the front; the front line is live. The scroll
// follows the loudness of the last seconds against the track's and the density of attacks.
// Hidden lines: the silhouette is filled once, then each row is stroked only where it rises
// above what is already drawn in its column.

import { hzRow, layer, smooth01, type Couche } from '../commun/index.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { ecouteNeuve, reduite, rgbDe, sentir, type Ecoute } from './scenes_outils.ts';

const NB = 64;
const RANGEES = 22;
const ETOILES = 110;

/** The relief's axis: lows 30–250 Hz on 45 % of the width, mids to 4 kHz on 42 %, highs to 16 kHz on 13 %. */
export function fHorizon(u: number): number {
  if (u < 0.45) return 30 * (250 / 30) ** (u / 0.45);
  if (u < 0.87) return 250 * 16 ** ((u - 0.45) / 0.42);
  return 4000 * 4 ** ((u - 0.87) / 0.13);
}

interface Rangee {
  v: Float32Array;
  seed: number;
}

export interface EtatHorizon {
  ec: Ecoute;
  curseur: Curseur;
  hist: Rangee[];
  hzVif: Float32Array | null;
  hzV: number;
  hzD: number;
  hzTw: number;
  hzDen: number;
  hzRref: number;
  hi: number;
  couche: Couche;
  /** Sky stars [x, y, t] for the size `skyCle`. */
  sky: Float32Array;
  skyCle: string;
  shoot: { x: number; y: number; vx: number; vy: number; life: number; s: number }[];
  nHo: number;
  /** The live row's buffer (its reference follows the track in `hzRow`). */
  ligne: Float32Array;
  /** Per column work: the highest point drawn so far and each row's heights. */
  haut: Float32Array;
  ys: Float32Array;
  fond: HTMLCanvasElement | null;
}

/** A cursor into the drum hits of the analysis. */
export interface Curseur {
  src: unknown;
  i: number;
  t: number;
}

/** Lead of an event on the played time: it falls with its sound, without the delay of live detection. */
const AVANCE = 0.012;

/**
 * The weight of the analysis's kicks that fall at played time t (0 when none), or null when
 * there is no analysis covering t (live detection decides). Events up to t + lead are
 * consumed in order; only those later than t + lead − 0.08 count (an old one is skipped).
 * The cursor seeks again when the analysis changed or t jumped (back 0.03 s, forward 0.4 s).
 */
export function coupScene(c: Curseur, f: Readonly<{ coups: ArrayLike<number>; jusqua: number }> | null | undefined, t: number): number | null {
  if (!f || t > f.jusqua) return null;
  const ev = f.coups;
  const n = Math.floor(ev.length / 6);
  const fin = t + AVANCE;
  if (c.src !== f || t < c.t - 0.03 || t > c.t + 0.4) {
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const m = (lo + hi) >> 1;
      if (ev[6 * m]! < fin - 0.001) lo = m + 1;
      else hi = m;
    }
    c.i = lo;
    c.src = f;
  }
  c.t = t;
  let w = 0;
  while (c.i < n && ev[6 * c.i]! <= fin) {
    if (ev[6 * c.i]! > fin - 0.08) w = Math.max(w, ev[6 * c.i + 1]!);
    c.i++;
  }
  return w;
}

const rangeesVides = (): Rangee[] => Array.from({ length: RANGEES }, () => ({ v: new Float32Array(NB), seed: Math.random() * 10 }));

/** The cruise speed: loudness against the track's, and attack density against its recent maximum. */
function croisiere(e: EtatHorizon, a: ArgsVue<EtatHorizon>, evenements: number, dt: number): number {
  e.hzDen = e.hzDen * Math.exp(-dt / 120) + evenements;
  const R = e.hzDen / 2;
  const lu = a.mus.lu;
  const P = e.ec.P;
  let gL: number;
  if (lu.nb >= 30 && Number.isFinite(lu.S) && lu.S > -70 && Number.isFinite(lu.I)) gL = smooth01(-14, 1, lu.S - lu.I);
  else gL = Math.min(1, Math.max(0, P.loud));
  e.hzRref = Math.max(R, e.hzRref - 0.00035 * dt);
  const gD = e.hzRref < 0.8 ? 1 : smooth01(0.5, 1, R / e.hzRref);
  return (0.35 + 0.85 * gL ** 1.3) * (0.8 + 0.2 * gD);
}

function pasHorizon(a: ArgsVue<EtatHorizon>): void {
  const e = a.etat;
  const P = e.ec.P;
  const avant = { hit: P.hit, kick: P.kick };
  if (!sentir(e.ec, a)) return;
  const T = e.ec.T!;
  const dt = P.dt;
  // The kicks of the whole-track drum analysis, where it covers the instant, in place of live detection.
  const pk = coupScene(e.curseur, a.frappes, a.pos);
  if (pk !== null) {
    P.pend = null;
    P.boom = pk > 0.3;
    if (P.boom) {
      P.kick = Math.max(avant.kick * 0.87 ** dt, 0.8 + Math.min(0.6, 2.4 * pk * 0.25));
      P.hit = Math.max(avant.hit * 0.88 ** dt, Math.min(1.3, (0.6 + 0.45 * P.kick) * (0.45 + 0.55 * P.loud)));
    } else P.hit = avant.hit * 0.88 ** dt;
  }
  hzRow(e.ligne, T.freq, T.sr, dt, a.mus.rec, fHorizon);
  const ev = (P.boom ? 1 : 0) + (P.mo > 0 ? 0.7 : 0) + (P.ho > 0 ? 0.4 : 0);
  const vT = croisiere(e, a, ev, dt) * smooth01(0.08, 0.25, T.e);
  e.hzV += (vT - e.hzV) * (1 - (vT > e.hzV ? 0.985 : 0.99) ** dt);
  e.hzD += (e.hzV * dt) / 3;
  e.hzTw += (0.15 + 0.85 * Math.min(1, e.hzV)) * dt;
  e.hzVif = e.ligne;
  if (e.hzD >= 1) {
    e.hzD -= Math.floor(e.hzD);
    const r = e.hist.pop() ?? { v: new Float32Array(NB), seed: 0 };
    r.v.set(e.ligne);
    r.seed = Math.random() * 10;
    e.hist.unshift(r);
  }
  e.hi = layer(T, 'hzH', 5000, 16000, 4, e.couche).x * (0.3 + 0.7 * P.loud);
  if (P.ho > 0) {
    e.nHo++;
    if (e.shoot.length < 6) {
      const dir = Math.random() < 0.5 ? -1 : 1;
      const ang = 0.25 + 0.35 * Math.random();
      e.shoot.push({ x: Math.random(), y: Math.random() * 0.55, vx: dir * Math.cos(ang), vy: Math.sin(ang), life: 1, s: 0.5 + 0.5 * P.ho });
    }
  }
  for (let i = e.shoot.length - 1; i >= 0; i--) {
    e.shoot[i]!.life -= 0.045 * dt;
    if (e.shoot[i]!.life <= 0) e.shoot.splice(i, 1);
  }
}

function dessinHorizon(c: CanvasRenderingContext2D, a: ArgsVue<EtatHorizon>): void {
  const e = a.etat;
  const { w, h: H, dpr: u } = a.s;
  const col = a.col;
  const P = e.ec.P;
  const kick = Math.min(1.3, P.hit);
  const hy = Math.round(0.5 * H);
  const sr = 0.3 * H * (1 + 0.38 * kick);
  const cx = w / 2;
  // Background, sky and the sun's glow on a quarter-size image laid over the panel.
  e.fond = reduite(e.fond, w, H, 4, col.bg);
  const f = e.fond.getContext('2d');
  if (f) {
    const ciel = f.createLinearGradient(0, 0, 0, hy);
    ciel.addColorStop(0, `rgba(${rgbDe(col.a)},0)`);
    ciel.addColorStop(1, `rgba(${rgbDe(col.a)},0.22)`);
    f.fillStyle = ciel;
    f.fillRect(0, 0, w, hy);
    const lg = f.createRadialGradient(cx, hy, 0.5 * sr, cx, hy, sr * (1.9 + 1.1 * kick));
    lg.addColorStop(0, `rgba(${rgbDe(col.b)},${Math.min(0.7, 0.1 + 0.16 * P.loud + 0.34 * kick + 0.28 * P.mp)})`);
    lg.addColorStop(1, `rgba(${rgbDe(col.b)},0)`);
    f.fillStyle = lg;
    f.fillRect(0, 0, w, hy);
  }
  c.globalCompositeOperation = 'source-over';
  c.globalAlpha = 1;
  c.drawImage(e.fond, 0, 0, w, H);
  // Fixed stars, made again for a new size.
  const cle = `${w}x${H}`;
  if (e.skyCle !== cle) {
    e.skyCle = cle;
    for (let i = 0; i < ETOILES; i++) {
      e.sky[3 * i] = Math.random() * w;
      e.sky[3 * i + 1] = Math.random() * 0.92 * hy;
      e.sky[3 * i + 2] = Math.random();
    }
  }
  c.fillStyle = col.text;
  for (let i = 0; i < ETOILES; i++) {
    const t = e.sky[3 * i + 2]!;
    const op = Math.min(
      1,
      0.1 + 0.5 * t * (0.55 + 0.45 * Math.sin(0.05 * e.hzTw + 40 * t)) + 0.4 * t * e.hi + 0.55 * t * P.hp * (0.5 + 0.5 * Math.sin(977 * t + e.nHo)),
    );
    const sz = (t > 0.86 ? 2 : 1) * u;
    c.globalAlpha = Math.max(0, op);
    c.fillRect(e.sky[3 * i]! - sz / 2, e.sky[3 * i + 1]! - sz / 2, sz, sz);
  }
  c.globalAlpha = 1;
  for (const s of e.shoot) {
    const x = s.x * w + s.vx * (1 - s.life) * 0.3 * w;
    const y = s.y * hy + s.vy * (1 - s.life) * 0.55 * hy;
    const al = Math.min(1, 1.4 * s.life) * s.s;
    const L = 0.34 * Math.min(w, hy) * (1 - 0.35 * s.life);
    const n = Math.hypot(s.vx, s.vy) || 1;
    const tx = x - (s.vx / n) * L;
    const ty = y - (s.vy / n) * L;
    const g = c.createLinearGradient(x, y, tx, ty);
    g.addColorStop(0, `rgba(${rgbDe(col.text)},${al})`);
    g.addColorStop(0.4, `rgba(${rgbDe(col.a)},${0.45 * al})`);
    g.addColorStop(1, `rgba(${rgbDe(col.a)},0)`);
    c.strokeStyle = g;
    c.lineWidth = 2.2 * u;
    c.beginPath();
    c.moveTo(x, y);
    c.lineTo(tx, ty);
    c.stroke();
    c.fillStyle = `rgba(${rgbDe(col.text)},${al})`;
    c.beginPath();
    c.arc(x, y, 2.2 * u, 0, Math.PI * 2);
    c.fill();
  }
  // The sun: upper half disc, stripes (its glow is in the background).
  const sg = c.createLinearGradient(0, hy - sr, 0, hy);
  sg.addColorStop(0, col.b);
  sg.addColorStop(1, col.a);
  c.fillStyle = sg;
  c.beginPath();
  c.arc(cx, hy, sr, Math.PI, 0);
  c.closePath();
  c.fill();
  c.fillStyle = col.bg;
  for (let k = 0; k < 7; k++) {
    const ep = sr * (0.014 + 0.011 * k);
    const bas = hy - 0.04 * sr - 0.085 * k * sr;
    c.fillRect(cx - sr, bas - ep, 2 * sr, ep);
  }
  // The relief.
  const pasX = Math.max(2, Math.round(3 * u));
  const nc = Math.ceil(w / pasX) + 1;
  if (e.haut.length !== nc) {
    e.haut = new Float32Array(nc);
    e.ys = new Float32Array(nc * (RANGEES + 1));
  }
  const rangees: { v: Float32Array; seed: number; d: number }[] = [];
  if (e.hzVif) rangees.push({ v: e.hzVif, seed: 0, d: 0 });
  e.hist.forEach((r, j) => rangees.push({ v: r.v, seed: r.seed, d: j + e.hzD }));
  const sil = new Float32Array(nc).fill(H);
  rangees.forEach((r, j) => {
    const p = Math.max(0, 1 - r.d / RANGEES);
    const y0 = hy + (1.02 * H - hy) * p ** 2.2;
    const demi = w * (0.16 + 0.42 * p ** 1.3);
    const amp = H * (0.03 + 0.41 * p ** 1.6) * (1 + 0.5 * kick);
    const fonduTex = smooth01(0, 1, r.d);
    for (let ci = 0; ci < nc; ci++) {
      const x = ci * pasX;
      const uu = (x - cx) / demi;
      let y = y0;
      if (uu >= -1 && uu <= 1) {
        const q = ((uu + 1) / 2) * (NB - 1);
        const i0 = Math.floor(q);
        const val = r.v[i0]! + (r.v[Math.min(NB - 1, i0 + 1)]! - r.v[i0]!) * (q - i0);
        const env = uu < 0 ? 1 - Math.abs(uu) ** 30 : (1 - Math.abs(uu) ** 8) ** 1.5;
        const k = q;
        const tex = fonduTex * (0.02 + 0.07 * smooth01(0.4, 0.9, (uu + 1) / 2)) * Math.sin(1.7 * k + 2.3 * r.seed) * Math.sin(0.37 * k + r.seed);
        y = y0 - amp * env * (val + tex + 0.02);
      }
      e.ys[j * nc + ci] = y;
      if (y < sil[ci]!) sil[ci] = y;
    }
  });
  // The silhouette hides the sun and the sky behind the ridges, once.
  c.fillStyle = col.bg;
  c.beginPath();
  c.moveTo(0, H);
  for (let ci = 0; ci < nc; ci++) c.lineTo(ci * pasX, sil[ci]!);
  c.lineTo((nc - 1) * pasX, H);
  c.closePath();
  c.fill();
  e.haut.fill(H + 1);
  const front = c.createLinearGradient(0, 0, w, 0);
  front.addColorStop(0, col.a);
  front.addColorStop(1, col.b);
  const onde = c.createLinearGradient(0, 0, w, 0);
  onde.addColorStop(0, col.wa);
  onde.addColorStop(1, col.wb);
  c.lineJoin = 'round';
  rangees.forEach((r, j) => {
    const p = Math.max(0, 1 - r.d / RANGEES);
    c.globalAlpha = 0.15 + 0.85 * p;
    c.lineWidth = (0.7 + 1.3 * p) * u;
    c.strokeStyle = j === 0 ? front : onde;
    c.beginPath();
    let ouvert = false;
    for (let ci = 0; ci < nc; ci++) {
      const y = e.ys[j * nc + ci]!;
      const vis = y <= e.haut[ci]! + 0.5;
      if (vis) {
        if (ouvert) c.lineTo(ci * pasX, y);
        else c.moveTo(ci * pasX, y);
        ouvert = true;
        e.haut[ci] = Math.min(e.haut[ci]!, y);
      } else ouvert = false;
    }
    c.stroke();
  });
  c.globalAlpha = 1;
  // Fog just above the horizon.
  const fog = c.createLinearGradient(0, hy - 0.04 * H, 0, hy + 0.35 * (H - hy));
  fog.addColorStop(0, `rgba(${rgbDe(col.bg)},0)`);
  fog.addColorStop(0.15, `rgba(${rgbDe(col.bg)},0.85)`);
  fog.addColorStop(1, `rgba(${rgbDe(col.bg)},0)`);
  c.fillStyle = fog;
  c.fillRect(0, hy - 0.04 * H, w, 0.04 * H + 0.35 * (H - hy));
}

export const HORIZON = vue<EtatHorizon>({
  id: 'horizon',
  cle: 'viz.l.horizon',
  genre: 'scene',
  entrees: ['signal', 'spectre', 'mesures', 'frappes'],
  palette: [
    { id: 'ciel', cible: 'a' },
    { id: 'lueur', cible: 'b' },
    { id: 'cretes1', cible: 'wa' },
    { id: 'cretes2', cible: 'wb' },
  ],
  icone: '<path d="M2 16h20M7 16a5 5 0 0 1 10 0M8 13h8M9 11h6M3 20l4-3M21 20l-4-3M12 20v-3"/>',
  regle: false,
  etat: () => ({
    ec: ecouteNeuve(),
    curseur: { src: null, i: 0, t: -1 },
    hist: rangeesVides(),
    hzVif: null,
    hzV: 0,
    hzD: 0,
    hzTw: 0,
    hzDen: 0,
    hzRref: 0,
    hi: 0,
    couche: { v: 0, x: 0, flux: 0 },
    sky: new Float32Array(ETOILES * 3),
    skyCle: '',
    shoot: [],
    nHo: 0,
    ligne: new Float32Array(NB),
    haut: new Float32Array(0),
    ys: new Float32Array(0),
    fond: null,
  }),
  pas: pasHorizon,
  dessin: dessinHorizon,
});

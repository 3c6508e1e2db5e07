// Singularité: a black hole with a tilted accretion disc of 3,200 particles, a vertical
// photon ring, a corona of light rays and flares. Kicks make explosions (sprays of
// particles and a shock wave) and swell the hole; the bass thickens the inner disc;
// voice and melody light the corona and the middle of the disc; the highs make the outer
// disc sparkle; a build-up speeds and tightens the disc. Each bass note of the drum-and-
// bass analysis gets a flare, a fan of seven lensed rays at the angle of its pitch. The
// particles draw into two trail images (behind and in front of the hole) that fade by
// 16 % a step; paused, the disc is drawn once as continuous arcs. Sizes are device px; a
// "unit" is one CSS px.

import {
  clamp01,
  creerReactivite,
  feel,
  hitsHM,
  layer,
  bandDb,
  bandPunch,
  dbN,
  smooth01,
  mixRgb,
  N_TD,
  type Couche,
  type Reactivite,
  type Trame,
} from '../commun/index.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { analyses, AVANCE_ANALYSE, batterieDeFrappes, type AnalyseBatterie } from './analyses.ts';
import { fondSombre, lueur, pm, rgba, sombre, toile, type Toile } from './lumiere.ts';

export const N_PARTICULES = 3200;
const MAX_EJECTA = 2600;
const N_ETOILES = 160;

/** Flare colours by octave (below C1, C1 to B1, C2 to B2, C3 and above), and the second set. */
export const FLARES = ['#c87028', '#f240a8', '#c63fe8', '#ffb27a'];
export const FLARES_2 = ['#4919a4', '#ffd21a', '#8c8cff', '#e0b0ff'];

interface Flare {
  n: number;
  n0: number;
  cur: boolean;
  e: number;
  p: number;
  age: number;
  v: number;
}

interface Ejecta {
  x: number;
  y: number;
  vx: number;
  vy: number;
  life: number;
  c: number;
}

interface Geo {
  cx: number;
  cy: number;
  rs: number;
  rin: number;
  rout: number;
  tilt: number;
  hf: number;
}

export interface EtatBh {
  P: Reactivite;
  couches: Couche[];
  /** Particles: u, th, dth, r, b, sz, ci per particle. */
  u: Float32Array;
  th: Float32Array;
  dth: Float32Array;
  b: Float32Array;
  ci: Uint8Array;
  sz: Float32Array;
  ej: Ejecta[];
  sw: { r: number; life: number }[];
  fl: Flare[];
  flash: number;
  bhTilt: number;
  jet: number;
  flareA: number;
  cent: number;
  voc: number;
  air: number;
  bhSil: number;
  sgHole: number;
  sgBoom: number;
  sgIn: number;
  sgLoud: number;
  sgBok: boolean;
  sgBn: number;
  sgBv: number;
  sgBd: number;
  sgBa: number;
  sgBaN: number;
  sgBaL: number;
  sgBsh: number;
  sgBg: number;
  sgBm: number;
  sgBigT: number;
  sgKr: number;
  bassFrames: number;
  cursor: number;
  bCursor: number;
  anCle: string;
  tPrec: number;
  bhc: Float32Array;
  pas: number;
  geo: Geo;
  arriere: Toile | null;
  avant: Toile | null;
  immobile: Toile | null;
  immobileCle: string;
  /** The still image is laid into the trails at the next step (playback resumed). */
  reprise: boolean;
  sprites: Map<string, HTMLCanvasElement>;
  etoiles: Float32Array;
  hasard: () => number;
  bq: Float64Array;
}

function creer(): EtatBh {
  const r = pm(4242);
  const etoiles = new Float32Array(N_ETOILES * 3);
  for (let i = 0; i < etoiles.length; i++) etoiles[i] = r();
  return {
    P: creerReactivite(),
    couches: Array.from({ length: 6 }, () => ({ v: 0, x: 0, flux: 0 })),
    u: new Float32Array(0),
    th: new Float32Array(0),
    dth: new Float32Array(0),
    b: new Float32Array(0),
    ci: new Uint8Array(0),
    sz: new Float32Array(0),
    ej: [],
    sw: [],
    fl: [],
    flash: 0,
    bhTilt: 0,
    jet: 0,
    flareA: 0,
    cent: 0.3,
    voc: 0,
    air: 0,
    bhSil: 0,
    sgHole: 0,
    sgBoom: 0,
    sgIn: 0,
    sgLoud: 0,
    sgBok: false,
    sgBn: -1,
    sgBv: 0,
    sgBd: 0,
    sgBa: 0,
    sgBaN: -1,
    sgBaL: 0,
    sgBsh: 0.3,
    sgBg: 0,
    sgBm: 0,
    sgBigT: 1e9,
    sgKr: 0,
    bassFrames: 0,
    cursor: 0,
    bCursor: 0,
    anCle: '',
    tPrec: NaN,
    bhc: new Float32Array(48),
    pas: 0,
    geo: { cx: 0, cy: 0, rs: 1, rin: 1.5, rout: 7.5, tilt: 0.19, hf: 1 },
    arriere: null,
    avant: null,
    immobile: null,
    immobileCle: '',
    reprise: false,
    sprites: new Map(),
    etoiles,
    hasard: pm(977),
    bq: new Float64Array(16),
  };
}

function particules(e: EtatBh): void {
  if (e.u.length === N_PARTICULES) return;
  const n = N_PARTICULES;
  e.u = new Float32Array(n);
  e.th = new Float32Array(n);
  e.dth = new Float32Array(n);
  e.b = new Float32Array(n);
  e.ci = new Uint8Array(n);
  e.sz = new Float32Array(n);
  const r = pm(31337);
  for (let i = 0; i < n; i++) {
    e.u[i] = r() ** 1.4;
    e.th[i] = r() * 2 * Math.PI;
  }
}

/** One RBJ biquad section (b0 b1 b2 a1 a2) of kind lp/hp at f Hz, Q = 1/√2. */
function biquad(f: number, sr: number, passeHaut: boolean): [number, number, number, number, number] {
  const w = (2 * Math.PI * f) / sr;
  const al = Math.sin(w) / (2 * Math.SQRT1_2);
  const cw = Math.cos(w);
  const a0 = 1 + al;
  const b1 = passeHaut ? -(1 + cw) : 1 - cw;
  const b0 = passeHaut ? (1 + cw) / 2 : (1 - cw) / 2;
  return [b0 / a0, b1 / a0, b0 / a0, (-2 * cw) / a0, (1 - al) / a0];
}

/**
 * The live kick's strength over the last 170 ms: the mix band-passed 30–250 Hz, its
 * envelope in frames of max(16, 0.0029 × rate) samples (dB), the jump to the peak of the
 * last 70 ms and its share of the whole rise; 0 without a real low-end jump.
 */
export function sgVif(A: Trame, loud: number): number {
  const sr = A.sr;
  const n = Math.min(N_TD, Math.round(0.17 * sr));
  const sections = [biquad(30, sr, true), biquad(30, sr, true), biquad(250, sr, false), biquad(250, sr, false)];
  const z = new Float64Array(8);
  const trame = Math.max(16, Math.round(0.0029 * sr));
  const nf = Math.floor(n / trame);
  const env = new Float64Array(nf);
  const d0 = N_TD - nf * trame;
  for (let i = d0; i < N_TD; i++) {
    let x = (A.tdL[i]! + A.tdR[i]!) * 0.5;
    for (let s = 0; s < 4; s++) {
      const [b0, b1, b2, a1, a2] = sections[s]!;
      const y = b0 * x + z[2 * s]!;
      z[2 * s] = b1 * x - a1 * y + z[2 * s + 1]!;
      z[2 * s + 1] = b2 * x - a2 * y;
      x = y;
    }
    const k = Math.floor((i - d0) / trame);
    const m = x * x;
    if (m > env[k]!) env[k] = m;
  }
  // A floor at −80 dB: what the band-pass leaves of the highs is no jump.
  for (let k = 0; k < nf; k++) env[k] = Math.max(-80, 10 * Math.log10(env[k]! * 2 + 1e-12));
  const dernieres = Math.max(1, Math.round(0.07 / (trame / sr)));
  let pk = -1;
  for (let k = Math.max(12, nf - dernieres); k < nf; k++) if (pk < 0 || env[k]! > env[pk]!) pk = k;
  if (pk < 12) return 0;
  let mnProche = Infinity;
  for (let k = pk - 10; k <= pk - 3; k++) mnProche = Math.min(mnProche, env[k]!);
  let mnTout = Infinity;
  for (let k = 4; k <= pk; k++) mnTout = Math.min(mnTout, env[k]!);
  const saut = env[pk]! - mnProche;
  const q = saut / Math.max(1e-6, env[pk]! - mnTout);
  if (q < 0.3) return 0;
  return smooth01(3, 20, saut) * smooth01(0.25, 0.55, q) * (0.35 + 0.65 * loud) * 0.85;
}

/** First index i of a table of `pas`-value records with rec[i][0] > t (binary search). */
function chercher(tab: ArrayLike<number>, pas: number, t: number): number {
  let lo = 0;
  let hi = Math.floor(tab.length / pas);
  while (lo < hi) {
    const m = (lo + hi) >> 1;
    if (tab[m * pas]! <= t) lo = m + 1;
    else hi = m;
  }
  return lo;
}

const BASSE = { n: -1, v: 0, d: 0 };

function sgEtape(e: EtatBh, a: ArgsVue<EtatBh>, an: AnalyseBatterie | null): void {
  const P = e.P;
  const t = a.pos + AVANCE_ANALYSE;
  let pk = 0;
  let inspire = 0;
  if (an && an.couvre(t)) {
    const saut = t - e.tPrec < -0.03 || t - e.tPrec > 0.4;
    if (an.cle !== e.anCle || saut || Number.isNaN(e.tPrec)) {
      e.anCle = an.cle;
      e.cursor = chercher(an.coups, 6, t - 0.08);
      e.bCursor = chercher(an.attaquesBasse, 4, t - 0.08);
    }
    const c = an.coups;
    while (e.cursor * 6 < c.length && c[e.cursor * 6]! <= t) {
      if (t - c[e.cursor * 6]! <= 0.08) pk = Math.max(pk, c[e.cursor * 6 + 1]!);
      e.cursor++;
    }
    const m = an.montees;
    for (let i = 0; i + 3 < m.length; i += 4) {
      const d = m[i]!;
      const f = m[i + 1]!;
      if (t < d || t > f + 0.15) continue;
      const k = m[i + 3]!;
      const x = t <= f ? m[i + 2]! * ((t - d) / Math.max(1e-3, f - d)) ** 1.6 * (k === 1 ? 0.8 : k === 2 ? 0.9 : 1) : 0;
      inspire = Math.max(inspire, x);
    }
    inspire = Math.min(1, inspire);
  } else if (P.boom) pk = sgVif(a.A, P.loud);
  e.tPrec = t;
  e.sgLoud = P.loud;
  e.sgHole = Math.max(e.sgHole * 0.88 ** P.dt, pk);
  e.sgBoom = pk > 0.3 ? pk : 0;
  e.sgIn += (inspire - e.sgIn) * (1 - 0.55 ** P.dt);
  // The bass.
  e.sgBa = 0;
  if (an && an.basseCouvre(t)) {
    e.sgBok = true;
    an.basse(t, BASSE);
    e.sgBn = BASSE.n;
    e.sgBv = BASSE.v;
    e.sgBd = BASSE.d;
    const o = an.attaquesBasse;
    while (e.bCursor * 4 < o.length && o[e.bCursor * 4]! <= t) {
      const j = e.bCursor * 4;
      if (t - o[j]! <= 0.08 && (o[j + 1]! || 0.3) >= e.sgBa) {
        e.sgBa = o[j + 1]! || 0.3;
        e.sgBaN = o[j + 2]!;
        e.sgBaL = o[j + 3]!;
      }
      e.bCursor++;
    }
    e.bassFrames++;
  } else {
    e.sgBok = false;
    e.sgBn = -1;
    e.sgBv = 0;
    e.sgBd = 0;
  }
}

function flares(e: EtatBh, A: Trame): void {
  const P = e.P;
  const dt = P.dt;
  if (!e.sgBok) {
    for (const f of e.fl) f.e *= 0.76 ** dt;
    e.fl = e.fl.filter((f) => f.e > 0.02);
    return;
  }
  const lo = bandDb(A.freq, A.sr, 28, 360);
  const hi = bandDb(A.freq, A.sr, 28, 16000);
  const d18 = bandDb(A.freq, A.sr, 28, 180) - hi;
  const note = e.sgBn >= 0;
  if (note) e.sgBsh += ((d18 > -2.5 ? 1 : 0) - e.sgBsh) * (1 - (e.bassFrames < 90 ? 0.967 : 0.989) ** dt);
  const porte = smooth01(-32, -18, lo - hi) * smooth01(-10, -4, d18) * smooth01(0.35, 0.6, e.sgBsh);
  e.sgBg = Math.max(porte, 0.85 ** dt * e.sgBg);
  const lv0 = Math.min(1, e.sgBa > 0 ? e.sgBaL : e.sgBv);
  const lv = Math.max(0, lv0) ** 0.6;
  e.sgBm = 0.992 * e.sgBm + 0.008 * lv0;
  e.sgKr = Math.max(e.sgKr * 0.9 ** dt, e.sgHole);
  e.sgBigT += dt;
  let cur = e.fl.find((f) => f.cur);
  for (const f of e.fl) if (!f.cur) f.e *= 0.76 ** dt;
  const nouvelle = (n: number, p: number): void => {
    if (cur) cur.cur = false;
    cur = { n, n0: n, cur: true, e: p, p, age: 0, v: 0 };
    e.fl.push(cur);
  };
  if (e.sgBa > 0 && e.sgBaN >= 0) {
    const accent = Math.max(smooth01(0.05, 0.3, lv0 - e.sgBm), smooth01(0.5, 1, e.sgKr) * smooth01(0.3, 0.7, lv0)) * smooth01(60, 180, e.sgBigT);
    if (accent > 0.5) e.sgBigT = 0;
    const p = e.sgBg * Math.min(1, 0.3 + 0.7 * lv + 0.25 * smooth01(0.3, 0.8, accent));
    if (cur && Math.abs(cur.n - e.sgBaN) < 0.5) cur.p = Math.max(cur.p, p);
    else nouvelle(e.sgBaN, p);
  } else if (note && cur && Math.abs(e.sgBn - cur.n) >= 3 && cur.age > 3.6) nouvelle(e.sgBn, e.sgBg * lv);
  if (cur) {
    if (note && Math.abs(e.sgBn - cur.n) < 3) cur.n += (e.sgBn - cur.n) * (1 - 0.55 ** dt);
    cur.p *= 0.9 ** dt;
    const meme = note && Math.abs(e.sgBn - cur.n) < 0.5;
    cur.e = Math.max(cur.e * (meme ? 0.95 : 0.86) ** dt, note ? 0.45 * e.sgBg * lv : 0, cur.p);
    if (!note && cur.e < 0.02) cur.cur = false;
  }
  for (const f of e.fl) {
    f.age += dt;
    f.v = Math.min(1, f.e * (0.35 + 0.65 * P.loud) * 1.15);
  }
  e.fl = e.fl.filter((f) => f.cur || f.e > 0.02);
  while (e.fl.length > 4) e.fl.shift();
}

function geometrie(e: EtatBh, w: number, H: number, kick: number): Geo {
  const g = e.geo;
  g.cx = w / 2;
  g.cy = H / 2;
  g.rs = Math.min(0.19 * H, 0.11 * w) * (1 + 0.12 * kick) * (1 - 0.05 * e.sgIn);
  g.rin = 1.5 * g.rs;
  g.rout = Math.min(0.5 * w, 7.5 * g.rs);
  g.tilt = 0.19 + 0.14 * e.bhTilt;
  g.hf = 1 / (1 + 0.74 * e.bhTilt);
  return g;
}

/** The 12 disc colours from "interieur" through "milieu" to "bord". */
function palette(a: ArgsVue<EtatBh>): string[] {
  const { col, choix } = a;
  const i = choix?.cust['interieur'] ?? col.head;
  const m = choix?.cust['milieu'] ?? col.b;
  const b = choix?.cust['bord'] ?? col.a;
  return Array.from({ length: 12 }, (_, k) => (k < 6 ? mixRgb(i, m, k / 6) : mixRgb(m, b, (k - 6) / 5)));
}

const NIVEAUX = 10;

/** Draws the disc's particles of this step into the two trail images, grouped by colour and brightness. */
function deposer(e: EtatBh, a: ArgsVue<EtatBh>, kick: number, v3: { voice: number; highs: number; lowV: number }): void {
  const { s } = a;
  const g = e.geo;
  const u0 = s.dpr;
  const cols = palette(a);
  const claire = !fondSombre(a.col.bg);
  const chemins: (Path2D | null)[] = new Array(2 * 12 * NIVEAUX).fill(null);
  const blancs: [number, number, number, number][] = [];
  const vol = (0.45 + 0.55 * e.sgLoud) * e.bhSil;
  const flux = e.couches[5]!.flux;
  const pBlanc = (0.0003 + 0.016 * Math.min(1, 0.7 * e.air + Math.min(1, 30 * flux) + 0.15 * e.couches[4]!.x)) * e.bhSil;
  const ruban = (1 + 0.2 * kick) * g.rs;
  const n = e.u.length;
  for (let i = 0; i < n; i++) {
    const u = e.u[i]!;
    e.th[i] = (e.th[i]! + e.dth[i]!) % (2 * Math.PI);
    const th = e.th[i]!;
    const interieur = 1 - smooth01(0.18, 0.34, u);
    const exterieur = smooth01(0.5, 0.72, u);
    const milieu = Math.max(0, 1 - interieur - exterieur);
    const v = interieur * v3.lowV + milieu * v3.voice + exterieur * v3.highs;
    const R = (g.rin + u * (g.rout - g.rin)) * (1 + 0.3 * kick * (1 - u) + 0.06 * v + 0.07 * e.sgBa * interieur) * (1 - 0.14 * e.sgIn * (1 - 0.5 * u));
    const st = Math.sin(th);
    const ct = Math.cos(th);
    const b = Math.min(
      1,
      (0.22 + 0.8 * v + 0.25 * kick + 0.2 * e.sgIn) * (0.35 + 0.65 * (0.5 + 0.5 * ct)) * (1 - 0.5 * u) * (1 + 0.45 * exterieur * v3.highs) * vol,
    );
    e.b[i] = b;
    const ci = Math.max(0, Math.min(11, Math.round(9 * u + 4 * e.cent)));
    e.ci[i] = ci;
    const sz = (1.1 + 1.8 * v + 0.6 * kick) * u0;
    e.sz[i] = sz;
    if (b < 0.01) continue;
    const x = g.cx + R * ct;
    const y = g.cy + R * st * g.tilt;
    const cote = st < 0 ? 0 : 1;
    if (e.hasard() < pBlanc * (1.6 * exterieur + 0.15)) blancs.push([x, y, b, cote]);
    else {
      const k = (cote * 12 + ci) * NIVEAUX + Math.min(NIVEAUX - 1, Math.floor(b * NIVEAUX));
      const p = (chemins[k] ??= new Path2D());
      p.rect(x - sz / 2, y - sz / 2, sz, sz);
    }
    // Its image on the vertical photon ring.
    const rr = ruban * (1.12 + 0.6 * u);
    const ob = b * (0.55 - 0.2 * st) * (0.55 + 0.45 * v3.voice);
    if (ob > 0.02) {
      const k = (12 + ci) * NIVEAUX + Math.min(NIVEAUX - 1, Math.floor(ob * NIVEAUX));
      const p = (chemins[k] ??= new Path2D());
      const xr = g.cx + rr * Math.cos(th + 0.5 * Math.PI) * 0.999;
      const yr = g.cy + rr * Math.sin(th + 0.5 * Math.PI) * g.hf;
      p.rect(xr - 0.4 * u0, yr - 0.4 * u0, 0.8 * u0, 0.8 * u0);
    }
  }
  const toiles = [e.arriere!, e.avant!];
  for (let k = 0; k < chemins.length; k++) {
    const p = chemins[k];
    if (!p) continue;
    const cote = Math.floor(k / (12 * NIVEAUX));
    const ci = Math.floor(k / NIVEAUX) % 12;
    const niv = k % NIVEAUX;
    const c = toiles[cote]!.c;
    c.globalAlpha = (niv + 0.5) / NIVEAUX;
    c.fillStyle = cols[ci]!;
    c.fill(p);
  }
  const blanc = claire ? a.col.text : '#ffffff';
  const spr = lueur(e.sprites, blanc, 1.2 * u0, 2 * u0);
  for (const [x, y, b, cote] of blancs) {
    const c = toiles[cote]!.c;
    c.globalAlpha = Math.min(1, 0.4 + b);
    c.drawImage(spr, x - spr.width / 2, y - spr.height / 2);
  }
  for (const t of toiles) t.c.globalAlpha = 1;
}

function estomper(e: EtatBh): void {
  for (const t of [e.arriere!, e.avant!]) {
    t.c.globalCompositeOperation = 'destination-out';
    t.c.fillStyle = 'rgba(0,0,0,0.16)';
    t.c.fillRect(0, 0, t.cv.width, t.cv.height);
    t.c.globalCompositeOperation = 'source-over';
  }
  // Every 30 steps, a trail is cleaned of the faint leftovers the 8-bit fade leaves.
  const k = e.pas % 30;
  if (k === 0 || k === 15) {
    const t = k === 0 ? e.arriere! : e.avant!;
    const im = t.c.getImageData(0, 0, t.cv.width, t.cv.height);
    const d = im.data;
    for (let i = 3; i < d.length; i += 4) d[i] = Math.max(0, d[i]! * 1.02 - 4);
    t.c.putImageData(im, 0, 0);
  }
}

function exploser(e: EtatBh, kick: number): void {
  const g = e.geo;
  if (e.sgBoom > 0) {
    const eB = Math.min(1, e.sgBoom);
    const n = Math.round(40 * eB + 330 * Math.max(0, (eB - 0.3) / 0.7) ** 1.3);
    for (let i = 0; i < n && e.ej.length < MAX_EJECTA; i++) {
      const th = e.hasard() * 2 * Math.PI;
      const r = g.rin + e.hasard() * (g.rout - g.rin) * 0.6;
      const v = (5 + 14 * e.hasard()) * (0.6 + kick);
      e.ej.push({
        x: g.cx + r * Math.cos(th),
        y: g.cy + r * Math.sin(th) * g.tilt,
        vx: v * Math.cos(th),
        vy: v * Math.sin(th) * (g.tilt + 0.3),
        life: 1,
        c: Math.floor(e.hasard() * 12),
      });
    }
    e.sw.push({ r: 1.1 * g.rs, life: 0.35 + 0.65 * eB });
    e.flash = Math.max(e.flash, eB * eB);
  }
}

function avancerEjecta(e: EtatBh, w: number, H: number, dt: number, u: number): void {
  const marge = 50 * u;
  for (const p of e.ej) {
    p.vx *= 0.985 ** dt;
    p.vy *= 0.985 ** dt;
    p.x += p.vx * dt * u * 0.25;
    p.y += p.vy * dt * u * 0.25;
    p.life -= 0.012 * dt;
  }
  e.ej = e.ej.filter((p) => p.life > 0 && p.x > -marge && p.x < w + marge && p.y > -marge && p.y < H + marge);
  for (const s of e.sw) {
    s.r += (14 + 10 * s.life) * dt * u;
    s.life -= 0.022 * dt;
  }
  e.sw = e.sw.filter((s) => s.life > 0);
  e.flash *= 0.9 ** dt;
}

/** The flare colours under the user's choice: [first set, second set or none]. */
function couleursFlares(a: ArgsVue<EtatBh>): [string[], string[] | null] {
  const c = a.choix?.cust ?? {};
  const un = FLARES.map((x, i) => c[`fl.${i}`] ?? x);
  const deux = c['flDeux'] ? FLARES_2.map((x, i) => c[`fl2.${i}`] ?? x) : null;
  return [un, deux];
}

const RAYONS: [number, number, number, number][] = [
  [0, 1, 1, 0],
  [0.055, 0.8, 0.72, 1],
  [-0.055, 0.8, 0.72, 1],
  [0.11, 0.62, 0.5, 2],
  [-0.11, 0.62, 0.5, 2],
  [0.17, 0.47, 0.34, 3],
  [-0.17, 0.47, 0.34, 3],
];

function dessinerFlares(c: CanvasRenderingContext2D, e: EtatBh, a: ArgsVue<EtatBh>): void {
  const g = e.geo;
  const [un, deux] = couleursFlares(a);
  const E = 0.8 * g.rs;
  const lentille = (b: number): number => (b + Math.sqrt(b * b + 4 * E * E)) / 2;
  c.globalCompositeOperation = 'lighter';
  c.lineCap = 'round';
  for (const f of e.fl) {
    if (f.v <= 0.03) continue;
    const ang = -Math.PI / 2 + (((((f.n - 36) % 24) + 24) % 24) / 24) * 2 * Math.PI + 0.03 * Math.sin(0.013 * e.pas);
    const oct = Math.floor(f.n0 / 12) - 1;
    const ic = f.n0 < 24 ? 0 : f.n0 < 36 ? 1 : f.n0 < 48 ? 2 : 3;
    const intens = oct < 2 ? 1 : oct === 2 ? 0.85 : oct === 3 ? 0.6 : 0.35;
    const c1 = un[ic]!;
    const c2 = deux ? deux[ic]! : c1;
    const croit = Math.min(1, f.age / 3.5);
    for (const [dec, fac, br, rang] of RAYONS) {
      const a0 = ang + dec * (1 + 0.2 * f.v);
      const L = Math.min(3.2 * g.rs, g.rs * (1.8 + 1.6 * f.v) * fac) * croit;
      const larg = g.rs * (0.1 + 0.2 * f.v) * (0.6 + Math.min(1, fac)) * 0.95;
      const coul = deux && (rang === 1 || rang === 3) ? c2 : c1;
      for (const [lf, op] of [
        [0.9, 0.1],
        [0.5, 0.24],
        [0.24, 0.45],
        [0.1, 0.7],
      ] as const) {
        c.strokeStyle = coul;
        c.lineWidth = Math.max(0.5, larg * lf);
        c.globalAlpha = clamp01(op * br * f.v * intens);
        c.beginPath();
        for (let k = 0; k <= 22; k++) {
          const x = k / 22;
          const b = 0.35 * g.rs + x * L;
          const r = lentille(b);
          const px = g.cx + r * Math.cos(a0);
          const py = g.cy + r * Math.sin(a0);
          if (k === 0) c.moveTo(px, py);
          else c.lineTo(px, py);
        }
        c.stroke();
      }
    }
    // Faint mirrored tail, foot glow and arc on the ring.
    c.globalAlpha = clamp01(0.13 * f.v * intens);
    c.strokeStyle = c1;
    c.lineWidth = g.rs * 0.1;
    c.beginPath();
    c.moveTo(g.cx + lentille(0.35 * g.rs) * Math.cos(ang + Math.PI), g.cy + lentille(0.35 * g.rs) * Math.sin(ang + Math.PI));
    c.lineTo(g.cx + lentille(0.7 * 2.5 * g.rs) * Math.cos(ang + Math.PI), g.cy + lentille(0.7 * 2.5 * g.rs) * Math.sin(ang + Math.PI));
    c.stroke();
    c.globalAlpha = clamp01(0.6 * f.v);
    c.lineWidth = g.rs * 0.08;
    c.beginPath();
    c.arc(g.cx, g.cy, 1.05 * g.rs, ang - 0.2, ang + 0.2);
    c.stroke();
  }
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
}

/** The still image: each particle drawn at its place with a continuous stroke along its orbit behind it. */
function immobile(e: EtatBh, a: ArgsVue<EtatBh>): Toile {
  const { s } = a;
  const t = (e.immobile = toile(e.immobile, s.w, s.lanesH));
  const cle = `${e.pas}|${s.w}x${s.lanesH}|${a.col.head}|${a.col.a}|${a.col.b}|${JSON.stringify(a.choix?.cust ?? {})}`;
  if (cle === e.immobileCle) return t;
  e.immobileCle = cle;
  const c = t.c;
  c.clearRect(0, 0, t.cv.width, t.cv.height);
  const g = e.geo;
  const cols = palette(a);
  const groupes = new Map<number, Path2D>();
  const NB = 40;
  for (let i = 0; i < e.u.length; i++) {
    const b = e.b[i]!;
    if (b < 0.004) continue;
    const u = e.u[i]!;
    const R = g.rin + u * (g.rout - g.rin);
    const th = e.th[i]!;
    const d = e.dth[i]! * 14;
    const niv = Math.max(0, Math.min(NB - 1, Math.round((Math.log(b / 0.004) / Math.log(250)) * (NB - 1))));
    const larg = e.sz[i]! < 2 * s.dpr ? 0 : e.sz[i]! < 3 * s.dpr ? 1 : 2;
    const cote = Math.sin(th) < 0 ? 0 : 1;
    const k = ((cote * 12 + e.ci[i]!) * NB + niv) * 3 + larg;
    let p = groupes.get(k);
    if (!p) groupes.set(k, (p = new Path2D()));
    for (let j = 0; j <= 7; j++) {
      const a0 = th - (d * j) / 7;
      const x = g.cx + R * Math.cos(a0);
      const y = g.cy + R * Math.sin(a0) * g.tilt;
      if (j === 0) p.moveTo(x, y);
      else p.lineTo(x, y);
    }
  }
  c.lineCap = 'round';
  for (const [k, p] of groupes) {
    const larg = k % 3;
    const niv = Math.floor(k / 3) % NB;
    const ci = Math.floor(k / 3 / NB) % 12;
    c.globalAlpha = 0.004 * 250 ** (niv / (NB - 1));
    c.strokeStyle = cols[ci]!;
    c.lineWidth = (0.9 + 0.8 * larg) * s.dpr;
    c.stroke(p);
  }
  c.globalAlpha = 1;
  return t;
}

export const SINGULARITE = vue<EtatBh>({
  id: 'bh',
  cle: 'viz.l.bh',
  genre: 'scene',
  entrees: ['signal', 'spectre', 'mesures', 'frappes'],
  regle: false,
  palette: [
    { id: 'anneau', cible: 'head' },
    { id: 'interieur', def: (k) => k.head },
    { id: 'milieu', def: (k) => k.b },
    { id: 'bord', def: (k) => k.a },
    { id: 'lueur', cible: 'b' },
  ],
  icone: '<circle cx="12" cy="12" r="3.5"/><ellipse cx="12" cy="12" rx="10" ry="3"/>',
  etat: creer,
  pas(a) {
    const e = a.etat;
    const { A, s } = a;
    const P = e.P;
    particules(e);
    feel(A, P, a.now, a.mus.lu);
    // The drum-and-bass analysis, else the host's drum hits of the track.
    sgEtape(e, a, analyses().batterie() ?? (a.frappes ? batterieDeFrappes(a.frappes) : null));
    const dt = P.dt;
    const cs = e.couches;
    const L = [
      layer(A, 'Lsub', 30, 90, 3, cs[0]),
      layer(A, 'Lbass', 90, 250, 4, cs[1]),
      layer(A, 'Llow', 250, 600, 4, cs[2]),
      layer(A, 'Lvoc', 600, 3000, 8, cs[3]),
      layer(A, 'Lpres', 3000, 6500, 4, cs[4]),
      layer(A, 'Lair', 6500, 16000, 4, cs[5]),
    ];
    const [sub, bass, low, voc, pres, air] = L.map((x) => x.x) as [number, number, number, number, number, number];
    e.voc = voc;
    e.air = air;
    hitsHM(A, P, a.now);
    e.bhTilt = 0.92 * e.bhTilt + 0.08 * bass;
    e.jet = Math.max(0.94 * e.jet, Math.min(1, 0.75 * e.sgHole + 0.3 * sub * e.sgLoud));
    e.flareA += 0.0012 + 0.006 * Math.min(1, e.sgHole);
    flares(e, A);
    e.cent = 0.97 * e.cent + (0.03 * (voc / 2 + pres + air)) / (sub + bass + low / 2 + voc / 2 + pres + air + 0.25);
    for (let i = 0; i < 48; i++) {
      const f = 220 * 22 ** (i / 48);
      const v = bandPunch(A, 'bhc', i, dbN(bandDb(A.freq, A.sr, f, f * 22 ** (1 / 48)))) * (0.3 + 0.7 * voc);
      const o = e.bhc[i]!;
      e.bhc[i] = v > o ? 0.4 * o + 0.6 * v : Math.max(v, 0.86 * o);
    }
    // Sound presence: every 4th sample of the last 2,048.
    let ms = 0;
    for (let i = N_TD - 2048; i < N_TD; i += 4) {
      const x = (A.tdL[i]! + A.tdR[i]!) * 0.5;
      ms += x * x;
    }
    const db = 10 * Math.log10(ms / 512 + 1e-12);
    const cSil = smooth01(-70, -55, db);
    e.bhSil += (cSil - e.bhSil) * (1 - (cSil > e.bhSil ? 0.3 : 0.85) ** dt);
    const kick = Math.min(1.4, e.sgHole);
    const eMoy = (bass + low + voc + pres) / 4;
    const vitesse = (0.004 + 0.012 * eMoy + 0.025 * kick + 0.008 * voc) * (1 + 1.2 * e.sgIn);
    geometrie(e, s.w, s.lanesH, kick);
    for (let i = 0; i < e.u.length; i++) e.dth[i] = vitesse * (0.3 + e.u[i]!) ** -1.5 * 0.45 * dt;
    e.arriere = toile(e.arriere, s.w, s.lanesH);
    e.avant = toile(e.avant, s.w, s.lanesH);
    if (e.reprise && e.immobile) {
      e.avant.c.drawImage(e.immobile.cv, 0, 0);
      e.reprise = false;
    }
    estomper(e);
    const highs = Math.min(1, 1.1 * Math.max(air, pres));
    const lowV = e.sgBok ? Math.max(e.sgBd, 0.6 * low) : Math.max(sub, bass, 0.85 * low);
    deposer(e, a, kick, { voice: voc, highs, lowV });
    exploser(e, kick);
    avancerEjecta(e, s.w, s.lanesH, dt, s.dpr);
    e.pas++;
  },
  dessin(c, a) {
    const e = a.etat;
    const { s, col } = a;
    const w = s.w;
    const H = s.lanesH;
    if (w < 2 || H < 2) return;
    particules(e);
    const u = s.dpr;
    const kick = Math.min(1.4, e.sgHole);
    const g = geometrie(e, w, H, kick);
    const sombreF = fondSombre(col.bg);
    const lueurC = col.b;
    c.save();
    c.beginPath();
    c.rect(0, 0, w, H);
    c.clip();
    c.fillStyle = col.bg;
    c.fillRect(0, 0, w, H);
    // Fixed stars, twinkling with the highs.
    const et = e.etoiles;
    c.fillStyle = sombreF ? '#ffffff' : col.text;
    for (let i = 0; i < N_ETOILES; i++) {
      const m = et[3 * i + 2]!;
      const op = (0.15 + 0.5 * m * m) * (0.6 + 0.4 * Math.sin(0.07 * e.pas + 40 * m) * e.air + 0.3 * e.air) * e.bhSil;
      if (op < 0.02) continue;
      c.globalAlpha = Math.min(1, op);
      const t = (m > 0.9 ? 1.6 : 1) * u;
      c.fillRect(et[3 * i]! * w, et[3 * i + 1]! * H, t, t);
    }
    c.globalAlpha = 1;
    // The glow around the hole.
    const opG = Math.min(0.6, 0.18 + 0.3 * kick + 0.1 * e.voc) * e.bhSil;
    if (opG > 0.01) {
      const r1 = g.rout * (1.05 + 0.4 * kick);
      const gl = c.createRadialGradient(g.cx, g.cy, g.rs, g.cx, g.cy, r1);
      gl.addColorStop(0, rgba(lueurC, opG));
      gl.addColorStop(0.35, rgba(col.a, opG * 0.4));
      gl.addColorStop(1, rgba(col.a, 0));
      c.save();
      c.translate(g.cx, g.cy);
      c.scale(1, g.tilt + 0.35);
      c.translate(-g.cx, -g.cy);
      c.fillStyle = gl;
      c.fillRect(g.cx - r1, g.cy - r1, 2 * r1, 2 * r1);
      c.restore();
    }
    if (e.flash > 0.01) {
      c.fillStyle = rgba(lueurC, 0.05 * e.flash);
      c.fillRect(0, 0, w, H);
    }
    // Shock waves.
    c.lineWidth = 1.5 * u;
    for (const sw of e.sw) {
      c.strokeStyle = rgba(col.head, 0.5 * sw.life);
      c.beginPath();
      c.ellipse(g.cx, g.cy, sw.r, sw.r * (g.tilt + 0.3), 0, 0, 2 * Math.PI);
      c.stroke();
      c.beginPath();
      c.arc(g.cx, g.cy, 0.8 * sw.r, 0, 2 * Math.PI);
      c.strokeStyle = rgba(col.head, 0.25 * sw.life);
      c.stroke();
    }
    dessinerFlares(c, e, a);
    const still = !a.joue && e.pas > 0;
    const im = still ? immobile(e, a) : null;
    if (!still) e.reprise = false;
    else e.reprise = true;
    if (e.arriere && !still) c.drawImage(e.arriere.cv, 0, 0);
    // The corona.
    if (e.voc > 0.02 && e.bhSil > 0.02) {
      const cg = c.createRadialGradient(g.cx, g.cy, g.rs, g.cx, g.cy, 1.6 * g.rs);
      cg.addColorStop(0, rgba(col.head, 0.35 * e.voc * e.bhSil));
      cg.addColorStop(1, rgba(col.head, 0));
      c.fillStyle = cg;
      c.beginPath();
      c.arc(g.cx, g.cy, 1.6 * g.rs, 0, 2 * Math.PI);
      c.fill();
      c.globalCompositeOperation = 'lighter';
      c.strokeStyle = col.head;
      c.lineWidth = 1.2 * u;
      c.lineCap = 'round';
      for (let i = 0; i < 132; i++) {
        const ang = -Math.PI / 2 + (i / 132) * 2 * Math.PI;
        const j = Math.round(Math.abs(((i / 132) * 2 - 1) * 47)) % 48;
        const v = e.bhc[47 - j]!;
        const L = g.rs * (0.1 + 0.75 * v * (0.4 + 0.6 * e.voc)) * (0.85 + 0.15 * Math.sin(i * 1.7 + 0.05 * e.pas));
        c.globalAlpha = clamp01(0.25 * (0.3 + v) * e.bhSil);
        c.beginPath();
        c.moveTo(g.cx + g.rs * Math.cos(ang), g.cy + g.rs * Math.sin(ang));
        c.lineTo(g.cx + (g.rs + L) * Math.cos(ang), g.cy + (g.rs + L) * Math.sin(ang));
        c.stroke();
      }
      c.globalAlpha = 1;
      c.globalCompositeOperation = 'source-over';
    }
    if (im) {
      // The still image's back half under the shadow: drawn whole, the shadow covers its middle.
      c.drawImage(im.cv, 0, 0);
    }
    // The shadow.
    c.fillStyle = sombreF ? '#000000' : sombre(col.bg, 0.85);
    c.beginPath();
    c.arc(g.cx, g.cy, g.rs, 0, 2 * Math.PI);
    c.fill();
    // The photon ring: a pre-blurred sprite under a thin stroke.
    const ring = a.choix?.cols.head ?? col.head;
    const gl = 16 * (1 + 0.7 * kick + 0.4 * e.voc + 0.8 * e.sgIn) * u;
    const halo = lueur(e.sprites, ring, g.rs * 1.04, Math.max(1, Math.round(gl / 4)));
    c.globalAlpha = clamp01(0.55 * e.bhSil);
    c.globalCompositeOperation = 'lighter';
    c.drawImage(halo, g.cx - halo.width / 2, g.cy - halo.height / 2);
    c.globalCompositeOperation = 'source-over';
    c.globalAlpha = 1;
    c.fillStyle = sombreF ? '#000000' : sombre(col.bg, 0.85);
    c.beginPath();
    c.arc(g.cx, g.cy, g.rs * 0.98, 0, 2 * Math.PI);
    c.fill();
    c.globalAlpha = clamp01(0.2 + 0.8 * e.bhSil);
    c.strokeStyle = ring;
    c.lineWidth = 1.6 * (1 + 1.2 * kick + 0.4 * e.voc + 0.9 * e.sgIn) * u;
    c.beginPath();
    c.arc(g.cx, g.cy, 1.04 * g.rs, 0, 2 * Math.PI);
    c.globalAlpha = clamp01(e.bhSil);
    c.stroke();
    c.globalAlpha = 1;
    if (e.avant && !still) c.drawImage(e.avant.cv, 0, 0);
    if (im) {
      // The still image's front half over the shadow.
      c.save();
      c.beginPath();
      c.rect(0, g.cy, w, H - g.cy);
      c.clip();
      c.drawImage(im.cv, 0, 0);
      c.restore();
    }
    // Ejecta.
    const cols = palette(a);
    for (const p of e.ej) {
      c.globalAlpha = clamp01(p.life);
      c.fillStyle = cols[p.c]!;
      c.fillRect(p.x - u, p.y - u, 2 * u, 2 * u);
    }
    c.globalAlpha = 1;
    c.restore();
  },
  fin(e) {
    e.arriere = null;
    e.avant = null;
    e.immobile = null;
    e.sprites.clear();
  },
});

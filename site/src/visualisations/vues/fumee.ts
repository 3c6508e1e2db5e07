// Fumée: smoke rising from the floor, lows on the left (thick slow plumes), mids in the
// middle (curls), highs on the right (fine quivering threads). Hits puff from the floor,
// the volume gives height and light, busy music turbulence. The steps draw the strokes
// into the trail image (so the smoke moves only while the loop steps); the painter lays
// the floor lights, the blurred haze and the trail. Sizes in device px; a unit is one
// CSS px times the pixel ratio.

import { bandDb, clamp01, dbN, dynb, fAt, layer, onsetTD, smooth01, tdBand, type Couche, type EffetChoix } from '../commun/index.ts';
import { appliquerImage } from '../effets/commun/effets.ts';
import type { Couleurs } from '../etat.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { ecouteNeuve, mixRgb, radial, reduite, rgbDe, sentir, sombre, Sprites, toile, type Ecoute } from './scenes_outils.ts';

/** Particles at most: the regular emission stops at `MAX_REGULIERES`, puffs at `MAX_PARTICULES`. */
export const MAX_REGULIERES = 1300;
export const MAX_PARTICULES = 1600;
const MAX_COUP = 1500;
const NB = 24;
const AGES = [0, 0.1875, 0.375, 0.5625, 0.75];
const GRIS = '#c9ced8';
/** The mean band level (0..1 over −95..−10 dB) under which the frame is silence. */
const SILENCE = 0.02;

interface Bouffee {
  x: number;
  r: number;
  life: number;
  s: number;
  b: number;
}

/** The particles, by field: `n` of them live at the front of the arrays. */
interface Particules {
  n: number;
  x: Float32Array;
  y: Float32Array;
  vx: Float32Array;
  vy: Float32Array;
  life: Float32Array;
  b: Uint8Array;
  z: Float32Array;
  bo: Float32Array;
  puff: Uint8Array;
}

export interface EtatFumee {
  ec: Ecoute;
  smk: Float32Array;
  turb: number;
  air: Couche;
  p: Particules;
  puffs: Bouffee[];
  smZ: [number, number, number];
  /** Steps drawn (the flow field's clock and the fade rhythm). */
  n: number;
  trail: HTMLCanvasElement | null;
  fog: HTMLCanvasElement | null;
  fogB: HTMLCanvasElement | null;
  /** Background, floor lights and haze, quarter size. */
  fond: HTMLCanvasElement | null;
  pal: { cle: string; c: string[][] };
  sp: Sprites;
  /** The most particles alive at once since the state was made. */
  pic: number;
  /** Steps since the last particle died. */
  vide: number;
}

const particules = (): Particules => ({
  n: 0,
  x: new Float32Array(MAX_PARTICULES),
  y: new Float32Array(MAX_PARTICULES),
  vx: new Float32Array(MAX_PARTICULES),
  vy: new Float32Array(MAX_PARTICULES),
  life: new Float32Array(MAX_PARTICULES),
  b: new Uint8Array(MAX_PARTICULES),
  z: new Float32Array(MAX_PARTICULES),
  bo: new Float32Array(MAX_PARTICULES),
  puff: new Uint8Array(MAX_PARTICULES),
});

/** Adds one particle unless `limite` are alive; false when refused. */
function emettre(p: Particules, limite: number, x: number, y: number, vx: number, vy: number, b: number, z: number, bo: number, puff: boolean): boolean {
  if (p.n >= limite) return false;
  const i = p.n++;
  p.x[i] = x;
  p.y[i] = y;
  p.vx[i] = vx;
  p.vy[i] = vy;
  p.life[i] = 1;
  p.b[i] = b;
  p.z[i] = z;
  p.bo[i] = bo;
  p.puff[i] = puff ? 1 : 0;
  return true;
}

function retirer(p: Particules, i: number): void {
  const j = --p.n;
  p.x[i] = p.x[j]!;
  p.y[i] = p.y[j]!;
  p.vx[i] = p.vx[j]!;
  p.vy[i] = p.vy[j]!;
  p.life[i] = p.life[j]!;
  p.b[i] = p.b[j]!;
  p.z[i] = p.z[j]!;
  p.bo[i] = p.bo[j]!;
  p.puff[i] = p.puff[j]!;
}

/** The three light colours (lows, mids, highs): the user's own, else their defaults over the played colours. */
export function lumieresFumee(col: { a: string; b: string }, choix: EffetChoix | null): [string, string, string] {
  return [
    choix?.cust['graves'] ?? mixRgb('#ff4d6d', col.a, 0.25),
    choix?.cust['mediums'] ?? mixRgb('#9b6bff', col.a, 0.1),
    choix?.cust['aigus'] ?? mixRgb('#3fd8ff', col.b, 0.15),
  ];
}

/** Band colours at the five ages, cached by the lights. */
function palette(e: EtatFumee, col: Readonly<Couleurs>, choix: EffetChoix | null): string[][] {
  const [cb, cm, ch] = lumieresFumee(col, choix);
  const cle = `${cb}${cm}${ch}`;
  if (e.pal.cle === cle) return e.pal.c;
  const c: string[][] = [];
  for (let b = 0; b < NB; b++) {
    const z = (b + 0.5) / NB;
    const base = z < 0.38 ? mixRgb(cb, cm, smooth01(0.2, 0.45, z)) : z < 0.85 ? mixRgb(cm, ch, smooth01(0.6, 0.9, z)) : ch;
    c.push(AGES.map((t) => mixRgb(base, GRIS, t)));
  }
  e.pal = { cle, c };
  return c;
}

/** One step of the smoke: bands, emission, puffs, then each particle's stroke into the trail. */
function pasFumee(a: ArgsVue<EtatFumee>): void {
  const e = a.etat;
  const { w, h: H, dpr: u } = a.s;
  if (w < 2 || H < 2) return;
  if (!sentir(e.ec, a)) return;
  const T = e.ec.T!;
  const P = e.ec.P;
  const dt = P.dt;
  let energie = 0;
  for (let i = 0; i < NB; i++) {
    const x = dbN(bandDb(T.freq, T.sr, fAt(i / NB), fAt((i + 1) / NB)));
    e.smk[i] = 0.7 * e.smk[i]! + 0.3 * dynb(T, 'dsmk', i, x, 1.2, i / NB);
    energie += e.smk[i]!;
  }
  energie /= NB;
  layer(T, 'sAir', 6000, 16000, 4, e.air);
  e.turb = 0.97 * e.turb + 0.03 * (0.25 + 0.8 * P.loud + 0.35 * e.air.x);
  const p = e.p;

  // Regular emission: a band plays, it smokes; nothing is emitted without real sound.
  const essais = T.e > SILENCE ? Math.round(3 + 16 * energie) : 0;
  for (let k = 0; k < essais && p.n < MAX_REGULIERES; k++) {
    const b = Math.floor(Math.random() * NB);
    const v = e.smk[b]!;
    if (Math.random() >= 0.15 + v) continue;
    const z = (b + 0.5) / NB;
    const f = z < 0.38 ? 0.75 : z > 0.85 ? 1.5 : 1;
    emettre(
      p,
      MAX_REGULIERES,
      w * (0.04 + (0.92 * (b + Math.random())) / NB),
      H + 4 * u,
      (Math.random() - 0.5) * 0.6 * u,
      -(0.5 + 2 * v) * u * f,
      b,
      z,
      0,
      false,
    );
  }
  // Hi-hat wisps in the top bands.
  const fils = T.e > SILENCE ? Math.round(10 * P.hp) : 0;
  for (let k = 0; k < fils; k++) {
    const b = NB - 1 - Math.floor(Math.random() * Math.ceil(NB * 0.14));
    emettre(
      p,
      MAX_REGULIERES,
      w * (0.04 + (0.92 * (b + Math.random())) / NB),
      H + 4 * u,
      (Math.random() - 0.5) * 0.8 * u,
      -(1.4 + 2.2 * P.hp) * 1.5 * u,
      b,
      (b + 0.5) / NB,
      0.35 + 0.5 * P.hp,
      false,
    );
  }
  // A kick: a puff of low smoke from the left of the floor.
  if (P.boom) {
    const x0 = w * (0.08 + 0.26 * Math.random());
    const n = Math.round(50 + 70 * P.hit);
    for (let k = 0; k < n; k++) {
      const ang = Math.PI * (1.05 + 0.9 * Math.random());
      const v = (1 + 3.2 * Math.random()) * (0.6 + P.hit) * u;
      if (!emettre(p, MAX_COUP, x0, H - u, Math.cos(ang) * v * 0.8, Math.sin(ang) * v * 0.75 - 0.5 * u, Math.floor(Math.random() * 6), 0.1, 0, true)) break;
    }
    e.puffs.push({ x: x0, r: 0, life: 1, s: P.hit, b: 2 });
  }
  // Other hits, each in its zone.
  for (const [tag, lo, hi, gap, z0, z1] of [
    ['sSn', 1500, 5000, 150, 0.5, 0.78],
    ['sCy', 7000, 0, 120, 0.86, 0.97],
    ['sSt', 400, 2500, 260, 0.36, 0.58],
  ] as const) {
    const o = onsetTD(T, P, tag, tdBand(T, lo, hi), gap, a.now);
    if (o <= 0) continue;
    const x0 = w * (z0 + (z1 - z0) * Math.random());
    const b = Math.min(NB - 1, Math.floor(((z0 + z1) / 2) * NB));
    const n = Math.round(22 + 40 * o);
    for (let k = 0; k < n; k++) {
      const ang = Math.PI * (1.05 + 0.9 * Math.random());
      const v = (1 + 2.8 * Math.random()) * (0.6 + o) * u;
      if (!emettre(p, MAX_PARTICULES, x0, H - u, Math.cos(ang) * v * 0.8, Math.sin(ang) * v * 0.75 - 0.5 * u, b, (b + 0.5) / NB, 0, true)) break;
    }
    e.puffs.push({ x: x0, r: 0, life: 1, s: 0.5 + 0.5 * o, b });
  }
  for (let i = e.puffs.length - 1; i >= 0; i--) {
    const f = e.puffs[i]!;
    f.r += (5 + 6 * f.life) * u * dt;
    f.life -= 0.03 * dt;
    if (f.life <= 0) e.puffs.splice(i, 1);
  }
  const zone = (a0: number, a1: number): number => {
    let s = 0;
    for (let i = a0; i <= a1; i++) s += e.smk[i]!;
    return s / (a1 - a0 + 1);
  };
  e.smZ = [zone(0, 8), zone(9, 19), zone(20, 23)];
  e.pic = Math.max(e.pic, p.n);
  tracer(a, energie);
}

/** Moves every particle along the flow and draws its stroke into the trail (haze sprites into the fog). */
/** Some particle is alive. */
const p0 = (e: EtatFumee): boolean => e.p.n > 0;

function tracer(a: ArgsVue<EtatFumee>, energie: number): void {
  const e = a.etat;
  const { w, h: H, dpr: u } = a.s;
  const P = e.ec.P;
  const dark = sombre(a.col.bg);
  // The strokes at the panel's size, the haze at a quarter.
  e.trail = toile(e.trail, w, H);
  e.fog = toile(e.fog, w / 4, H / 4);
  const tc = e.trail.getContext('2d');
  const fc = e.fog.getContext('2d');
  if (!tc || !fc) return;
  e.n++;
  // Fading: every fourth step a deeper one, so old strokes really go.
  const fort = e.n % 4 === 0;
  tc.globalCompositeOperation = 'destination-out';
  tc.globalAlpha = 1;
  tc.fillStyle = `rgba(0,0,0,${fort ? 0.16 : 0.07})`;
  tc.fillRect(0, 0, w, H);
  fc.globalCompositeOperation = 'destination-out';
  fc.fillStyle = `rgba(0,0,0,${fort ? 0.16 : 0.06})`;
  fc.fillRect(0, 0, e.fog.width, e.fog.height);
  // 8-bit fading never quite reaches zero: emptied once no particle was left for twelve steps.
  e.vide = p0(e) ? 0 : e.vide + 1;
  if (e.vide >= 12) {
    tc.clearRect(0, 0, w, H);
    fc.clearRect(0, 0, e.fog.width, e.fog.height);
  }
  const op = dark ? 'lighter' : 'source-over';
  tc.globalCompositeOperation = op;
  fc.globalCompositeOperation = op;
  tc.lineCap = 'round';
  const pal = palette(e, a.col, a.choix);
  const p = e.p;
  const T0 = 0.004 * e.n;
  const decay = 0.004 + 0.008 * (1 - P.loud);
  const dt = P.dt;
  // Strokes grouped by colour, opacity step and width class: one path each.
  const groupes = new Map<number, number[]>();
  const fogs: number[] = [];
  const fs = 0.25;
  void energie;
  for (let i = 0; i < p.n;) {
    const b = p.b[i]!;
    const z = p.z[i]!;
    const bas = z < 0.38;
    const haut = z > 0.85;
    const v = Math.max(e.smk[b]!, p.bo[i]!);
    const sc = (bas ? 0.0022 : haut ? 0.006 : 0.0035) / u;
    const x = p.x[i]!;
    const y = p.y[i]!;
    const ang = (Math.sin(x * sc + T0) + Math.cos(1.3 * y * sc - 1.2 * T0) + Math.sin(0.7 * (x - y) * sc + 0.6 * T0)) * 0.9 * Math.PI;
    const tu = e.turb * (haut ? 1.3 : bas ? 0.8 : 1);
    let vx = 0.94 * p.vx[i]! + Math.cos(ang) * 0.35 * (0.4 + v) * tu * u;
    if (haut) vx += (Math.random() - 0.5) * 0.6 * (0.3 + e.air.x) * u;
    const vy = 0.94 * p.vy[i]! + (Math.sin(ang) * 0.35 * tu - 0.2 - 0.25 * P.loud) * (0.6 + v) * u;
    const nx = x + vx * dt;
    const ny = y + vy * dt;
    const life = p.life[i]! - (decay + 0.004 * (1 - v)) * dt;
    if (life <= 0 || ny < -10 * u || nx < -10 * u || nx > w + 10 * u) {
      retirer(p, i);
      continue;
    }
    p.vx[i] = vx;
    p.vy[i] = vy;
    p.x[i] = nx;
    p.y[i] = ny;
    p.life[i] = life;
    const hf = clamp01(1 - ny / H);
    const alpha = Math.min(1, life) * (0.08 + 0.4 * v) * (0.35 + 0.65 * hf);
    const age = Math.min(4, Math.floor((1 - life) * 5.5));
    const larg = (bas ? 2.2 : haut ? 0.8 : 1.4) * (1 + 1.5 * v * life) * (p.puff[i] ? 0.6 : 1);
    // Key: colour (band × age), opacity in 6 steps, width in half units.
    const ka = Math.min(5, Math.round(alpha * 12));
    const kl = Math.min(15, Math.round(larg * 2));
    if (ka > 0) {
      const cle = ((b * 5 + age) * 6 + ka) * 16 + kl;
      let g = groupes.get(cle);
      if (!g) groupes.set(cle, (g = []));
      g.push(x, y, nx, ny);
    }
    if (i % 4 === 0 || p.puff[i]) fogs.push(i);
    i++;
  }
  for (const [cle, pts] of groupes) {
    const kl = cle % 16;
    const ka = Math.floor(cle / 16) % 6;
    const ca = Math.floor(cle / 96);
    tc.strokeStyle = pal[Math.floor(ca / 5)]![ca % 5]!;
    tc.globalAlpha = ka / 12;
    tc.lineWidth = Math.max(0.5, (kl / 2) * u);
    tc.beginPath();
    for (let k = 0; k < pts.length; k += 4) {
      tc.moveTo(pts[k]!, pts[k + 1]!);
      tc.lineTo(pts[k + 2]!, pts[k + 3]!);
    }
    tc.stroke();
  }
  tc.globalAlpha = 1;
  // Haze: soft discs on the quarter image, grouped by colour and opacity step (one path each);
  // the blur below rounds them off as the sprites' falloff would.
  const voiles = new Map<string, number[]>();
  for (const i of fogs) {
    const b = p.b[i]!;
    const z = p.z[i]!;
    const life = p.life[i]!;
    const v = Math.max(e.smk[b]!, p.bo[i]!);
    const al = Math.min(1, life) * (0.011 + 0.032 * v) * (p.puff[i] ? 1.6 : 1) * 0.6;
    const ka = Math.round(al * 200);
    if (ka <= 0) continue;
    const cle = `${pal[b]![life > 0.55 ? 1 : 3]!}|${ka}`;
    let g = voiles.get(cle);
    if (!g) voiles.set(cle, (g = []));
    g.push(p.x[i]! * fs, p.y[i]! * fs, (z < 0.38 ? 13 : z > 0.85 ? 5 : 8.5) * (1 + 1.4 * (1 - life)) * u * fs);
  }
  for (const [cle, g] of voiles) {
    const [couleur, ka] = cle.split('|') as [string, string];
    fc.fillStyle = couleur;
    fc.globalAlpha = Number(ka) / 200;
    fc.beginPath();
    for (let k = 0; k < g.length; k += 3) {
      fc.moveTo(g[k]! + g[k + 2]!, g[k + 1]!);
      fc.arc(g[k]!, g[k + 1]!, g[k + 2]!, 0, Math.PI * 2);
    }
    fc.fill();
  }
  fc.globalAlpha = 1;
  // The haze's blurred copy (4 px at the panel's scale: 1 px on the quarter image, 2 px for the
  // discs' own falloff), through the image effects on its pixels: for an image this small the
  // GL pass costs more than it saves.
  e.fogB = toile(e.fogB, e.fog.width, e.fog.height);
  const bc = e.fogB.getContext('2d');
  if (bc && e.fog.width > 0) {
    const d = fc.getImageData(0, 0, e.fog.width, e.fog.height);
    appliquerImage(d.data, d.width, d.height, { flou: 2 });
    bc.putImageData(d, 0, 0);
  }
}

export const FUMEE = vue<EtatFumee>({
  id: 'smoke',
  cle: 'viz.l.smoke',
  genre: 'scene',
  entrees: ['signal', 'spectre', 'mesures'],
  palette: [
    { id: 'graves', def: (c) => mixRgb('#ff4d6d', c.a, 0.25) },
    { id: 'mediums', def: (c) => mixRgb('#9b6bff', c.a, 0.1) },
    { id: 'aigus', def: (c) => mixRgb('#3fd8ff', c.b, 0.15) },
  ],
  icone: '<path d="M7 21c-2-3 2-5 0-8s1-6 3-8M12 21c-2-3 2-5 0-8s1-6 3-8M17 21c-2-3 2-5 0-8s1-6 3-8"/>',
  regle: false,
  etat: () => ({
    ec: ecouteNeuve(),
    smk: new Float32Array(NB),
    turb: 0.4,
    air: { v: 0, x: 0, flux: 0 },
    p: particules(),
    puffs: [],
    smZ: [0, 0, 0],
    n: 0,
    trail: null,
    fog: null,
    fogB: null,
    fond: null,
    pal: { cle: '', c: [] },
    sp: new Sprites(),
    pic: 0,
    vide: 0,
  }),
  pas: pasFumee,
  dessin(c, a) {
    const e = a.etat;
    const { w, h: H } = a.s;
    const P = e.ec.P;
    const dark = sombre(a.col.bg);
    const pal = palette(e, a.col, a.choix);
    // Background, floor lights and haze on a quarter-size image laid over the panel.
    e.fond = reduite(e.fond, w, H, 4, a.col.bg);
    const f4 = e.fond.getContext('2d');
    if (f4) {
      f4.globalCompositeOperation = dark ? 'lighter' : 'source-over';
      const R = Math.max(0.32 * w, 0.7 * H);
      [0.2, 0.5, 0.83].forEach((fx, k) => {
        const col = rgbDe(pal[[3, 13, 22][k]!]![0]!);
        const en = e.smZ[k]!;
        const kk = k === 0 ? 0.3 * P.hit : 0;
        const g = f4.createRadialGradient(fx * w, H, 0, fx * w, H, R);
        g.addColorStop(0, `rgba(${col},${Math.min(0.65, 0.05 + 0.38 * en + kk)})`);
        g.addColorStop(0.6, `rgba(${col},${Math.min(0.25, 0.02 + 0.12 * en + 0.4 * kk)})`);
        g.addColorStop(1, `rgba(${col},0)`);
        f4.fillStyle = g;
        f4.fillRect(0, 0, w, H);
      });
      if (e.fogB) {
        f4.globalAlpha = 0.5 + 0.25 * P.loud;
        f4.drawImage(e.fogB, 0, 0, w, H);
        f4.globalAlpha = 1;
      }
    }
    c.globalCompositeOperation = 'source-over';
    c.globalAlpha = 1;
    c.drawImage(e.fond, 0, 0, w, H);
    c.globalCompositeOperation = dark ? 'lighter' : 'source-over';
    for (const f of e.puffs) {
      const sp = e.sp.obtenir(
        `p${pal[f.b]![0]}`,
        64,
        radial([
          [0, `rgba(${rgbDe(pal[f.b]![0]!)},1)`],
          [0.4, `rgba(${rgbDe(pal[f.b]![0]!)},0.4)`],
          [1, `rgba(${rgbDe(pal[f.b]![0]!)},0)`],
        ]),
      );
      const a0 = f.life * 0.45 * f.s;
      if (a0 <= 0.003) continue;
      c.globalAlpha = Math.min(1, a0);
      c.drawImage(sp, f.x - 1.6 * f.r, H - 0.55 * f.r, 3.2 * f.r, 1.1 * f.r);
    }
    c.globalAlpha = 1;
    if (e.trail) c.drawImage(e.trail, 0, 0, w, H);
    c.globalCompositeOperation = 'source-over';
  },
  taille(a) {
    const e = a.etat;
    e.trail = null;
    e.fog = null;
    e.fogB = null;
  },
});

// Aurore: a night landscape (sky, stars, three ridges with a forest, a lake) under three
// aurora curtains, one per layer of the music: the lows make the green lower curtain (a
// kick sends a wave from the centre both ways), the mids the blue middle one (low notes
// on the left; each mid attack crosses it), the highs the purple upper one (each hit
// shoots rays). The scenery is painted once per size and colours; the curtains are
// computed at about 1/2.5 of the panel's resolution and scaled up.

import { bandDb, clamp01, creerReactivite, dbN, feel, hitsHM, layer, mixRgb, smooth01, type Couche, type Reactivite } from '../commun/index.ts';
import { dessinerAvecEffets } from '../effets/index.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { fondSombre, rgba, sombre, toile, vers, type Toile } from './lumiere.ts';

interface Vague {
  x: number;
  t: number;
  s: number;
  d: number;
}

interface Decor {
  cle: string;
  hz: number;
  ciel: Toile;
  monts: Toile;
  etoiles: Float32Array;
  cretes: Path2D[];
  grain: Toile;
  /** The vignette with the grain in it, laid over the whole panel in one copy. */
  voile: Toile;
  rideaux: [Toile, Toile, Toile];
  frange: Toile;
  /** The sprites' pixels, premultiplied, 0..1: 96 (curtains) and 16 (fringe) RGBA values from the top. */
  profils: [Float32Array, Float32Array, Float32Array];
  profilFrange: Float32Array;
  vert: string;
  fond: string;
}

export interface EtatAurore {
  P: Reactivite;
  lo: Couche;
  mi: Couche;
  hi: Couche;
  aurL: number;
  aurM: number;
  aurH: number;
  sb: Float32Array;
  sm: Float32Array;
  sh: Float32Array;
  rb: Float32Array;
  rm: Float32Array;
  rh: Float32Array;
  aLoud: number;
  ap: number;
  flare: number;
  pas: number;
  surg: Vague[];
  msurg: Vague[];
  hsurg: Vague[];
  decor: Decor | null;
  basse: Toile | null;
  floue: Toile | null;
  ciel2: Toile | null;
  lumiere: Float32Array;
  pixels: ImageData | null;
}

const creer = (): EtatAurore => ({
  P: creerReactivite(),
  lo: { v: 0, x: 0, flux: 0 },
  mi: { v: 0, x: 0, flux: 0 },
  hi: { v: 0, x: 0, flux: 0 },
  aurL: 0,
  aurM: 0,
  aurH: 0,
  sb: new Float32Array(8),
  sm: new Float32Array(14),
  sh: new Float32Array(6),
  rb: new Float32Array(8).fill(NaN),
  rm: new Float32Array(14).fill(NaN),
  rh: new Float32Array(6).fill(NaN),
  aLoud: 0,
  ap: 0,
  flare: 0,
  pas: 0,
  surg: [],
  msurg: [],
  hsurg: [],
  decor: null,
  basse: null,
  floue: null,
  ciel2: null,
  lumiere: new Float32Array(0),
  pixels: null,
});

const gate = (L: Couche): number => L.x * smooth01(0.1, 0.28, L.v);

function formes(A: ArgsVue<EtatAurore>['A'], f: Float32Array, r: Float32Array, f0: number, f1: number, dt: number): void {
  const n = f.length;
  for (let i = 0; i < n; i++) {
    const v = dbN(bandDb(A.freq, A.sr, f0 * (f1 / f0) ** (i / n), f0 * (f1 / f0) ** ((i + 1) / n)));
    const m = Number.isNaN(r[i]!) ? v : Math.max(v, r[i]! - 0.00018 * dt);
    r[i] = m;
    f[i] = 0.7 * f[i]! + 0.3 * clamp01((v - (m - 0.3)) / 0.3) ** 1.3;
  }
}

function vieillir(l: Vague[], vitesse: number, dt: number, max: number): void {
  for (const v of l) v.t += vitesse * dt;
  for (let i = l.length - 1; i >= 0; i--) if (l[i]!.t >= 1) l.splice(i, 1);
  while (l.length > max) l.shift();
}

/** The curtain colours: own entries "graves", "mediums", "aigus", the other shades derived from them. */
function couleurs(a: ArgsVue<EtatAurore>): {
  vert: string;
  sarcelle: string;
  violetB: string;
  cyan: string;
  bleu: string;
  rose: string;
  violetH: string;
  frange: string;
} {
  const { col, choix } = a;
  const vert0 = mixRgb('#3dff9e', col.a, 0.25);
  const cyan0 = mixRgb('#3fd8ff', col.a, 0.12);
  const rose0 = mixRgb('#ff6ad5', col.b, 0.18);
  const vert = choix?.cust['graves'] ?? vert0;
  const cyan = choix?.cust['mediums'] ?? cyan0;
  const rose = choix?.cust['aigus'] ?? rose0;
  // The second shades keep their relation to the main colour of their curtain.
  const rel = (x: string, ref0: string, ref: string) => (ref === ref0 ? x : mixRgb(x, ref, 0.5));
  return {
    vert,
    sarcelle: rel(mixRgb('#26d0c2', col.a, 0.2), vert0, vert),
    violetB: rel(mixRgb('#a066ff', col.b, 0.3), vert0, vert),
    cyan,
    bleu: rel(mixRgb('#4b78ff', col.a, 0.15), cyan0, cyan),
    rose,
    violetH: rel(mixRgb('#a45cff', col.b, 0.2), rose0, rose),
    frange: rel(mixRgb('#ff4f9a', col.b, 0.2), vert0, vert),
  };
}

function sprite(t: Toile | null, a: string, b: string): Toile {
  const s = toile(t, 1, 96);
  const g = s.c.createLinearGradient(0, 96, 0, 0);
  g.addColorStop(0, rgba(a, 0));
  g.addColorStop(0.03, rgba(mixRgb(a, '#ffffff', 0.8), 0.95));
  g.addColorStop(0.12, rgba(a, 0.9));
  g.addColorStop(0.55, rgba(b, 0.45));
  g.addColorStop(1, rgba(b, 0));
  s.c.clearRect(0, 0, 1, 96);
  s.c.fillStyle = g;
  s.c.fillRect(0, 0, 1, 96);
  return s;
}

function decor(e: EtatAurore, a: ArgsVue<EtatAurore>): Decor {
  const { s, col } = a;
  const w = s.w;
  const H = s.lanesH;
  const k = couleurs(a);
  const fond = fondSombre(col.bg) ? col.bg : '#0d1620';
  const cle = `${w}x${H}@${s.dpr}|${fond}|${k.vert}|${k.cyan}|${k.rose}`;
  const d0 = e.decor;
  if (d0 && d0.cle === cle) return d0;
  const hz = Math.round(0.66 * H);
  const ciel = toile(d0?.ciel ?? null, w, hz);
  const g = ciel.c.createLinearGradient(0, 0, 0, hz);
  g.addColorStop(0, sombre(fond, 0.35));
  g.addColorStop(0.55, fond);
  g.addColorStop(1, mixRgb(fond, '#1d4a5a', 0.35));
  ciel.c.fillStyle = g;
  ciel.c.fillRect(0, 0, w, hz);
  const n = Math.round((w * hz) / (2600 * s.dpr * s.dpr));
  const etoiles = new Float32Array(3 * n);
  for (let i = 0; i < n; i++) {
    etoiles[3 * i] = Math.random() * w;
    etoiles[3 * i + 1] = Math.random() ** 1.4 * 0.9 * hz;
    etoiles[3 * i + 2] = Math.random();
  }
  const monts = toile(d0?.monts ?? null, w, H);
  const m = monts.c;
  m.clearRect(0, 0, w, H);
  const cretes: Path2D[] = [];
  const rangs: [number, number, string, number, boolean][] = [
    [0.2, 0.14, mixRgb(fond, '#2a4f63', 0.45), 1.7, false],
    [0.12, 0.1, sombre(fond, 0.25), 4.1, false],
    [0.04, 0.06, sombre(fond, 0.6), 7.3, true],
  ];
  for (const [base, ampl, teinte, graine, arbres] of rangs) {
    const haut = (x: number): number => {
      const q = (x / s.dpr) * 0.0025;
      let h = 0;
      let am = 1;
      let f = 1;
      for (let o = 0; o < 6; o++) {
        h += am * (1 - Math.abs(Math.sin(q * f * 3.1 + graine * (o + 1))));
        am /= 2;
        f *= 2.1;
      }
      return hz - H * (base / 2 + (ampl * h) / 2);
    };
    const p = new Path2D();
    const corps = new Path2D();
    corps.moveTo(0, H);
    for (let x = 0; x <= w + 3; x += 3) {
      const y = haut(x);
      if (x === 0) p.moveTo(x, y);
      else p.lineTo(x, y);
      corps.lineTo(x, y);
    }
    corps.lineTo(w + 3, H);
    corps.closePath();
    m.fillStyle = teinte;
    m.fill(corps);
    if (arbres) {
      const u = s.dpr;
      m.beginPath();
      for (let x = 0; x < w; x += (4 + 12 * Math.random()) * u) {
        const y = haut(x) + 1;
        const th = (6 + 14 * Math.random()) * u;
        for (let j = 0; j < 3; j++) {
          const lb = th * (0.32 - 0.07 * j);
          const y0 = y - (th * j) / 3.2;
          m.moveTo(x - lb, y0);
          m.lineTo(x, y0 - th * 0.45);
          m.lineTo(x + lb, y0);
        }
      }
      m.fill();
    }
    cretes.push(p);
  }
  // The grain: a fixed noise texture laid over at 7 %.
  const grain = toile(d0?.grain ?? null, 256, 256);
  const im = grain.c.createImageData(256, 256);
  for (let i = 0; i < 256 * 256; i++) {
    const v = Math.random() * 255;
    im.data[4 * i] = im.data[4 * i + 1] = im.data[4 * i + 2] = v;
    im.data[4 * i + 3] = 255;
  }
  grain.c.putImageData(im, 0, 0);
  const voile = toile(d0?.voile ?? null, w, H);
  const vc = voile.c;
  vc.clearRect(0, 0, w, H);
  vc.globalAlpha = 0.05;
  const motif = vc.createPattern(grain.cv, 'repeat');
  if (motif) {
    vc.fillStyle = motif;
    vc.fillRect(0, 0, w, H);
  }
  vc.globalAlpha = 1;
  const vg = vc.createRadialGradient(w / 2, 0.45 * H, 0.3 * Math.min(w, H), w / 2, 0.45 * H, 0.75 * Math.max(w, H));
  vg.addColorStop(0, rgba(fond, 0));
  vg.addColorStop(1, rgba(fond, 0.55));
  vc.fillStyle = vg;
  vc.fillRect(0, 0, w, H);
  const r0 = d0?.rideaux;
  const rideaux: [Toile, Toile, Toile] = [
    sprite(r0?.[0] ?? null, k.vert, k.violetB),
    sprite(r0?.[1] ?? null, k.cyan, k.bleu),
    sprite(r0?.[2] ?? null, k.rose, k.violetH),
  ];
  // The low sprite's teal band.
  const g2 = rideaux[0].c.createLinearGradient(0, 96, 0, 0);
  g2.addColorStop(0.2, rgba(k.sarcelle, 0));
  g2.addColorStop(0.35, rgba(k.sarcelle, 0.35));
  g2.addColorStop(0.5, rgba(k.sarcelle, 0));
  rideaux[0].c.globalCompositeOperation = 'lighter';
  rideaux[0].c.fillStyle = g2;
  rideaux[0].c.fillRect(0, 0, 1, 96);
  rideaux[0].c.globalCompositeOperation = 'source-over';
  const frange = toile(d0?.frange ?? null, 1, 16);
  const gf = frange.c.createLinearGradient(0, 16, 0, 0);
  gf.addColorStop(0, rgba(k.frange, 0));
  gf.addColorStop(0.3, rgba(k.frange, 0.9));
  gf.addColorStop(1, rgba(k.frange, 0));
  frange.c.clearRect(0, 0, 1, 16);
  frange.c.fillStyle = gf;
  frange.c.fillRect(0, 0, 1, 16);
  const profil = (t: Toile, n: number): Float32Array => {
    const px = t.c.getImageData(0, 0, 1, n).data;
    const r = new Float32Array(4 * n);
    for (let i = 0; i < n; i++) {
      const al = px[4 * i + 3]! / 255;
      for (let q = 0; q < 3; q++) r[4 * i + q] = (px[4 * i + q]! / 255) * al;
      r[4 * i + 3] = al;
    }
    return r;
  };
  const profils: [Float32Array, Float32Array, Float32Array] = [profil(rideaux[0], 96), profil(rideaux[1], 96), profil(rideaux[2], 96)];
  const d: Decor = { cle, hz, ciel, monts, etoiles, cretes, grain, voile, rideaux, frange, profils, profilFrange: profil(frange, 16), vert: k.vert, fond };
  e.decor = d;
  return d;
}

/** Linear interpolation of the shape f at u in 0..1. */
function forme(f: Float32Array, u: number): number {
  const x = clamp01(u) * (f.length - 1);
  const i = Math.min(f.length - 2, Math.floor(x));
  return f[i]! + (f[i + 1]! - f[i]!) * (x - i);
}

function rideaux(e: EtatAurore, a: ArgsVue<EtatAurore>, d: Decor): Toile {
  const { s } = a;
  const lw = Math.max(96, Math.round(s.w / (2.5 * s.dpr)));
  const lh = Math.max(40, Math.round(d.hz / (2.5 * s.dpr)));
  const b = (e.basse = toile(e.basse, lw, lh));
  // The curtains are added up in a buffer of premultiplied light, one sprite column a step.
  if (e.lumiere.length !== lw * lh * 3) e.lumiere = new Float32Array(lw * lh * 3);
  const acc = e.lumiere;
  acc.fill(0);
  const colonne = (prof: Float32Array, n: number, x: number, y0: number, h: number, op: number): void => {
    const ya = Math.max(0, Math.floor(y0));
    const yb = Math.min(lh - 1, Math.ceil(y0 + h));
    for (let y = ya; y <= yb; y++) {
      const v = (y + 0.5 - y0) / h;
      if (v < 0 || v >= 1) continue;
      const q = 4 * Math.floor(v * n);
      const o = (y * lw + x) * 3;
      acc[o] = acc[o]! + prof[q]! * op;
      acc[o + 1] = acc[o + 1]! + prof[q + 1]! * op;
      acc[o + 2] = acc[o + 2]! + prof[q + 2]! * op;
    }
  };
  const t = e.ap;
  const loud = e.aLoud;
  const hp = e.P.hp;
  const def: [number, number, number, number, number, number, number, Float32Array, boolean][] = [
    [0.7, 0.1, 0.46, 1, 0, e.aurL, 1, e.sb, true],
    [0.5, 0.085, 0.4, 0.7, 2.4, e.aurM, 1.15, e.sm, false],
    [0.31, 0.06, 0.3, 1.35, 5.1, e.aurH, 1.2, e.sh, true],
  ];
  for (let r = 0; r < 3; r++) {
    const [y0, amp, hr, vit, ph, niv, gain, spec, sym] = def[r]!;
    const haut = r === 2;
    const base = 0.05 + 0.1 * loud + (haut ? 0.95 * niv * (0.6 + 0.6 * hp) : 0.8 * niv);
    const prof = d.profils[r]!;
    for (let x = 0; x < lw; x++) {
      const u = (x + 0.5) / lw;
      const m =
        0.55 * Math.sin(4.1 * u + 0.9 * t * vit + ph) + 0.3 * Math.sin(9.3 * u - 1.3 * t * vit + 2 * ph) + 0.15 * Math.sin(17.9 * u + 2.1 * t * vit + ph);
      const yb = (y0 + amp * m) * lh;
      const env = Math.max(0, 0.55 + 0.45 * Math.sin(3.3 * u + ph + 0.23 * t) * Math.sin(1.7 * u - ph + 0.11 * t)) * Math.min(1, 7 * u, 7 * (1 - u));
      const rais = haut
        ? (0.4 + 0.6 * Math.abs(Math.sin(0.55 * x + 2.2 * t + ph) * Math.sin(0.13 * x - 1.1 * t)) ** 0.6) * (0.55 + 0.45 * e.aurH) +
          0.2 * e.aurH * Math.sin(2.7 * x - 6 * t)
        : 0.8 + (0.06 + 0.12 * e.aurH) * Math.sin(0.9 * x + 3 * t + ph) * Math.sin(0.23 * x - 1.7 * t);
      const sp = 0.4 + 0.9 * forme(spec, sym ? Math.abs(u - 0.5) * 2 : u);
      let vg = 0;
      if (r === 0) for (const v of e.surg) vg += 0.75 * v.s * (1 - v.t) * Math.exp(-90 * Math.abs(Math.abs(u - v.x) - 0.6 * v.t) ** 2);
      else if (r === 1) for (const v of e.msurg) vg += 0.7 * v.s * (1 - v.t) * Math.exp(-55 * (u - (v.x + v.d * 0.55 * v.t)) ** 2);
      else for (const v of e.hsurg) vg += 1.1 * v.s * (1 - v.t) ** 2 * Math.exp(-4000 * (u - v.x) ** 2);
      const I = (base * env * rais * sp + vg * (haut ? 1 : 0.5 + 0.5 * env)) * gain;
      if (I < 0.02) continue;
      const extra = r === 0 ? 0.35 * e.flare : r === 2 ? 0.3 * hp : 0;
      const h = lh * hr * (0.45 + 0.55 * env) * (0.62 + 0.35 * niv + 0.12 * loud + extra + (haut ? 0.7 : 0.3) * vg);
      colonne(prof, 96, x, yb - h, h, Math.min(0.8, I));
      if (r === 0) {
        const fr = (e.flare + vg - 0.5) * env;
        if (fr > 0.02) colonne(d.profilFrange, 16, x, yb - 0.12 * h, 0.16 * h, Math.min(0.8, fr));
      }
    }
  }
  if (!e.pixels || e.pixels.width !== lw || e.pixels.height !== lh) e.pixels = b.c.createImageData(lw, lh);
  const px = e.pixels.data;
  for (let i = 0, n = lw * lh; i < n; i++) {
    const r = Math.min(1, acc[3 * i]!);
    const g = Math.min(1, acc[3 * i + 1]!);
    const bl = Math.min(1, acc[3 * i + 2]!);
    const al = Math.max(r, g, bl);
    px[4 * i + 3] = Math.round(255 * al);
    if (al > 0) {
      px[4 * i] = Math.round((255 * r) / al);
      px[4 * i + 1] = Math.round((255 * g) / al);
      px[4 * i + 2] = Math.round((255 * bl) / al);
    }
  }
  b.c.putImageData(e.pixels, 0, 0);
  return b;
}

export const AURORE = vue<EtatAurore>({
  id: 'aurora',
  cle: 'viz.l.aurora',
  genre: 'scene',
  entrees: ['signal', 'spectre', 'mesures'],
  regle: false,
  palette: [
    { id: 'graves', def: (k) => mixRgb('#3dff9e', k.a, 0.25) },
    { id: 'mediums', def: (k) => mixRgb('#3fd8ff', k.a, 0.12) },
    { id: 'aigus', def: (k) => mixRgb('#ff6ad5', k.b, 0.18) },
  ],
  icone: '<path d="M3 20h18M4 16l5-5 4 3 7-6"/><path d="M5 9c3-4 5 1 8-3s4 0 6-2"/>',
  etat: creer,
  pas(a) {
    const e = a.etat;
    const { A } = a;
    const P = e.P;
    feel(A, P, a.now, a.mus.lu);
    const dt = P.dt;
    const lo = layer(A, 'aLb', 40, 250, 4, e.lo);
    const mi = layer(A, 'aLm', 250, 4000, 8, e.mi);
    const hi = layer(A, 'aLh', 4000, 16000, 4, e.hi);
    const suivre = (x: number, cible: number, up: number, down: number): number => x + (cible - x) * vers(cible > x ? up : down, dt);
    e.aurL = suivre(e.aurL, gate(lo), 0.35, 0.12);
    e.aurM = suivre(e.aurM, gate(mi), 0.35, 0.1);
    e.aurH = suivre(e.aurH, gate(hi), 0.5, 0.15);
    formes(A, e.sb, e.rb, 35, 250, dt);
    formes(A, e.sm, e.rm, 250, 4000, dt);
    formes(A, e.sh, e.rh, 4000, 16000, dt);
    e.aLoud = P.loud;
    e.ap += (0.0025 + 0.004 * P.loud + 0.003 * Math.max(e.aurM, e.aurH)) * dt;
    e.flare = P.boom ? Math.max(e.flare, Math.min(1, (0.55 + 0.35 * P.kick) * (0.4 + 0.6 * P.loud))) : e.flare * 0.9 ** dt;
    hitsHM(A, P, a.now);
    if (P.boom) e.surg.push({ x: 0.5 + (Math.random() - 0.5) * 0.1, t: 0, s: Math.min(1, 0.5 + 0.4 * P.kick), d: 0 });
    if (P.mo > 0) e.msurg.push({ x: 0.2 + 0.6 * Math.random(), t: 0, s: P.mo, d: Math.random() < 0.5 ? -1 : 1 });
    if (P.ho > 0.25) {
      const n = 2 + Math.round(4 * P.ho);
      for (let i = 0; i < n; i++) e.hsurg.push({ x: 0.06 + 0.88 * Math.random(), t: 0, s: Math.min(1, 0.55 + P.ho) * (0.6 + 0.4 * Math.random()), d: 0 });
    }
    vieillir(e.surg, 0.03, dt, 12);
    vieillir(e.msurg, 0.022, dt, 10);
    vieillir(e.hsurg, 0.065, dt, 48);
    e.pas += dt;
  },
  dessin(c, a) {
    const e = a.etat;
    const { s, A } = a;
    const w = s.w;
    const H = s.lanesH;
    if (w < 2 || H < 2) return;
    const d = decor(e, a);
    const hz = d.hz;
    const u = s.dpr;
    c.save();
    c.beginPath();
    c.rect(0, 0, w, H);
    c.clip();
    c.drawImage(d.ciel.cv, 0, 0);
    // Stars.
    const et = d.etoiles;
    c.fillStyle = '#ffffff';
    for (let i = 0; i < et.length; i += 3) {
      const m = et[i + 2]!;
      const op = Math.min(1, (0.1 + 0.55 * m * m) * (0.6 + 0.4 * Math.sin(0.05 * e.pas + 60 * m)) + (0.3 * e.aurH + 0.3 * e.P.hp) * m);
      if (op < 0.02) continue;
      const t = (m > 0.93 ? 1.8 : m > 0.7 ? 1.2 : 0.8) * u;
      c.globalAlpha = op;
      c.fillRect(et[i]! - t / 2, et[i + 1]! - t / 2, t, t);
    }
    c.globalAlpha = 1;
    // The curtains, softened, then their glow.
    const b = rideaux(e, a, d);
    const f = (e.floue = toile(e.floue, b.cv.width, b.cv.height));
    f.c.clearRect(0, 0, f.cv.width, f.cv.height);
    dessinerAvecEffets(f.c, b.cv, { flou: 1.1 });
    // The glow, a wider and fainter copy, added at the buffer's size: one enlargement to the panel.
    const fw = f.cv.width;
    const fh = f.cv.height;
    f.c.globalCompositeOperation = 'lighter';
    f.c.globalAlpha = 0.3 + 0.12 * e.flare;
    f.c.drawImage(b.cv, 0, 0, fw, fh, -0.03 * fw, -0.03 * fh, 1.09 * fw, 1.09 * fh);
    f.c.globalAlpha = 1;
    f.c.globalCompositeOperation = 'source-over';
    c.imageSmoothingEnabled = true;
    c.globalCompositeOperation = 'lighter';
    c.drawImage(f.cv, 0, 0, fw, fh, 0, 0, w, hz);
    c.globalAlpha = Math.min(0.16, 0.03 + 0.04 * A.e + 0.06 * e.flare + 0.04 * e.aurM);
    const gs = c.createLinearGradient(0, 0.35 * hz, 0, hz);
    gs.addColorStop(0, rgba(d.vert, 0));
    gs.addColorStop(1, rgba(d.vert, 1));
    c.fillStyle = gs;
    c.fillRect(0, 0.35 * hz, w, 0.65 * hz);
    c.globalAlpha = 1;
    c.globalCompositeOperation = 'source-over';
    c.drawImage(d.monts.cv, 0, 0);
    // Rim light on the ridges.
    c.globalCompositeOperation = 'lighter';
    c.strokeStyle = d.vert;
    c.lineWidth = 1.2 * u;
    const rim = 0.06 + 0.25 * e.flare + 0.1 * A.e + 0.12 * e.aurM + 0.08 * e.aurH;
    d.cretes.forEach((p, i) => {
      c.globalAlpha = clamp01(rim * (i === 0 ? 1 : 0.45));
      c.stroke(p);
    });
    c.globalAlpha = 1;
    c.globalCompositeOperation = 'source-over';
    // The lake: dark water, then the sky reflected row by row.
    const lac = H - hz;
    c.fillStyle = sombre(d.fond, 0.45);
    c.fillRect(0, hz, w, lac);
    // One copy of the sky at half size, read row by row: no copy of the whole panel per row.
    const q = 0.5;
    const src = (e.ciel2 = toile(e.ciel2, Math.max(1, Math.round(q * w)), Math.max(1, Math.round(q * hz))));
    src.c.clearRect(0, 0, src.cv.width, src.cv.height);
    src.c.drawImage(c.canvas, 0, 0, w, hz, 0, 0, src.cv.width, src.cv.height);
    const rang = Math.max(1, Math.round(1.5 * u));
    const cc = Math.max(0, (hz - 1 - 0.08 * hz - 1.25 * lac) / (0.3 * lac) ** 2);
    for (let y = 0; y < lac; y += rang) {
      const k = y / lac;
      const dd = Math.max(0, y - 0.7 * lac);
      const sy = Math.max(1, hz - 1 - 1.25 * y - cc * dd * dd);
      const sy2 = Math.max(0, hz - 1 - 1.25 * (y + rang) - cc * Math.max(0, y + rang - 0.7 * lac) ** 2);
      const hh = Math.max(1, sy - sy2);
      const dx = (Math.sin(0.12 * y + 0.07 * e.pas) * (1 + 7 * k) + 3 * k * Math.sin(0.031 * y - 0.03 * e.pas)) * u;
      c.globalAlpha = k < 0.7 ? 0.55 * (1 - 0.75 * k) : 0.261 + 0.2 * Math.min(1, (k - 0.7) / 0.2);
      c.drawImage(src.cv, 0, q * Math.max(0, sy - hh), src.cv.width, Math.max(1, q * hh), dx, hz + y, w, rang);
    }
    c.globalAlpha = 1;
    c.fillStyle = sombre(d.fond, 0.7);
    c.fillRect(0, hz - u, w, 2 * u);
    // Grain and vignette, made once with the scenery.
    c.drawImage(d.voile.cv, 0, 0);
    c.restore();
  },
  fin(e) {
    e.decor = null;
    e.basse = null;
    e.floue = null;
    e.ciel2 = null;
    e.pixels = null;
  },
});

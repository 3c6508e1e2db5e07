// Lucioles: a meadow at night at the edge of a wood. A note lights a firefly of its
// colour while it lasts (pitch: low and near at the bottom, high and far at the top;
// circle of fifths: left to right; balance: a little sideways), and the light spreads to
// neighbours of its colour while the note holds; a drum hit sends a pressure wave that
// bends the grass and flashes the fireflies white. Silence puts the light out. Screen
// positions are shares of the panel (y downwards); times in seconds.
//
// Quality (the GL service's level `q`): the light image is max(320, w / 1.5) wide times
// the level's render scale, its halo takes borne(6, q.flous) blur rounds and at most
// borne(512, q.classes) lit fireflies are added a frame. At the top level: the full
// image, 6 rounds, 512 points.

import { borne, VS_PLEIN, type Pret, type SourcesProgramme } from '../gl/index.ts';
import { quinte, vzxBruit, vzxClamp, vzxMixOk, vzxRnd, type FrameViz } from '../commun/index.ts';
import { vueModule, vzxToile, type ToileModule } from './module.ts';
import { avecGel, emprunter, exposerEssai, halo, lierTexture, programmes, rendreGl, vers, effacer, type GlModule } from './modules_gl.ts';

const N = 320;
const HORIZON = 0.55;

interface Luciole {
  x: number;
  y: number;
  z: number;
  vx: number;
  vy: number;
  fl: number;
  wv: number;
  pc: number;
  p: number;
  cible: number;
  fin: number;
  gen: number;
  genMax: number;
  relais: number;
}

interface Onde {
  x: number;
  y: number;
  r: number;
  v: number;
  f: number;
  l: number;
  rMax: number;
  graine: number;
}

interface EtatLucioles {
  rnd: () => number;
  l: Luciole[];
  ptr: number;
  t: number;
  tPrec: number;
  son: number;
  rapide: Float32Array;
  lent: Float32Array;
  live: Float32Array;
  ciel: number;
  disso: number;
  clarte: number;
  acid: number;
  l1: number;
  l2: number;
  tourb: number;
  teinte: number;
  flux: number;
  bas: number;
  haut: number;
  ondes: Onde[];
  /** Tree line: the height (share) of the wood's top at 400 places across. */
  profil: Float32Array;
  decor: ToileModule | null;
  decorCle: string;
  /** Play time since the light was last faded. */
  fondu: number;
  /** The light image is to be cleared at the next drawing (a seek). */
  eteindre: boolean;
  herbes: Float32Array;
  g: GlModule | null;
  dernierGl: boolean;
  cote: number;
  pts: Float32Array;
  /** Seeks seen, and the fireflies still lit at the end of the last one's step (for the tests). */
  sauts: number;
  apresSaut: number;
}

function etat(): EtatLucioles {
  const rnd = vzxRnd(911);
  const l: Luciole[] = [];
  for (let i = 0; i < N; i++) {
    const z = rnd();
    l.push({ x: rnd(), y: 0.95, z, vx: 0, vy: 0, fl: 0, wv: 0, pc: i % 12, p: 60, cible: 0, fin: 0, gen: 0, genMax: 0, relais: Infinity });
  }
  const profil = new Float32Array(400);
  for (let i = 0; i < 400; i++) {
    const u = i / 400;
    // Broad-leaved crowns from noise at several scales, with stepped firs here and there.
    let hgt = 0.3 + 0.06 * vzxBruit(u * 3, 0.5) + 0.03 * vzxBruit(u * 11, 1.5) + 0.012 * vzxBruit(u * 40, 2.5);
    for (let k = 0; k < 11; k++) {
      const c = (k + 0.5) / 11 + 0.03 * Math.sin(k * 7.1);
      const d = Math.abs(u - c);
      const cime = 0.17 + 0.06 * (0.5 + 0.5 * Math.sin(k * 3.7));
      if (d < 0.02) hgt = Math.min(hgt, cime + d * 6 + 0.008 * (Math.floor(d * 300) % 2));
    }
    profil[i] = hgt;
  }
  const herbes = new Float32Array(130 * 3);
  for (let i = 0; i < 130; i++) herbes.set([rnd(), 0.03 + 0.05 * rnd() * (rnd() < 0.3 ? 1.3 : 1), rnd() * 6.28], i * 3);
  return {
    rnd,
    l,
    ptr: 0,
    t: 0,
    tPrec: NaN,
    son: 0,
    rapide: new Float32Array(12),
    lent: new Float32Array(12),
    live: new Float32Array(12),
    ciel: 0,
    disso: 0,
    clarte: 0,
    acid: 0.3,
    l1: 0,
    l2: 0,
    tourb: 0,
    teinte: 0,
    flux: 0,
    bas: 50,
    haut: 76,
    ondes: [],
    profil,
    decor: null,
    decorCle: '',
    fondu: 0,
    eteindre: false,
    herbes,
    g: null,
    dernierGl: false,
    cote: 0,
    pts: new Float32Array(512 * 8),
    sauts: 0,
    apresSaut: 0,
  };
}

/** The highest place a firefly at screen x may fly: under the wood's top, 1.2 % below it. */
const plafond = (S: EtatLucioles, x: number): number => S.profil[Math.max(0, Math.min(399, Math.floor(x * 400)))]! + 0.012;

function allumer(S: EtatLucioles, pc: number, p: number, force: number, fin: number, pan: number, parent: Luciole | null): void {
  // Among 28 candidates, the first that is off, else the weakest.
  let pick: Luciole | null = null;
  let faible: Luciole | null = null;
  for (let k = 0; k < 28; k++) {
    S.ptr = (S.ptr + 7) % N;
    const f = S.l[S.ptr]!;
    if (f.fin <= S.t && f.fl < 0.03) {
      pick = f;
      break;
    }
    if (!faible || f.fl < faible.fl) faible = f;
  }
  const f = pick ?? faible!;
  const r = S.rnd;
  if (parent) {
    const a = r() * 2 * Math.PI;
    const d = 0.045 + 0.05 * r();
    f.x = parent.x + Math.cos(a) * d * 0.6;
    f.y = vzxClamp(parent.y + Math.sin(a) * d, 0.05, 0.98);
    f.z = vzxClamp(parent.z + (r() - 0.5) * 0.08, 0.02, 1);
    f.vx = parent.vx;
    f.vy = parent.vy;
  } else {
    if (p < S.bas) S.bas += (p - S.bas) * 0.5;
    if (p > S.haut) S.haut += (p - S.haut) * 0.5;
    const u = vzxClamp((p - S.bas) / Math.max(12, S.haut - S.bas));
    f.y = 0.95 - 0.43 * u + (r() - 0.5) * 0.03;
    f.z = vzxClamp(0.9 - 0.82 * u + (r() - 0.5) * 0.1, 0.02, 1);
    f.x = 0.06 + (0.88 * (quinte(pc) + 0.5)) / 12 + 0.05 * pan + (r() - 0.5) * 0.035;
    f.vx = f.vy = 0;
  }
  const sol = HORIZON + 0.44 * f.z;
  f.y = Math.max(f.y, plafond(S, f.x));
  if (f.y > sol) f.y = sol - 0.005;
  f.pc = pc;
  f.p = p;
  f.cible = force;
  f.fl = Math.max(0.5 * f.fl, 0.15);
  f.fin = fin;
  f.gen = parent ? parent.gen + 1 : 0;
  f.genMax = parent ? parent.genMax : Math.round(2 + 5 * Math.min(1, force));
  f.relais = S.t + 0.09 + 0.08 * r();
}

function pas(S: EtatLucioles, F: FrameViz): void {
  // Under automation, the state that plays is the one the window tests read.
  if (F.playing) exposerEssai('lucioles', S);
  const dt = Math.min(0.05, F.dt);
  const saut = !Number.isNaN(S.tPrec) && (F.t < S.tPrec - 0.3 || F.t > S.tPrec + 2);
  S.tPrec = F.t;
  S.t += dt;
  if (saut) {
    // A seek ends every note and wave, and the lit spots go out at once.
    for (const f of S.l) {
      f.fin = 0;
      f.fl = f.wv = f.cible = 0;
    }
    S.ondes.length = 0;
    S.eteindre = true;
  }
  const son = Math.min(1, F.son * (0.35 + 0.65 * F.loud));
  S.son += (son - S.son) * Math.min(1, 1.5 * dt);
  // Harmony.
  const h = new Float32Array(12);
  const an = F.an;
  const sonnent: number[] = [];
  if (an.ok) {
    for (const e of an.act) if (e.k !== 1 && e.pc >= 0) h[e.pc] = Math.max(h[e.pc]!, 0.4 + 0.6 * e.s);
    for (let k = 0; k < 12; k++) if (h[k]! > 0.2) sonnent.push(k);
  } else if (F.chroma) {
    for (let k = 0; k < 12; k++) {
      h[k] = F.chroma[k]! ** 1.5 * F.son;
      if (h[k]! > 0.3) sonnent.push(k);
    }
  }
  let diff = 0;
  let tot = 0;
  for (let k = 0; k < 12; k++) {
    const r = S.rapide[k]!;
    S.rapide[k] = r + (h[k]! - r) * Math.min(1, (h[k]! > r ? 14 : 3) * dt);
    S.lent[k] = S.lent[k]! + (S.rapide[k]! - S.lent[k]!) * Math.min(1, 1.2 * dt);
    diff += Math.abs(S.rapide[k]! - S.lent[k]!);
    tot += S.rapide[k]! + S.lent[k]!;
  }
  S.ciel += (4 * Math.max(0, diff / Math.max(1e-6, tot) - 0.04) + 2 * S.tourb) * dt;
  let d = 0;
  for (let i = 0; i < sonnent.length; i++)
    for (let j = i + 1; j < sonnent.length; j++) {
      const iv = Math.min((sonnent[j]! - sonnent[i]! + 12) % 12, (sonnent[i]! - sonnent[j]! + 12) % 12);
      d += iv === 1 ? 0.45 : iv === 6 ? 0.3 : iv === 2 ? 0.12 : 0;
    }
  S.disso += (Math.min(1, d) - S.disso) * Math.min(1, 4 * dt);
  S.clarte += (Math.min(1, 1.4 * F.hp) - S.clarte) * Math.min(1, 3 * dt);
  const ci = 0.3 + 0.7 * S.son;
  S.acid += (ci - S.acid) * Math.min(1, (ci > S.acid ? 0.9 : 0.35) * dt);
  S.l1 += (F.loud - S.l1) * Math.min(1, 4 * dt);
  S.l2 += (F.loud - S.l2) * Math.min(1, 0.5 * dt);
  const monte = Math.max(0, S.l1 - S.l2 - 0.02);
  S.tourb *= Math.exp(-dt / 0.8);
  S.teinte += (S.son * (0.3 + 2.2 * S.acid) + 9 * monte) * dt;
  S.flux += (S.son * (0.25 + 1.1 * S.acid) + 3 * S.tourb) * dt;
  // Notes.
  if (an.ok) {
    for (const e of an.nouv) if (e.k !== 1 && e.pc >= 0) allumer(S, e.pc, e.p, Math.min(1.25, 0.35 + 0.9 * e.s), S.t + Math.max(0.1, e.d), e.pan, null);
  } else
    for (let k = 0; k < 12; k++) {
      const v = F.chroma ? F.chroma[k]! ** 1.5 * F.son : 0;
      if (v > 0.45 && S.live[k]! <= 0.45) allumer(S, k, 60 + k, Math.min(1.25, 0.35 + 0.9 * v), S.t + 0.4, F.balance, null);
      S.live[k] = v;
    }
  // Relays.
  for (const f of S.l) {
    if (f.relais > S.t) continue;
    f.relais = Infinity;
    if (f.fin <= S.t || f.gen >= f.genMax) continue;
    const n = f.gen <= 1 ? 2 : 1;
    for (let i = 0; i < n; i++) if (S.rnd() < 0.92 - 0.55 * S.disso) allumer(S, f.pc, f.p, 0.84 * f.cible, f.fin, 0, f);
  }
  // Drum waves.
  const onde = (q: number, s: number): void => {
    if (S.ondes.length >= 24) S.ondes.shift();
    const y = [1.03, 0.66, 0.3][q]!;
    S.ondes.push({
      x: 0.5,
      y,
      r: 0,
      v: [1.05, 1.45, 2.1][q]!,
      f: s * [1, 0.8, 0.45][q]!,
      l: [0.13, 0.09, 0.05][q]!,
      rMax: [1.6, 1.05, 0.6][q]!,
      graine: Math.floor(S.rnd() * 10),
    });
  };
  if (an.ok) for (const c of an.coups) onde(c.q, c.s);
  else if (F.boom) onde(0, 0.6 + 0.4 * F.hit);
  for (let i = S.ondes.length - 1; i >= 0; i--) {
    const o = S.ondes[i]!;
    o.r += o.v * dt;
    if (o.r > o.rMax) S.ondes.splice(i, 1);
  }
  // Each firefly.
  for (let i = 0; i < N; i++) {
    const f = S.l[i]!;
    if (f.fin > S.t) f.fl += (f.cible - f.fl) * Math.min(1, 22 * dt);
    else f.fl *= Math.exp(-dt / 0.32);
    const nx = vzxBruit(f.x * 3, f.y * 3, S.flux * 0.3) * 0.016 * S.son;
    const ny = vzxBruit(f.x * 3 + 9, f.y * 3, S.flux * 0.3) * 0.012 * S.son - (f.fl < 0.03 ? (1 - S.son) * 0.02 : 0);
    f.vx += (nx - f.vx) * Math.min(1, 1.5 * dt);
    f.vy += (-ny - f.vy) * Math.min(1, 1.5 * dt);
    let jx = 0;
    let jy = 0;
    if (f.fl > 0.03 && S.disso > 0.05) {
      jx = (S.rnd() - 0.5) * 0.004 * S.disso;
      jy = (S.rnd() - 0.5) * 0.004 * S.disso;
    }
    f.x = (((f.x + f.vx * dt + jx) % 1) + 1) % 1;
    const sol = HORIZON + 0.44 * f.z;
    f.y = vzxClamp(f.y + f.vy * dt + jy, plafond(S, f.x), sol);
    f.wv *= Math.exp(-dt / 0.09);
    for (const o of S.ondes) {
      const dd = Math.abs(Math.hypot((f.x - o.x) * (F.w / F.h), f.y - o.y) - o.r);
      if (dd < 0.6 * o.l && (i + o.graine) % 10 < 3) f.wv = Math.max(f.wv, o.f * (1 - dd / (0.6 * o.l)) * (0.2 + 0.25 * f.z));
    }
  }
  if (F.playing) S.fondu += dt;
  if (saut) {
    S.sauts++;
    S.apresSaut = S.l.filter((f) => f.fl > 0.03).length;
  }
}

const SOURCES = {
  fondu: {
    nom: 'lucioles.fondu',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D src;
uniform float k, dt, flux, vitesse, rot;
out vec4 o;
void main() {
  // A divergence-free current of four slow waves (the curl of a stream function).
  vec2 p = uv * vec2(3.0, 2.0);
  float e = 0.002;
  float s0 = sin(p.x * 1.3 + flux) * cos(p.y * 1.7 - 0.7 * flux) + 0.5 * sin(p.x * 2.9 - 1.3 * flux + p.y * 2.1) + 0.35 * cos(p.y * 3.7 + 0.9 * flux) + 0.25 * sin((p.x + p.y) * 4.3 + flux);
  float sx = sin((p.x + e) * 1.3 + flux) * cos(p.y * 1.7 - 0.7 * flux) + 0.5 * sin((p.x + e) * 2.9 - 1.3 * flux + p.y * 2.1) + 0.35 * cos(p.y * 3.7 + 0.9 * flux) + 0.25 * sin((p.x + e + p.y) * 4.3 + flux);
  float sy = sin(p.x * 1.3 + flux) * cos((p.y + e) * 1.7 - 0.7 * flux) + 0.5 * sin(p.x * 2.9 - 1.3 * flux + (p.y + e) * 2.1) + 0.35 * cos((p.y + e) * 3.7 + 0.9 * flux) + 0.25 * sin((p.x + p.y + e) * 4.3 + flux);
  vec2 v = vec2(sy - s0, -(sx - s0)) / e * vitesse * 0.02;
  vec3 c = texture(src, uv - v * dt).rgb * k;
  // Hue rotation about the grey axis.
  float cs = cos(rot), sn = sin(rot);
  vec3 g = vec3(dot(c, vec3(0.333333)));
  vec3 d = c - g;
  vec3 ax = normalize(vec3(1.0));
  c = g + d * cs + cross(ax, d) * sn;
  // Bounded, so that a long note's light fades as fast as a short one's.
  o = vec4(clamp(c, vec3(0.0), vec3(2.0)), 1.0);
}`,
  },
  points: {
    nom: 'lucioles.points',
    vs: `#version 300 es
layout(location = 0) in vec4 pt;
layout(location = 1) in vec4 coul;
uniform float H;
out vec4 c;
out float pres;
void main() {
  float z = pt.z, b = pt.w;
  float taille = z <= 0.8 ? H * (0.005 + 0.011 * z) : H * (0.012 + 0.035 * (z - 0.8) / 0.2);
  taille *= (0.5 + 0.65 * min(1.0, b)) * 2.0;
  pres = z <= 0.8 ? 0.0 : 1.0;
  c = coul;
  gl_Position = vec4(pt.x * 2.0 - 1.0, 1.0 - pt.y * 2.0, 0.0, 1.0);
  gl_PointSize = max(1.5, taille);
}`,
    fs: `#version 300 es
precision highp float;
in vec4 c;
in float pres;
out vec4 o;
void main() {
  float r = length(gl_PointCoord * 2.0 - 1.0);
  if (r >= 1.0) discard;
  // Far: a soft point; near: a lens disc with a bright rim.
  float a = pres < 0.5 ? exp(-r * r * 5.0) : 0.6 + 0.4 * smoothstep(0.75, 0.95, r);
  o = vec4(c.rgb * c.a * a, 1.0);
}`,
  },
  image: {
    nom: 'lucioles.image',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D lum, hal;
uniform float clarte, frange, sombre;
out vec4 o;
void main() {
  vec3 l = texture(lum, uv).rgb * 1.1;
  vec2 d = uv - 0.5;
  vec3 h = vec3(texture(hal, 0.5 + d * (1.0 + frange)).r, texture(hal, uv).g, texture(hal, 0.5 + d * (1.0 - frange)).b);
  vec3 c = l + h * (1.75 - 0.8 * clarte);
  float m = max(c.r, max(c.g, c.b));
  vec3 t = m > 1e-5 ? c / m * (1.0 - exp(-1.3 * m)) : vec3(0.0);
  // Dark: light added to the meadow; light theme: coloured ink multiplied into it.
  o = sombre > 0.5 ? vec4(t, 1.0) : vec4(vec3(1.0) - (vec3(1.0) - c / max(m, 1e-5)) * (1.0 - exp(-1.3 * m)) * 0.85, 1.0);
}`,
  },
} satisfies Record<string, SourcesProgramme>;

function peindreDecor(S: EtatLucioles, F: FrameViz): void {
  const c = F.col;
  const cle = `${F.w}x${F.h}|${c.bg}|${c.a}|${c.b}|${c.dark}`;
  if (S.decor && S.decorCle === cle) return;
  S.decorCle = cle;
  S.decor = vzxToile(S.decor, F.w, F.h);
  const x = S.decor.x;
  if (!x) return;
  const w = F.w;
  const h = F.h;
  const g = x.createLinearGradient(0, 0, 0, HORIZON * h);
  if (c.dark) {
    g.addColorStop(0, vzxMixOk(c.bg, '#000000', 0.45));
    g.addColorStop(1, vzxMixOk(vzxMixOk(c.bg, '#000000', 0.2), c.b, 0.3));
  } else {
    g.addColorStop(0, vzxMixOk(vzxMixOk(c.bg, '#ffffff', 0.5), c.b, 0.25));
    g.addColorStop(1, vzxMixOk(vzxMixOk(c.bg, '#ffffff', 0.6), c.a, 0.25));
  }
  x.fillStyle = g;
  x.fillRect(0, 0, w, h);
  // The moon behind a veil.
  const mx = 0.8 * w;
  const my = 0.13 * h;
  const halo = x.createRadialGradient(mx, my, 0, mx, my, 0.42 * h);
  halo.addColorStop(0, c.dark ? 'rgba(235,235,255,0.22)' : 'rgba(255,255,255,0.5)');
  halo.addColorStop(1, 'rgba(235,235,255,0)');
  x.fillStyle = halo;
  x.fillRect(mx - 0.42 * h, my - 0.42 * h, 0.84 * h, 0.84 * h);
  x.fillStyle = c.dark ? '#e8e8f0' : '#ffffff';
  x.beginPath();
  x.arc(mx, my, Math.max(1.5, 0.016 * h), 0, 2 * Math.PI);
  x.fill();
  // Stars (dark only).
  if (c.dark) {
    const r = vzxRnd(160);
    for (let i = 0; i < 160; i++) {
      x.fillStyle = vzxMixOk('#ffffff', c.notes[i % 12] ?? c.a, 0.5);
      x.globalAlpha = 0.3 + 0.5 * r();
      x.fillRect(r() * w, r() * HORIZON * h * 0.9, 1, 1);
    }
    x.globalAlpha = 1;
  }
  // The wood, then the meadow darker towards the viewer.
  const bois = c.dark ? vzxMixOk(c.bg, '#000000', 0.7) : vzxMixOk(c.bg, c.b, 0.45);
  x.fillStyle = bois;
  x.beginPath();
  x.moveTo(0, HORIZON * h);
  for (let i = 0; i < 400; i++) x.lineTo((i / 399) * w, S.profil[i]! * h);
  x.lineTo(w, HORIZON * h + 2);
  x.lineTo(0, HORIZON * h + 2);
  x.fill();
  const pre = x.createLinearGradient(0, HORIZON * h, 0, h);
  pre.addColorStop(0, c.dark ? vzxMixOk(c.bg, '#000000', 0.55) : vzxMixOk(c.bg, c.a, 0.2));
  pre.addColorStop(1, c.dark ? vzxMixOk(c.bg, '#000000', 0.8) : vzxMixOk(c.bg, c.b, 0.3));
  x.fillStyle = pre;
  x.fillRect(0, HORIZON * h, w, h);
}

/** The screen place of a firefly: its share positions (the fireflies live in screen shares). */
function allumes(S: EtatLucioles, F: FrameViz, max: number): number {
  let n = 0;
  const c = F.col;
  for (const f of S.l) {
    if (n >= max) break;
    const b = Math.max(f.fl, f.wv);
    if (b < 0.02) continue;
    const o = n * 8;
    const rgb = c.notesRgb[f.pc] ?? [200, 200, 200];
    const blanc = Math.min(1, f.wv / Math.max(1e-6, b));
    S.pts[o] = f.x;
    S.pts[o + 1] = f.y;
    S.pts[o + 2] = f.z;
    S.pts[o + 3] = b;
    for (let k = 0; k < 3; k++) S.pts[o + 4 + k] = ((rgb[k]! / 255) * (1 - blanc) + blanc) * 1.6;
    S.pts[o + 7] = (f.z <= 0.8 ? 0.9 : 0.1 * (1 - 0.35 * S.acid)) * Math.min(1, b);
    n++;
  }
  return n;
}

function dessinGl(p: Pret, S: EtatLucioles, F: FrameViz, dt: number): void {
  const progs = programmes(p, SOURCES);
  if (!progs) throw new Error('compile');
  const g = S.g!;
  const gl = p.gl;
  const q = g.e.qualite;
  const lw = Math.max(80, Math.round(Math.max(320, F.w / 1.5) * q.echelle));
  const lh = Math.max(40, Math.round((lw * F.h) / F.w));
  const neuf = !g.cibles.a(p, 'lum0');
  const lum = [g.cibles.prendre(p, 'lum0', lw, lh), g.cibles.prendre(p, 'lum1', lw, lh)];
  if (neuf || S.eteindre) {
    S.eteindre = false;
    for (const c of lum) effacer(gl, c);
  }
  // Trails of 0.32 + 0.45 intensity seconds, shorter as the sound goes (the meadow goes
  // dark with its fireflies in silence).
  const tau = (0.32 + 0.45 * S.acid) * (0.25 + 0.75 * S.son);
  if (dt > 0) {
    // The previous light fades, drifts and turns in hue (play time only: paused, it stays).
    const pf = progs.fondu;
    const src = lum[S.cote]!;
    S.cote = 1 - S.cote;
    vers(p, lum[S.cote]!, pf);
    lierTexture(gl, pf, 'src', 0, src.tex);
    gl.uniform1f(pf.lieu('k'), Math.exp(-dt / tau));
    gl.uniform1f(pf.lieu('dt'), dt);
    gl.uniform1f(pf.lieu('flux'), S.flux);
    gl.uniform1f(pf.lieu('vitesse'), (0.06 + 0.1 * S.acid + 0.35 * S.tourb) * S.son);
    gl.uniform1f(pf.lieu('rot'), dt * (S.son * (0.3 + 2.2 * S.acid)) * 0.2);
    p.plein();
    const n = allumes(S, F, borne(512, q.classes));
    if (n && F.playing) {
      const pp = progs.points;
      vers(p, lum[S.cote]!, pp);
      const buf = (g as GlModule & { vbo?: WebGLBuffer }).vbo ?? gl.createBuffer()!;
      (g as GlModule & { vbo?: WebGLBuffer }).vbo = buf;
      gl.bindBuffer(gl.ARRAY_BUFFER, buf);
      // Intensity × (0.32 / tau)^0.75 and the frame's share, folded into the colour's weight.
      const k = Math.min(1, 30 * dt + 0.2) * (0.32 / tau) ** 0.75;
      const d = S.pts.slice(0, n * 8);
      for (let i = 0; i < n; i++) d[i * 8 + 7] = d[i * 8 + 7]! * k;
      gl.bufferData(gl.ARRAY_BUFFER, d, gl.STREAM_DRAW);
      gl.enableVertexAttribArray(0);
      gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 32, 0);
      gl.enableVertexAttribArray(1);
      gl.vertexAttribPointer(1, 4, gl.FLOAT, false, 32, 16);
      gl.uniform1f(pp.lieu('H'), lh);
      gl.enable(gl.BLEND);
      gl.blendFunc(gl.ONE, gl.ONE);
      gl.drawArrays(gl.POINTS, 0, n);
      gl.disable(gl.BLEND);
      gl.disableVertexAttribArray(0);
      gl.disableVertexAttribArray(1);
    }
  }
  const cur = lum[S.cote]!;
  const ha = g.cibles.prendre(p, 'haloA', Math.max(16, lw / 3), Math.max(16, lh / 3));
  const hb = g.cibles.prendre(p, 'haloB', ha.l, ha.h);
  halo(p, cur.tex, lw, lh, 1.5, ha, hb, borne(6, q.flous));
  const pi = progs.image;
  vers(p, null, pi);
  lierTexture(gl, pi, 'lum', 0, cur.tex);
  lierTexture(gl, pi, 'hal', 1, ha.tex);
  gl.uniform1f(pi.lieu('clarte'), S.clarte);
  gl.uniform1f(pi.lieu('frange'), 0.01 * S.acid);
  gl.uniform1f(pi.lieu('sombre'), F.col.dark ? 1 : 0);
  p.plein();
}

function dessin(cv: unknown, S: EtatLucioles, F: FrameViz): void {
  const c = cv as CanvasRenderingContext2D;
  const col = F.col;
  peindreDecor(S, F);
  if (S.decor) c.drawImage(S.decor, 0, 0);
  const w = F.w;
  const h = F.h;
  // Far grass bending under the passing waves.
  const ondes = S.ondes;
  const pli = (x: number, y: number): number => {
    let b = 0;
    for (const o of ondes) {
      const dx = x - o.x;
      const dd = Math.hypot(dx * (w / h), y - o.y);
      b += o.f * Math.exp(-(((dd - o.r) / o.l) ** 2)) * Math.sign(dx) * Math.min(1, Math.abs(dx) / 0.05 + 0.3) * 0.045;
    }
    return b;
  };
  const dt = S.fondu;
  S.fondu = 0;
  let fait = false;
  if (S.g) {
    c.globalCompositeOperation = col.dark ? 'lighter' : 'multiply';
    try {
      fait = S.g.e.peindre(c, 0, 0, w, h, (p) => dessinGl(p, S, F, dt));
    } catch (e) {
      if ((e as Error).message !== 'compile') throw e;
    }
    c.globalCompositeOperation = 'source-over';
  }
  S.dernierGl = fait;
  if (!fait) {
    // Without WebGL: squares in the note colours (white while flashing).
    c.globalCompositeOperation = col.dark ? 'lighter' : 'source-over';
    for (const f of S.l) {
      const b = Math.max(f.fl, f.wv);
      if (b < 0.02) continue;
      const r = h * (0.003 + 0.008 * f.z * f.z) * (1 + b);
      c.fillStyle = f.wv > f.fl ? '#ffffff' : (col.notes[f.pc] ?? col.a);
      c.globalAlpha = Math.min(1, b);
      c.fillRect(f.x * w - r, f.y * h - r, 2 * r, 2 * r);
    }
    c.globalAlpha = 1;
    c.globalCompositeOperation = 'source-over';
  }
  // The near grass in front of the light, and a ground strip.
  c.strokeStyle = col.dark ? vzxMixOk(col.bg, '#000000', 0.75) : vzxMixOk(col.bg, col.b, 0.5);
  c.lineWidth = Math.max(1, F.dpr);
  c.beginPath();
  for (let i = 0; i < 130; i++) {
    const x = S.herbes[i * 3]!;
    const hh = S.herbes[i * 3 + 1]!;
    const b = pli(x, 0.98) + 0.01 * Math.sin(S.t * 1.3 + S.herbes[i * 3 + 2]!);
    c.moveTo(x * w, h);
    c.quadraticCurveTo(x * w, (1 - hh / 2) * h, (x + b * 2) * w, (1 - hh) * h);
  }
  c.stroke();
  c.fillStyle = c.strokeStyle;
  c.fillRect(0, h * 0.985, w, h * 0.015);
}

export const LUCIOLES = vueModule<EtatLucioles>({
  id: 'lucioles',
  notes: true,
  vignette: true,
  icon: '<path d="M3 20h18M5 20c1-3 1-5 0-7M19 20c-1-3-1-5 0-7"/><circle cx="9" cy="9" r="1.5"/><circle cx="15" cy="6" r="1"/><circle cx="13" cy="13" r="1.2"/>',
  palette: [
    { id: 'lucioles', cible: 'notes' },
    { id: 'ciel', cible: 'b' },
  ],
  etat,
  init: (S) => {
    S.g ??= emprunter('lucioles');
  },
  pas,
  dessin: avecGel(dessin),
  taille: (S) => {
    S.decorCle = '';
    S.eteindre = true;
  },
  fin: (S) => {
    rendreGl(S.g);
    S.g = null;
  },
});

// Fentes: Young's double slit seen from the side. The sounding notes arrive from the
// left as plane waves of their colours (long waves for low notes), pass two slits and
// make the two-wave fan behind them; the plate on the right receives the light photon
// by photon, drawn at random along the same intensity. Drum hits are particles that
// stop at the slits and land straight on the plate, blurring the fringes a moment.
// Lengths are in image heights (y downwards), times in seconds.
//
// Quality (the GL service's level `q`): the field and the plate are drawn at the level's
// render scale; only the classes that sound are looped over, at most borne(12,
// q.classes) of them, the strongest first; the halo takes borne(5, q.flous) blur rounds.
// At the top level that is the full setting: 12 classes, 5 rounds, full size.

import { borne, VS_PLEIN, type Pret, type SourcesProgramme } from '../gl/index.ts';
import { quinte, vzxClamp, vzxMixOk, vzxRnd, type FrameViz } from '../commun/index.ts';
import { vueModule } from './module.ts';
import { avecGel, emprunter, halo, lierTexture, programmes, rendreGl, vec3, vers, attenuer, exposerEssai, type GlModule } from './modules_gl.ts';

const D = 0.15;
const A_FENTE = 0.016;
const R0 = 0.08;
const DEMI_MUR = 0.006;
const HIST = 64;
const MAX_IMPACTS = 4096;
const ANNEAU = 6000;

/** Wavelength of MIDI pitch p, image heights (an octave is × 1.41, so lows and highs both stay on screen). */
export const lambda = (p: number): number => 0.0125 * 2 ** ((62 - vzxClamp(p, 24, 100)) / 20);

const sinc = (x: number): number => (Math.abs(x) < 1e-4 ? 1 : Math.sin(x) / x);

/** Two-slit intensity of wave number k at (x, y) behind the wall at xw, with visibility V and phase offset ph (the shader's formula). */
export function intensite(k: number, x: number, y: number, xw: number, V: number, ph: number): number {
  const qx = x - xw;
  const q1 = y - (0.5 - D / 2);
  const q2 = y - (0.5 + D / 2);
  const r1 = Math.hypot(qx, q1);
  const r2 = Math.hypot(qx, q2);
  const e1 = sinc((0.5 * k * A_FENTE * q1) / r1);
  const e2 = sinc((0.5 * k * A_FENTE * q2) / r2);
  const i1 = (e1 * e1 * (0.3 + (0.7 * qx) / r1)) / (r1 + R0);
  const i2 = (e2 * e2 * (0.3 + (0.7 * qx) / r2)) / (r2 + R0);
  const S = i1 + i2;
  if (S <= 0) return 0;
  const f = 0.5 + ((V * Math.sqrt(i1 * i2)) / S) * Math.cos(k * (r1 - r2) + ph);
  return 3.2 * S * f * f * f;
}

interface Particule {
  x: number;
  y: number;
  vx: number;
  vy: number;
  q: number;
  s: number;
}

interface EtatFentes {
  rnd: () => number;
  amp: Float32Array;
  cible: Float32Array;
  boost: Float32Array;
  hauteur: Float32Array;
  bal: Float32Array;
  hist: Uint8Array;
  col: number;
  accH: number;
  which: number;
  W: number;
  prof: number;
  e: number;
  dern: Float64Array;
  parts: Particule[];
  /** Impacts of this step for the plate: x 0..1 across it, y, kind (0 photon, 1..3 drum region + 1), class. */
  imp: Float32Array;
  nImp: number;
  /** The last impacts, for the drawing without WebGL. */
  anneau: Float32Array;
  nAnneau: number;
  iAnneau: number;
  photons: number;
  /** Play time since the plate was last faded, split by sound. */
  oubliSon: number;
  oubliCalme: number;
  son: number;
  g: GlModule | null;
  /** The plate was cleared for this visit. */
  plaqueNeuve: boolean;
  histTex: WebGLTexture | null;
  histGen: number;
  vbo: WebGLBuffer | null;
  sono: Int32Array;
  nSono: number;
  /** The last drawing went through WebGL. */
  dernierGl: boolean;
}

function etat(): EtatFentes {
  return {
    rnd: vzxRnd(1801),
    amp: new Float32Array(12),
    cible: new Float32Array(12),
    boost: new Float32Array(12),
    hauteur: new Float32Array(12).fill(60),
    bal: new Float32Array(12),
    hist: new Uint8Array(HIST * 12),
    col: 0,
    accH: 0,
    which: 0,
    W: 0,
    prof: 0.12,
    e: 0,
    dern: new Float64Array(3).fill(-1),
    parts: [],
    imp: new Float32Array(MAX_IMPACTS * 4),
    nImp: 0,
    anneau: new Float32Array(ANNEAU * 4),
    nAnneau: 0,
    iAnneau: 0,
    photons: 0,
    oubliSon: 0,
    oubliCalme: 0,
    son: 0,
    g: null,
    plaqueNeuve: false,
    histTex: null,
    histGen: -1,
    vbo: null,
    sono: new Int32Array(12),
    nSono: 0,
    dernierGl: false,
  };
}

const fenteCentre = (i: number): number => 0.5 + (i ? D / 2 : -D / 2);

function impact(S: EtatFentes, x: number, y: number, kind: number, pc: number): void {
  if (S.nImp < MAX_IMPACTS) {
    const o = S.nImp++ * 4;
    S.imp[o] = x;
    S.imp[o + 1] = y;
    S.imp[o + 2] = kind;
    S.imp[o + 3] = pc;
  }
  const o = S.iAnneau * 4;
  S.anneau[o] = x;
  S.anneau[o + 1] = y;
  S.anneau[o + 2] = kind;
  S.anneau[o + 3] = pc;
  S.iAnneau = (S.iAnneau + 1) % ANNEAU;
  S.nAnneau = Math.min(ANNEAU, S.nAnneau + 1);
}

function pas(S: EtatFentes, F: FrameViz): void {
  // Under automation, the state that plays is the one the window tests read.
  if (F.playing) exposerEssai('fentes', S);
  const dt = Math.min(0.05, F.dt);
  const ar = F.w / Math.max(1, F.h);
  const xw = 0.15 * ar;
  const xp = 0.85 * ar;
  const an = F.an;
  // Drums and energy.
  const fr = [0, 0, 0];
  let eF = F.loud;
  if (an.ok) {
    for (const c of an.coups) if (c.q >= 0 && c.q <= 2) fr[c.q] = Math.max(fr[c.q]!, c.s);
  } else {
    if (F.boom) fr[0] = Math.min(1, 0.45 + 0.55 * F.hit);
    if (F.mo > 0.5) fr[1] = 0.6 * F.mo;
    if (F.ho > 0.5) fr[2] = Math.min(1, 1.2 * F.ho);
  }
  eF = vzxClamp(eF);
  S.e += (eF - S.e) * (1 - Math.exp(-dt / 0.35));
  S.son += (Math.min(1, F.son) - S.son) * Math.min(1, 2 * dt);
  // Notes.
  S.cible.fill(0);
  if (an.ok) {
    for (const n of an.act) {
      if (n.k === 1 || n.pc < 0) continue;
      const v = Math.sqrt(0.3 + 0.7 * n.s);
      if (v > S.cible[n.pc]!) {
        S.cible[n.pc] = v;
        S.hauteur[n.pc] = n.p;
        S.bal[n.pc] = S.bal[n.pc]! + (n.pan - S.bal[n.pc]!) * 0.3;
      }
    }
    for (const n of an.nouv) if (n.k !== 1 && n.pc >= 0) S.boost[n.pc] = Math.max(S.boost[n.pc]!, 0.45 + 0.75 * n.s);
  } else if (F.chroma) {
    for (let c = 0; c < 12; c++) {
      const v = F.chroma[c]!;
      if (v > 0.55) {
        S.cible[c] = Math.sqrt((v - 0.55) / 0.45);
        S.hauteur[c] = 48 + c + (F.brillance > 0.3 ? 12 : 0);
        S.bal[c] = 0.5 * F.balance;
      }
    }
    if (F.mo > 0.5 && F.note >= 0) S.boost[F.note] = Math.max(S.boost[F.note]!, 0.4 + 0.5 * F.mo);
  }
  const monte = 1 - Math.exp(-dt / 0.06);
  const baisse = 1 - Math.exp(-dt / 0.45);
  for (let c = 0; c < 12; c++) {
    const a = S.amp[c]!;
    const t = S.cible[c]!;
    S.amp[c] = a + (t - a) * (t > a ? monte : baisse);
    S.boost[c] = S.boost[c]! * Math.exp(-dt / 0.06);
  }
  // History: one column per 1/60 s.
  S.accH += dt * 60;
  while (S.accH >= 1) {
    S.accH -= 1;
    S.col = (S.col + 1) % HIST;
    for (let c = 0; c < 12; c++) S.hist[S.col * 12 + c] = Math.min(255, Math.round(S.amp[c]! * (1 + S.boost[c]!) * 127.5));
  }
  // Drum bursts.
  S.which *= Math.exp(-dt / 0.14);
  const seuils = [0.22, 0.3, 0.3];
  const nombres = [
    [5, 10],
    [4, 8],
    [2, 4],
  ] as const;
  for (let q = 0; q < 3; q++) {
    const s = fr[q]!;
    if (s <= seuils[q]! || F.t - S.dern[q]! < 0.08 || (S.dern[q]! >= 0 && F.t < S.dern[q]!)) {
      if (S.dern[q]! > F.t) S.dern[q] = -1;
      continue;
    }
    S.dern[q] = F.t;
    if (q < 2) S.which = Math.max(S.which, q === 0 ? 0.5 : 0.35);
    const n = Math.round((nombres[q]![0] + nombres[q]![1] * s) * (0.6 + 0.4 * Math.min(1, 1.6 * S.e)));
    const v = xp / (q === 2 ? 0.3 : 0.4);
    for (let i = 0; i < n && S.parts.length < 400; i++) {
      const ang = (S.rnd() - 0.5) * 0.05;
      const y0 = fenteCentre(S.rnd() < 0.5 ? 0 : 1) + (S.rnd() - 0.5) * 0.8 * A_FENTE;
      // Aimed at the slit from just left of the panel.
      S.parts.push({ x: -0.02 - S.rnd() * 0.04, y: y0, vx: v * Math.cos(ang), vy: v * Math.sin(ang), q, s });
    }
  }
  for (let i = S.parts.length - 1; i >= 0; i--) {
    const p = S.parts[i]!;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    if (p.x >= xw - DEMI_MUR) {
      // Stops at the wall; lands at once where its straight path meets the plate.
      impact(S, S.rnd(), p.y + (p.vy / p.vx) * (xp - p.x), p.q + 1, -1);
      S.parts.splice(i, 1);
    }
  }
  // Pulse.
  const bpm = an.ok && an.bpm > 0 ? an.bpm : 66;
  S.W += 2 * Math.PI * (bpm / 60) * dt;
  if (an.ok && an.conf > 0.35 && an.temps >= 0) {
    const cible = 2 * Math.PI * (an.temps + an.phase);
    S.W += (cible - S.W) * Math.min(1, 2 * dt);
  }
  S.prof = an.ok ? 0.08 + 0.2 * an.conf : 0.12;
  // Photons, from the history delayed by the travel to the plate.
  const retard = Math.round((xp / ((0.85 * ar) / 0.5)) * 60);
  const colP = (((S.col - retard) % HIST) + HIST) % HIST;
  const a2 = new Float32Array(12);
  let total = 0;
  for (let c = 0; c < 12; c++) {
    const a = S.hist[colP * 12 + c]! / 127.5;
    a2[c] = a * a;
    total += a2[c]!;
  }
  const pw = Math.max(8, Math.round(F.w - 0.85 * ar * F.h));
  if (total >= 0.002) {
    const taux = (8000 + 24000 * S.e) * Math.min(1, 1.5 * total) * (0.35 + 0.65 * S.son) * Math.min(3, (pw * F.h) / 216000);
    S.photons += taux * dt;
  } else S.photons = 0;
  let n = Math.min(3000, Math.floor(S.photons));
  S.photons -= Math.floor(S.photons);
  const V = 1 - vzxClamp(S.which);
  const borneI = 6.5 / (xp - xw + R0);
  for (; n > 0; n--) {
    let u = S.rnd() * total;
    let c = 0;
    while (c < 11 && u > a2[c]!) u -= a2[c++]!;
    const k = (2 * Math.PI) / lambda(S.hauteur[c]!);
    const ph = 2.2 * vzxClamp(S.bal[c]!, -1, 1);
    for (let essai = 0; essai < 40; essai++) {
      const y = S.rnd();
      if (S.rnd() * borneI <= intensite(k, xp, y, xw, V, ph)) {
        impact(S, S.rnd(), y, 0, c);
        break;
      }
    }
  }
  if (S.son > 0.05) S.oubliSon += dt;
  else S.oubliCalme += dt;
}

const VS_POINTS = `#version 300 es
layout(location = 0) in vec4 imp;
uniform float taille[4];
uniform float etincelle;
out float kind;
out float pc;
void main() {
  kind = imp.z;
  pc = imp.w;
  gl_Position = vec4(imp.x * 2.0 - 1.0, 1.0 - imp.y * 2.0, 0.0, 1.0);
  gl_PointSize = taille[int(imp.z)] * (etincelle > 0.5 ? 0.5 : 1.0);
}`;

const SOURCES = {
  champ: {
    nom: 'fentes.champ',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform float ar, xw, xp, vg, W, prof, V, norme, pxH;
uniform int n;
uniform int cls[12];
uniform float K[12];
uniform float ph[12];
uniform vec3 coul[12];
uniform sampler2D hist;
uniform int colH;
out vec4 o;
const float D = ${D}, A = ${A_FENTE}, R0 = ${R0};
float sinc(float x) { return abs(x) < 1e-4 ? 1.0 : sin(x) / x; }
float ampl(int c, float retard) {
  int k = int(floor(retard * 60.0 + 0.5));
  int col = (colH - k + ${HIST * 64}) % ${HIST};
  return texelFetch(hist, ivec2(col, c), 0).r * 2.0;
}
void main() {
  float x = uv.x * ar, y = 1.0 - uv.y;
  if (x > xp) { o = vec4(0.0); return; }
  vec3 somme = vec3(0.0);
  float tot = 0.0, best = 0.0;
  vec3 dom = vec3(0.0);
  for (int i = 0; i < 12; i++) {
    if (i >= n) break;
    int c = cls[i];
    float k = K[c];
    float I;
    float dist;
    if (x < xw) {
      dist = x;
      float dy = (y - 0.5) / 0.115;
      // Crests finer than about 3 render pixels fade to their mean instead of aliasing.
      float nette = clamp((6.2831853 / k * pxH - 2.0) / 2.0, 0.0, 1.0);
      I = 1.4 * exp(-dy * dy) * (0.5 + 0.5 * nette * cos(k * x - 0.2 * W));
    } else {
      float qx = x - xw;
      float q1 = y - (0.5 - D * 0.5), q2 = y - (0.5 + D * 0.5);
      float r1 = length(vec2(qx, q1)), r2 = length(vec2(qx, q2));
      float e1 = sinc(0.5 * k * A * q1 / r1), e2 = sinc(0.5 * k * A * q2 / r2);
      float i1 = e1 * e1 * (0.3 + 0.7 * qx / r1) / (r1 + R0);
      float i2 = e2 * e2 * (0.3 + 0.7 * qx / r2) / (r2 + R0);
      float S = i1 + i2;
      float f = 0.5 + V * sqrt(i1 * i2) / max(S, 1e-6) * cos(k * (r1 - r2) + ph[c]);
      I = 3.2 * S * f * f * f;
      dist = xw + 0.5 * (r1 + r2);
    }
    float a = ampl(c, dist / vg);
    I *= a * a * (1.0 + prof * cos(6.2831853 * dist / 0.3 - W));
    somme += coul[c] * I;
    tot += I;
    if (I > best) { best = I; dom = coul[c]; }
  }
  vec3 col = tot > 0.0 ? mix(somme / tot, dom, 0.6) : vec3(0.0);
  float v = tot * norme;
  o = vec4(col * v, v);
}`,
  },
  points: {
    nom: 'fentes.points',
    vs: VS_POINTS,
    fs: `#version 300 es
precision highp float;
in float kind;
in float pc;
uniform vec3 coul[12];
uniform vec3 tambours[3];
uniform float force[4];
uniform float etincelle;
out vec4 o;
void main() {
  vec2 d = gl_PointCoord * 2.0 - 1.0;
  float r = dot(d, d);
  if (r >= 1.0) discard;
  int k = int(kind);
  vec3 c = k == 0 ? coul[int(pc)] : tambours[k - 1];
  float a = force[k] * (1.0 - r) * (1.0 - r) * (etincelle > 0.5 ? 10.0 : 1.0);
  o = vec4(c * a, a);
}`,
  },
  image: {
    nom: 'fentes.image',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D champ, lueur, points, etincelles;
uniform float ar, xp, sombre, expC, expP, expE, expH;
uniform vec3 fond;
out vec4 o;
vec3 ton(vec3 c) {
  float m = max(c.r, max(c.g, c.b));
  if (m <= 1e-5) return vec3(0.0);
  return c / m * (1.0 - exp(-m));
}
void main() {
  float x = uv.x * ar;
  vec3 l;
  if (x < xp) {
    l = texture(champ, uv).rgb * expC + texture(lueur, uv).rgb * expH;
  } else {
    vec2 p = vec2((x - xp) / (ar - xp), uv.y);
    vec3 d = texture(points, p).rgb;
    float g = dot(d, vec3(0.333));
    d = max(vec3(0.0), vec3(g) + (d - vec3(g)) * 1.5);
    l = d * expP + texture(etincelles, p).rgb * expE;
    // The plate's edge lit where the rays arrive.
    float bord = exp(-(x - xp) * 90.0);
    l += texture(champ, vec2((xp - 0.002) / ar, uv.y)).rgb * expC * 2.0 * bord;
  }
  vec3 t = ton(l);
  vec3 c = sombre > 0.5 ? fond + t * (1.0 - 0.5 * fond) : fond * (vec3(1.0) - t * 0.85);
  o = vec4(c, 1.0);
}`,
  },
} satisfies Record<string, SourcesProgramme>;

function dessinGl(p: Pret, S: EtatFentes, F: FrameViz): void {
  const progs = programmes(p, SOURCES);
  if (!progs) throw new Error('compile');
  const g = S.g!;
  const gl = p.gl;
  const L = p.largeur;
  const H = p.hauteur;
  const ar = F.w / Math.max(1, F.h);
  const xw = 0.15 * ar;
  const xp = 0.85 * ar;
  const q = g.e.qualite;
  const c = F.col;
  // The plate, in render pixels.
  const pl = Math.max(2, Math.round(L * (1 - xp / ar)));
  const neuve = !g.cibles.a(p, 'points') || S.plaqueNeuve;
  const pts = g.cibles.prendre(p, 'points', pl, H);
  const etc = g.cibles.prendre(p, 'etincelles', pl, H);
  if (neuve) {
    S.plaqueNeuve = false;
    S.oubliSon = S.oubliCalme = 0;
  }
  if (S.histGen !== p.generation || !S.histTex) {
    S.histGen = p.generation;
    S.histTex = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, S.histTex);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.R8, HIST, 12);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    S.vbo = gl.createBuffer();
  }
  // Forgetting: exact exponential over the play time since the last drawing (none while paused).
  if (S.oubliSon + S.oubliCalme > 0) {
    attenuer(p, pts, 0.5 ** (S.oubliSon / 2.5 + S.oubliCalme / 1.2));
    attenuer(p, etc, 0.5 ** ((S.oubliSon + S.oubliCalme) / 0.07));
    S.oubliSon = S.oubliCalme = 0;
  }
  const notes = new Float32Array(36);
  for (let i = 0; i < 12; i++) notes.set(vec3(c.notesRgb[i] ?? [136, 136, 136]), i * 3);
  const tamb = new Float32Array([...vec3(hexRgb(c.acc)), ...vec3(c.bRgb), ...vec3(c.aRgb)]);
  if (S.nImp) {
    const pr = progs.points;
    gl.bindBuffer(gl.ARRAY_BUFFER, S.vbo);
    gl.bufferData(gl.ARRAY_BUFFER, S.imp.subarray(0, S.nImp * 4), gl.STREAM_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE);
    const u = F.dpr * (L / Math.max(1, F.w));
    for (const [cible, et] of [
      [pts, 0],
      [etc, 1],
    ] as const) {
      vers(p, cible, pr);
      gl.uniform1fv(pr.lieu('taille'), [6.5 * u, 3.4 * u, 3.4 * u, 3.4 * u]);
      gl.uniform1fv(pr.lieu('force'), [0.05, 0.3, 0.3, 0.3]);
      gl.uniform1f(pr.lieu('etincelle'), et);
      gl.uniform3fv(pr.lieu('coul'), notes);
      gl.uniform3fv(pr.lieu('tambours'), tamb);
      if (et) {
        // One photon in eight and every drum hit flash.
        for (let i = 0; i < S.nImp; i++) if (S.imp[i * 4 + 2]! > 0 || i % 8 === 0) gl.drawArrays(gl.POINTS, i, 1);
      } else gl.drawArrays(gl.POINTS, 0, S.nImp);
    }
    gl.disable(gl.BLEND);
    gl.disableVertexAttribArray(0);
    S.nImp = 0;
  }
  // The field: only the classes that sound, the strongest first, as many as the level allows.
  const poids = new Float32Array(12);
  for (let k = 0; k < 12; k++) for (let j = 0; j < 40; j++) poids[k] = Math.max(poids[k]!, S.hist[((S.col - j + HIST) % HIST) * 12 + k]!);
  const ordre = [...Array(12).keys()].filter((k) => poids[k]! > 0).sort((a, b) => poids[b]! - poids[a]!);
  S.nSono = Math.min(ordre.length, borne(12, q.classes));
  for (let i = 0; i < S.nSono; i++) S.sono[i] = ordre[i]!;
  gl.bindTexture(gl.TEXTURE_2D, S.histTex);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, HIST, 12, gl.RED, gl.UNSIGNED_BYTE, rangerHist(S));
  const champ = g.cibles.prendre(p, 'champ', L, H);
  const pc = progs.champ;
  vers(p, champ, pc);
  let sa = 0;
  for (let k = 0; k < 12; k++) sa += S.amp[k]! ** 2;
  gl.uniform1f(pc.lieu('ar'), ar);
  gl.uniform1f(pc.lieu('xw'), xw);
  gl.uniform1f(pc.lieu('xp'), xp);
  gl.uniform1f(pc.lieu('vg'), (0.85 * ar) / 0.5);
  gl.uniform1f(pc.lieu('W'), S.W);
  gl.uniform1f(pc.lieu('prof'), S.prof);
  gl.uniform1f(pc.lieu('V'), 1 - vzxClamp(S.which));
  gl.uniform1f(pc.lieu('norme'), 1 / Math.max(1, Math.sqrt(sa)));
  gl.uniform1f(pc.lieu('pxH'), H);
  gl.uniform1i(pc.lieu('n'), S.nSono);
  gl.uniform1iv(pc.lieu('cls'), S.sono);
  gl.uniform1fv(
    pc.lieu('K'),
    Array.from(S.hauteur, (h) => (2 * Math.PI) / lambda(h)),
  );
  gl.uniform1fv(
    pc.lieu('ph'),
    Array.from(S.bal, (b) => 2.2 * vzxClamp(b, -1, 1)),
  );
  gl.uniform3fv(pc.lieu('coul'), notes);
  gl.uniform1i(pc.lieu('colH'), 0);
  lierTexture(gl, pc, 'hist', 0, S.histTex!);
  p.plein();
  // Halo at a quarter size.
  const ha = g.cibles.prendre(p, 'haloA', Math.max(8, L / 4), Math.max(8, H / 4));
  const hb = g.cibles.prendre(p, 'haloB', ha.l, ha.h);
  halo(p, champ.tex, L, H, 1.5, ha, hb, borne(5, q.flous));
  const pi = progs.image;
  vers(p, null, pi);
  lierTexture(gl, pi, 'champ', 0, champ.tex);
  lierTexture(gl, pi, 'lueur', 1, ha.tex);
  lierTexture(gl, pi, 'points', 2, pts.tex);
  lierTexture(gl, pi, 'etincelles', 3, etc.tex);
  gl.uniform1f(pi.lieu('ar'), ar);
  gl.uniform1f(pi.lieu('xp'), xp);
  gl.uniform1f(pi.lieu('sombre'), c.dark ? 1 : 0);
  gl.uniform1f(pi.lieu('expC'), c.dark ? 0.3 : 0.42);
  gl.uniform1f(pi.lieu('expP'), c.dark ? 4.6 : 3.8);
  gl.uniform1f(pi.lieu('expE'), c.dark ? 0.9 : 0.6);
  gl.uniform1f(pi.lieu('expH'), c.dark ? 0.3 : 0.15);
  gl.uniform3fv(pi.lieu('fond'), vec3(c.bgRgb));
  p.plein();
}

/** The history with the current column first (the shader reads column 0 as now). */
function rangerHist(S: EtatFentes): Uint8Array {
  const r = new Uint8Array(HIST * 12);
  for (let j = 0; j < HIST; j++) {
    const src = ((S.col - j + HIST) % HIST) * 12;
    // Texel (col, class): row = class.
    for (let c = 0; c < 12; c++) r[c * HIST + ((HIST - j) % HIST)] = S.hist[src + c]!;
  }
  return r;
}

function hexRgb(h: string): number[] {
  const m = /^#([0-9a-f]{6})$/i.exec(h);
  if (!m) return [136, 136, 136];
  const n = parseInt(m[1]!, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function dessin(cv: unknown, S: EtatFentes, F: FrameViz): void {
  const c = cv as CanvasRenderingContext2D;
  const w = F.w;
  const h = F.h;
  const col = F.col;
  const ar = w / Math.max(1, h);
  const xw = 0.15 * ar * h;
  const xp = 0.85 * ar * h;
  let fait = false;
  if (S.g) {
    try {
      fait = S.g.e.peindre(c, 0, 0, w, h, (p) => dessinGl(p, S, F));
    } catch (e) {
      if ((e as Error).message !== 'compile') throw e;
      fait = false;
    }
  }
  S.dernierGl = fait;
  if (!fait) {
    c.fillStyle = col.bg;
    c.fillRect(0, 0, w, h);
    c.fillStyle = vzxMixOk(col.bg, col.b, col.dark ? 0.12 : 0.08);
    c.fillRect(xp, 0, w - xp, h);
    const pw = w - xp;
    c.globalCompositeOperation = col.dark ? 'lighter' : 'source-over';
    const tamb = [col.acc, col.b, col.a];
    for (let i = 0; i < S.nAnneau; i++) {
      const o = i * 4;
      const k = S.anneau[o + 2]!;
      c.fillStyle = k === 0 ? (col.notes[S.anneau[o + 3]!] ?? col.a) : tamb[k - 1]!;
      c.globalAlpha = k === 0 ? 0.5 : 0.8;
      c.fillRect(xp + S.anneau[o]! * pw - 1, S.anneau[o + 1]! * h - 1, 2, 2);
    }
    c.globalAlpha = 1;
    c.globalCompositeOperation = 'source-over';
    S.nImp = 0;
  }
  // The wall with its two openings, the plate's edge, the drum particles.
  const mur = vzxMixOk(col.bg, col.b, col.dark ? 0.45 : 0.35);
  c.fillStyle = mur;
  const e = Math.max(2, DEMI_MUR * 2 * h);
  const f1 = (0.5 - D / 2) * h;
  const f2 = (0.5 + D / 2) * h;
  const a = (A_FENTE * h) / 2;
  c.fillRect(xw - e / 2, 0, e, f1 - a);
  c.fillRect(xw - e / 2, f1 + a, e, f2 - f1 - 2 * a);
  c.fillRect(xw - e / 2, f2 + a, e, h - f2 - a);
  let lum = 0;
  let best = -1;
  for (let k = 0; k < 12; k++)
    if (S.amp[k]! > lum) {
      lum = S.amp[k]!;
      best = k;
    }
  if (best >= 0 && lum > 0.02) {
    c.globalAlpha = Math.min(1, lum);
    c.fillStyle = col.notes[best] ?? col.a;
    c.fillRect(xw - e / 2 - 1, 0, 1.5, h);
    c.globalAlpha = 1;
  }
  c.fillStyle = vzxMixOk(col.bg, col.fg, 0.25);
  c.fillRect(xp - 1, 0, 1, h);
  if (S.parts.length) {
    c.globalCompositeOperation = col.dark ? 'lighter' : 'source-over';
    const tamb = [col.acc, col.b, col.a];
    for (const p of S.parts) {
      c.strokeStyle = tamb[p.q]!;
      c.lineWidth = (p.q === 2 ? 1.4 : 2) * F.dpr;
      c.beginPath();
      c.moveTo(p.x * h, p.y * h);
      c.lineTo(p.x * h - 6 * F.dpr, p.y * h - (p.vy / p.vx) * 6 * F.dpr);
      c.stroke();
    }
    c.globalCompositeOperation = 'source-over';
  }
}

export const FENTES = vueModule<EtatFentes>({
  id: 'fentes',
  notes: true,
  vignette: true,
  icon: '<path d="M3 12h5M9 4v6M9 14v6M12 8c4 0 7 2 9 4M12 16c4 0 7-2 9-4M12 12h9M21 4v16"/>',
  palette: [
    { id: 'lumiere', cible: 'notes' },
    { id: 'plaque', cible: 'b' },
  ],
  etat,
  init: (S) => {
    S.g = emprunter('fentes');
    S.plaqueNeuve = true;
  },
  pas,
  dessin: avecGel(dessin),
  fin: (S) => {
    rendreGl(S.g);
    S.g = null;
  },
});

/** For the tests: the two-slit formula and the wavelength. */
export const essaiFentes = { intensite, lambda, quinte };

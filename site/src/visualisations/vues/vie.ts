// Vie: a soft cellular automaton of the Lenia kind in a culture dish. Each cell holds a
// density of life, a colour (a vector pointing at a place on the circle of fifths) and
// food; it grows when the life on the ring of its neighbours is just right. The notes
// sow seeds of their colours (angle: the note on the circle of fifths, distance: its
// pitch) with food around them; the bass widens the rule, the kick swells life, the
// passage's loudness sets its speed, silence puts it to sleep. Cells are those of the
// full grid (GW × GH, y downwards); times in seconds.
//
// Quality (the GL service's level `q`): the dish is simulated on the full grid scaled by
// GRILLE[level] (the kernel radius in cells with it, so beings keep their shapes), the
// neighbour rings take POINTS[level] of their points, at most borne(4, q.pas) steps run
// per frame and the halo takes borne(5, q.flous) blur rounds; the light is drawn at the
// level's render scale. At the top level: the full grid, every point, 4 steps, 5 rounds.

import { borne, VS_PLEIN, type Pret, type SourcesProgramme } from '../gl/index.ts';
import { quinte, vzxClamp, vzxMixOk, vzxRnd, type FrameViz } from '../commun/index.ts';
import { vueModule } from './module.ts';
import {
  avecGel,
  changer,
  effacer,
  emprunter,
  exposerEssai,
  halo,
  lierTexture,
  programmes,
  rendreGl,
  vec3,
  vers,
  type Cible,
  type GlModule,
} from './modules_gl.ts';

/** Share of the full grid simulated at each quality level (lowest first). */
const GRILLE = [0.2, 0.25, 0.35, 0.5, 1];
/** Share of each ring's points read at each level. */
const POINTS = [0.2, 0.25, 0.33, 0.5, 1];
const RAYONS = [0.28, 0.46, 0.64, 0.82];
const NB_POINTS = [24, 36, 52, 68];

export interface Grille {
  GH: number;
  GW: number;
  RK: number;
}

/** The culture grid of a w × h px panel (a cell about 3 px). */
export function grille(w: number, h: number): Grille {
  const GH0 = vzxClamp(Math.round(h / 6), 110, 220);
  const GH = Math.min(440, 2 * GH0);
  return { GH, GW: Math.round((GH * w) / h), RK: Math.max(18, Math.round((1.12 * GH) / 11)) };
}

/** A seed: centre in cells (y downwards), radius, amount, pitch class. */
type Graine = [number, number, number, number, number];

interface EtatVie extends Grille {
  rnd: () => number;
  temps: number;
  graines: Graine[];
  acc: number;
  enAttente: number;
  couvert: number;
  puls: number;
  spk: number;
  e: number;
  low: number;
  air: number;
  son: boolean;
  calme: number;
  /** The dish must be emptied at the next drawing. */
  vider: boolean;
  /** Which of the two states is the current one. */
  cote: number;
  g: GlModule | null;
  dernierGl: boolean;
  /** Seeds sown since the dish was emptied (for the tests). */
  semees: number;
  /** Quality level of the grid, -1 before the first drawing. */
  niv: number;
}

function vieVide(S: EtatVie): void {
  S.graines.length = 0;
  S.acc = S.enAttente = S.couvert = 0;
  S.puls = S.spk = 0;
  S.calme = 0;
  S.vider = true;
  S.semees = 0;
  S.niv = -1;
  changer(S);
}

function init(S: EtatVie, F: FrameViz): void {
  Object.assign(S, grille(F.w, F.h));
  S.g ??= emprunter('vie');
  vieVide(S);
}

function semer(S: EtatVie, pc: number, s: number, pitch: number | null): void {
  if (S.graines.length >= 12) return;
  const ang = (quinte(pc) / 12) * 2 * Math.PI - Math.PI / 2 + (S.rnd() - 0.5) * 0.35;
  const haut = pitch === null ? 0.5 : vzxClamp((pitch - 33) / 54);
  const R0 = S.GH * (0.06 + 0.38 * haut);
  S.graines.push([S.GW / 2 + 1.35 * R0 * Math.cos(ang), S.GH / 2 - R0 * Math.sin(ang), S.RK * (0.55 + 0.35 * s) * (1.15 - 0.3 * haut), 0.55 + 0.45 * s, pc]);
  S.semees++;
}

function pas(S: EtatVie, F: FrameViz): void {
  // Under automation, the state that plays is the one the window tests read.
  if (F.playing) exposerEssai('vie', S);
  const dt = Math.min(0.05, F.dt);
  S.temps += dt;
  const an = F.an;
  // Music: the analysis's hits when it covers the instant, else live detection.
  let kL = 0;
  let kH = 0;
  if (an.ok) {
    for (const c of an.coups as { q: number; s: number }[]) {
      if (c.q === 0) kL = Math.max(kL, c.s);
      if (c.q === 2) kH = Math.max(kH, c.s);
    }
  } else {
    if (F.boom) kL = Math.min(1, 0.45 + 0.55 * F.hit);
    kH = Math.min(1, 1.4 * F.ho);
  }
  const eF = vzxClamp(F.loud);
  S.son = F.son > 0.05;
  S.e += (eF - S.e) * (1 - Math.exp(-dt / 0.5));
  S.low += (F.lo.x - S.low) * (1 - Math.exp(-dt / 0.3));
  S.air += (F.hp - S.air) * (1 - Math.exp(-dt / 0.3));
  S.calme = S.son ? 0 : S.calme + dt;
  // Seeds.
  if (an.ok) {
    let n = 0;
    for (const ev of an.nouv) {
      if (n >= 4) break;
      if (ev.k === 1 || ev.pc < 0 || ev.s <= 0.25) continue;
      semer(S, ev.pc, ev.s, ev.p);
      n++;
    }
  } else if (F.mo > 0 && F.note >= 0) semer(S, F.note, Math.min(1, F.mo), null);
  S.puls = Math.max(S.puls * Math.exp(-dt / 0.12), kL);
  S.spk = Math.max(S.spk * Math.exp(-dt / 0.15), kH, 0.3 * S.air);
  S.acc += dt * (22 + 48 * S.e) * (S.son ? 1 : 0.5);
  const n = Math.min(4, Math.floor(S.acc));
  S.acc -= n;
  S.enAttente = Math.min(8, S.enAttente + n);
  S.couvert += dt;
}

const SOURCES = {
  pas: {
    nom: 'vie.pas',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D st, lu;
uniform vec2 taille;
uniform float RK, MU, SG, DT, DEC, BASE, CO, RG, ED;
uniform int np[4];
uniform int nG;
uniform vec4 graine[12];
uniform vec2 gcol[12];
layout(location = 0) out vec4 o;
layout(location = 1) out vec4 oLu;
float h(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
float bruit(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(h(i), h(i + vec2(1, 0)), u.x), mix(h(i + vec2(0, 1)), h(i + vec2(1, 1)), u.x), u.y);
}
void main() {
  vec2 px = 1.0 / taille;
  vec4 c = texture(st, uv);
  float glo = texture(lu, uv).r;
  float U = 0.0, W = 0.0;
  vec2 cs = vec2(0.0);
  const float RR[4] = float[4](${RAYONS.join(', ')});
  for (int r = 0; r < 4; r++) {
    float rr = RR[r];
    float k = exp(4.0 - 1.0 / (rr * (1.0 - rr)));
    int na = np[r];
    float w = k * rr / float(na);
    float da = 6.2831853 / float(na);
    for (int i = 0; i < 200; i++) {
      if (i >= na) break;
      float a = (float(i) + 0.37 * float(r)) * da;
      vec4 v = texture(st, uv + vec2(cos(a), sin(a)) * rr * RK * px);
      U += w * v.x;
      W += w;
      cs += v.yz * v.x * v.x * w;
    }
  }
  U /= W;
  float g = 2.0 * exp(-(U - MU) * (U - MU) / (2.0 * SG * SG)) - 1.0;
  float sN = smoothstep(0.05, 0.25, c.w);
  if (g > 0.0) g *= sN;
  g -= 0.3 * (1.0 - sN);
  float vie = clamp(c.x + DT * g - DEC, 0.0, 1.0);
  float naiss = clamp(8.0 * (vie - c.x), 0.0, 1.0) * (1.0 - smoothstep(0.05, 0.4, c.x));
  vec2 col = c.yz;
  if (length(cs) > 1e-5) col = mix(col, normalize(cs) * min(1.0, length(col) + 0.5), naiss + 0.015);
  float lu2 = glo * ED;
  float pl = 0.0, pv = 0.0;
  for (int i = 0; i < 8; i++) {
    float a = 0.7853982 * float(i) + 0.2;
    vec2 q = uv + vec2(cos(a), sin(a)) * 0.28 * RK * px;
    float l = texture(st, q).x;
    pl += l * texture(lu, q).r;
    pv += l;
  }
  if (pv > 1e-3) lu2 = max(lu2, mix(lu2, pl / pv * ED, naiss));
  float food = clamp(c.w + DT * (RG * (BASE - food_dummy(c.w)) - CO * vie), 0.0, 1.0);
  vec2 p = uv * taille;
  for (int i = 0; i < 12; i++) {
    if (i >= nG) break;
    vec4 s = graine[i];
    vec2 d = p - s.xy;
    float r2 = dot(d, d) / (s.z * s.z);
    if (r2 < 1.0) {
      float add = s.w * (1.0 - r2) * (0.35 + 0.65 * bruit(p * 6.3 / RK + s.xy));
      if (add > 0.05) {
        col = mix(col, gcol[i], clamp(1.8 * add, 0.0, 1.0));
        vie = min(1.0, vie + add);
        lu2 = max(lu2, clamp(2.2 * add, 0.0, 1.0));
      }
    }
    float r3 = dot(d, d) / (2.2 * 2.2 * s.z * s.z);
    if (r3 < 1.0) food = max(food, 0.8 * (1.0 - 0.6 * r3));
  }
  o = vec4(vie, col, food);
  oLu = vec4(lu2, 0.0, 0.0, 1.0);
}`.replace('food_dummy(c.w)', 'c.w'),
  },
  couleur: {
    nom: 'vie.couleur',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D st, lu;
uniform vec3 pal[12];
out vec4 o;
vec3 palette(vec2 v) {
  float a = fract(atan(v.y, v.x) / 6.2831853) * 12.0;
  int k = int(floor(a)) % 12;
  return mix(pal[k], pal[(k + 1) % 12], smoothstep(0.0, 1.0, fract(a)));
}
void main() {
  vec4 c = texture(st, uv);
  o = vec4(palette(c.yz) * smoothstep(0.15, 0.9, c.x) * mix(0.55, 1.35, texture(lu, uv).r), 1.0);
}`,
  },
  lumiere: {
    nom: 'vie.lumiere',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D st, lu, hal;
uniform vec3 pal[12];
uniform vec3 fond, fond2;
uniform vec2 taille, ecran;
uniform float sombre, spk, puls, t, aspect;
out vec4 o;
float h(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
vec3 palette(vec2 v) {
  float a = fract(atan(v.y, v.x) / 6.2831853) * 12.0;
  int k = int(floor(a)) % 12;
  return mix(pal[k], pal[(k + 1) % 12], smoothstep(0.0, 1.0, fract(a)));
}
void main() {
  vec4 c = texture(st, uv);
  float vie = c.x;
  float glo = texture(lu, uv).r;
  vec3 col = palette(c.yz);
  vec2 q = uv - 0.5;
  q.x *= aspect;
  float vig = 1.0 - 0.35 * dot(q, q);
  float fw = max(fwidth(vie), 1e-4);
  float b0 = smoothstep(0.12 - fw, 0.12 + fw, vie);
  float m0 = clamp(1.0 - abs(vie - 0.12) / fw, 0.0, 1.0);
  float c0 = smoothstep(0.45, 0.95, vie);
  vec2 px = 1.0 / taille;
  vec2 gr = vec2(texture(st, uv + vec2(px.x, 0)).x - texture(st, uv - vec2(px.x, 0)).x, texture(st, uv + vec2(0, px.y)).x - texture(st, uv - vec2(0, px.y)).x) * 0.5;
  float b1 = smoothstep(0.04, 0.75, vie);
  float m1 = smoothstep(0.03, 0.25, 2.0 * length(gr)) * smoothstep(0.02, 0.2, vie);
  float c1 = smoothstep(0.6, 1.0, vie);
  vec3 r;
  if (sombre > 0.5) {
    r = fond * vig + fond2 * c.w * 0.18;
    r += col * (0.5 * (0.4 * b0 + 0.8 * m0 + 0.22 * c0) + 0.5 * (0.62 * b1 + 0.7 * m1 + 0.28 * c1)) * mix(0.6, 1.38, glo);
    vec2 bloc = floor(uv * ecran / 3.0);
    if (h(bloc + floor(9.0 * t)) >= 0.985) r += col * (0.5 * (m0 + m1)) * spk * 1.5;
    r += texture(hal, uv).rgb * (0.125 + 0.35 * puls);
  } else {
    float k = clamp((0.55 * 0.5 * (b0 + b1) + 0.5 * 0.5 * (m0 + m1)) * mix(0.72, 1.1, glo), 0.0, 1.0);
    vec3 f = mix(fond * vig, fond2, 0.25 * c.w * 0.5);
    r = f * mix(vec3(1.0), 0.92 * col, 0.92 * k);
  }
  o = vec4(r, 1.0);
}`,
  },
  copie: {
    nom: 'vie.copie',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D st, lu;
layout(location = 0) out vec4 o;
layout(location = 1) out vec4 oLu;
void main() { o = texture(st, uv); oLu = texture(lu, uv); }`,
  },
} satisfies Record<string, SourcesProgramme>;

function dessinGl(p: Pret, S: EtatVie, F: FrameViz): void {
  const progs = programmes(p, SOURCES);
  if (!progs) throw new Error('compile');
  const g = S.g!;
  const gl = p.gl;
  const q = g.e.qualite;
  // The grid of the level; when the level changed, the dish is carried over to the new grid.
  const niv = q.niveau;
  const gw = Math.max(8, Math.round(S.GW * GRILLE[niv]!));
  const gh = Math.max(8, Math.round(S.GH * GRILLE[niv]!));
  const ech = gh / S.GH;
  const ancien = S.niv >= 0 && S.niv !== niv && g.cibles.a(p, `st0@${S.niv}`) ? S.niv : -1;
  const neuf = !g.cibles.a(p, `st0@${niv}`) && ancien < 0;
  const st: Cible[] = [];
  const lu: Cible[] = [];
  for (let i = 0; i < 2; i++) {
    st.push(g.cibles.prendre(p, `st${i}@${niv}`, gw, gh, true));
    lu.push(g.cibles.prendre(p, `lu${i}@${niv}`, gw, gh, true));
  }
  if (ancien >= 0) {
    const pc = progs.copie;
    gl.bindFramebuffer(gl.FRAMEBUFFER, g.cibles.double(p, `etat${S.cote}@${niv}`, st[S.cote]!, lu[S.cote]!));
    gl.viewport(0, 0, gw, gh);
    gl.useProgram(pc.prog);
    lierTexture(gl, pc, 'st', 0, g.cibles.get(p, `st${S.cote}@${ancien}`)!.tex);
    lierTexture(gl, pc, 'lu', 1, g.cibles.get(p, `lu${S.cote}@${ancien}`)!.tex);
    p.plein();
    for (let i = 0; i < 2; i++) for (const k of ['st', 'lu']) g.cibles.oublier(gl, `${k}${i}@${ancien}`);
  }
  S.niv = niv;
  if (S.vider || neuf) {
    S.vider = false;
    for (const c of [...st, ...lu]) effacer(gl, c);
  }
  const n = Math.min(borne(4, q.pas), S.enAttente);
  const covered = S.couvert;
  S.enAttente = 0;
  S.couvert = 0;
  const pal = new Float32Array(36);
  for (let k = 0; k < 12; k++) pal.set(vec3(F.col.notesRgb[(7 * k) % 12] ?? [136, 136, 136]), k * 3);
  const pp = progs.pas;
  for (let i = 0; i < n; i++) {
    const src = S.cote;
    const dst = 1 - src;
    const fb = g.cibles.double(p, `etat${dst}@${niv}`, st[dst]!, lu[dst]!);
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.viewport(0, 0, gw, gh);
    gl.useProgram(pp.prog);
    lierTexture(gl, pp, 'st', 0, st[src]!.tex);
    lierTexture(gl, pp, 'lu', 1, lu[src]!.tex);
    gl.uniform2f(pp.lieu('taille'), gw, gh);
    gl.uniform1f(pp.lieu('RK'), S.RK * ech);
    gl.uniform1f(pp.lieu('MU'), 0.15);
    gl.uniform1f(pp.lieu('SG'), 0.0198 + 0.0026 * vzxClamp(1.2 * S.low));
    gl.uniform1f(pp.lieu('DT'), 0.1 * (1 + 0.9 * S.puls));
    gl.uniform1f(pp.lieu('DEC'), S.calme > 0.6 ? 0.012 : 0);
    gl.uniform1f(pp.lieu('BASE'), 0.25 + 0.35 * S.e);
    gl.uniform1f(pp.lieu('CO'), 0.5);
    gl.uniform1f(pp.lieu('RG'), 0.02);
    gl.uniform1f(pp.lieu('ED'), Math.exp(-covered / (1.3 * n)));
    gl.uniform1iv(
      pp.lieu('np'),
      NB_POINTS.map((k) => Math.max(6, Math.round(k * POINTS[niv]!))),
    );
    // The pending seeds go into the first step only.
    const graines = i === 0 ? S.graines : [];
    gl.uniform1i(pp.lieu('nG'), graines.length);
    if (graines.length) {
      const v = new Float32Array(48);
      const cv = new Float32Array(24);
      graines.forEach(([x, y, r, a, pc], j) => {
        v.set([x * ech, (S.GH - y) * ech, r * ech, a], j * 4);
        const ang = ((quinte(pc) + 0.5) / 12) * 2 * Math.PI;
        cv.set([Math.cos(ang), Math.sin(ang)], j * 2);
      });
      gl.uniform4fv(pp.lieu('graine'), v);
      gl.uniform2fv(pp.lieu('gcol'), cv);
    }
    p.plein();
    S.cote = dst;
  }
  if (n > 0) S.graines.length = 0;
  const cur = S.cote;
  const sombre = F.col.dark;
  let hal = st[cur]!;
  if (sombre) {
    const cc = g.cibles.prendre(p, 'couleur', gw, gh);
    const pc = progs.couleur;
    vers(p, cc, pc);
    lierTexture(gl, pc, 'st', 0, st[cur]!.tex);
    lierTexture(gl, pc, 'lu', 1, lu[cur]!.tex);
    gl.uniform3fv(pc.lieu('pal'), pal);
    p.plein();
    const ha = g.cibles.prendre(p, 'haloA', Math.max(64, p.largeur / 4), Math.max(36, p.hauteur / 4));
    const hb = g.cibles.prendre(p, 'haloB', ha.l, ha.h);
    halo(p, cc.tex, gw, gh, 1.5, ha, hb, borne(5, q.flous));
    hal = ha;
  }
  const pl = progs.lumiere;
  vers(p, null, pl);
  lierTexture(gl, pl, 'st', 0, st[cur]!.tex);
  lierTexture(gl, pl, 'lu', 1, lu[cur]!.tex);
  lierTexture(gl, pl, 'hal', 2, hal.tex);
  const c = F.col;
  gl.uniform3fv(pl.lieu('pal'), pal);
  gl.uniform3fv(pl.lieu('fond'), vec3(hexOk(sombre ? vzxMixOk(c.bg, '#000000', 0.35) : vzxMixOk(c.bg, '#ffffff', 0.4))));
  gl.uniform3fv(pl.lieu('fond2'), vec3(hexOk(vzxMixOk(c.bg, c.b, sombre ? 0.45 : 0.35))));
  gl.uniform2f(pl.lieu('taille'), gw, gh);
  gl.uniform2f(pl.lieu('ecran'), p.largeur, p.hauteur);
  gl.uniform1f(pl.lieu('sombre'), sombre ? 1 : 0);
  gl.uniform1f(pl.lieu('spk'), S.spk);
  gl.uniform1f(pl.lieu('puls'), S.puls);
  gl.uniform1f(pl.lieu('t'), S.temps);
  gl.uniform1f(pl.lieu('aspect'), F.w / Math.max(1, F.h));
  p.plein();
}

function hexOk(h: string): number[] {
  const n = parseInt(h.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function dessin(cv: unknown, S: EtatVie, F: FrameViz): void {
  const c = cv as CanvasRenderingContext2D;
  let fait = false;
  if (S.g) {
    try {
      fait = S.g.e.peindre(c, 0, 0, F.w, F.h, (p) => dessinGl(p, S, F));
    } catch (e) {
      if ((e as Error).message !== 'compile') throw e;
    }
  }
  S.dernierGl = fait;
  if (fait) return;
  // Without WebGL only the seeds show, as coloured spots that do not persist.
  const col = F.col;
  c.fillStyle = col.dark ? vzxMixOk(col.bg, '#000000', 0.35) : vzxMixOk(col.bg, '#ffffff', 0.4);
  c.fillRect(0, 0, F.w, F.h);
  const kx = F.w / S.GW;
  const ky = F.h / S.GH;
  for (const [x, y, r, , pc] of S.graines) {
    const rr = r * ky;
    const gr = c.createRadialGradient(x * kx, y * ky, 0, x * kx, y * ky, rr);
    const n = col.notes[pc] ?? col.a;
    gr.addColorStop(0, hexA(n, 0.6));
    gr.addColorStop(1, hexA(n, 0));
    c.fillStyle = gr;
    c.fillRect(x * kx - rr, y * ky - rr, 2 * rr, 2 * rr);
  }
  S.graines.length = 0;
  S.enAttente = 0;
  S.couvert = 0;
}

const hexA = (h: string, a: number): string => {
  const [r, g, b] = hexOk(h);
  return `rgba(${r},${g},${b},${a})`;
};

export const VIE = vueModule<EtatVie>({
  id: 'vie',
  notes: true,
  vignette: true,
  icon: '<circle cx="12" cy="12" r="9"/><circle cx="9" cy="10" r="2.5"/><circle cx="15" cy="14" r="2"/><circle cx="14" cy="8" r="1"/>',
  palette: [{ id: 'cellules', cible: 'notes' }],
  actions: [
    {
      id: 'effacer',
      nom: { fr: 'Effacer', en: 'Clear', de: 'Löschen', es: 'Borrar', ja: '消去', 'pt-BR': 'Limpar' },
      agir: (S) => vieVide(S),
    },
  ],
  etat: (): EtatVie => ({
    GH: 0,
    GW: 0,
    RK: 18,
    rnd: vzxRnd(1970),
    temps: 0,
    graines: [],
    acc: 0,
    enAttente: 0,
    couvert: 0,
    puls: 0,
    spk: 0,
    e: 0.4,
    low: 0,
    air: 0,
    son: false,
    calme: 0,
    vider: true,
    cote: 0,
    g: null,
    dernierGl: false,
    semees: 0,
    niv: -1,
  }),
  init,
  pas,
  dessin: avecGel(dessin),
  taille: (S, F) => {
    Object.assign(S, grille(F.w, F.h));
    S.graines.length = 0;
    S.vider = true;
  },
  morceau: (S) => vieVide(S),
  fin: (S) => {
    rendreGl(S.g);
    S.g = null;
  },
});

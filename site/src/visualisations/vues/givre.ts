// Givre: frost growing on a window pane at night. Each note has its seed on the pane
// (twelve places in circle-of-fifths order) and its crystal grows while the note sounds:
// tips advance with a slight tremble, throw two branches at 60 degrees now and then and
// stop where they touch another crystal's frost. Attacks crack the frost, silence melts
// it, panes succeed one another. With WebGL the frost is lit as transparent ice (relief,
// refraction, dispersion, glints); without it the frost is drawn as it is. Panel pixels;
// times in seconds.
//
// Quality (the GL service's level `q`): the ice is lit at the level's render scale (the
// full panel at the top level); the frost itself is always drawn at the panel's size, a
// step's segments only, which costs little at any size.

import { VS_PLEIN, type Pret, type SourcesProgramme } from '../gl/index.ts';
import { quinte, vzxClamp, vzxMixOk, vzxRnd, type FrameViz } from '../commun/index.ts';
import { vueModule, vzxToile, type ToileModule } from './module.ts';
import { avecGel, emprunter, exposerEssai, lierTexture, programmes, rendreGl, vec3, vers, type GlModule } from './modules_gl.ts';

interface Pointe {
  id: number;
  pc: number;
  x: number;
  y: number;
  a: number;
  reste: number;
  depuis: number;
  gen: number;
  k: number;
}

interface EtatGivre {
  rnd: () => number;
  t: number;
  fig: ToileModule | null;
  vieux: ToileModule | null;
  vitre: ToileModule | null;
  vitreCle: string;
  ageVieux: number;
  agePane: number;
  panes: number;
  cell: number;
  gw: number;
  gh: number;
  occ: Int32Array;
  occT: Float32Array;
  graines: [number, number][];
  naissances: { pc: number; t: number }[];
  nId: number;
  pointes: Pointe[];
  energie: Float32Array;
  etincelles: { x: number; y: number; v: number; pc: number }[];
  fonte: number;
  son: number;
  lx: number;
  ly: number;
  air: number;
  /** The frost changed since the GPU last received it. */
  change: boolean;
  vieuxChange: boolean;
  g: GlModule | null;
  dernierGl: boolean;
  tex: WebGLTexture | null;
  texVieux: WebGLTexture | null;
  texVitre: WebGLTexture | null;
  gen: number;
  /** Cells frosted on this pane. */
  gele: number;
}

function etat(): EtatGivre {
  return {
    rnd: vzxRnd(1312),
    t: 0,
    fig: null,
    vieux: null,
    vitre: null,
    vitreCle: '',
    ageVieux: 99,
    agePane: 0,
    panes: 0,
    cell: 3,
    gw: 0,
    gh: 0,
    occ: new Int32Array(0),
    occT: new Float32Array(0),
    graines: [],
    naissances: [],
    nId: 0,
    pointes: [],
    energie: new Float32Array(12),
    etincelles: [],
    fonte: 0,
    son: 0,
    lx: 0.5,
    ly: 0.5,
    air: 0,
    change: true,
    vieuxChange: true,
    g: null,
    dernierGl: false,
    tex: null,
    texVieux: null,
    texVitre: null,
    gen: -1,
    gele: 0,
  };
}

/** The twelve seeds of a w × h pane: an ellipse in circle-of-fifths order. */
export function graines(w: number, h: number, rnd: () => number): [number, number][] {
  const r: [number, number][] = [];
  for (let pc = 0; pc < 12; pc++) {
    const a = (quinte(pc) / 12) * 2 * Math.PI - Math.PI / 2 + (rnd() - 0.5) * 0.25;
    const rr = 0.3 + 0.12 * rnd();
    r.push([w / 2 + Math.cos(a) * rr * (w / 2) * 0.9, h / 2 + Math.sin(a) * rr * (h / 2) * 0.85]);
  }
  return r;
}

function init(S: EtatGivre, F: FrameViz): void {
  S.g ??= emprunter('givre');
  S.cell = Math.max(3, Math.round(3 * F.dpr));
  S.gw = Math.ceil(F.w / S.cell);
  S.gh = Math.ceil(F.h / S.cell);
  S.occ = new Int32Array(S.gw * S.gh).fill(-1);
  S.occT = new Float32Array(S.gw * S.gh);
  S.graines = graines(F.w, F.h, S.rnd);
  S.fig = vzxToile(null, F.w, F.h);
  S.vieux = vzxToile(null, F.w, F.h);
  S.change = S.vieuxChange = true;
}

function nouvelleVitre(S: EtatGivre): void {
  const t = S.vieux!;
  S.vieux = S.fig;
  S.fig = t;
  S.fig.x?.clearRect(0, 0, S.fig.width, S.fig.height);
  S.ageVieux = 0;
  S.agePane = 0;
  S.panes++;
  S.pointes.length = 0;
  S.occ.fill(-1);
  S.gele = 0;
  S.change = S.vieuxChange = true;
}

function pas(S: EtatGivre, F: FrameViz): void {
  // Under automation, the state that plays is the one the window tests read.
  if (F.playing) exposerEssai('givre', S);
  const dt = Math.min(0.05, F.dt);
  S.t += dt;
  S.son += (Math.min(1, F.son) - S.son) * Math.min(1, 2 * dt);
  const an = F.an;
  // Energy per pitch class.
  const cible = new Float32Array(12);
  let haut = -1;
  if (an.ok) {
    for (const e of an.act) {
      if (e.k === 1 || e.pc < 0) continue;
      cible[e.pc] = Math.max(cible[e.pc]!, 0.35 + 0.65 * e.s);
      haut = Math.max(haut, e.p);
    }
  } else if (F.chroma) {
    for (let k = 0; k < 12; k++) if (F.chroma[k]! > 0.6) cible[k] = ((F.chroma[k]! - 0.6) / 0.4) * F.son;
    if (F.note >= 0 && F.son > 0.3) haut = 60 + F.note;
  }
  for (let k = 0; k < 12; k++) {
    const e = S.energie[k]!;
    S.energie[k] = e + (cible[k]! - e) * Math.min(1, (cible[k]! > e ? 10 : 2) * dt);
  }
  // Seeding.
  S.naissances = S.naissances.filter((n) => S.t - n.t < 6);
  for (let k = 0; k < 12; k++) {
    if (S.energie[k]! < 0.3 || S.son < 0.15) continue;
    if (S.pointes.some((p) => p.pc === k)) continue;
    if (S.naissances.filter((n) => n.pc === k).length >= 2) continue;
    const [gx, gy] = S.graines[k]!;
    const x = gx + (S.rnd() - 0.5) * 0.08 * F.w;
    const y = gy + (S.rnd() - 0.5) * 0.08 * F.h;
    const id = S.nId++;
    S.naissances.push({ pc: k, t: S.t });
    const rot = S.rnd() * Math.PI * 2;
    for (let i = 0; i < 6; i++) S.pointes.push({ id, pc: k, x, y, a: rot + (i * Math.PI) / 3, reste: (0.12 + 0.16 * S.rnd()) * F.h, depuis: 0, gen: 0, k: 1 });
  }
  // Attacks crack the frost.
  let att = 0;
  if (an.ok) for (const e of an.nouv) att = Math.max(att, e.k === 1 || e.s > 0.7 ? e.s : 0);
  else att = Math.max(F.boom ? 0.5 + 0.5 * F.hit : 0, F.mo > 0.7 ? F.mo : 0);
  if (att > 0.55 && S.pointes.length) {
    const p = S.pointes[Math.floor(S.rnd() * S.pointes.length)]!;
    S.pointes.push({ ...p, reste: 0.18 * F.h * att, k: 3, depuis: 0 });
  }
  // Tips advance (all melt away in silence).
  if (S.son < 0.15) S.pointes.length = 0;
  const c = S.fig?.x;
  const col = F.col;
  const base = Math.max(0.6, 0.9 * F.dpr);
  const segs: [number, number, number, number, number, number][] = [];
  const nouvelles: Pointe[] = [];
  for (let i = S.pointes.length - 1; i >= 0; i--) {
    const p = S.pointes[i]!;
    const e = S.energie[p.pc]! + (p.k > 1 ? 0.8 : 0);
    if (e < 0.08) continue;
    const v = (40 + 160 * e) * F.dpr * p.k * dt;
    p.a += (S.rnd() - 0.5) * 0.05;
    const nx = p.x + Math.cos(p.a) * v;
    const ny = p.y + Math.sin(p.a) * v;
    p.reste -= v;
    let mort = nx < 0 || ny < 0 || nx >= F.w || ny >= F.h || p.reste <= 0;
    if (!mort) {
      const ci = Math.floor(ny / S.cell) * S.gw + Math.floor(nx / S.cell);
      const o = S.occ[ci]!;
      if (o >= 0 && o !== p.id && S.t - S.occT[ci]! < 25) mort = true;
      else {
        if (o < 0) S.gele++;
        S.occ[ci] = p.id;
        S.occT[ci] = S.t;
      }
    }
    if (!mort) segs.push([p.x, p.y, nx, ny, p.pc, p.gen]);
    p.x = nx;
    p.y = ny;
    p.depuis += v;
    if (mort) {
      S.pointes.splice(i, 1);
      continue;
    }
    if (p.depuis >= (p.gen ? 7 : 11) * F.dpr && p.gen < 4) {
      p.depuis = 0;
      for (const s of [-1, 1])
        if (S.rnd() < 0.85) nouvelles.push({ ...p, a: p.a + (s * Math.PI) / 3, reste: p.reste * (0.32 + 0.2 * S.rnd()), gen: p.gen + 1, depuis: 0, k: 1 });
    }
  }
  S.pointes.push(...nouvelles);
  if (S.pointes.length > 2600) S.pointes.splice(0, 200);
  if (c && segs.length) {
    // Three passes per class: a broad pale body, the trunks, the branches. The opacity
    // carries the thickness that the ice shader turns into relief.
    for (const [w, a, gen] of [
      [4.4, 0.08, -1],
      [2.1, 0.95, 0],
      [1.1, 0.82, 1],
    ] as const) {
      c.lineWidth = base * w;
      c.globalAlpha = a;
      c.lineCap = 'round';
      for (let k = 0; k < 12; k++) {
        let n = 0;
        c.beginPath();
        for (const s of segs) {
          if (s[4] !== k || (gen === 0 && s[5] !== 0) || (gen === 1 && s[5] === 0)) continue;
          c.moveTo(s[0], s[1]);
          c.lineTo(s[2], s[3]);
          n++;
        }
        if (!n) continue;
        const nc = col.notes[k] ?? col.a;
        c.strokeStyle = S.dernierGl ? nc : col.dark ? vzxMixOk(nc, '#ffffff', 0.3) : vzxMixOk(nc, '#000000', 0.15);
        c.stroke();
      }
    }
    c.globalAlpha = 1;
    S.change = true;
  }
  // Sparkles.
  for (const s of S.etincelles) s.v -= 3 * dt;
  S.etincelles = S.etincelles.filter((s) => s.v > 0);
  if (F.hp > 0.25)
    for (let i = 0; i < 3 && S.pointes.length; i++) {
      const p = S.pointes[Math.floor(S.rnd() * S.pointes.length)]!;
      S.etincelles.push({ x: p.x, y: p.y, v: 1, pc: p.pc });
    }
  // Panes.
  S.fonte += ((S.son < 0.15 ? 1 : 0) - S.fonte) * Math.min(1, 2 * dt);
  S.agePane += dt;
  S.ageVieux += dt * (1 + 3 * S.fonte);
  if (S.agePane > 14 || (S.fonte > 0.6 && S.agePane > 1.5 && S.gele > 0)) nouvelleVitre(S);
  // The light behind the pane follows the melody.
  const bx = vzxClamp(0.5 + 0.32 * F.balance + 0.16 * Math.sin(0.21 * S.t), 0.08, 0.92);
  const by = haut >= 0 ? vzxClamp(0.9 - ((haut - 40) / 48) * 0.8, 0.08, 0.92) : 0.5 + 0.3 * Math.sin(0.17 * S.t);
  S.lx += (bx - S.lx) * (1 - Math.exp(-dt / 0.35));
  S.ly += (by - S.ly) * (1 - Math.exp(-dt / 0.35));
  S.air = F.hp;
}

const SOURCES = {
  glace: {
    nom: 'givre.glace',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D givre, vieux, vitre;
uniform float fade, sombre, t, air;
uniform vec2 px, lumiere;
uniform vec3 coulLum;
out vec4 o;
float ep(vec2 p, float lod) { vec4 a = textureLod(givre, p, lod), b = textureLod(vieux, p, lod); return a.a + fade * b.a; }
vec3 spectre(float f) { return clamp(vec3(1.5 - abs(4.0 * f - 3.0), 1.5 - abs(4.0 * f - 2.0), 1.5 - abs(4.0 * f - 1.0)), 0.0, 1.0); }
float h(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
void main() {
  vec2 q = uv;
  vec4 fc = texture(givre, q);
  vec4 fv = texture(vieux, q) * fade;
  float e = fc.a + fv.a;
  vec3 teinte = (fc.rgb * fc.a + fv.rgb * fv.a) / max(1e-4, e);
  vec2 d = px * 3.0;
  // Relief: the thickness gradient (3 px, level 1.6) and the crystal's broad slope (14 px, level 3.6).
  vec2 gN = vec2(ep(q + vec2(d.x, 0), 1.6) - ep(q - vec2(d.x, 0), 1.6), ep(q + vec2(0, d.y), 1.6) - ep(q - vec2(0, d.y), 1.6));
  vec2 D = px * 14.0;
  vec2 gL = vec2(ep(q + vec2(D.x, 0), 3.6) - ep(q - vec2(D.x, 0), 3.6), ep(q + vec2(0, D.y), 3.6) - ep(q - vec2(0, D.y), 3.6));
  vec3 n = normalize(vec3(-gN * 2.0, 1.0));
  vec3 fond = texture(vitre, q + n.xy * px * 10.0).rgb;
  vec3 L = vec3(lumiere - q, 0.55);
  float dist = length(L.xy);
  float att = 1.0 / (1.0 + 1.4 * dist * dist);
  vec3 Ln = normalize(L);
  // Dispersion: which spectral colour the slope bends towards the eye.
  vec2 pente = gL * 6.0 + gN * 2.5;
  vec3 disp = vec3(0.0);
  for (int i = 0; i < 7; i++) {
    float f = float(i) / 6.0;
    vec2 dev = pente * (0.3 + 0.15 * f);
    vec2 diff = normalize(L.xy + 1e-5) * min(1.0, dist) - dev;
    disp += spectre(f) * exp(-dot(diff, diff) / 0.01);
  }
  disp *= e * att;
  // Facet fire: a few fixed cells act as small prisms.
  vec2 cel = floor(q / px / 4.0);
  float hc = h(cel);
  float feu = 0.0;
  vec3 coulFeu = vec3(0.0);
  if (hc > 0.82 && mod(cel.x + cel.y, 6.0) < 1.0) {
    float ang = atan(Ln.y, Ln.x) - hc * 6.2831853;
    float fan = mod(ang, 6.2831853);
    if (fan < 1.047) { feu = e * att * (0.6 + 0.4 * sin(t * 7.0 + hc * 40.0)); coulFeu = dist < 0.05 ? vec3(1.0) : spectre(fan / 1.047); }
  }
  vec3 froid = normalize(vec3(-0.5, -0.55, 0.67));
  float spec = pow(max(0.0, dot(reflect(-froid, n), vec3(0, 0, 1))), 90.0) * e;
  float specN = pow(max(0.0, dot(reflect(-Ln, n), vec3(0, 0, 1))), 90.0) * e * att;
  float bords = length(gN) * 4.0;
  float et = step(0.985, h(cel + floor(t * 9.0))) * e * (0.3 + 1.3 * air);
  // The light behind the pane shows faintly through the glass itself.
  vec3 lum = coulLum * att * (e * 0.35 + 0.05) + disp * 0.5 + coulFeu * feu + vec3(0.55, 0.75, 1.0) * spec + teinte * specN * 1.5 + teinte * bords * 0.4 + vec3(et);
  vec3 r = sombre > 0.5 ? fond + lum : mix(fond, fond * mix(vec3(1.0), teinte, 0.7) * (1.0 - 0.35 * bords), min(1.0, e * 1.2));
  o = vec4(r, 1.0);
}`,
  },
} satisfies Record<string, SourcesProgramme>;

function texture(gl: WebGL2RenderingContext, t: WebGLTexture | null, src: HTMLCanvasElement, mip: boolean): WebGLTexture {
  const tex = t ?? gl.createTexture()!;
  gl.bindTexture(gl.TEXTURE_2D, tex);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  // The canvas's top row at the top of the picture (uv counts from the bottom).
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, true);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, src);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, mip ? gl.LINEAR_MIPMAP_LINEAR : gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  if (mip) gl.generateMipmap(gl.TEXTURE_2D);
  return tex;
}

function dessinGl(p: Pret, S: EtatGivre, F: FrameViz): void {
  const progs = programmes(p, SOURCES);
  if (!progs) throw new Error('compile');
  const gl = p.gl;
  if (S.gen !== p.generation) {
    // A new context: everything goes up again.
    S.gen = p.generation;
    S.tex = S.texVieux = S.texVitre = null;
  }
  // The GPU receives the current frost only when it changed, the previous one once per pane.
  if (S.change || !S.tex) S.tex = texture(gl, S.tex, S.fig!, true);
  if (S.vieuxChange || !S.texVieux) S.texVieux = texture(gl, S.texVieux, S.vieux!, true);
  if (!S.texVitre || S.vitreCle.endsWith('*')) {
    S.texVitre = texture(gl, S.texVitre, S.vitre!, false);
    S.vitreCle = S.vitreCle.replace(/\*$/, '');
  }
  S.change = S.vieuxChange = false;
  const pg = progs.glace;
  vers(p, null, pg);
  lierTexture(gl, pg, 'givre', 0, S.tex);
  lierTexture(gl, pg, 'vieux', 1, S.texVieux);
  lierTexture(gl, pg, 'vitre', 2, S.texVitre);
  const c = F.col;
  gl.uniform1f(pg.lieu('fade'), Math.max(0, 1 - S.ageVieux / 10) ** 1.3);
  gl.uniform1f(pg.lieu('sombre'), c.dark ? 1 : 0);
  gl.uniform1f(pg.lieu('t'), S.t);
  gl.uniform1f(pg.lieu('air'), S.air);
  gl.uniform2f(pg.lieu('px'), 1 / F.w, 1 / F.h);
  // uv is from the bottom: the melody's light in those coordinates.
  gl.uniform2f(pg.lieu('lumiere'), S.lx, 1 - S.ly);
  gl.uniform3fv(pg.lieu('coulLum'), vec3(hexRgb(vzxMixOk(c.a, '#ffffff', 0.55))));
  p.plein();
}

function hexRgb(h: string): number[] {
  const n = parseInt(h.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function peindreVitre(S: EtatGivre, F: FrameViz): void {
  const c = F.col;
  const cle = `${F.w}x${F.h}|${c.bg}|${c.b}|${c.dark}`;
  if (S.vitre && S.vitreCle.replace(/\*$/, '') === cle) return;
  S.vitre = vzxToile(S.vitre, F.w, F.h);
  S.vitreCle = `${cle}*`;
  const x = S.vitre.x;
  if (!x) return;
  const g = x.createLinearGradient(0, 0, 0, F.h);
  g.addColorStop(0, vzxMixOk(c.bg, c.b, c.dark ? 0.22 : 0.12));
  g.addColorStop(1, vzxMixOk(c.bg, c.dark ? '#000000' : '#ffffff', 0.25));
  x.fillStyle = g;
  x.fillRect(0, 0, F.w, F.h);
  const v = x.createRadialGradient(F.w / 2, F.h / 2, 0, F.w / 2, F.h / 2, 0.7 * Math.hypot(F.w, F.h) * 0.5);
  v.addColorStop(0, 'rgba(0,0,0,0)');
  v.addColorStop(1, c.dark ? 'rgba(0,0,0,0.25)' : 'rgba(255,255,255,0.25)');
  x.fillStyle = v;
  x.fillRect(0, 0, F.w, F.h);
  // Mist droplets, denser at the edges.
  const r = vzxRnd(77);
  x.fillStyle = c.dark ? 'rgba(255,255,255,0.05)' : 'rgba(0,0,0,0.04)';
  for (let i = 0; i < (F.w * F.h) / 900; i++) {
    const px = r() * F.w;
    const py = r() * F.h;
    const bord = Math.max(Math.abs(px / F.w - 0.5), Math.abs(py / F.h - 0.5)) * 2;
    if (r() < bord * bord) x.fillRect(px, py, 1 + r() * 1.5, 1 + r() * 1.5);
  }
}

function dessin(cv: unknown, S: EtatGivre, F: FrameViz): void {
  const c = cv as CanvasRenderingContext2D;
  const col = F.col;
  peindreVitre(S, F);
  let fait = false;
  if (S.g && S.fig && S.vieux && S.vitre) {
    try {
      fait = S.g.e.peindre(c, 0, 0, F.w, F.h, (p) => dessinGl(p, S, F));
    } catch (e) {
      if ((e as Error).message !== 'compile') throw e;
    }
  }
  if (fait !== S.dernierGl) S.change = S.vieuxChange = true;
  S.dernierGl = fait;
  if (!fait && S.vitre && S.fig && S.vieux) {
    c.drawImage(S.vitre, 0, 0);
    const fo = Math.max(0, 1 - S.ageVieux / 10);
    if (fo > 0) {
      c.globalAlpha = fo;
      c.drawImage(S.vieux, 0, 0);
      c.globalAlpha = 1;
    }
    c.drawImage(S.fig, 0, 0);
    if (col.dark) {
      c.globalAlpha = 0.45;
      c.globalCompositeOperation = 'lighter';
      c.drawImage(S.fig, 0, 0, F.w, F.h);
      c.globalCompositeOperation = 'source-over';
      c.globalAlpha = 1;
    }
  }
  // Sparkles: small crosses.
  for (const s of S.etincelles) {
    const t = (1 + 2 * s.v) * F.dpr;
    c.strokeStyle = col.dark ? '#ffffff' : (col.notes[s.pc] ?? col.a);
    c.globalAlpha = s.v;
    c.lineWidth = 1;
    c.beginPath();
    c.moveTo(s.x - t, s.y);
    c.lineTo(s.x + t, s.y);
    c.moveTo(s.x, s.y - t);
    c.lineTo(s.x, s.y + t);
    c.stroke();
  }
  c.globalAlpha = 1;
}

export const GIVRE = vueModule<EtatGivre>({
  id: 'givre',
  notes: true,
  vignette: true,
  icon: '<path d="M12 3v18M4.2 7.5l15.6 9M4.2 16.5l15.6-9M12 7l-2-2M12 7l2-2M12 17l-2 2M12 17l2 2"/>',
  palette: [{ id: 'vitre', cible: 'b' }],
  actions: [{ id: 'effacer', nom: { fr: 'Effacer', en: 'Clear', de: 'Löschen', es: 'Borrar', ja: '消去', 'pt-BR': 'Apagar' } }],
  etat,
  init,
  pas,
  dessin: avecGel(dessin),
  fin: (S) => {
    rendreGl(S.g);
    S.g = null;
  },
});

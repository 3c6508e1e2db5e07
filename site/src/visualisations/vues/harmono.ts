// Harmonographe: pendulums holding a pen over a sheet. Their frequency ratio is the
// interval of the sounding notes in just intonation, slightly detuned so that the
// figure turns slowly and neighbouring loops make moiré; damping spirals the pen in. The
// bass presses on the pen, the highs make it tremble, a low hit leaves a pearl of ink,
// the tempo sets the pendulums' speed. With WebGL the line is accumulated light (half
// floats) with a halo; without it the same figure is stroked on a 2D canvas. Panel
// pixels; times in seconds.
//
// Quality (the GL service's level `q`): the light is accumulated at the level's render
// scale taken when the sheet starts (kept for the sheet, so that a level change never
// wipes it), the pen takes max(8, ceil(220 × cycles × q.pas)) sub-steps a step, and the
// halo borne(4, q.flous) blur rounds. At the top level: full size, 220 sub-steps per
// cycle, 4 rounds.

import { borne, VS_PLEIN, type Pret, type SourcesProgramme } from '../gl/index.ts';
import { harmonoPlan, vzxClamp, vzxMixOk, vzxRnd, type AnalysePlan, type FrameViz } from '../commun/index.ts';
import { vueModule, vzxToile, type ToileModule } from './module.ts';
import { attenuer, avecGel, effacer, emprunter, exposerEssai, halo, lierTexture, programmes, rendreGl, vec3, vers, type GlModule } from './modules_gl.ts';

/** Just ratios by semitone interval. */
const RAPPORTS = [1, 16 / 15, 9 / 8, 6 / 5, 5 / 4, 4 / 3, 45 / 32, 3 / 2, 8 / 5, 5 / 3, 9 / 5, 15 / 8];
/** Intervals ranked by consonance. */
const CONSONANCE = [7, 5, 4, 3, 9, 8, 2, 10, 11, 1, 6];
const PURS = [1, 3 / 2, 4 / 3, 5 / 4, 6 / 5, 5 / 3, 8 / 5, 2];
const MAX_SEGMENTS = 4096;
/** Floats per queued segment: x0, y0, x1, y1, width, alpha, r, g, b. */
const SEG = 9;

interface Pendules {
  A: number;
  fa: number;
  fb: number;
  p1: number;
  p2: number;
  d: number;
  ft: number;
  fbC: number;
}

interface EtatHarmono {
  rnd: () => number;
  t: number;
  tau: number;
  vit: number;
  P: Pendules | null;
  cle: string;
  cand: string;
  candT: number;
  pen: [number, number] | null;
  leve: boolean;
  son: number;
  basse: number;
  aigu: number;
  perle: number;
  silence: number;
  notes: number[];
  duree: number;
  elan: number;
  melo: [number, number];
  tMelo: number;
  /** Seconds since the last sheet turn (the old figure's fade). */
  ageVieux: number;
  /** A turn is waiting for the next drawing (the light buffers swap then). */
  tourner: boolean;
  seg: Float32Array;
  nSeg: number;
  /** The sheet draws through WebGL (else on the 2D canvases). */
  gl: boolean;
  echelle: number;
  fig: ToileModule | null;
  vieux: ToileModule | null;
  lueur: ToileModule | null;
  g: GlModule | null;
  dernierGl: boolean;
  cote: number;
  /** The section plan's instants (s), the record it was made for, its cursor and the time it last read. */
  plan: number[] | null;
  planRec: unknown;
  planI: number;
  tPlan: number;
  /** The fade of the current light accumulated since the last drawing (plan only). */
  fondu: number;
}

function etat(): EtatHarmono {
  return {
    rnd: vzxRnd(1815),
    t: 0,
    tau: 0,
    vit: 13,
    P: null,
    cle: '',
    cand: '',
    candT: 0,
    pen: null,
    leve: true,
    son: 0,
    basse: 0,
    aigu: 0,
    perle: 0,
    silence: 0,
    notes: [],
    duree: 0,
    elan: 0,
    melo: [-1, -1],
    tMelo: -Infinity,
    ageVieux: 99,
    tourner: false,
    seg: new Float32Array(MAX_SEGMENTS * SEG),
    nSeg: 0,
    gl: true,
    echelle: 1,
    fig: null,
    vieux: null,
    lueur: null,
    g: null,
    dernierGl: false,
    cote: 0,
    plan: null,
    planRec: null,
    planI: -1,
    tPlan: 0,
    fondu: 1,
  };
}

/** The ratio of the notes' shape: the most consonant interval above the lowest (1 for one class). */
export function rapport(classes: readonly number[]): number {
  if (classes.length < 2) return 1;
  const r = classes[0]!;
  const iv = new Set(classes.slice(1).map((c) => (((c - r) % 12) + 12) % 12));
  iv.delete(0);
  for (const k of CONSONANCE) if (iv.has(k)) return RAPPORTS[k]!;
  return 1;
}

function desaccord(S: EtatHarmono, q: number): number {
  const d = PURS.some((x) => Math.abs(x - q) < 1e-9) ? 0.0035 : 0.006;
  return q * (1 + (S.rnd() < 0.5 ? -d : d));
}

function tournerFeuille(S: EtatHarmono): void {
  S.ageVieux = 0;
  if (S.g) S.echelle = S.g.e.qualite.echelle;
  S.tourner = true;
  S.nSeg = 0;
  S.pen = null;
  // 2D path: the figure becomes the old one, a cleared canvas the current one.
  if (S.fig && S.vieux) {
    const t = S.vieux;
    S.vieux = S.fig;
    S.fig = t;
    S.fig.x?.clearRect(0, 0, S.fig.width, S.fig.height);
    S.lueur?.x?.clearRect(0, 0, S.lueur.width, S.lueur.height);
  }
}

function lancer(S: EtatHarmono, F: FrameViz, nouvelle: boolean): void {
  if (nouvelle) tournerFeuille(S);
  const q = rapport(S.notes.length ? S.notes : [0]);
  S.P = {
    A: F.h * (0.3 + 0.06 * Math.min(1, F.loud + 0.2)),
    fa: 1,
    fb: desaccord(S, q),
    p1: S.rnd() * 2 * Math.PI,
    p2: S.rnd() * 2 * Math.PI,
    d: Math.LN2 / 80,
    ft: 17,
    fbC: NaN,
  };
  S.P.fbC = S.P.fb;
  S.tau = 0;
  S.elan = 1;
  S.duree = 0;
  S.pen = null;
}

/** The module layer's lead: an event of the analysis falls with its sound. */
const LEAD = 0.012;

/** Within a section: the figure glides to the new notes' ratio; nothing else restarts. */
function glisser(S: EtatHarmono): void {
  if (!S.P) return;
  S.P.fbC = desaccord(S, rapport(S.notes.length ? S.notes : [0]));
  S.duree = 0;
}

/**
 * The plan's turn at this step: made once on a final analysis; the played instant plus the
 * lead passing one of its instants turns the sheet. A jump re-seeks the cursor without a turn.
 */
function tourDuPlan(S: EtatHarmono, F: FrameViz): boolean {
  const r = F.an.ok ? (F.an.r as (AnalysePlan & { fin?: number }) | null) : null;
  if (r && r.fin === 1 && S.planRec !== r) {
    S.planRec = r;
    S.plan = harmonoPlan(r);
    S.planI = -1;
  }
  const plan = S.plan;
  if (!plan || plan.length === 0) return false;
  const t = F.t + LEAD;
  let tour = false;
  if (S.planI < 0 || t < S.tPlan - 0.3 || t > S.tPlan + 1.2) {
    let i = 0;
    while (i < plan.length && plan[i]! <= t) i++;
    S.planI = i;
  } else
    while (S.planI < plan.length && plan[S.planI]! <= t) {
      S.planI++;
      tour = true;
    }
  S.tPlan = t;
  return tour;
}

/** The sounding classes: the lowest note's first, then the others by strength. */
function harmonie(S: EtatHarmono, F: FrameViz): number[] {
  let cl: number[] = [];
  if (F.an.ok) {
    const act = F.an.act.filter((e) => e.k !== 1 && e.pc >= 0).sort((a, b) => a.p - b.p);
    if (act.length) {
      const bas = act[0]!.pc;
      cl = [bas];
      for (const e of [...act.slice(1)].sort((a, b) => b.s - a.s)) if (!cl.includes(e.pc)) cl.push(e.pc);
    }
  } else if (F.son > 0.4 && F.chroma) {
    cl = [...Array(12).keys()].filter((k) => F.chroma![k]! > 0.5).sort((a, b) => F.chroma![b]! - F.chroma![a]!);
  }
  cl = cl.slice(0, 3);
  // A single note: the melodic interval for 2.5 s after each change.
  if (cl.length === 1) {
    if (cl[0] !== S.melo[0]) {
      S.melo = [cl[0]!, S.melo[0]];
      S.tMelo = S.t;
    }
    if (S.t - S.tMelo < 2.5 && S.melo[1] >= 0) cl = [S.melo[1], S.melo[0]];
  }
  return cl;
}

function pas(S: EtatHarmono, F: FrameViz): void {
  // Under automation, the state that plays is the one the window tests read.
  if (F.playing) exposerEssai('harmono', S);
  const dt = Math.min(0.05, F.dt);
  S.t += dt;
  S.ageVieux += dt;
  S.son += (Math.min(1, F.son) - S.son) * Math.min(1, 2 * dt);
  const b = Math.min(1, 1.1 * F.lo.v);
  S.basse += (b - S.basse) * Math.min(1, (b > S.basse ? 4 : 1) * dt);
  const a = Math.min(1, 1.3 * F.hi.v + 0.4 * F.hp);
  S.aigu += (a - S.aigu) * Math.min(1, (a > S.aigu ? 8 : 2) * dt);
  const cl = harmonie(S, F);
  const cle = cl.slice(0, 2).join(',');
  if (cle !== S.cand) {
    S.cand = cle;
    S.candT = S.t;
  }
  const tenue = S.t - S.candT > 0.35;
  const tour = tourDuPlan(S, F);
  const avecPlan = !!S.plan && S.plan.length > 0;
  if (cl.length) {
    S.silence = 0;
    if (!S.P || tour) {
      S.notes = cl;
      S.cle = cle;
      lancer(S, F, true);
    } else if (tenue && cle !== S.cle && S.duree > 4) {
      S.notes = cl;
      S.cle = cle;
      if (avecPlan) glisser(S);
      else lancer(S, F, true);
    } else if (S.elan < 0.12 && S.duree > 3) lancer(S, F, !avecPlan);
    S.leve = false;
  } else {
    // A turn of the plan with no note turns the sheet anyway; the pen restarts from nothing.
    if (tour) tournerFeuille(S);
    if (S.son < 0.2) {
      if (!S.leve) S.pen = null;
      S.leve = true;
      S.silence += dt;
    }
  }
  if (avecPlan) {
    // The older loops fade by half in three bars, so the sheet stays readable.
    const temps = F.an.dureeTemps > 0.1 ? F.an.dureeTemps : 0;
    const barre = temps > 0 ? temps * Math.max(1, F.an.mes) : 2;
    const k = 0.5 ** (dt / vzxClamp(3 * barre, 4.5, 9));
    if (S.gl) S.fondu *= k;
    else if (S.fig?.x && k < 1) {
      const x = S.fig.x;
      x.save();
      x.globalCompositeOperation = 'destination-out';
      x.globalAlpha = 1 - k;
      x.fillRect(0, 0, S.fig.width, S.fig.height);
      x.restore();
    }
  }
  // Glide towards the target ratio, keeping the curve continuous.
  const P = S.P;
  if (P && Math.abs(P.fbC - P.fb) > 1e-5) {
    const d = (P.fbC - P.fb) * Math.min(1, dt / 0.6);
    P.fb += d;
    P.p2 -= 2 * Math.PI * d * S.tau;
  }
  const bpm = F.an.ok && F.an.bpm > 40 && F.an.conf > 0.3 ? F.an.bpm : 0;
  const cible = (bpm ? vzxClamp(bpm / 9, 10, 17) : 13) * (0.8 + 0.4 * F.loud);
  S.vit += (cible - S.vit) * Math.min(1, 0.8 * dt);
  let coup = 0;
  if (F.an.ok) for (const c of F.an.coups as { q: number; s: number }[]) if (c.q === 0) coup = Math.max(coup, c.s);
  if (!F.an.ok && F.boom) coup = 0.4 + 0.5 * F.hit;
  S.perle = Math.max(S.perle * Math.exp(-dt / 0.07), Math.min(1, coup));
  if (!P || S.leve) return;
  S.duree += dt;
  const q = S.g?.e.qualite;
  const cycles = S.vit * dt;
  const n = Math.max(8, Math.ceil(220 * cycles * (q?.pas ?? 1)));
  const c = F.col;
  const nn = S.notes.length;
  const u = (0.5 + 0.5 * Math.sin((2 * Math.PI * S.tau) / 23)) * Math.max(0, nn - 1);
  const i0 = Math.min(nn - 1, Math.floor(u));
  const n0 = c.notes[S.notes[i0] ?? 0] ?? c.a;
  const n1 = c.notes[S.notes[Math.min(nn - 1, i0 + 1)] ?? 0] ?? n0;
  const encre = vzxMixOk(vzxMixOk(n0, n1, u - i0), c.dark ? '#ffffff' : '#000000', c.dark ? 0.1 : 0.15);
  const rgb = hexRgb(encre);
  const dpr = F.dpr;
  const larg = dpr * (0.7 + 0.3 * S.elan + 1.1 * S.basse) * (1 + 0.8 * S.perle) * (!c.dark && S.gl ? 1.6 : 1);
  const alpha = Math.min(1, (c.dark ? 0.27 : 0.32) * (0.55 + 0.45 * S.elan) * (0.7 + 0.6 * S.basse) + 0.25 * S.perle);
  const dtau = cycles / n;
  const Tq = 0.018 * P.A * S.aigu;
  const ctx = S.gl ? null : (S.fig?.x ?? null);
  if (ctx) {
    ctx.strokeStyle = encre;
    ctx.lineWidth = larg;
    ctx.globalAlpha = alpha;
    ctx.lineCap = 'round';
    ctx.beginPath();
  }
  for (let i = 0; i < n; i++) {
    S.tau += dtau;
    const e = Math.exp(-P.d * S.tau);
    const x = F.w / 2 + e * P.A * Math.sin(2 * Math.PI * P.fa * S.tau + P.p1) + Tq * Math.cos(2 * Math.PI * P.ft * S.tau);
    const y = F.h / 2 + e * 0.94 * P.A * Math.sin(2 * Math.PI * P.fb * S.tau + P.p2) + Tq * Math.sin(2 * Math.PI * P.ft * S.tau);
    if (S.pen) {
      if (ctx) {
        ctx.moveTo(S.pen[0], S.pen[1]);
        ctx.lineTo(x, y);
      } else segment(S, S.pen[0], S.pen[1], x, y, Math.max(1, larg), alpha * Math.min(1, larg), rgb);
    }
    S.pen = [x, y];
  }
  if (ctx) {
    ctx.stroke();
    ctx.globalAlpha = 1;
  }
  S.elan = Math.exp(-P.d * S.tau);
  if (S.perle > 0.3 && coup > 0.3 && S.pen) {
    if (ctx) {
      ctx.fillStyle = vzxMixOk(encre, c.dark ? '#ffffff' : '#000000', c.dark ? 0.35 : 0.1);
      ctx.beginPath();
      ctx.arc(S.pen[0], S.pen[1], dpr * (1 + 1.3 * coup), 0, 2 * Math.PI);
      ctx.fill();
    } else segment(S, S.pen[0], S.pen[1], S.pen[0], S.pen[1], dpr * (2 + 2.6 * coup), 1.6 * Math.min(1, 0.5 + 0.5 * coup), rgb);
  }
}

function segment(S: EtatHarmono, x0: number, y0: number, x1: number, y1: number, w: number, a: number, rgb: number[]): void {
  // At most MAX_SEGMENTS a frame; further ones are dropped.
  if (S.nSeg >= MAX_SEGMENTS) return;
  S.seg.set([x0, y0, x1, y1, w, a, rgb[0]! / 255, rgb[1]! / 255, rgb[2]! / 255], S.nSeg++ * SEG);
}

function hexRgb(h: string): number[] {
  const n = parseInt(h.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

const SOURCES = {
  segments: {
    nom: 'harmono.segments',
    vs: `#version 300 es
layout(location = 0) in vec4 ab;
layout(location = 1) in vec2 la;
layout(location = 2) in vec3 coul;
uniform vec2 taille;
uniform float k;
out vec2 p;
flat out vec4 seg;
flat out vec2 wa;
flat out vec3 c;
void main() {
  vec2 a = ab.xy * k, b = ab.zw * k;
  float w = la.x * k;
  float hw = w * 0.5 + 1.0;
  vec2 d = b - a;
  float L = length(d);
  vec2 t = L > 1e-4 ? d / L : vec2(1.0, 0.0);
  vec2 n = vec2(-t.y, t.x);
  int i = gl_VertexID;
  vec2 q = (i == 0 || i == 2 ? a - t * hw : b + t * hw) + n * (i < 2 ? -hw : hw);
  p = q;
  seg = vec4(a, b);
  wa = vec2(w, la.y);
  c = coul;
  gl_Position = vec4(q.x / taille.x * 2.0 - 1.0, 1.0 - q.y / taille.y * 2.0, 0.0, 1.0);
}`,
    fs: `#version 300 es
precision highp float;
in vec2 p;
flat in vec4 seg;
flat in vec2 wa;
flat in vec3 c;
out vec4 o;
void main() {
  vec2 a = seg.xy, b = seg.zw, d = b - a;
  float h = clamp(dot(p - a, d) / max(dot(d, d), 1e-6), 0.0, 1.0);
  float dist = length(p - a - d * h);
  float cov = wa.y * clamp(wa.x * 0.5 + 0.5 - dist, 0.0, 1.0) * min(1.0, wa.x + 0.2);
  o = vec4(c * cov, cov);
}`,
  },
  image: {
    nom: 'harmono.image',
    vs: VS_PLEIN,
    fs: `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D cur, vieux, hal;
uniform float FO, sombre, aspect;
uniform vec3 bg0, bg1;
out vec4 o;
void main() {
  vec2 q = uv - 0.5;
  q.x *= aspect;
  vec3 fond = mix(bg0, bg1, clamp(length(q) / 0.95, 0.0, 1.0));
  vec3 c = (texture(cur, uv).rgb + FO * texture(vieux, uv).rgb) * (sombre > 0.5 ? 0.85 : 1.05) + texture(hal, uv).rgb * (sombre > 0.5 ? 0.45 : 0.3);
  float m = max(c.r, max(c.g, c.b));
  vec3 t = m > 1e-5 ? c / m : vec3(0.0);
  vec3 r = sombre > 0.5 ? fond + t * (1.0 - exp(-m)) * (1.0 - 0.5 * fond) : mix(fond, 0.42 * t, 1.0 - exp(-2.4 * m));
  o = vec4(r, 1.0);
}`,
  },
} satisfies Record<string, SourcesProgramme>;

/** The old figure's weight at `age` s after the turn: the new one dominates at once. */
export function poidsVieux(age: number): number {
  if (age < 0.35) return 1 - (0.7 * age) / 0.35;
  return Math.max(0, 0.3 * (1 - (age - 0.35) / 1.25));
}

function dessinGl(p: Pret, S: EtatHarmono, F: FrameViz): void {
  const progs = programmes(p, SOURCES);
  if (!progs) throw new Error('compile');
  const g = S.g!;
  const gl = p.gl;
  const L = p.largeur;
  const H = p.hauteur;
  const neuf = !g.cibles.a(p, 'lum0');
  const lum = [g.cibles.prendre(p, 'lum0', L, H), g.cibles.prendre(p, 'lum1', L, H)];
  if (neuf) for (const c of lum) effacer(gl, c);
  if (S.tourner) {
    S.tourner = false;
    S.cote = 1 - S.cote;
    effacer(gl, lum[S.cote]!);
  }
  const cur = lum[S.cote]!;
  const vx = lum[1 - S.cote]!;
  if (S.fondu < 1) {
    attenuer(p, cur, S.fondu);
    S.fondu = 1;
  }
  if (S.nSeg) {
    const ps = progs.segments;
    vers(p, cur, ps);
    const buf = (S.g as GlModule & { vbo?: WebGLBuffer }).vbo ?? gl.createBuffer()!;
    (S.g as GlModule & { vbo?: WebGLBuffer }).vbo = buf;
    gl.bindBuffer(gl.ARRAY_BUFFER, buf);
    gl.bufferData(gl.ARRAY_BUFFER, S.seg.subarray(0, S.nSeg * SEG), gl.STREAM_DRAW);
    const st = SEG * 4;
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 4, gl.FLOAT, false, st, 0);
    gl.vertexAttribDivisor(0, 1);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, st, 16);
    gl.vertexAttribDivisor(1, 1);
    gl.enableVertexAttribArray(2);
    gl.vertexAttribPointer(2, 3, gl.FLOAT, false, st, 24);
    gl.vertexAttribDivisor(2, 1);
    gl.uniform2f(ps.lieu('taille'), L, H);
    gl.uniform1f(ps.lieu('k'), L / Math.max(1, F.w));
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE);
    gl.drawArraysInstanced(gl.TRIANGLE_STRIP, 0, 4, S.nSeg);
    gl.disable(gl.BLEND);
    for (let i = 0; i < 3; i++) {
      gl.vertexAttribDivisor(i, 0);
      gl.disableVertexAttribArray(i);
    }
    S.nSeg = 0;
  }
  const ha = g.cibles.prendre(p, 'haloA', Math.max(16, L / 4), Math.max(16, H / 4));
  const hb = g.cibles.prendre(p, 'haloB', ha.l, ha.h);
  halo(p, cur.tex, L, H, 1.5, ha, hb, borne(4, g.e.qualite.flous));
  const pi = progs.image;
  vers(p, null, pi);
  lierTexture(gl, pi, 'cur', 0, cur.tex);
  lierTexture(gl, pi, 'vieux', 1, vx.tex);
  lierTexture(gl, pi, 'hal', 2, ha.tex);
  const c = F.col;
  gl.uniform1f(pi.lieu('FO'), poidsVieux(S.ageVieux));
  gl.uniform1f(pi.lieu('sombre'), c.dark ? 1 : 0);
  gl.uniform1f(pi.lieu('aspect'), F.w / Math.max(1, F.h));
  gl.uniform3fv(pi.lieu('bg0'), vec3(hexRgb(c.dark ? vzxMixOk(c.bg, c.b, 0.14) : vzxMixOk(c.bg, '#ffffff', 0.55))));
  gl.uniform3fv(pi.lieu('bg1'), vec3(hexRgb(c.dark ? vzxMixOk(c.bg, '#000000', 0.3) : vzxMixOk(c.bg, c.b, 0.08))));
  p.plein();
}

function dessin(cv: unknown, S: EtatHarmono, F: FrameViz): void {
  const c = cv as CanvasRenderingContext2D;
  const col = F.col;
  // Six seconds of silence with the pen lifted: the sheet turns, the pendulums stop.
  if (S.silence > 6 && S.leve && S.P) {
    S.P = null;
    S.cle = S.cand = '';
    tournerFeuille(S);
  }
  let fait = false;
  let compile = false;
  if (S.g) {
    if (!S.gl) {
      // Back from the 2D canvases: the figure goes on as light from now on.
      S.nSeg = 0;
      S.pen = null;
    }
    try {
      fait = S.g.e.peindre(c, 0, 0, F.w, F.h, (p) => dessinGl(p, S, F), { echelle: S.echelle });
    } catch (e) {
      if ((e as Error).message !== 'compile') throw e;
      compile = true;
    }
  }
  S.dernierGl = fait;
  // Without a context (never given, or lost) the sheet goes on on the 2D canvases; while
  // the programs compile the light is kept for them.
  S.gl = fait || compile;
  if (!fait) {
    S.fig = vzxToile(S.fig, F.w, F.h);
    S.vieux = vzxToile(S.vieux, F.w, F.h);
    const gr = c.createRadialGradient(F.w / 2, F.h / 2, 0, F.w / 2, F.h / 2, 0.6 * Math.hypot(F.w, F.h));
    gr.addColorStop(0, col.dark ? vzxMixOk(col.bg, col.b, 0.14) : vzxMixOk(col.bg, '#ffffff', 0.55));
    gr.addColorStop(1, col.dark ? vzxMixOk(col.bg, '#000000', 0.3) : vzxMixOk(col.bg, col.b, 0.08));
    c.fillStyle = gr;
    c.fillRect(0, 0, F.w, F.h);
    const fo = poidsVieux(S.ageVieux);
    if (fo > 0) {
      c.globalAlpha = fo;
      c.drawImage(S.vieux, 0, 0);
      c.globalAlpha = 1;
    }
    if (col.dark) {
      S.lueur = vzxToile(S.lueur, F.w / 4, F.h / 4);
      if (F.n % 2 === 0 && S.lueur.x) {
        S.lueur.x.clearRect(0, 0, S.lueur.width, S.lueur.height);
        S.lueur.x.drawImage(S.fig, 0, 0, S.lueur.width, S.lueur.height);
      }
      c.globalAlpha = 0.5;
      c.globalCompositeOperation = 'lighter';
      c.drawImage(S.lueur, 0, 0, F.w, F.h);
      c.globalCompositeOperation = 'source-over';
      c.globalAlpha = 1;
    }
    c.drawImage(S.fig, 0, 0);
  }
  // The pen, while the pendulums run with the pen down.
  if (S.P && !S.leve && S.pen) {
    const n = col.notes[S.notes[0] ?? 0] ?? col.a;
    c.fillStyle = col.dark ? vzxMixOk(n, '#ffffff', 0.55) : vzxMixOk(n, '#000000', 0.35);
    c.beginPath();
    c.arc(S.pen[0], S.pen[1], 2.2 * F.dpr, 0, 2 * Math.PI);
    c.fill();
  }
}

function init(S: EtatHarmono, F: FrameViz): void {
  S.g ??= emprunter('harmono');
  S.echelle = S.g.e.qualite.echelle;
  void F;
}

export const HARMONO = vueModule<EtatHarmono>({
  id: 'harmono',
  notes: true,
  vignette: true,
  icon: '<path d="M12 4c5 0 8 3.5 8 8s-3 8-8 8-8-3.5-8-8 3-6 7-6 6 2.5 6 6-2 5-5 5-4.5-1.5-4.5-4.5S10 9 12 9"/>',
  palette: [
    { id: 'encre', cible: 'notes' },
    { id: 'feuille', cible: 'b' },
  ],
  actions: [{ id: 'effacer', nom: { fr: 'Effacer', en: 'Clear', de: 'Löschen', es: 'Borrar', ja: '消去', 'pt-BR': 'Apagar' } }],
  etat,
  init,
  pas,
  dessin: avecGel(dessin),
  // A new size starts the figure again.
  taille: (S, F) => {
    const g = S.g;
    Object.assign(S, etat(), { g, gl: true });
    init(S, F);
  },
  fin: (S) => {
    rendreGl(S.g);
    S.g = null;
  },
});

/** The step on a state of its own, for the tests. */
export const essaiHarmono = { etat, pas };

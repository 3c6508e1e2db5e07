// Murmuration: thousands of starlings over a reed bed at dusk. Each agent only knows its
// nearest neighbours (alignment, cohesion, separation); the music acts through flock rules:
// a kick frightens a bird at the edge and the fear passes from neighbour to neighbour (a
// dark band of birds showing their backs), a snare opens a hole that closes again, the
// guides (the leading edge) fly the chord's heading on the circle of fifths, the lows
// tighten the flock, the melody sets its altitude, the passage's loudness its speed, the
// highs make birds flap, a drop sends a falcon through it, and at the end of a track the
// flock spirals down into the reeds. Over the track the night falls.
//
// World: x to the right, y up (the water at 0), z towards the viewer; the camera is 3 away
// on z at eye height 0.05. Times in seconds.
//
// Quality (the GL service's level `q`): the picture is rendered at the level's scale;
// borne(5000, q.classes) agents are drawn (1,667 at the lowest level), with 4 birds each
// from level 2 up and 2 below; the reflection pass is left out at level 0; the neighbour
// update covers half the agents per step at q.pas 1 (the specified path) and a third of
// them (each with a triple step) below. At the top level: everything as specified.

import { borne, type Pret, type SourcesProgramme } from '../gl/index.ts';
import { quinte, vzxBruit, vzxClamp, vzxHex, vzxMixOk, vzxRnd, type FrameViz } from '../commun/index.ts';
import { vueModule, vzxToile, type ToileModule } from './module.ts';
import { avecGel, emprunter, exposerEssai, programmes, rendreGl, vec3, type GlModule } from './modules_gl.ts';

export const N = 5000;
const HORIZON = 0.79;
const EAU = 0.86;
const CAM_Z = 3;
const OEIL = 0.05;
const CELLULE = 0.085;
const SEAUX = 65536;
/** Offsets of the four birds of an agent in the plane of its wings (span, forward). */
const DECALAGES = [-0.55, -0.35, 0.6, 0.2, -0.15, 0.6, 0.3, -0.62];
const ECART_OISEAUX = 0.011;
const ENVERGURE = 0.0058;
/** Loudness of the analysis under which nothing sounds, dB (its bytes start at −100 dB). */
const SOL_DB = -80;

/** What the module reads of the whole-track analysis record. */
interface AnalyseMurmure {
  ev?: ArrayLike<number>;
  sgK?: ArrayLike<number>;
  sgE?: ArrayLike<number>;
  sg?: ArrayLike<number>;
  sgFps?: number;
  sgE5?: number;
  sgE95?: number;
  low?: ArrayLike<number>;
  air?: ArrayLike<number>;
  fpsC?: number;
  drops?: ArrayLike<number>;
  hb?: ArrayLike<number>;
  dur?: number;
}

interface Vacuole {
  x: number;
  y: number;
  z: number;
  f: number;
  vie: number;
}

interface Faucon {
  x: number;
  y: number;
  z: number;
  vx: number;
  vy: number;
  vz: number;
  vie: number;
  f: number;
}

/** A gust of the track: its time, strength and direction (1 left to right). */
export interface Rafale {
  t: number;
  s: number;
  dir: number;
}

/** The music at the played instant. */
interface Musique {
  kL: number;
  kM: number;
  kH: number;
  e: number;
  low: number;
  air: number;
  airLent: number;
  mel: number;
  h12: Float32Array;
  hAng: number;
  hn: number;
  son: boolean;
  calme: number;
  lo: number;
  hi: number;
  duree: number;
  /** Last picture read of the analysis (−1: none), and the record it was read in. */
  i: number;
  r: unknown;
}

export interface EtatMurmure {
  rnd: () => number;
  px: Float32Array;
  py: Float32Array;
  pz: Float32Array;
  vx: Float32Array;
  vy: Float32Array;
  vz: Float32Array;
  bank: Float32Array;
  peurSigne: Int8Array;
  peur: Float32Array;
  peurMax: Float32Array;
  refr: Float32Array;
  phase: Float32Array;
  bat: Uint8Array;
  guide: Uint8Array;
  pose: Uint8Array;
  /** Per bird jitter of the four offsets. */
  jit: Float32Array;
  M: Musique;
  /** Heading angle (circle of fifths) and its direction. */
  cap: number;
  hx: number;
  hz: number;
  alt: number;
  melMoy: number;
  visee: number;
  v0: number;
  cx: number;
  cy: number;
  cz: number;
  menace: number;
  vac: Vacuole[];
  faucon: Faucon | null;
  tFaucon: number;
  roost: number;
  serre: number;
  vent: number;
  ph: number;
  n: number;
  moitie: number;
  t: number;
  tPrec: number;
  // The grid.
  seau: Int32Array;
  debut: Int32Array;
  ordre: Int32Array;
  curseur: Int32Array;
  // Background.
  P: number;
  rafales: Rafale[] | null;
  rafalesDe: unknown;
  rafale: { t0: number; s: number; dir: number } | null;
  tRafale: number;
  etoile: { t0: number; x: number; y: number; dx: number; dy: number } | null;
  tEtoile: number;
  satellite: { t0: number; d: number; y: number; ombre: number; dir: number } | null;
  tSatellite: number;
  tCalmeSon: number;
  /** Birds landed, flying (for the tests). */
  poses: number;
  /** Sum of the fear of the birds after the last step, and the largest since the last kick (for the tests). */
  peurTotale: number;
  g: GlModule | null;
  dernierGl: boolean;
  inst: Float32Array;
  vbo: WebGLBuffer | null;
  vboGen: number;
  roseaux: Float32Array;
}

const lisse = (x: number, cible: number, tau: number, dt: number): number => x + (cible - x) * (1 - Math.exp(-dt / tau));

export function etat(): EtatMurmure {
  const rnd = vzxRnd(20261127);
  const S: EtatMurmure = {
    rnd,
    px: new Float32Array(N),
    py: new Float32Array(N),
    pz: new Float32Array(N),
    vx: new Float32Array(N),
    vy: new Float32Array(N),
    vz: new Float32Array(N),
    bank: new Float32Array(N),
    peurSigne: new Int8Array(N),
    peur: new Float32Array(N),
    peurMax: new Float32Array(N),
    refr: new Float32Array(N),
    phase: new Float32Array(N),
    bat: new Uint8Array(N),
    guide: new Uint8Array(N),
    pose: new Uint8Array(N),
    jit: new Float32Array(N * 8),
    M: {
      kL: 0,
      kM: 0,
      kH: 0,
      e: 0,
      low: 0,
      air: 0,
      airLent: 0,
      mel: 67,
      h12: new Float32Array(12),
      hAng: 0,
      hn: 0,
      son: false,
      calme: 0,
      lo: 55,
      hi: 79,
      duree: 0,
      i: -1,
      r: null,
    },
    cap: 0,
    hx: 1,
    hz: 0,
    alt: 0.95,
    melMoy: 0.5,
    visee: 0,
    v0: 0.26,
    cx: 0,
    cy: 0.95,
    cz: 0,
    menace: 0,
    vac: [],
    faucon: null,
    tFaucon: -Infinity,
    roost: 0,
    serre: 0,
    vent: 0,
    ph: 0,
    n: 0,
    moitie: 0,
    t: 0,
    tPrec: NaN,
    seau: new Int32Array(N),
    debut: new Int32Array(SEAUX + 1),
    ordre: new Int32Array(N),
    curseur: new Int32Array(SEAUX),
    P: 0,
    rafales: null,
    rafalesDe: null,
    rafale: null,
    tRafale: -Infinity,
    etoile: null,
    tEtoile: -Infinity,
    satellite: null,
    tSatellite: -Infinity,
    tCalmeSon: 0,
    poses: 0,
    peurTotale: 0,
    g: null,
    dernierGl: false,
    inst: new Float32Array(0),
    vbo: null,
    vboGen: -1,
    roseaux: new Float32Array(0),
  };
  // A flattened, slightly twisted disc flying to the right.
  for (let i = 0; i < N; i++) {
    const a = rnd() * 2 * Math.PI;
    const r = Math.sqrt(rnd());
    const x = 0.75 * r * Math.cos(a);
    const z = 0.32 * r * Math.sin(a);
    S.px[i] = x;
    S.pz[i] = z;
    S.py[i] = 0.95 + 0.18 * Math.sin(2.4 * x) + 0.1 * z + (rnd() - 0.5) * 0.1;
    S.vx[i] = 0.26 + (rnd() - 0.5) * 0.02;
    S.vy[i] = (rnd() - 0.5) * 0.02;
    S.vz[i] = (rnd() - 0.5) * 0.02;
    S.guide[i] = rnd() < 0.2 ? 1 : 0;
    S.bat[i] = rnd() < 0.5 ? 1 : 0;
    S.phase[i] = rnd() * 3;
    for (let k = 0; k < 8; k++) S.jit[i * 8 + k] = DECALAGES[k]! + (rnd() - 0.5) * 0.3;
  }
  return S;
}

/** Direction and strength of a harmony on the circle of fifths: the weights squared, each at its note's place. */
export function directionHarmonie(h: ArrayLike<number>): { ang: number; hn: number } {
  let sx = 0,
    sy = 0,
    sw = 0;
  for (let k = 0; k < 12; k++) {
    const w2 = h[k]! * h[k]!;
    const a = (quinte(k) / 12) * 2 * Math.PI;
    sx += w2 * Math.cos(a);
    sy += w2 * Math.sin(a);
    sw += w2;
  }
  return { ang: Math.atan2(sy, sx), hn: sw > 0 ? Math.hypot(sx, sy) / sw : 0 };
}

/** The 40th and max(40th + 7, 97th) percentiles of the pitches of the strong notes; none without any. */
const PLAGES = new WeakMap<object, [number, number] | null>();
function plageMelodie(r: AnalyseMurmure): [number, number] | null {
  let p = PLAGES.get(r);
  if (p !== undefined) return p;
  const ev = r.ev;
  const h: number[] = [];
  if (ev) for (let o = 0; o + 7 < ev.length; o += 8) if (ev[o + 2] !== 1 && ev[o + 3]! > 0 && ev[o + 4]! > 0.35) h.push(ev[o + 3]!);
  h.sort((a, b) => a - b);
  const c = (q: number): number => h[Math.min(h.length - 1, Math.floor(q * h.length))]!;
  p = h.length ? [c(0.4), Math.max(c(0.4) + 7, c(0.97))] : null;
  PLAGES.set(r, p);
  return p;
}

/**
 * The gusts of a track from its air curve (`fps` values a second): where a fast envelope
 * (80 ms) exceeds the slow one (2.5 s) by 0.08 at a local maximum and the next 0.6 s stay
 * 0.05 above the slow envelope on average; the strongest, 8 s apart, one per 24 s of track,
 * with a score (the peak's excess plus the mean excess after it) of 0.35 or more.
 */
export function murmurRafales(air: ArrayLike<number>, fps: number): Rafale[] {
  const n = air.length;
  if (!(fps > 0) || n < 3) return [];
  const rapide = new Float32Array(n);
  const lent = new Float32Array(n);
  const kr = 1 - Math.exp(-1 / (0.08 * fps));
  const kl = 1 - Math.exp(-1 / (2.5 * fps));
  let r = air[0]!,
    l = air[0]!;
  for (let i = 0; i < n; i++) {
    r += (air[i]! - r) * kr;
    l += (air[i]! - l) * kl;
    rapide[i] = r;
    lent[i] = l;
  }
  const apres = Math.max(1, Math.round(0.6 * fps));
  const cands: { t: number; score: number }[] = [];
  for (let i = 1; i < n - 1; i++) {
    const x = rapide[i]! - lent[i]!;
    if (x < 0.08 || rapide[i]! < rapide[i - 1]! || rapide[i]! < rapide[i + 1]!) continue;
    let m = 0,
      k = 0;
    for (let j = i + 1; j <= Math.min(n - 1, i + apres); j++, k++) m += rapide[j]! - lent[i]!;
    m = k ? m / k : 0;
    if (m < 0.05) continue;
    cands.push({ t: i / fps, score: x + m });
  }
  cands.sort((a, b) => b.score - a.score);
  const max = Math.max(1, Math.floor(n / fps / 24));
  const pris: Rafale[] = [];
  const rnd = vzxRnd(2417);
  for (const c of cands) {
    if (pris.length >= max || c.score < 0.35) break;
    if (pris.some((p) => Math.abs(p.t - c.t) < 8)) continue;
    pris.push({ t: c.t, s: vzxClamp((c.score - 0.3) / 0.5, 0.35, 1), dir: rnd() < 0.72 ? 1 : -1 });
  }
  return pris.sort((a, b) => a.t - b.t);
}

/** The music at the played instant: the whole-track analysis where it covers it, else the live sound. */
export function lireMusique(S: EtatMurmure, F: FrameViz, dt: number): void {
  const M = S.M;
  const t = F.t + 0.012;
  const r = (F.an.ok ? F.an.r : null) as AnalyseMurmure | null;
  let eF: number, lowF: number, airF: number;
  let son: boolean;
  const sgK = r?.sgK,
    sgE = r?.sgE;
  const nI = sgK && sgE ? Math.min(Math.floor(sgK.length / 3), sgE.length) : 0;
  let h: ArrayLike<number> | null = null;
  if (r && sgK && sgE && nI > 0) {
    const fps = r.sgFps || 60;
    const i1 = Math.max(0, Math.min(nI - 1, Math.floor(t * fps)));
    let i0 = M.i + 1;
    if (M.i < 0 || M.r !== r || i1 < M.i || i1 - M.i > 20) i0 = i1;
    M.kL = M.kM = M.kH = 0;
    for (let i = i0; i <= i1; i++) {
      M.kL = Math.max(M.kL, sgK[i * 3]! / 190);
      M.kM = Math.max(M.kM, sgK[i * 3 + 1]! / 190);
      M.kH = Math.max(M.kH, sgK[i * 3 + 2]! / 190);
    }
    M.kL = Math.min(1, M.kL);
    M.kM = Math.min(1, M.kM);
    M.kH = Math.min(1, M.kH);
    M.i = i1;
    M.r = r;
    const db = sgE[i1]! / 2.5 - 100;
    const e5 = r.sgE5 ?? -100,
      e95 = r.sgE95 ?? -100;
    eF = vzxClamp((db - e5) / Math.max(3, e95 - e5));
    // Above the track's quiet level, and above the floor: in a track with long silences
    // the quiet level is the silence itself.
    son = db > e5 - 6 && db > SOL_DB;
    const fc = r.fpsC || 43.06640625;
    const il = Math.floor(t * fc);
    lowF = r.low && r.low.length ? r.low[Math.max(0, Math.min(r.low.length - 1, il))]! : F.lo.x;
    airF = r.air && r.air.length ? r.air[Math.max(0, Math.min(r.air.length - 1, il))]! : F.hp;
    const sg = r.sg;
    if (sg && sg.length >= (i1 + 1) * 72) {
      let fort = 0;
      for (let k = 0; k < 72; k++) fort = Math.max(fort, sg[i1 * 72 + k]!);
      if (fort > 60)
        for (let k = 71; k >= 8; k--)
          if (sg[i1 * 72 + k]! >= 0.62 * fort) {
            M.mel = 28 + k;
            break;
          }
    }
    const hb = r.hb;
    if (hb && F.an.temps >= 0 && hb.length >= (F.an.temps + 1) * 12) h = Array.prototype.slice.call(hb, F.an.temps * 12, F.an.temps * 12 + 12) as number[];
    const pl = plageMelodie(r);
    if (pl) [M.lo, M.hi] = pl;
  } else {
    M.i = -1;
    M.r = null;
    M.kL = F.boom ? Math.min(1, 0.45 + 0.55 * F.hit) : 0;
    M.kM = 0.6 * F.mo;
    M.kH = Math.min(1, 1.4 * F.ho);
    eF = F.loud;
    lowF = F.lo.x;
    airF = F.hp;
    son = F.son > 0.05;
    if (F.son > 0.3 && F.note >= 0) M.mel = 60 + F.note;
    if (!F.an.ok) {
      M.lo = 55;
      M.hi = 79;
    }
  }
  if (!h) h = F.chroma ?? M.h12;
  for (let k = 0; k < 12; k++) M.h12[k] = h[k] ?? 0;
  const d = directionHarmonie(M.h12);
  M.hn = d.hn;
  if (d.hn > 0.2) M.hAng = d.ang;
  M.e = lisse(M.e, eF, 0.45, dt);
  M.low = lisse(M.low, lowF, 0.25, dt);
  M.air = lisse(M.air, airF, 0.25, dt);
  M.airLent = lisse(M.airLent, airF, 2.5, dt);
  M.son = son;
  M.calme = son ? 0 : M.calme + dt;
  M.duree = F.duree > 0 ? F.duree : (r?.dur ?? 0);
}

/** Hash bucket of the grid cell holding (x, y, z). */
const seauDe = (ix: number, iy: number, iz: number): number => (Math.imul(ix, 73856093) ^ Math.imul(iy, 19349663) ^ Math.imul(iz, 83492791)) & (SEAUX - 1);

function grille(S: EtatMurmure): void {
  const { debut, seau, ordre } = S;
  debut.fill(0);
  for (let i = 0; i < N; i++) {
    const b = seauDe(Math.floor(S.px[i]! / CELLULE), Math.floor(S.py[i]! / CELLULE), Math.floor(S.pz[i]! / CELLULE));
    seau[i] = b;
    debut[b + 1]!++;
  }
  for (let b = 0; b < SEAUX; b++) debut[b + 1]! += debut[b]!;
  const c = S.curseur;
  c.set(debut.subarray(0, SEAUX));
  for (let i = 0; i < N; i++) ordre[c[seau[i]!]!++] = i;
}

const VOISINS: number[] = [];
for (let dz = -1; dz <= 1; dz++) for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) if (dx || dy || dz) VOISINS.push(dx, dy, dz);

/** One step of the flock and the background. */
export function pas(S: EtatMurmure, F: FrameViz): void {
  if (F.playing) exposerEssai('murmur', S);
  const dt = Math.min(0.05, F.dt);
  const tAvant = S.tPrec;
  const saut = !Number.isNaN(tAvant) && Math.abs(F.t - tAvant) > 2;
  S.tPrec = F.t;
  S.t += dt;
  S.n++;
  lireMusique(S, F, dt);
  const M = S.M;
  const t = F.t;
  const an = F.an;
  // Roost: the end of a track, or a long silence.
  const D = M.duree;
  const fin = D > 0 && t > D - 4 && (M.e < 0.55 || t > D - 1.2);
  const cibleRoost = fin || M.calme > 5 ? 1 : 0;
  S.roost = lisse(S.roost, cibleRoost, cibleRoost > S.roost ? 0.9 : 0.5, dt);
  const roost = S.roost;
  S.v0 = lisse(S.v0, (0.2 + 0.352 * M.e) * (1 - 0.35 * roost), 0.6, dt);
  const mp = vzxClamp((M.mel - M.lo) / Math.max(1, M.hi - M.lo));
  S.alt = lisse(S.alt, 0.92 + 0.605 * mp, 1.4, dt);
  S.melMoy = lisse(S.melMoy, mp, 1.2, dt);
  S.visee = vzxClamp((mp - S.melMoy) * 2.42, -0.6, 0.6);
  let dc = M.hAng - S.cap;
  dc = Math.atan2(Math.sin(dc), Math.cos(dc));
  if (Math.abs(dc) > 0.35 || M.hn > 0.5) S.cap += dc * (1 - Math.exp(-dt / 0.35));
  S.hx = Math.cos(S.cap);
  S.hz = 0.8 * Math.sin(S.cap);
  S.serre = lisse(S.serre, vzxClamp(1.25 * M.low), 0.3, dt);
  S.vent = lisse(S.vent, M.low, 0.8, dt);
  // Centre of the flying birds; the threat circles it.
  let cx = 0,
    cy = 0,
    cz = 0,
    nv = 0;
  for (let i = 0; i < N; i++)
    if (!S.pose[i]) {
      cx += S.px[i]!;
      cy += S.py[i]!;
      cz += S.pz[i]!;
      nv++;
    }
  if (nv) {
    S.cx = cx / nv;
    S.cy = cy / nv;
    S.cz = cz / nv;
  }
  S.menace += dt * (0.07 + 0.1 * M.e);
  const mx = S.cx + 1.4 * Math.cos(S.menace);
  const mz = S.cz + 1.4 * Math.sin(S.menace);
  // A kick frightens the bird nearest to the threat and those around it.
  if (M.kL > 0.22 && roost < 0.5) {
    let best = -1,
      bd = Infinity;
    for (let i = 0; i < N; i += 3) {
      if (S.pose[i]) continue;
      const d = (S.px[i]! - mx) ** 2 + (S.py[i]! - S.cy) ** 2 + (S.pz[i]! - mz) ** 2;
      if (d < bd) {
        bd = d;
        best = i;
      }
    }
    if (best >= 0) {
      const premier = an.mesure === 0 && an.conf > 0.3;
      const f = (premier ? 0.62 : 0.34) + (premier ? 0.38 : 0.3) * M.kL;
      const rr = (0.06 + 0.05 * M.kL) ** 2;
      const bx = S.px[best]!,
        by = S.py[best]!,
        bz = S.pz[best]!;
      for (let i = 0; i < N; i++) {
        if (S.refr[i]! > 0 || S.pose[i]) continue;
        if ((S.px[i]! - bx) ** 2 + (S.py[i]! - by) ** 2 + (S.pz[i]! - bz) ** 2 > rr && i !== best) continue;
        effrayer(S, i, f, mx, mz);
      }
    }
  }
  if (M.kM > 0.3 && S.vac.length < 4) {
    const i = Math.floor(S.rnd() * N);
    S.vac.push({ x: S.px[i]!, y: S.py[i]!, z: S.pz[i]!, f: 0.5 + 0.5 * M.kM, vie: 1 });
  }
  for (let k = S.vac.length - 1; k >= 0; k--) {
    S.vac[k]!.vie -= dt / 0.5;
    if (S.vac[k]!.vie <= 0) S.vac.splice(k, 1);
  }
  // A drop sends the falcon.
  const r = (an.ok ? an.r : null) as AnalyseMurmure | null;
  let chute = 0;
  const drops = r?.drops;
  const tj = t + 0.012;
  if (drops && drops.length >= 2) {
    if (tj - S.tFaucon >= 4)
      for (let k = 0; k + 1 < drops.length; k += 2) {
        const d = tj - drops[k]!;
        if (d >= -0.05 && d <= 0.02) chute = Math.max(0.5, drops[k + 1]!);
      }
  } else if (M.kL > 0.92 && an.mesure === 0 && M.e > 0.7 && tj - S.tFaucon >= 9) chute = M.kL;
  if (chute > 0 && !S.faucon && roost < 0.5) {
    const cote = S.rnd() < 0.5 ? -1 : 1;
    S.faucon = { x: S.cx - 0.9 * cote, y: S.cy + 0.7, z: S.cz, vx: 0.9 * cote, vy: -0.75, vz: 0.1, vie: 1.6, f: Math.min(1, chute) };
    S.tFaucon = tj;
  }
  const fa = S.faucon;
  if (fa) {
    fa.vy -= 0.35 * dt;
    fa.x += fa.vx * dt;
    fa.y += fa.vy * dt;
    fa.z += fa.vz * dt;
    fa.vie -= dt;
    if (fa.vie <= 0) S.faucon = null;
  }
  // The point the flock circles; the guides' heading blends the chord's with the way back.
  S.ph += dt * (0.05 + 0.09 * S.v0);
  const Tx = 0.55 * Math.sin(1.1 * S.ph);
  const Tz = 0.05 + 0.22 * Math.cos(0.8 * S.ph);
  const dTx = Tx - S.cx,
    dTz = Tz - S.cz;
  const dT = Math.hypot(dTx, dTz);
  const b = vzxClamp((dT - 0.35) / 0.9) * (1 - 0.5 * roost);
  let gx = S.hx * (1 - b) + (dT > 1e-6 ? (dTx / dT) * b : 0);
  let gz = S.hz * (1 - b) + (dT > 1e-6 ? (dTz / dT) * b : 0);
  const gn = Math.hypot(gx, gz) || 1;
  gx /= gn;
  gz /= gn;
  // The guides: the leading edge along the way they steer.
  if (S.n % 24 === 1) {
    let m = -Infinity;
    for (let i = 0; i < N; i++) m = Math.max(m, (S.px[i]! - S.cx) * gx + (S.pz[i]! - S.cz) * gz);
    for (let i = 0; i < N; i++) S.guide[i] = (S.px[i]! - S.cx) * gx + (S.pz[i]! - S.cz) * gz > m - 0.43 ? 1 : 0;
  }
  const pBat = Math.min(0.9, 0.015 + 0.55 * M.kH + 0.02 * M.air);
  grille(S);
  const q = S.g?.e.qualite;
  const parts = !q || q.pas >= 1 ? 2 : 3;
  S.moitie = (S.moitie + 1) % parts;
  forces(S, dt * parts, parts, S.moitie, { gx, gz, Tx, Tz, mx, mz, roost });
  // Every bird moves; fear, flapping, landing.
  let poses = 0,
    peur = 0;
  const kp = Math.exp(-dt / 0.12);
  for (let i = 0; i < N; i++) {
    if (S.pose[i]) {
      poses++;
      if (roost < 0.3 && S.rnd() < 1.4 * dt) {
        S.pose[i] = 0;
        S.py[i] = 0.02;
        S.vy[i] = 0.25;
      }
      continue;
    }
    S.px[i]! += S.vx[i]! * dt;
    S.py[i]! += S.vy[i]! * dt;
    S.pz[i]! += S.vz[i]! * dt;
    S.peur[i]! *= kp;
    peur += S.peur[i]!;
    if (S.refr[i]! > 0) S.refr[i]! -= dt;
    if (S.bat[i]) {
      S.phase[i]! += (11 + 3 * S.peur[i]!) * dt;
      if (S.phase[i]! > 3 && S.rnd() < 2.5 * dt) {
        S.bat[i] = 0;
        S.phase[i] = 0;
      }
    } else if (S.rnd() < 6 * pBat * dt || S.peur[i]! > 0.4) S.bat[i] = 1;
    if (roost > 0.5 && S.py[i]! < 0.02) {
      S.pose[i] = 1;
      S.py[i] = 0;
      S.vx[i]! *= 0.2;
      S.vy[i] = 0;
      S.vz[i]! *= 0.2;
    }
  }
  S.poses = poses;
  S.peurTotale = peur;
  fond(S, F, dt, saut, saut || Number.isNaN(tAvant) || F.t < tAvant ? F.t : tAvant, r);
}

function effrayer(S: EtatMurmure, i: number, f: number, mx: number, mz: number): void {
  S.peur[i] = Math.max(S.peur[i]!, f);
  S.peurMax[i] = f;
  S.refr[i] = 0.42;
  // The side away from the threat, seen along the bird's flight.
  const side = S.vx[i]! * (S.pz[i]! - mz) - S.vz[i]! * (S.px[i]! - mx);
  S.peurSigne[i] = side >= 0 ? 1 : -1;
}

interface Cibles {
  gx: number;
  gz: number;
  Tx: number;
  Tz: number;
  mx: number;
  mz: number;
  roost: number;
}

/** The forces on one part of the agents (every `parts`-th, from `part`), applied over `dt`. */
function forces(S: EtatMurmure, dt: number, parts: number, part: number, c: Cibles): void {
  const { px, py, pz, vx, vy, vz, debut, ordre } = S;
  const serre = S.serre,
    v0 = S.v0,
    roost = c.roost;
  const rs = 0.034 * (1.15 - 0.33 * serre);
  const coh = (1.1 + 1.32 * serre) * vzxClamp(v0 / 0.36, 0.55, 1.3);
  const env = 1.12 - 0.33 * serre;
  const ex = 0.72 * env,
    ey = 0.42 * env,
    ez = 0.5 * env;
  const r2 = CELLULE * CELLULE;
  const altEff = S.alt * (1 - roost) - 0.05 * roost;
  const fa = S.faucon;
  const rnd = S.rnd;
  const voisins = new Int32Array(12);
  for (let i = part; i < N; i += parts) {
    if (S.pose[i]) continue;
    const x = px[i]!,
      y = py[i]!,
      z = pz[i]!;
    const ix = Math.floor(x / CELLULE),
      iy = Math.floor(y / CELLULE),
      iz = Math.floor(z / CELLULE);
    let n = 0;
    // Its own cell first, then the 26 around it.
    for (let k = -3; k < VOISINS.length && n < 12; k += 3) {
      const b = k < 0 ? S.seau[i]! : seauDe(ix + VOISINS[k]!, iy + VOISINS[k + 1]!, iz + VOISINS[k + 2]!);
      for (let j = debut[b]!; j < debut[b + 1]! && n < 12; j++) {
        const o = ordre[j]!;
        if (o === i || S.pose[o]) continue;
        const d2 = (px[o]! - x) ** 2 + (py[o]! - y) ** 2 + (pz[o]! - z) ** 2;
        if (d2 < r2) voisins[n++] = o;
      }
    }
    let ax = 0,
      ay = 0,
      az = 0;
    let peurVoisin = 0,
      signeVoisin = 1;
    if (n) {
      let mvx = 0,
        mvy = 0,
        mvz = 0,
        ox = 0,
        oy = 0,
        oz = 0,
        sx = 0,
        sy = 0,
        sz = 0;
      for (let k = 0; k < n; k++) {
        const o = voisins[k]!;
        mvx += vx[o]!;
        mvy += vy[o]!;
        mvz += vz[o]!;
        const dx = px[o]! - x,
          dy = py[o]! - y,
          dz = pz[o]! - z;
        ox += dx;
        oy += dy;
        oz += dz;
        const d = Math.sqrt(dx * dx + dy * dy + dz * dz);
        if (d < rs && d > 1e-6) {
          const w = (rs - d) / (rs * d);
          sx -= w * dx;
          sy -= w * dy;
          sz -= w * dz;
        }
        const pm = S.peurMax[o]!;
        if (pm > 0.22 && S.peur[o]! > 0.4 * pm && pm > peurVoisin) {
          peurVoisin = pm;
          signeVoisin = S.peurSigne[o]!;
        }
      }
      ax += 4 * (mvx / n - vx[i]!);
      ay += 4 * (mvy / n - vy[i]!);
      az += 4 * (mvz / n - vz[i]!);
      ox /= n;
      oy /= n;
      oz /= n;
      const bord = Math.hypot(ox, oy, oz) > 0.38 * CELLULE || n < 4 ? 1.8 : 1;
      ax += coh * bord * ox;
      ay += coh * bord * oy;
      az += coh * bord * oz;
      ax += 2.8 * sx;
      ay += 2.8 * sy;
      az += 2.8 * sz;
    }
    // The envelope round the flock's centre.
    const dx = x - S.cx,
      dy = y - S.cy,
      dz = z - S.cz;
    const e = Math.sqrt((dx / ex) ** 2 + (dy / ey) ** 2 + (dz / ez) ** 2);
    if (e > 1) {
      const k = (1.6 * (e - 1)) / e;
      ax -= 2 * k * dx;
      ay -= 1.2 * k * dy;
      az -= 2 * k * dz;
    }
    // Altitude (down to the reeds when roosting), and the roost's spiral.
    ay += (altEff - y) * (0.28 + 1.8 * roost) - vy[i]! * (0.45 + 1.2 * roost);
    if (roost > 0.01) {
      const rx = x - c.Tx,
        rz = z - c.Tz;
      const rd = Math.hypot(rx, rz) || 1;
      ax += roost * (-0.35 * (rz / rd) - 0.5 * (rx / rd));
      az += roost * (0.35 * (rx / rd) - 0.5 * (rz / rd));
    }
    if (S.guide[i]) {
      ax += 1.6 * (c.gx * v0 - vx[i]!);
      az += 1.6 * (c.gz * v0 * 0.8 - vz[i]!);
      ay += 1.2 * (S.visee * v0 - vy[i]!);
    }
    ax += (c.Tx - S.cx) * 0.22;
    az += (c.Tz - S.cz) * 0.45;
    if (z > 0.5) az -= (z - 0.5) * 2;
    else if (z < -0.5) az -= (z + 0.5) * 2;
    // Fear: caught once from a frightened neighbour; a frightened bird rolls away and dips.
    if (peurVoisin > 0 && S.refr[i]! <= 0) {
      S.peur[i] = Math.max(S.peur[i]!, 0.993 * peurVoisin);
      S.peurMax[i] = 0.993 * peurVoisin;
      S.refr[i] = 0.42;
      S.peurSigne[i] = signeVoisin;
    }
    const peur = S.peur[i]!;
    if (peur > 0.01) {
      const sp = Math.hypot(vx[i]!, vz[i]!) || 1;
      // Sideways, away from the threat.
      let lx = -vz[i]! / sp,
        lz = vx[i]! / sp;
      if (lx * (x - c.mx) + lz * (z - c.mz) < 0) {
        lx = -lx;
        lz = -lz;
      }
      ax += lx * 0.13 * peur;
      az += lz * 0.13 * peur;
      ay -= 0.05 * peur;
    }
    for (const v of S.vac) {
      const qx = x - v.x,
        qy = y - v.y,
        qz = z - v.z;
      const d2 = qx * qx + qy * qy + qz * qz;
      if (d2 < 0.02 && d2 > 1e-8) {
        const d = Math.sqrt(d2);
        const f = Math.min(40, (v.f * v.vie * 0.9) / d) / d;
        ax += f * qx;
        ay += f * qy;
        az += f * qz;
      }
    }
    if (fa) {
      const qx = x - fa.x,
        qy = y - fa.y,
        qz = z - fa.z;
      const d2 = qx * qx + qy * qy + qz * qz;
      if (d2 < 0.1 && d2 > 1e-8) {
        const d = Math.sqrt(d2);
        const f = Math.min(60, (2.2 * fa.f) / d) / d;
        ax += f * qx;
        ay += f * qy;
        az += f * qz;
        if (S.refr[i]! <= 0) effrayer(S, i, 1, fa.x, fa.z);
      }
    }
    ax += (rnd() - 0.5) * 0.05;
    az += (rnd() - 0.5) * 0.05;
    ay += (rnd() - 0.5) * 0.02;
    // Velocity, its bounds, the bank into the turn.
    const ovx = vx[i]!,
      ovz = vz[i]!;
    let nvx = ovx + ax * dt,
      nvy = vy[i]! + ay * dt,
      nvz = ovz + az * dt;
    // The bounds hold the flight's speed over the ground; the climb and the dive follow the
    // altitude's pull (a roosting flock drops into the reeds within a few seconds).
    const s = Math.hypot(nvx, nvz) || 1e-6;
    const smin = v0 * (0.7 - 0.3 * roost),
      smax = v0 * (1.3 + 0.5 * peur);
    const sc = s < smin ? smin / s : s > smax ? smax / s : 1;
    nvx *= sc;
    nvz *= sc;
    nvy = vzxClamp(nvy, -3 * smax, 3 * smax);
    vx[i] = nvx;
    vy[i] = nvy;
    vz[i] = nvz;
    const h2 = ovx * ovx + ovz * ovz;
    const virage = h2 > 1e-8 ? (ovx * nvz - ovz * nvx) / h2 / dt : 0;
    const cible = vzxClamp(0.35 * virage, -1.2, 1.2) + S.peurSigne[i]! * peur * 1.25;
    S.bank[i]! += (cible - S.bank[i]!) * Math.min(1, 18 * dt);
  }
}

/** Night, gusts, the shooting star and the satellite. */
/** `tAvant`: the played time of the previous step (this one's after a seek). */
function fond(S: EtatMurmure, F: FrameViz, dt: number, saut: boolean, tAvant: number, r: AnalyseMurmure | null): void {
  const M = S.M;
  const t = F.t;
  const D = M.duree;
  if (D > 20) {
    const cible = vzxClamp(t / D);
    S.P = lisse(S.P, cible, saut || Math.abs(cible - S.P) > 0.1 ? 1.2 : 0.3, dt);
  }
  // Gusts: from the whole-track air curve, else an air jump.
  if (r?.air && r.air.length && S.rafalesDe !== r) {
    S.rafalesDe = r;
    S.rafales = murmurRafales(r.air, r.fpsC || 43.06640625);
  } else if (!r) S.rafales = null;
  if (S.rafales) {
    // A gust starts 0.12 s before its time, when play crosses that instant.
    for (const g of S.rafales) if (g.t - 0.12 > tAvant && g.t - 0.12 <= t) S.rafale = { t0: g.t - 0.12, s: g.s, dir: g.dir };
  } else if (M.air - M.airLent > 0.22 && t - S.tRafale >= 8) {
    S.tRafale = t;
    S.rafale = { t0: t, s: vzxClamp(2 * (M.air - M.airLent), 0.35, 1), dir: S.rnd() < 0.72 ? 1 : -1 };
  }
  if (S.rafale && (t < S.rafale.t0 - 0.5 || t > S.rafale.t0 + 4)) S.rafale = null;
  // A shooting star on a new note at the top of the melody's range.
  if (F.col.dark && S.P > 0.3 && S.t - S.tEtoile >= 14) {
    let haute = false;
    if (F.an.ok) for (const e of F.an.nouv) if (e.k !== 1 && e.p >= M.hi - 1 && e.s > 0.45) haute = true;
    if (haute) {
      S.tEtoile = S.t;
      S.etoile = { t0: S.t, x: 0.15 + 0.6 * S.rnd(), y: 0.08 + 0.25 * S.rnd(), dx: 0.18 + 0.1 * S.rnd(), dy: 0.08 + 0.06 * S.rnd() };
    }
  }
  if (S.etoile && S.t - S.etoile.t0 > 0.75) S.etoile = null;
  // A satellite in a calm passage.
  if (M.son && M.e < 0.3) S.tCalmeSon += dt;
  else S.tCalmeSon = 0;
  if (!S.satellite && S.P > 0.4 && S.tCalmeSon > 2.5 && S.t - S.tSatellite >= 45) {
    S.tSatellite = S.t;
    S.satellite = { t0: S.t, d: 16 + 6 * S.rnd(), y: 0.1 + 0.25 * S.rnd(), ombre: 0.55 + 0.3 * S.rnd(), dir: S.rnd() < 0.5 ? 1 : -1 };
  }
  if (S.satellite && S.t - S.satellite.t0 > S.satellite.d) S.satellite = null;
}

// The scenery, kept at module level with the context: the sky (with the water) and the
// ground's far and near parts, painted in pieces within a few ms a frame.

interface Decor {
  cle: string;
  ciel: ToileModule | null;
  loin: ToileModule | null;
  pres: ToileModule | null;
  etapes: Iterator<void> | null;
  fait: boolean;
}

const DECOR: Decor = { cle: '', ciel: null, loin: null, pres: null, etapes: null, fait: false };

function* peindreDecor(F: FrameViz, d: Decor): Generator<void> {
  const w = F.w,
    h = F.h;
  const c = F.col;
  const hy = HORIZON * h;
  const ey = EAU * h;
  d.ciel = vzxToile(d.ciel, w, h);
  d.loin = vzxToile(d.loin, w, h);
  d.pres = vzxToile(d.pres, w, h);
  const x = d.ciel.x!;
  const haut = vzxMixOk(c.bg, c.b, c.dark ? 0.42 : 0.14);
  const lueur = vzxMixOk(c.a, c.bg, c.dark ? 0.2 : 0.45);
  const milieu = vzxMixOk(haut, lueur, 0.45);
  const g = x.createLinearGradient(0, 0, 0, hy);
  g.addColorStop(0, haut);
  g.addColorStop(0.6, milieu);
  g.addColorStop(1, lueur);
  x.fillStyle = g;
  x.fillRect(0, 0, w, hy + 1);
  // The water: the sky inverted, darker.
  const ge = x.createLinearGradient(0, hy, 0, h);
  ge.addColorStop(0, vzxMixOk(lueur, '#000000', 0.25));
  ge.addColorStop(0.5, vzxMixOk(milieu, '#000000', 0.35));
  ge.addColorStop(1, vzxMixOk(haut, '#000000', 0.45));
  x.fillStyle = ge;
  x.fillRect(0, hy, w, h - hy);
  yield;
  // The glow of the set sun.
  const sol = c.dark ? c.acc : c.a;
  const rg = x.createRadialGradient(0.3 * w, hy, 0, 0.3 * w, hy, 0.7 * h);
  rg.addColorStop(0, vzxMixOk(sol, '#ffffff', 0.2));
  rg.addColorStop(1, 'rgba(0,0,0,0)');
  x.globalAlpha = c.dark ? 0.55 : 0.35;
  x.fillStyle = rg;
  x.fillRect(0, 0, w, h);
  x.globalAlpha = 1;
  yield;
  // Five high veils lit from below.
  const rnd = vzxRnd(5);
  for (let v = 0; v < 5; v++) {
    const vy = (0.12 + 0.11 * v) * hy;
    const teinte = vzxMixOk(lueur, haut, 0.25 + 0.12 * v);
    x.fillStyle = teinte;
    for (let k = 0; k < 60; k++) {
      const u = rnd();
      const n = vzxBruit(u * 4, v * 1.7);
      if (n < -0.1) continue;
      const r = (0.04 + 0.05 * rnd()) * w * (0.5 + 0.5 * n);
      x.globalAlpha = 0.05 + 0.06 * n;
      x.beginPath();
      x.ellipse(u * w, vy + (rnd() - 0.5) * 0.05 * h, r, r * 0.12, 0, 0, 2 * Math.PI);
      x.fill();
    }
    x.globalAlpha = 1;
    yield;
  }
  // A fine grain: a tile of light and dark specks of about 2.2 %, repeated.
  const tuile = vzxToile(null, 128, 128);
  const tx = tuile.x;
  if (tx) {
    const img = tx.createImageData(128, 128);
    const p = img.data;
    for (let i = 0; i < p.length; i += 4) {
      const k = rnd() - 0.5;
      p[i] = p[i + 1] = p[i + 2] = k > 0 ? 255 : 0;
      p[i + 3] = Math.round(Math.abs(k) * 0.044 * 2 * 255);
    }
    tx.putImageData(img, 0, 0);
    const motif = x.createPattern(tuile, 'repeat');
    if (motif) {
      x.fillStyle = motif;
      x.fillRect(0, 0, w, h);
    }
  }
  yield;
  // The far tree line and its shortened reflection; ripples under the glow.
  const l = d.loin.x!;
  l.clearRect(0, 0, w, h);
  const arbres = c.dark ? vzxMixOk(c.bg, '#000000', 0.6) : vzxMixOk(c.bg, c.b, 0.5);
  l.fillStyle = arbres;
  const couronnes: number[] = [];
  const rn = vzxRnd(11);
  for (let u = 0; u < w;) {
    const grappe = 0.5 + 0.5 * vzxBruit((u / w) * 6, 3.1);
    const r = (0.004 + 0.01 * grappe) * h * (0.6 + 0.8 * rn());
    couronnes.push(u, hy - (0.008 + 0.03 * grappe) * h, r);
    u += r * (0.8 + 0.6 * rn());
  }
  const ligne = (): void => {
    l.beginPath();
    for (let k = 0; k < couronnes.length; k += 3) {
      const u = couronnes[k]!,
        y = couronnes[k + 1]!,
        r = couronnes[k + 2]!;
      l.moveTo(u + r, y);
      l.arc(u, y, r, 0, 2 * Math.PI);
      l.rect(u - r, y, 2 * r, hy - y + 1);
    }
    l.fill();
  };
  ligne();
  // Its reflection, shortened, below the horizon.
  l.save();
  l.globalAlpha = 0.35;
  l.translate(0, hy);
  l.scale(1, -0.45);
  l.translate(0, -hy);
  ligne();
  l.restore();
  const ride = vzxMixOk(lueur, '#ffffff', 0.3);
  l.strokeStyle = ride;
  l.lineWidth = Math.max(1, h / 400);
  for (let k = 0; k < 70; k++) {
    const y = hy + (0.005 + 0.06 * rn() ** 1.5) * h;
    const cx = 0.3 * w + (rn() - 0.5) * 0.5 * w * (0.3 + (y - hy) / (0.07 * h));
    const lg = (0.005 + 0.03 * rn()) * w;
    l.globalAlpha = 0.15 + 0.25 * rn();
    l.beginPath();
    l.moveTo(cx - lg / 2, y);
    l.lineTo(cx + lg / 2, y);
    l.stroke();
  }
  l.globalAlpha = 1;
  yield;
  // The reed bed's dark jagged mass.
  const p = d.pres.x!;
  p.clearRect(0, 0, w, h);
  p.fillStyle = c.dark ? vzxMixOk(c.bg, '#000000', 0.75) : vzxMixOk(c.fg, c.bg, 0.35);
  p.beginPath();
  p.moveTo(0, h);
  for (let u = 0; u <= w; u += 3) p.lineTo(u, ey - (0.01 + 0.012 * (0.5 + 0.5 * vzxBruit(u / 17, 0.3)) + 0.01 * rn()) * h);
  p.lineTo(w, h);
  p.closePath();
  p.fill();
  d.fait = true;
}

/** Scenery at the frame's size and colours, painted on within `budget` ms (all at once with none). */
function decor(F: FrameViz, budget: number | null): Decor {
  const c = F.col;
  const cle = `${F.w}x${F.h}|${c.bg}|${c.a}|${c.b}|${c.acc}|${c.fg}|${c.dark}`;
  const d = DECOR;
  if (d.cle !== cle) {
    d.cle = cle;
    d.fait = false;
    d.etapes = peindreDecor(F, d);
  }
  if (!d.fait && d.etapes) {
    const t0 = performance.now();
    do {
      if (d.etapes.next().done) {
        d.fait = true;
        d.etapes = null;
        break;
      }
    } while (budget === null || performance.now() - t0 < budget);
  }
  return d;
}

/** The reeds' places, heights and kinds (3 numbers each), one per 3.6 layout units. */
function roseaux(S: EtatMurmure, F: FrameViz): Float32Array {
  const n = Math.max(8, Math.round(F.w / (3.6 * F.dpr)));
  if (S.roseaux.length === n * 3) return S.roseaux;
  const r = vzxRnd(36);
  const a = new Float32Array(n * 3);
  for (let i = 0; i < n; i++) a.set([(i + r()) / n, 0.05 + 0.09 * r(), r() < 0.3 ? 1 : 0], i * 3);
  S.roseaux = a;
  return a;
}

/** How far a reed at share x lies in the gust now (−1..1 of its strength). */
function souffle(S: EtatMurmure, x: number, t: number): number {
  const g = S.rafale;
  if (!g) return 0;
  const front = (t - g.t0) / 1.15;
  const pos = g.dir > 0 ? x : 1 - x;
  const u = (front - pos) * 1.15;
  if (u < 0) return 0;
  const couche = u < 0.15 ? Math.sin((u / 0.15) * (Math.PI / 2)) : Math.exp(-(u - 0.15) / 0.6) * Math.cos((u - 0.15) * 4.2);
  return g.dir * g.s * (couche + 0.08 * Math.sin(u * 45) * Math.exp(-u / 0.4));
}

function peindreVie(c: CanvasRenderingContext2D, S: EtatMurmure, F: FrameViz): void {
  const w = F.w,
    h = F.h,
    hy = HORIZON * h;
  const col = F.col;
  const P = S.P;
  // The night veil over the sky and the water.
  c.fillStyle = col.dark ? '#000000' : vzxMixOk(col.bg, '#1a2040', 0.5);
  c.globalAlpha = P * (col.dark ? 0.55 : 0.22);
  c.fillRect(0, 0, w, EAU * h);
  c.globalAlpha = 1;
  // The sun sets during the first third, with its trembling reflection.
  if (P < 1 / 3) {
    const u = P * 3;
    const r = 0.012 * w;
    const sy = hy - (1 - u) * 0.08 * h + u * r;
    c.save();
    c.beginPath();
    c.rect(0, 0, w, hy);
    c.clip();
    c.fillStyle = vzxMixOk(col.dark ? col.acc : col.a, '#ffffff', 0.45);
    c.beginPath();
    c.arc(0.34 * w, sy, r, 0, 2 * Math.PI);
    c.fill();
    c.restore();
    c.strokeStyle = c.fillStyle;
    c.lineWidth = Math.max(1, h / 300);
    for (let k = 0; k < 14; k++) {
      const y = hy + (k + 1) * 0.0045 * h;
      const lg = r * (1.6 - k * 0.08) * (1 - u) * (0.8 + 0.3 * Math.sin(S.t * 5 + k * 1.7));
      c.globalAlpha = 0.5 * (1 - k / 14) * (1 - u);
      c.beginPath();
      c.moveTo(0.34 * w - lg, y);
      c.lineTo(0.34 * w + lg, y);
      c.stroke();
    }
    c.globalAlpha = 1;
  }
  // Stars, the evening star first.
  if (col.dark || P > 0.5) {
    const r = vzxRnd(120);
    c.fillStyle = col.dark ? '#ffffff' : vzxMixOk(col.fg, col.bg, 0.3);
    for (let k = 0; k < 121; k++) {
      const x = k === 0 ? 0.41 : r();
      const y = k === 0 ? 0.5 : r() * 0.85;
      const seuil = k === 0 ? 0.12 : 0.3 + 0.6 * r();
      const a = vzxClamp((P - seuil) / 0.08);
      if (a <= 0) continue;
      c.globalAlpha = a * (k === 0 ? 1 : 0.35 + (0.4 * ((k * 37) % 10)) / 10);
      const s = k === 0 ? Math.max(2, h / 150) : Math.max(1, h / 400);
      c.fillRect(x * w - s / 2, y * hy - s / 2, s, s);
    }
    c.globalAlpha = 1;
  }
  // The moon rises on the right in the last third.
  if (P > 2 / 3) {
    const u = vzxClamp((P - 2 / 3) * 3);
    const mx = 0.82 * w,
      my = hy - u * 0.45 * hy;
    const mr = 0.014 * w;
    c.fillStyle = col.dark ? '#f2efe2' : '#ffffff';
    c.globalAlpha = 0.4 + 0.6 * u;
    c.beginPath();
    c.arc(mx, my, mr, 0, 2 * Math.PI);
    c.fill();
    c.strokeStyle = c.fillStyle;
    c.lineWidth = Math.max(1, h / 300);
    for (let k = 0; k < 16; k++) {
      const y = hy + (k + 1) * 0.004 * h;
      const lg = mr * (1.3 - k * 0.06) * (0.8 + 0.3 * Math.sin(S.t * 4 + k * 2.1));
      c.globalAlpha = 0.35 * u * (1 - k / 16);
      c.beginPath();
      c.moveTo(mx - lg, y);
      c.lineTo(mx + lg, y);
      c.stroke();
    }
    c.globalAlpha = 1;
  }
  // The shooting star and the satellite.
  const e = S.etoile;
  if (e) {
    const u = (S.t - e.t0) / 0.75;
    const x = (e.x + e.dx * u) * w,
      y = (e.y + e.dy * u) * hy;
    const g = c.createLinearGradient(x, y, x - e.dx * 0.3 * w, y - e.dy * 0.3 * hy);
    g.addColorStop(0, 'rgba(255,255,255,0.9)');
    g.addColorStop(1, 'rgba(255,255,255,0)');
    c.strokeStyle = g;
    c.lineWidth = Math.max(1, h / 250);
    c.globalAlpha = Math.sin(Math.PI * vzxClamp(u));
    c.beginPath();
    c.moveTo(x, y);
    c.lineTo(x - e.dx * 0.3 * w, y - e.dy * 0.3 * hy);
    c.stroke();
    c.globalAlpha = 1;
  }
  const sa = S.satellite;
  if (sa) {
    const u = (S.t - sa.t0) / sa.d;
    if (u < sa.ombre) {
      const x = sa.dir > 0 ? u * w : (1 - u) * w;
      c.fillStyle = col.dark ? '#ffffff' : col.fg;
      c.globalAlpha = 0.8 * vzxClamp((sa.ombre - u) / 0.05) * vzxClamp(u / 0.03);
      const s = Math.max(1.5, h / 300);
      c.fillRect(x, (sa.y + 0.1 * u) * hy, s, s);
      c.globalAlpha = 1;
    }
  }
}

function peindreRoseaux(c: CanvasRenderingContext2D, S: EtatMurmure, F: FrameViz): void {
  const w = F.w,
    h = F.h,
    ey = EAU * h;
  const col = F.col;
  const r = roseaux(S, F);
  const n = r.length / 3;
  const encre = col.dark ? vzxMixOk(col.bg, '#000000', 0.7) : vzxMixOk(col.fg, col.bg, 0.3);
  c.strokeStyle = encre;
  c.lineWidth = Math.max(1, 0.9 * F.dpr);
  const epis: number[] = [];
  c.beginPath();
  for (let i = 0; i < n; i++) {
    const x = r[i * 3]!,
      hh = r[i * 3 + 1]! * h;
    const b = vzxBruit(x * 9, S.t * 0.4) * (0.35 + 1.6 * S.vent) * 0.1 + 0.02 * Math.sin(S.t * 1.3 + i * 0.7) + 0.45 * souffle(S, x, F.t);
    const x0 = x * w,
      y0 = ey + 0.02 * h + (i % 3) * 0.01 * h;
    const tx = x0 + b * hh,
      ty = y0 - hh * (1 - 0.35 * Math.abs(b));
    c.moveTo(x0, h);
    c.lineTo(x0, y0);
    c.quadraticCurveTo(x0, (y0 + ty) / 2, tx, ty);
    if (r[i * 3 + 2]) epis.push(tx, ty, b);
  }
  c.stroke();
  // The cattails' brown spikes.
  c.strokeStyle = col.dark ? vzxMixOk('#5a3a22', col.bg, 0.45) : '#6b4a2e';
  c.lineWidth = Math.max(2, 2.4 * F.dpr);
  c.beginPath();
  for (let k = 0; k < epis.length; k += 3) {
    const x = epis[k]!,
      y = epis[k + 1]!,
      b = epis[k + 2]!;
    const l = 0.018 * h;
    c.moveTo(x - b * l * 0.3, y + l * 0.3);
    c.lineTo(x + b * l * 0.2, y - l * 0.7);
  }
  c.stroke();
}

/**
 * The birds as quads into `S.inst` (8 numbers each: centre x, y; half-span vector; half
 * thickness; opacity; bend of the tips; kind 0 bird, 1 falcon), at `sc` render pixels per
 * panel pixel: `n` agents of `par` birds each, reflected first when `reflet`. Their count.
 */
export function projeter(S: EtatMurmure, F: FrameViz, sc: number, n: number, par: number, reflet: boolean): number {
  const max = (reflet ? 2 : 1) * n * par + 1;
  if (S.inst.length < max * 8) S.inst = new Float32Array(max * 8);
  const o = S.inst;
  const W = F.w * sc,
    H = F.h * sc;
  const hy = HORIZON * H;
  const foc = 0.95 * H;
  let k = 0;
  const pasAgent = N / n;
  for (let passe = reflet ? 0 : 1; passe < 2; passe++) {
    const miroir = passe === 0;
    for (let a = 0; a < n; a++) {
      const i = Math.floor(a * pasAgent);
      if (S.pose[i]) continue;
      const vx = S.vx[i]!,
        vy = S.vy[i]!,
        vz = S.vz[i]!;
      const vn = Math.hypot(vx, vy, vz) || 1;
      const fx = vx / vn,
        fy = vy / vn,
        fz = vz / vn;
      const hn = Math.hypot(fx, fz) || 1;
      const lx = fz / hn,
        lz = -fx / hn;
      const cb = Math.cos(S.bank[i]!),
        sb = Math.sin(S.bank[i]!);
      // The wing axis and the wing's normal, banked about the flight.
      const wx = lx * cb,
        wy = sb,
        wz = lz * cb;
      const nx = -lx * sb,
        ny = cb,
        nz = -lz * sb;
      for (let b = 0; b < par; b++) {
        const ja = S.jit[i * 8 + b * 2]! * ECART_OISEAUX,
          jb = S.jit[i * 8 + b * 2 + 1]! * ECART_OISEAUX;
        const x = S.px[i]! + wx * ja + fx * jb;
        const y = S.py[i]! + wy * ja + fy * jb;
        const z = S.pz[i]! + wz * ja + fz * jb;
        const dz = CAM_Z - z;
        if (dz < 0.3) continue;
        const ex = -x,
          ey = OEIL - y,
          ez = dz;
        const dist = Math.hypot(ex, ey, ez);
        const vis = Math.abs((nx * ex + ny * ey + nz * ez) / dist);
        const brouillard = Math.min(1, Math.exp(-0.28 * (dist - 2.2)));
        const f = foc / dz;
        let sx = W / 2 + f * x;
        const sy = miroir ? hy + f * (y + OEIL) : hy - f * (y - OEIL);
        if (miroir) {
          if (sy < hy) continue;
          sx += Math.sin(sy * 0.35 + S.t * 3) * 0.8 * sc;
        }
        let ux = (f * wx * ENVERGURE) / 2,
          uy = (-f * wy * ENVERGURE) / 2;
        if (miroir) uy = -uy;
        const lu = Math.hypot(ux, uy);
        const th = f * ENVERGURE * 0.18 * (0.15 + 0.85 * vis);
        let alpha = (0.6 + 0.4 * vis) * brouillard * (miroir ? 0.3 : 1);
        // At least about a pixel drawn, its opacity lowered by the area it did not have.
        const lu2 = Math.max(0.6, lu),
          th2 = Math.max(0.35, th);
        if (lu < lu2) {
          const k2 = lu > 1e-6 ? lu2 / lu : 0;
          if (k2) {
            ux *= k2;
            uy *= k2;
          } else ux = lu2;
        }
        alpha *= Math.sqrt(Math.min(1, (lu * th) / (lu2 * th2)));
        const j = k * 8;
        o[j] = sx;
        o[j + 1] = sy;
        o[j + 2] = ux;
        o[j + 3] = uy;
        o[j + 4] = th2;
        o[j + 5] = alpha;
        o[j + 6] = S.bat[i] ? Math.sin(S.phase[i]! * 2 * Math.PI) * th2 * 1.5 : 0;
        o[j + 7] = 0;
        k++;
      }
    }
  }
  const fa = S.faucon;
  if (fa && CAM_Z - fa.z > 0.3) {
    const f = foc / (CAM_Z - fa.z);
    const vn = Math.hypot(fa.vx, fa.vy) || 1;
    const j = k * 8;
    o[j] = W / 2 + f * fa.x;
    o[j + 1] = hy - f * (fa.y - OEIL);
    // Long along its dive, pointed at both ends.
    o[j + 2] = ((f * fa.vx) / vn) * 0.02;
    o[j + 3] = ((-f * fa.vy) / vn) * 0.02;
    o[j + 4] = Math.max(0.8, f * 0.008);
    o[j + 5] = 0.95;
    o[j + 6] = 0;
    o[j + 7] = 1;
    k++;
  }
  return k;
}

const SOURCES = {
  oiseaux: {
    nom: 'murmur.oiseaux',
    vs: `#version 300 es
layout(location = 0) in vec4 a0;
layout(location = 1) in vec4 a1;
uniform vec2 taille;
out vec2 loc;
out float alpha;
out float genre;
void main() {
  int v = gl_VertexID;
  float sx = (v == 1 || v == 2 || v == 4) ? 1.0 : -1.0;
  float sy = (v == 2 || v == 4 || v == 5) ? 1.0 : -1.0;
  vec2 u = a0.zw;
  float lu = max(length(u), 1e-4);
  vec2 n = vec2(-u.y, u.x) / lu;
  // The tips bend with the wing beat.
  vec2 p = a0.xy + u * sx + n * (sy * a1.x + a1.z * abs(sx));
  loc = vec2(sx, sy);
  alpha = a1.y;
  genre = a1.w;
  gl_Position = vec4(p.x / taille.x * 2.0 - 1.0, 1.0 - p.y / taille.y * 2.0, 0.0, 1.0);
}`,
    fs: `#version 300 es
precision mediump float;
in vec2 loc;
in float alpha;
in float genre;
uniform vec3 encre;
out vec4 o;
void main() {
  float a = alpha;
  if (genre > 0.5) {
    if (abs(loc.y) > 1.0 - abs(loc.x)) discard;
  } else a *= 1.0 - 0.45 * smoothstep(0.55, 1.0, abs(loc.x));
  o = vec4(encre * a, a);
}`,
  },
} satisfies Record<string, SourcesProgramme>;

/** Agents drawn, birds per agent and the reflection at a quality level (all as specified at the top one). */
export function reductions(q: { niveau: number; classes: number }): { agents: number; par: number; reflet: boolean } {
  return { agents: borne(N, q.classes), par: q.niveau >= 2 ? 4 : 2, reflet: q.niveau >= 1 };
}

function dessinGl(p: Pret, S: EtatMurmure, F: FrameViz, encre: string): void {
  const progs = programmes(p, SOURCES);
  if (!progs) throw new Error('compile');
  const gl = p.gl;
  const r = reductions(p.qualite);
  const n = projeter(S, F, p.largeur / F.w, r.agents, r.par, r.reflet);
  if (!n) return;
  if (!S.vbo || S.vboGen !== p.generation) {
    S.vbo = gl.createBuffer();
    S.vboGen = p.generation;
  }
  const pr = progs.oiseaux;
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  gl.viewport(0, 0, p.largeur, p.hauteur);
  gl.useProgram(pr.prog);
  gl.bindBuffer(gl.ARRAY_BUFFER, S.vbo);
  gl.bufferData(gl.ARRAY_BUFFER, S.inst.subarray(0, n * 8), gl.STREAM_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 32, 0);
  gl.vertexAttribDivisor(0, 1);
  gl.enableVertexAttribArray(1);
  gl.vertexAttribPointer(1, 4, gl.FLOAT, false, 32, 16);
  gl.vertexAttribDivisor(1, 1);
  gl.uniform2f(pr.lieu('taille'), p.largeur, p.hauteur);
  const [er, eg, eb] = vec3(vzxHex(encre));
  gl.uniform3f(pr.lieu('encre'), er, eg, eb);
  gl.enable(gl.BLEND);
  gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  gl.drawArraysInstanced(gl.TRIANGLES, 0, 6, n);
  gl.disable(gl.BLEND);
  gl.vertexAttribDivisor(0, 0);
  gl.vertexAttribDivisor(1, 0);
  gl.disableVertexAttribArray(0);
  gl.disableVertexAttribArray(1);
}

/** Without WebGL (or while its programs compile): the birds as small rectangles, in four shades of opacity. */
export function rectangles(c: CanvasRenderingContext2D, S: EtatMurmure, F: FrameViz, encre: string): number {
  const n = projeter(S, F, 1, N, 4, false);
  const o = S.inst;
  c.fillStyle = encre;
  for (let niveau = 0; niveau < 4; niveau++) {
    c.globalAlpha = (niveau + 0.5) / 4;
    c.beginPath();
    for (let k = 0; k < n; k++) {
      const j = k * 8;
      if (Math.min(3, Math.floor(o[j + 5]! * 4)) !== niveau) continue;
      const l = Math.max(1, 2 * Math.abs(o[j + 2]!)),
        h = Math.max(1, 2 * o[j + 4]! + Math.abs(o[j + 3]!));
      c.rect(o[j]! - l / 2, o[j + 1]! - h / 2, l, h);
    }
    c.fill();
  }
  c.globalAlpha = 1;
  return n;
}

function dessin(cv: unknown, S: EtatMurmure, F: FrameViz): void {
  const c = cv as CanvasRenderingContext2D;
  const col = F.col;
  const d = decor(F, F.playing ? 6 : null);
  if (d.ciel) c.drawImage(d.ciel, 0, 0);
  peindreVie(c, S, F);
  if (d.fait && d.loin) c.drawImage(d.loin, 0, 0);
  const encre = col.dark ? vzxMixOk(col.bg, '#000000', 0.55) : col.fg;
  let fait = false;
  if (S.g) {
    try {
      fait = S.g.e.peindre(c, 0, 0, F.w, F.h, (p) => dessinGl(p, S, F, encre));
    } catch (e) {
      if ((e as Error).message !== 'compile') throw e;
    }
  }
  S.dernierGl = fait;
  if (!fait) rectangles(c, S, F, encre);
  if (d.fait && d.pres) c.drawImage(d.pres, 0, 0);
  peindreRoseaux(c, S, F);
}

export function morceau(S: EtatMurmure): void {
  S.tFaucon = -Infinity;
  S.faucon = null;
  S.vac.length = 0;
  S.M.i = -1;
  S.M.r = null;
  S.rafales = null;
  S.rafalesDe = null;
  S.rafale = null;
  S.tRafale = -Infinity;
  S.etoile = null;
  S.tEtoile = -Infinity;
  S.satellite = null;
  S.tSatellite = -Infinity;
}

export const MURMUR = vueModule<EtatMurmure>({
  id: 'murmur',
  icon: '<path d="M3 19h18M6 19v-3M9 19v-4M17 19v-3"/><path d="M5 9l2 1 2-1M10 6l2 1 2-1M14 10l2 1 2-1M9 12l1.5.8 1.5-.8"/>',
  palette: [
    { id: 'couchant', cible: 'a' },
    { id: 'ciel', cible: 'b' },
    { id: 'soleil', cible: 'acc', seul: 'sombre' },
  ],
  etat,
  init: (S) => {
    S.g ??= emprunter('murmur');
  },
  pas,
  dessin: avecGel(dessin),
  taille: () => {
    DECOR.cle = '';
  },
  morceau,
  fin: (S) => {
    rendreGl(S.g);
    S.g = null;
  },
});

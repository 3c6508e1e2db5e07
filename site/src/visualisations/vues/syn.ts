// Synapses: a three-dimensional network of neurons that hears the track. Each neuron is a
// pitch class (its colour and sector around the vertical axis, along the circle of fifths)
// on a register ring (low at the core, high at the rim). The sound only charges neurons;
// a neuron over its threshold fires and rests, and sends impulses edge by edge along the
// lattice towards the rim; drum hits fire a separate drum zone at the bottom, the kick a
// wave from the core outwards; the register's energy lights the neurons of the pitch
// classes that sound. Nothing moves by itself: the user turns the network by hand (the
// handle of `syn_gestes.ts`). The network is made from a fixed seed per size class, so it
// is the same at every start. The simulation runs on the played time in steps of 1/120 s.

import { bandDb, clamp01, dbN, onsetTD, tdBand, vcReteinte, type EffetChoix } from '../commun/index.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { ecouteNeuve, radial, reduite, rgbDe, sentir, sombre, Sprites, toile, type Ecoute } from './scenes_outils.ts';

/** Pitch class at each place of the circle of fifths, from C. */
const HAR_ORDER = [0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5];
const PARTS = [0.06, 0.06, 0.13, 0.13, 0.15, 0.15, 0.16, 0.16];
const GRAINE = 20261111;
const H_SIM = 1 / 120;
const TAU_V = 0.15;
const REPOS = 0.12;
const W_TRAME = 0.22;
const GAIN = 0.85;
const INHIB = 0.1;
const TRAINEE = 0.14;
const RELAIS_FRAPPE = 0.9;
const SEUIL_RELAIS = 0.2;
const IMPULSIONS_MAX = 600;
/** The beat without notes to measure it, s. */
const TEMPO = 0.6;
/** The starting view: a 0.12 rad tilt about the horizontal axis. */
export const VUE_DEPART: readonly number[] = (() => {
  const a = 0.12;
  return [1, 0, 0, 0, Math.cos(a), -Math.sin(a), 0, Math.sin(a), Math.cos(a)];
})();

/** The seeded generator of the network. */
export function mulberry32(graine: number): () => number {
  let a = graine >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export type ZoneBatterie = 0 | 1 | 2 | 3;

/** The network of a size class: neurons (model space), lattice edges, drum zone. Immutable. */
export interface Reseau {
  cle: string;
  n: number;
  asp: number;
  X: Float64Array;
  Y: Float64Array;
  Z: Float64Array;
  r: Float64Array;
  band: Uint8Array;
  pc: Uint8Array;
  /** Place of its pitch class on the circle of fifths. */
  quinte: Uint8Array;
  /** 0: not in the drum zone; 1 kick, 2 snare, 3 hi-hat. */
  dr: Uint8Array;
  /** Edges: ends a, b and the bend of their quadratic curve. */
  ea: Uint16Array;
  eb: Uint16Array;
  bend: Float64Array;
  len: Float64Array;
  /** Outgoing links per neuron: [target, edge] pairs. */
  out: number[][];
}

const RESEAUX = new Map<string, Reseau>();

/** The size class of a w × H surface at pixel ratio dpr: neuron count and stretch. */
export function classe(w: number, H: number, dpr: number): { n: number; asp: number } {
  const r0 = (0.62 * w) / Math.max(1, H);
  const asp = r0 < 1.3 ? 1.15 : r0 < 2 ? 1.6 : r0 < 2.8 ? 2.4 : 3.2;
  const n0 = Math.round((w * H) / (dpr * dpr) / 3600);
  return { n: n0 <= 180 ? 180 : n0 <= 300 ? 300 : 420, asp };
}

/** The network of count n and stretch asp, made once from the fixed seed. */
export function reseau(n: number, asp: number): Reseau {
  const cle = `v1:${n}:${asp}`;
  const deja = RESEAUX.get(cle);
  if (deja) return deja;
  const rnd = mulberry32(GRAINE);
  const X = new Float64Array(n);
  const Y = new Float64Array(n);
  const Z = new Float64Array(n);
  const band = new Uint8Array(n);
  const cumul: number[] = [];
  PARTS.reduce((s, p) => (cumul.push(s + p), s + p), 0);
  for (let i = 0; i < n; i++) {
    const q = rnd();
    let b = cumul.findIndex((c) => q < c);
    if (b < 0) b = 7;
    let best = -1;
    let bx = 0;
    let by = 0;
    let bz = 0;
    for (let k = 0; k < 14; k++) {
      const rad = (b + 0.15 + 0.7 * rnd()) / 8;
      const ang = 2 * Math.PI * rnd();
      const cz = 2 * rnd() - 1;
      const s = Math.sqrt(1 - cz * cz);
      const x = asp * rad * s * Math.cos(ang);
      const y = 0.62 * rad * cz;
      const z = 0.8 * rad * s * Math.sin(ang);
      let dmin = Infinity;
      for (let j = 0; j < i; j++) {
        const d = ((x - X[j]!) / asp) ** 2 + (y - Y[j]!) ** 2 + (z - Z[j]!) ** 2;
        if (d < dmin) dmin = d;
      }
      if (dmin > best) {
        best = dmin;
        bx = x;
        by = y;
        bz = z;
      }
    }
    X[i] = bx;
    Y[i] = by;
    Z[i] = bz;
    band[i] = b;
  }
  const r = new Float64Array(n);
  const pc = new Uint8Array(n);
  const quinte = new Uint8Array(n);
  for (let i = 0; i < n; i++) {
    r[i] = Math.hypot(X[i]! / asp, Y[i]! / 0.62, Z[i]!);
    const sect = ((Math.floor(((Math.atan2(Z[i]!, X[i]! / asp) + Math.PI) / (2 * Math.PI)) * 12) % 12) + 12) % 12;
    quinte[i] = sect;
    pc[i] = HAR_ORDER[sect]!;
  }
  // Lattice: the 3 nearest, and the nearest nearer the core (its parent).
  const vus = new Set<number>();
  const ea: number[] = [];
  const eb: number[] = [];
  const d3 = (i: number, j: number): number => Math.hypot((X[i]! - X[j]!) / asp, Y[i]! - Y[j]!, Z[i]! - Z[j]!);
  const ajouter = (i: number, j: number): void => {
    const k = Math.min(i, j) * 512 + Math.max(i, j);
    if (i === j || vus.has(k)) return;
    vus.add(k);
    ea.push(i);
    eb.push(j);
  };
  for (let i = 0; i < n; i++) {
    const proches: [number, number][] = [];
    let parent = -1;
    let dp = Infinity;
    for (let j = 0; j < n; j++) {
      if (j === i) continue;
      const d = d3(i, j);
      proches.push([d, j]);
      if (r[j]! < r[i]! - 0.04 && d < dp) {
        dp = d;
        parent = j;
      }
    }
    proches.sort((p, q) => p[0] - q[0] || p[1] - q[1]);
    for (const [, j] of proches.slice(0, 3)) ajouter(i, j);
    if (parent >= 0) ajouter(i, parent);
  }
  const bend = Float64Array.from(ea, () => (rnd() - 0.5) * 0.45);
  const len = Float64Array.from(ea, (a, k) => d3(a, eb[k]!));
  // The drum zone: the fifth of the neurons lowest in the network.
  const dr = new Uint8Array(n);
  const bas = Array.from(X, (_, i) => i).sort((i, j) => Y[i]! - Y[j]! || i - j);
  for (const i of bas.slice(0, Math.round(n / 5))) dr[i] = r[i]! < 0.42 ? 1 : r[i]! < 0.74 ? 2 : 3;
  const out: number[][] = Array.from({ length: n }, () => []);
  ea.forEach((a, k) => {
    const b = eb[k]!;
    // Signals do not cross between the drum zone and the rest.
    if (dr[a]! > 0 !== dr[b]! > 0) return;
    out[a]!.push(b, k);
    out[b]!.push(a, k);
  });
  const R: Reseau = { cle, n, asp, X, Y, Z, r, band, pc, quinte, dr, ea: Uint16Array.from(ea), eb: Uint16Array.from(eb), bend, len, out };
  RESEAUX.set(cle, R);
  return R;
}

/** A signature of the network's geometry and lattice (for the tests: same network, same text). */
export function signature(R: Reseau): string {
  let h = 0x811c9dc5;
  const mix = (v: number): void => {
    h = Math.imul(h ^ (Math.round(v * 1e6) | 0), 0x01000193) >>> 0;
  };
  for (let i = 0; i < R.n; i++) {
    mix(R.X[i]!);
    mix(R.Y[i]!);
    mix(R.Z[i]!);
    mix(R.pc[i]!);
    mix(R.dr[i]!);
  }
  for (let k = 0; k < R.ea.length; k++) {
    mix(R.ea[k]!);
    mix(R.eb[k]!);
  }
  return `${R.cle}:${R.ea.length}:${h.toString(16)}`;
}

interface Impulsion {
  de: number;
  vers: number;
  arete: number;
  t0: number;
  t1: number;
  amp: number;
  force: number;
  /** It came from a hit (relayed on) rather than a note. */
  frappe: boolean;
}

interface Vague {
  n: number;
  t: number;
  s: number;
  id: number;
}

/** What the host hands the live scene: its view and a call at each step (to show its handle). */
export const LIEN_SYN: { vue: readonly number[] | null; pas: (() => void) | null } = { vue: null, pas: null };

export interface EtatSyn {
  ec: Ecoute;
  R: Reseau | null;
  /** The view's rotation, row-major 3 × 3. */
  M: Float64Array;
  /** Simulation fields per neuron. */
  V: Float64Array;
  ref: Float64Array;
  act: Float64Array;
  rose: Float64Array;
  relT: Float64Array;
  tFeu: Float64Array;
  glow: Float64Array;
  /** Link weights of the lattice, by edge and direction (2k: a→b, 2k+1: b→a), and when each is free again. */
  wLien: Float64Array;
  libre: Float64Array;
  imp: Impulsion[];
  vagues: Vague[];
  nVague: number;
  vuVague: Map<number, number>;
  feux: number[];
  /** The note reader's notes being followed, the next one to reach, and until when each neuron sounds (s). */
  nSrc: unknown;
  nCur: number;
  sonne: Float64Array;
  /** Simulation time, s (NaN before the first step). */
  tSim: number;
  nFrappes: number;
  en: number;
  E: Float64Array;
  ch: Float64Array;
  /** Projection: screen x, y, depth, scale per neuron, for the key `projCle`. */
  sx: Float64Array;
  sy: Float64Array;
  sz: Float64Array;
  projCle: string;
  echelle: number;
  trame: HTMLCanvasElement | null;
  trameCle: string;
  traces: HTMLCanvasElement | null;
  /** Frames since something was drawn into the traces. */
  vide: number;
  nImage: number;
  sp: Sprites;
  lum: [number, number, number];
  fond: HTMLCanvasElement | null;
}

/** The neuron's colour: hue by its place on the circle of fifths, its ring's saturation and lightness, re-tinted by the choice. */
export function couleurNeurone(quinte: number, band: number, pc: number, dark: boolean, choix: EffetChoix | null): string {
  const h = (quinte * 30 + 30) % 360;
  let s: number;
  let l: number;
  if (band >= 6) [s, l] = dark ? [30, 84] : [35, 38];
  else [s, l] = dark ? [68 - 2 * band, 54 + 2.5 * band] : [62, 36 + 2 * band];
  const hex = hsl(h, s, l);
  return choix?.v ? vcReteinte(hex, pc, choix.v) : hex;
}

/** The 12 default note colours (C to B) of Synapses, as the palette shows them (ring 3 on a dark background). */
export const NOTES_SYN: readonly string[] = Array.from({ length: 12 }, (_, pc) => couleurNeurone(HAR_ORDER.indexOf(pc), 3, pc, true, null));

function hsl(h: number, s: number, l: number): string {
  const S = s / 100;
  const L = l / 100;
  const k = (n: number): number => (n + h / 30) % 12;
  const a = S * Math.min(L, 1 - L);
  const f = (n: number): number => L - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1));
  const x = (v: number): string =>
    Math.round(v * 255)
      .toString(16)
      .padStart(2, '0');
  return `#${x(f(0))}${x(f(8))}${x(f(4))}`;
}

function nouvelEtat(): EtatSyn {
  return {
    ec: ecouteNeuve(),
    R: null,
    M: Float64Array.from(LIEN_SYN.vue ?? VUE_DEPART),
    V: new Float64Array(0),
    ref: new Float64Array(0),
    act: new Float64Array(0),
    rose: new Float64Array(0),
    relT: new Float64Array(0),
    tFeu: new Float64Array(0),
    glow: new Float64Array(0),
    wLien: new Float64Array(0),
    libre: new Float64Array(0),
    imp: [],
    vagues: [],
    nVague: 0,
    vuVague: new Map(),
    feux: [],
    nSrc: null,
    nCur: 0,
    sonne: new Float64Array(0),
    tSim: NaN,
    nFrappes: 0,
    en: 0.5,
    E: new Float64Array(8),
    ch: new Float64Array(12),
    sx: new Float64Array(0),
    sy: new Float64Array(0),
    sz: new Float64Array(0),
    projCle: '',
    echelle: 1,
    trame: null,
    trameCle: '',
    traces: null,
    vide: 0,
    nImage: 0,
    sp: new Sprites(),
    lum: [0, 0, 0],
    fond: null,
  };
}

/** The network for the surface; a new size class restarts the simulation. */
function preparer(e: EtatSyn, w: number, H: number, dpr: number): Reseau {
  const c = classe(w, H, dpr);
  const R = reseau(c.n, c.asp);
  if (e.R !== R) {
    e.R = R;
    const n = R.n;
    e.V = new Float64Array(n);
    e.ref = new Float64Array(n);
    e.act = new Float64Array(n);
    e.rose = new Float64Array(n);
    e.relT = new Float64Array(n).fill(-1);
    e.tFeu = new Float64Array(n).fill(-1);
    e.glow = new Float64Array(n);
    e.sonne = new Float64Array(n).fill(-1);
    e.sx = new Float64Array(n);
    e.sy = new Float64Array(n);
    e.sz = new Float64Array(n);
    e.projCle = '';
    e.trameCle = '';
    redemarrer(e, NaN);
  }
  return R;
}

/** The simulation starts again at time t: lattice links at their weight, nothing in flight. */
function redemarrer(e: EtatSyn, t: number): void {
  const R = e.R!;
  e.wLien = new Float64Array(R.ea.length * 2).fill(W_TRAME);
  e.libre = new Float64Array(R.ea.length * 2).fill(-Infinity);
  e.V.fill(0);
  e.ref.fill(-Infinity);
  e.relT.fill(-1);
  e.imp.length = 0;
  e.vagues.length = 0;
  e.vuVague.clear();
  e.feux.length = 0;
  e.sonne.fill(-1);
  // The notes are found again from the new time.
  e.nSrc = null;
  e.tSim = t;
}

/** The neurons of each pitch (MIDI 21 to 108): its pitch class outside the drum zone, on the ring of its register (rings 0 to 5), else the nearest ring that has one. */
const PAR_HAUTEUR = new WeakMap<Reseau, number[][]>();
function neuronesDe(R: Reseau, p: number): number[] {
  let t = PAR_HAUTEUR.get(R);
  if (!t) {
    t = [];
    for (let h = 0; h <= 108; h++) {
      const pc = h % 12;
      const voulu = Math.min(5, Math.max(0, Math.round(((h - 24) / 75) * 5)));
      let best: number[] = [];
      for (let d = 0; d <= 7 && best.length === 0; d++)
        for (const b of [voulu - d, voulu + d]) {
          if (best.length) break;
          for (let i = 0; i < R.n; i++) if (!R.dr[i] && R.pc[i] === pc && R.band[i] === b) best.push(i);
        }
      t.push(best);
    }
    PAR_HAUTEUR.set(R, t);
  }
  return p >= 21 && p <= 108 ? t[p]! : [];
}

type Lues = NonNullable<ArgsVue<unknown>['notesLues']>;

/** The notes reached by time ts: each charges its neurons, which sound for its length. */
function notesAtteintes(e: EtatSyn, nl: Lues, ts: number): void {
  const R = e.R!;
  const n = nl.notes;
  if (e.nSrc !== n) {
    e.nSrc = n;
    let lo = 0;
    let hi = n.length;
    while (lo < hi) {
      const m = (lo + hi) >> 1;
      if (n[m]![0]! < ts) lo = m + 1;
      else hi = m;
    }
    e.nCur = lo;
  }
  while (e.nCur < n.length && n[e.nCur]![0]! <= ts) {
    const k = e.nCur++;
    if (nl.harmo[k]) continue;
    const [, p, d, f] = n[k]! as [number, number, number, number];
    for (const i of neuronesDe(R, Math.round(p))) {
      e.V[i] = e.V[i]! + 2.2 * (0.55 + 0.45 * Math.min(1, f || 0.3));
      e.sonne[i] = Math.max(e.sonne[i]!, ts + Math.max(0.1, d));
    }
  }
}

/** The delay of edge k: half a beat per mean edge length, 0.06 to 1.5 s. */
function delai(R: Reseau, k: number): number {
  let m = 0;
  for (let i = 0; i < R.len.length; i++) m += R.len[i]!;
  m /= R.len.length || 1;
  return Math.min(1.5, Math.max(0.06, 0.5 * TEMPO * Math.sqrt(R.len[k]! / m)));
}

/** Direction index of edge k from neuron a. */
const sens = (R: Reseau, k: number, a: number): number => 2 * k + (R.ea[k] === a ? 0 : 1);

/** Sends an impulse from a along edge k towards b at time t. False when the link still carries one. */
function envoyer(e: EtatSyn, a: number, b: number, k: number, t: number, force: number, frappe: boolean): boolean {
  const R = e.R!;
  const d = sens(R, k, a);
  if (e.libre[d]! > t || e.imp.length >= IMPULSIONS_MAX) return false;
  const dt = delai(R, k);
  e.libre[d] = t + dt;
  e.imp.push({ de: a, vers: b, arete: k, t0: t, t1: t + dt, amp: e.wLien[d]!, force, frappe });
  return true;
}

/** The strongest outgoing lattice links of a towards the rim (same zone), at most `n`. */
function versBord(e: EtatSyn, a: number, n: number, t: number): [number, number][] {
  const R = e.R!;
  const o = R.out[a]!;
  const c: [number, number, number][] = [];
  for (let q = 0; q < o.length; q += 2) {
    const b = o[q]!;
    const k = o[q + 1]!;
    const d = sens(R, k, a);
    if (R.r[b]! > R.r[a]! - 0.02 && e.wLien[d]! >= 0.15 && e.libre[d]! <= t) c.push([e.wLien[d]!, b, k]);
  }
  c.sort((x, y) => y[0] - x[0] || x[1] - y[1]);
  return c.slice(0, n).map(([, b, k]) => [b, k]);
}

/** A neuron fires: it rests, flashes, and a hit sends impulses along its two strongest links towards the rim. */
function feu(e: EtatSyn, i: number, t: number, frappe: boolean): void {
  e.V[i] = 0;
  e.ref[i] = t + REPOS;
  e.tFeu[i] = t;
  e.feux.push(t);
  e.act[i] = Math.max(e.act[i]!, frappe ? 1 : 0.7);
  const s0 = (frappe ? 1 : 0.7) * (0.55 + 0.45 * e.en);
  for (const [b, k] of versBord(e, i, 2, t)) envoyer(e, i, b, k, t, s0, true);
}

/** A drum hit reached at time t: zone 1 kick, 2 snare, 3 hi-hat, strength 0..1. */
function frappe(e: EtatSyn, zone: 1 | 2 | 3, s: number, t: number): void {
  const R = e.R!;
  const cand: number[] = [];
  for (let i = 0; i < R.n; i++) if (R.dr[i] === zone) cand.push(i);
  if (cand.length === 0) return;
  const nb = zone === 3 ? 4 : 2 + Math.round(3 * s);
  const c = e.nFrappes++;
  cand.sort((i, j) => ((i * 37 + c * 11) % 97) - ((j * 37 + c * 11) % 97) || i - j);
  for (const i of cand.slice(0, nb)) {
    if (zone === 3) {
      e.act[i] = Math.max(e.act[i]!, 0.5 + 0.5 * s);
      continue;
    }
    e.V[i] = e.V[i]! + 2.2 * (0.55 + 0.45 * s);
    if (zone === 1) e.vagues.push({ n: i, t, s: Math.min(1.2, 0.5 + s), id: ++e.nVague });
  }
}

/** Steps the network from its time to t in steps of 1/120 s. */
function avancer(e: EtatSyn, t: number, nl: Lues | null | undefined): void {
  const R = e.R!;
  const decV = Math.exp(-H_SIM / TAU_V);
  const gain = GAIN * (0.7 + 0.6 * e.en);
  let n = 0;
  while (e.tSim + H_SIM <= t && n++ < 240) {
    const ts = (e.tSim += H_SIM);
    for (let i = 0; i < R.n; i++) e.V[i] = e.V[i]! * decV;
    if (nl) notesAtteintes(e, nl, ts);
    // Impulses arriving.
    for (let q = e.imp.length - 1; q >= 0; q--) {
      const p = e.imp[q]!;
      if (p.t1 > ts) continue;
      e.imp[q] = e.imp[e.imp.length - 1]!;
      e.imp.pop();
      const b = p.vers;
      e.V[b] = e.V[b]! + p.amp * gain * p.force;
      e.rose[b] = Math.min(1, e.rose[b]! + p.amp * (p.frappe ? 0.4 : 0.8) * p.force);
      const suite = p.force * RELAIS_FRAPPE;
      if (p.frappe && suite >= SEUIL_RELAIS && ts - e.relT[b]! > 0.12) {
        e.relT[b] = ts;
        e.act[b] = Math.max(e.act[b]!, 0.5 * p.force);
        const [lien] = versBord(e, b, 1, ts);
        if (lien) envoyer(e, b, lien[0], lien[1], ts, suite, true);
      }
    }
    // Firing, under the inhibition of the last 0.3 s.
    while (e.feux.length && e.feux[0]! < ts - 0.3) e.feux.shift();
    for (let i = 0; i < R.n; i++) {
      if (ts < e.ref[i]!) continue;
      // A neuron whose note sounds fires sooner.
      if (e.V[i]! >= (e.sonne[i]! > ts ? 0.38 : 1)) feu(e, i, ts, true);
    }
  }
  // Far behind (a slow machine): the rest is skipped, not stepped.
  if (e.tSim + H_SIM <= t) e.tSim = t;
}

/** The kick waves due by time t: each neuron flashes once per wave, the wave passing outwards. */
function vagues(e: EtatSyn, t: number): void {
  const R = e.R!;
  let n = 0;
  e.vagues.sort((x, y) => x.t - y.t);
  while (e.vagues.length && e.vagues[0]!.t <= t && n++ < 2000) {
    const v = e.vagues.shift()!;
    if (v.t < t - 2) continue;
    const cle = v.id * 512 + v.n;
    if (e.vuVague.has(cle)) continue;
    e.vuVague.set(cle, v.t);
    e.act[v.n] = Math.max(e.act[v.n]!, v.s * (0.55 - 0.3 * R.r[v.n]!));
    const s = v.s * 0.93;
    if (s <= 0.25) continue;
    const o = R.out[v.n]!;
    for (let q = 0; q < o.length; q += 2) {
      const b = o[q]!;
      if (R.r[b]! > R.r[v.n]! && R.dr[b]! > 0 === R.dr[v.n]! > 0) e.vagues.push({ n: b, t: v.t + delai(R, o[q + 1]!) / 4, s, id: v.id });
    }
  }
  if (e.vuVague.size > 4000) for (const [k, tv] of e.vuVague) if (tv < t - 3) e.vuVague.delete(k);
}

function pasSyn(a: ArgsVue<EtatSyn>): void {
  const e = a.etat;
  const { w, h: H, dpr } = a.s;
  if (w < 2 || H < 2) return;
  const R = preparer(e, w, H, dpr);
  if (a.joue) LIEN_SYN.pas?.();
  if (!sentir(e.ec, a)) return;
  const T = e.ec.T!;
  const P = e.ec.P;
  const dts = P.dt / 60;
  const t = a.pos;
  // A jump back, or far forward: the network starts again there.
  if (Number.isNaN(e.tSim) || t < e.tSim - 0.05 || t > e.tSim + 2) redemarrer(e, t);
  // Live drum hits (without the whole-track drum analysis): kick, snare, sharp high hits.
  if (P.boom) frappe(e, 1, Math.min(1, P.hit), t);
  const sn = onsetTD(T, P, 'ySn', tdBand(T, 1500, 5000), 150, a.now);
  if (sn > 0) frappe(e, 2, sn, t);
  if (P.ho > 0) frappe(e, 3, P.ho, t);
  avancer(e, t, a.notesLues);
  vagues(e, t);
  // Register energies, chroma, glows.
  const top = Number.isNaN(T.dTop) ? 0.8 : T.dTop;
  for (let b = 0; b < 8; b++) {
    const x = dbN(bandDb(T.freq, T.sr, 40 * 350 ** (b / 8), 40 * 350 ** ((b + 1) / 8)));
    const v = clamp01((x - (top - 0.36)) / 0.36) ** 1.4;
    const o = e.E[b]!;
    e.E[b] = o + (v - o) * (v > o ? 1 - 0.5 ** (60 * dts) : 1 - 0.88 ** (60 * dts));
  }
  const chS = a.mus.chS;
  let mx = 0;
  for (let k = 0; k < 12; k++) mx = Math.max(mx, chS[k] ?? 0);
  const kc = 1 - Math.exp(-dts / 0.12);
  for (let k = 0; k < 12; k++) e.ch[k] = e.ch[k]! + ((mx > 0 ? (chS[k] ?? 0) / mx : 0) - e.ch[k]!) * kc;
  // Nodes an impulse passes flash a little.
  for (const p of e.imp) if (t - p.t0 < 0.06) e.act[p.de] = Math.max(e.act[p.de]!, 0.35 * p.force * Math.min(1, 0.35 + 1.3 * p.amp));
  const fa = Math.exp(-dts / 0.16);
  const fr = Math.exp(-dts / 0.12);
  for (let i = 0; i < R.n; i++) {
    e.act[i] = e.act[i]! * fa;
    e.rose[i] = e.rose[i]! * fr;
    const reg = R.dr[i] ? 0 : e.E[R.band[i]!]! * 0.82 * e.ch[R.pc[i]!]! ** 2.2;
    const son = e.sonne[i]! > e.tSim ? 1 : 0;
    e.glow[i] = (0.6 * son + 0.2 * Math.min(1, e.V[i]!) + 0.3 * e.rose[i]!) * (0.55 + 0.7 * e.en) + reg;
  }
  e.nImage++;
}

/** Projects the network under the view into the surface: fitted into 94 % of the width and 88 % of the height. */
function projeter(e: EtatSyn, w: number, H: number): void {
  const R = e.R!;
  const M = e.M;
  const cle = `${w}x${H}:${Array.from(M, (v) => v.toFixed(5)).join(',')}`;
  if (cle === e.projCle) return;
  e.projCle = cle;
  const px = new Float64Array(R.n);
  const py = new Float64Array(R.n);
  let x0 = Infinity;
  let x1 = -Infinity;
  let y0 = Infinity;
  let y1 = -Infinity;
  for (let i = 0; i < R.n; i++) {
    const X = R.X[i]!;
    const Y = R.Y[i]!;
    const Z = R.Z[i]!;
    const rx = M[0]! * X + M[1]! * Y + M[2]! * Z;
    const ry = M[3]! * X + M[4]! * Y + M[5]! * Z;
    const rz = M[6]! * X + M[7]! * Y + M[8]! * Z;
    const p = 6 / (6 + 0.9 * rz);
    px[i] = rx * p;
    py[i] = -ry * p;
    e.sz[i] = rz;
    x0 = Math.min(x0, px[i]!);
    x1 = Math.max(x1, px[i]!);
    y0 = Math.min(y0, py[i]!);
    y1 = Math.max(y1, py[i]!);
  }
  const s = Math.min((0.94 * w) / Math.max(1e-6, x1 - x0), (0.88 * H) / Math.max(1e-6, y1 - y0));
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  for (let i = 0; i < R.n; i++) {
    e.sx[i] = w / 2 + (px[i]! - cx) * s;
    e.sy[i] = H / 2 + (py[i]! - cy) * s;
  }
  e.echelle = s / 300;
}

/** Opacity by depth: near neurons fully, far ones at 78 %. */
const profondeur = (z: number): number => 0.78 + 0.22 * (1 - (clamp01((z + 1) / 2) * 2) / 2);

/** The control point of edge k's quadratic curve. */
function controle(e: EtatSyn, k: number): [number, number] {
  const R = e.R!;
  const a = R.ea[k]!;
  const b = R.eb[k]!;
  const mx = (e.sx[a]! + e.sx[b]!) / 2;
  const my = (e.sy[a]! + e.sy[b]!) / 2;
  const dx = e.sx[b]! - e.sx[a]!;
  const dy = e.sy[b]! - e.sy[a]!;
  return [mx - dy * R.bend[k]!, my + dx * R.bend[k]!];
}

/** The point at fraction f of edge k from neuron `de`. */
function surArete(e: EtatSyn, k: number, de: number, f: number): [number, number] {
  const R = e.R!;
  const [qx, qy] = controle(e, k);
  const a = R.ea[k] === de ? R.ea[k]! : R.eb[k]!;
  const b = R.ea[k] === de ? R.eb[k]! : R.ea[k]!;
  const g = 1 - f;
  return [g * g * e.sx[a]! + 2 * g * f * qx + f * f * e.sx[b]!, g * g * e.sy[a]! + 2 * g * f * qy + f * f * e.sy[b]!];
}

function dessinSyn(c: CanvasRenderingContext2D, a: ArgsVue<EtatSyn>): void {
  const e = a.etat;
  const { w, h: H, dpr } = a.s;
  const dark = sombre(a.col.bg);
  if (w < 2 || H < 2) return;
  const R = preparer(e, w, H, dpr);
  projeter(e, w, H);
  const coul = (i: number): string => couleurNeurone(R.quinte[i]!, R.band[i]!, R.pc[i]!, dark, a.choix);
  const sc = Math.max(0.5, e.echelle) * dpr;
  const add: GlobalCompositeOperation = dark ? 'lighter' : 'source-over';
  // Ambient light of the brightest neuron.
  let iMax = 0;
  let lMax = 0;
  for (let i = 0; i < R.n; i++) {
    const l = Math.min(1.3, e.glow[i]! + e.act[i]!);
    if (l > lMax) {
      lMax = l;
      iMax = i;
    }
  }
  // Background and ambient light on a quarter-size image laid over the panel.
  e.fond = reduite(e.fond, w, H, 4, a.col.bg);
  const f = e.fond.getContext('2d');
  if (f) {
    const amb = f.createRadialGradient(w / 2, H / 2, 0, w / 2, H / 2, 0.6 * Math.max(w, H));
    amb.addColorStop(0, `rgba(${rgbDe(coul(iMax))},${(dark ? 0.02 : 0.015) + 0.035 * Math.min(1, lMax) * e.en + 0.025 * e.en})`);
    amb.addColorStop(1, `rgba(${rgbDe(coul(iMax))},0)`);
    f.fillStyle = amb;
    f.fillRect(0, 0, w, H);
  }
  c.globalCompositeOperation = 'source-over';
  c.globalAlpha = 1;
  c.drawImage(e.fond, 0, 0, w, H);
  // The lattice, drawn once per view, size and colours.
  const cleT = `${e.projCle}:${dark}:${a.choix?.v?.notes?.join('') ?? a.choix?.v?.a ?? ''}`;
  if (cleT !== e.trameCle || !e.trame) {
    e.trameCle = cleT;
    e.trame = toile(e.trame, w, H);
    const t = e.trame.getContext('2d');
    if (t) {
      t.clearRect(0, 0, w, H);
      t.lineWidth = Math.max(0.5, 0.7 * sc);
      for (let k = 0; k < R.ea.length; k++) {
        const i = R.ea[k]!;
        const j = R.eb[k]!;
        const g = t.createLinearGradient(e.sx[i]!, e.sy[i]!, e.sx[j]!, e.sy[j]!);
        const ci = rgbDe(coul(i));
        const cj = rgbDe(coul(j));
        g.addColorStop(0, `rgba(${ci},0.34)`);
        g.addColorStop(0.44, `rgba(${ci},0.07)`);
        g.addColorStop(0.56, `rgba(${cj},0.07)`);
        g.addColorStop(1, `rgba(${cj},0.34)`);
        t.strokeStyle = g;
        t.globalAlpha = profondeur((e.sz[i]! + e.sz[j]!) / 2);
        const [qx, qy] = controle(e, k);
        t.beginPath();
        t.moveTo(e.sx[i]!, e.sy[i]!);
        t.quadraticCurveTo(qx, qy, e.sx[j]!, e.sy[j]!);
        t.stroke();
      }
    }
  }
  c.drawImage(e.trame, 0, 0);
  // Edges whose two neurons are lit.
  c.globalCompositeOperation = add;
  for (let k = 0; k < R.ea.length; k++) {
    const i = R.ea[k]!;
    const j = R.eb[k]!;
    const li = e.glow[i]! + e.act[i]!;
    const lj = e.glow[j]! + e.act[j]!;
    if (li <= 0.08 || lj <= 0.08) continue;
    const lit = Math.min(li, lj);
    c.strokeStyle = li >= lj ? coul(i) : coul(j);
    c.globalAlpha = Math.min(1, lit) * 0.5 * profondeur((e.sz[i]! + e.sz[j]!) / 2);
    c.lineWidth = (0.8 + 1.6 * Math.min(1, lit)) * sc;
    const [qx, qy] = controle(e, k);
    c.beginPath();
    c.moveTo(e.sx[i]!, e.sy[i]!);
    c.quadraticCurveTo(qx, qy, e.sx[j]!, e.sy[j]!);
    c.stroke();
  }
  c.globalAlpha = 1;
  // Comets: tails into the trail image (faded at each drawing), heads as sprites.
  // The trails at half size.
  e.traces = toile(e.traces, w / 2, H / 2);
  const tc = e.traces.getContext('2d');
  const t = e.tSim;
  if (tc) {
    tc.setTransform(e.traces.width / w, 0, 0, e.traces.height / H, 0, 0);
    tc.globalCompositeOperation = 'destination-out';
    tc.globalAlpha = 1;
    tc.fillStyle = `rgba(0,0,0,${TRAINEE})`;
    tc.fillRect(0, 0, w, H);
    // 8-bit fading never quite reaches zero: emptied once nothing was drawn for twelve frames.
    if (e.imp.length === 0 && ++e.vide >= 12) tc.clearRect(0, 0, w, H);
    if (e.imp.length) e.vide = 0;
    tc.globalCompositeOperation = add;
    tc.lineCap = 'round';
    for (const p of e.imp) {
      const f = clamp01((t - p.t0) / Math.max(1e-6, p.t1 - p.t0));
      const s = Math.min(1, p.force * (0.35 + 1.3 * p.amp ** 1.2) * (0.7 + 0.6 * e.en));
      const f0 = Math.max(0, f - 0.3);
      tc.strokeStyle = coul(p.de);
      tc.globalAlpha = Math.min(1, 0.15 + 0.6 * s) * profondeur(e.sz[p.de]!);
      tc.lineWidth = (1.4 + 1.6 * p.force) * sc;
      tc.beginPath();
      for (let q = 0; q <= 4; q++) {
        const [x, y] = surArete(e, p.arete, p.de, f0 + ((f - f0) * q) / 4);
        if (q === 0) tc.moveTo(x, y);
        else tc.lineTo(x, y);
      }
      tc.stroke();
    }
    tc.globalAlpha = 1;
    c.globalCompositeOperation = add;
    c.drawImage(e.traces, 0, 0, w, H);
  }
  for (const p of e.imp) {
    const f = clamp01((t - p.t0) / Math.max(1e-6, p.t1 - p.t0));
    const s = Math.min(1, p.force * (0.35 + 1.3 * p.amp ** 1.2) * (0.7 + 0.6 * e.en));
    const [x, y] = surArete(e, p.arete, p.de, f);
    const r = (3 + 5 * s) * sc;
    c.globalAlpha = Math.min(1, 0.3 + 0.65 * s);
    c.drawImage(sprite(e, R.pc[p.de]!, R.band[p.de]!, coul(p.de), dark), x - r, y - r, 2 * r, 2 * r);
  }
  // Neurons from far to near: the lit ones as sprites; the others (most of them, most of the
  // time) as a faint halo and a core dot, in one path per colour.
  const ordre = Array.from(R.X, (_, i) => i).sort((i, j) => e.sz[j]! - e.sz[i]! || i - j);
  const repos = new Map<string, number[]>();
  for (const i of ordre) {
    const lit = e.glow[i]! + e.act[i]!;
    const taille = R.band[i]! <= 1 ? 1.35 : R.band[i]! >= 6 ? 0.75 : 1;
    const d = profondeur(e.sz[i]!);
    if (lit < 0.05) {
      const cle = coul(i);
      let g = repos.get(cle);
      if (!g) repos.set(cle, (g = []));
      g.push(e.sx[i]!, e.sy[i]!, taille);
      continue;
    }
    const r = (4 + 20 * Math.min(1.3, lit)) * sc * taille;
    c.globalCompositeOperation = add;
    c.globalAlpha = Math.min(1, 0.22 + 0.78 * Math.min(1, 1.3 * lit)) * d;
    c.drawImage(sprite(e, R.pc[i]!, R.band[i]!, coul(i), dark), e.sx[i]! - r, e.sy[i]! - r, 2 * r, 2 * r);
    c.globalCompositeOperation = 'source-over';
    c.globalAlpha = (0.35 + 0.5 * Math.min(1, lit)) * d;
    c.fillStyle = coul(i);
    c.beginPath();
    c.arc(e.sx[i]!, e.sy[i]!, (1.1 + 0.5 * taille) * sc, 0, Math.PI * 2);
    c.fill();
  }
  for (const [couleur, g] of repos) {
    c.fillStyle = couleur;
    for (const [alpha, rayon] of [
      [0.07, (k: number) => 2.6 * sc * g[k + 2]!],
      [0.35, (k: number) => (1.1 + 0.5 * g[k + 2]!) * sc],
    ] as const) {
      c.globalCompositeOperation = alpha < 0.1 ? add : 'source-over';
      c.globalAlpha = alpha;
      c.beginPath();
      for (let k = 0; k < g.length; k += 3) {
        c.moveTo(g[k]! + rayon(k), g[k + 1]!);
        c.arc(g[k]!, g[k + 1]!, rayon(k), 0, Math.PI * 2);
      }
      c.fill();
    }
  }
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
}

/** A neuron's sprite: white at 95 % at the centre on dark (its colour on light), its colour at 90 % at 0.14, 28 % at 0.4, transparent at the edge. */
function sprite(e: EtatSyn, pc: number, band: number, hex: string, dark: boolean): HTMLCanvasElement {
  const r = rgbDe(hex);
  return e.sp.obtenir(
    `${pc}:${band}:${hex}:${dark}`,
    64,
    radial([
      [0, dark ? 'rgba(255,255,255,0.95)' : `rgba(${r},0.95)`],
      [0.14, `rgba(${r},0.9)`],
      [0.4, `rgba(${r},0.28)`],
      [1, `rgba(${r},0)`],
    ]),
  );
}

export const SYN = vue<EtatSyn>({
  id: 'syn',
  cle: 'viz.l.syn',
  genre: 'scene',
  entrees: ['signal', 'spectre', 'mesures', 'notes'],
  palette: [{ id: 'lumieres', cible: 'notes' }],
  icone:
    '<circle cx="5" cy="7" r="2"/><circle cx="18" cy="5" r="2"/><circle cx="12" cy="13" r="2"/><circle cx="6" cy="19" r="2"/><circle cx="19" cy="17" r="2"/><path d="M7 8l4 4M13 12l4-6M11 14l-4 4M14 14l4 2"/>',
  regle: false,
  etat: nouvelEtat,
  pas: pasSyn,
  dessin: dessinSyn,
});

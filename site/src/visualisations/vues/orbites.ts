// Orbites: a planetarium whose clocks are the music. Five orbits circle a central star,
// seen at an angle. The three inner ones are the rhythm's: the hi-hat planet turns once a
// beat, the kick and snare planets once a bar, and a planet moves only when its layer
// plays: at a hit it leaps to the present place of its clock and leaves a mark there, so
// that a repeating rhythm piles its marks into bright knots of dust. The two outer ones
// are the harmony's: the bass and melody planets go to the place of their note on the
// circle of fifths, their rings are colour wheels. Two planets striking together at the
// same place are aligned with the star, which sends a discharge through them; a drop
// sends a shock wave from the star through the whole system. Places in turns (the
// displayed place is the fractional part); radii in shares of the drawing scale K; times
// in seconds.
//
// The rhythm's hits are the whole-track analysis's own hits (kind 1, their region from
// the pitch −1, −2, −3) together with the layer's drum hits, the strongest per region in
// a frame; without the analysis, the live detection (kicks, mid attacks, sharp high hits).
// The notes are the note reader's where it has read the track (the layer gives them to
// this module only), else the analysis's; without either, the dominant note on a mid
// attack. Drops and the energy curve come from the analysis only (a drop is known by the
// seconds after it).
//
// Quality: the module draws in 2D, with the levels and the rule of the GL service's
// quality (`NIVEAUX`, `noterImage`), judged on the cost of its own drawing while it
// plays. At level q: the dust of the rings and of the shock front draws q.pas of its
// grains, the star's body is painted at q.echelle of its size and scaled up, the trails
// take q.pas of their segments (at least 8). At the top level everything is drawn as
// described above, at the panel's size.

import { creerRegulateur, NIVEAUX, noterImage, type Regulateur } from '../gl/index.ts';
import { quinte, vzxClamp, vzxHex, vzxMixOk, vzxRnd, type CoupF, type EvenementF, type FrameViz, type Rgb } from '../commun/index.ts';
import { vueModule, vzxToile, type ToileModule } from './module.ts';
import { avecGel, exposerEssai } from './modules_gl.ts';

const TAU = 2 * Math.PI;
const fr = (x: number): number => x - Math.floor(x);
/** Signed shortest way from 0, within half a turn. */
const enroule = (x: number): number => x - Math.round(x);
const ecart = (a: number, b: number): number => Math.abs(enroule(a - b));

/** The orbits, inside out: radius, clock, drum region, planet size. */
export const ORBITES = [
  { id: 'hh', R: 0.165, horloge: 'temps', q: 2, taille: 0.55 },
  { id: 'kick', R: 0.255, horloge: 'mesure', q: 0, taille: 1.05 },
  { id: 'caisse', R: 0.345, horloge: 'mesure', q: 1, taille: 0.8 },
  { id: 'basse', R: 0.45, horloge: 'quintes', q: -1, taille: 1.15 },
  { id: 'melodie', R: 0.56, horloge: 'quintes', q: -1, taille: 0.75 },
] as const;
const BASSE = 3;
const MELODIE = 4;
const roue = (i: number): boolean => i >= BASSE;
/** Orbit of drum region q: 0 kick, 1 snare, 2 hi-hats. */
const ORBITE_DE_REGION = [1, 2, 0];
const LEAD = 0.012;

export interface Marque {
  a: number;
  v: number;
  f: number;
  pc: number | null;
  pt: boolean;
}

export interface Orbite {
  a: number;
  cible: number;
  de: number;
  tDe: number;
  eclat: number;
  force: number;
  pc: number;
  tCoup: number;
  aCoup: number;
  marques: Marque[];
  /** 4 floats per grain: angle (turns), radial offset, light, size draw; sorted by angle. */
  poussiere: Float32Array;
  /** Cosine and sine of each grain's own angle. */
  trig: Float32Array;
  profil: Float32Array;
}

export interface Conjonction {
  id: number;
  i: number;
  j: number;
  a: number;
  v: number;
}

/** Shock-wave dust: 5 floats per grain (angle rad, depth, width, light, colour index), sorted by colour index. */
export interface Onde {
  t0: number;
  f: number;
  ang: number;
  poussiere: Float32Array;
}

/** What Orbites reads of the analysis record beyond the layer's fields. */
interface RecOrbites {
  sgE?: ArrayLike<number>;
  sgE5?: number;
  sgE95?: number;
  sgFps?: number;
  par?: ArrayLike<number>;
  drops?: ArrayLike<number>;
  fin?: number;
  couv?: number;
  dur?: number;
  deb?: number;
}

interface Lueur {
  o: number;
  a: number;
  s: number;
  pc: number | null;
  poids: number;
}

export interface EtatOrbites {
  t: number;
  cam: number;
  son: number;
  vol: number;
  en: { e: number; eF: number };
  fB: number;
  fT: number;
  horl: boolean;
  parle: boolean;
  ref: Float64Array;
  /** Per wheel (0 bass, 1 melody) and pitch class, the scene time it last fell. */
  dern: Float64Array[];
  o: Orbite[];
  conj: Conjonction[];
  ondes: Onde[];
  dT: number;
  chutes: { src: ArrayLike<number> | null; att: number[] };
  etoile: { ph: number; off: number; lock: boolean; pfB: number };
  lueurs: Lueur[];
  /** Pre-painted small images by kind and colour (at most 160, the oldest dropped). */
  images: Map<string, HTMLCanvasElement>;
  ciel: ToileModule | null;
  cielCle: string;
  corps: { toile: ToileModule | null; img: ImageData | null };
  rampe: { cle: string; rgb: Uint8ClampedArray };
  reg: Regulateur;
  /** The quality level the last drawing used. */
  niveau: number;
  dernierGl: boolean;
  /** Leaps and small glows of the last step, for the tests: [orbit, place, small]. */
  journal: [number, number, boolean][];
}

function orbite(i: number, rnd: () => number): Orbite {
  const R = ORBITES[i]!.R;
  const n = Math.round(480 + 3000 * R);
  const g = new Float32Array(n * 4);
  const tmp: number[][] = [];
  for (let k = 0; k < n; k++) {
    const ang = rnd();
    const off = ((rnd() + rnd() + rnd()) / 3 - 0.5) * 0.03 * (roue(i) ? 1.3 : 1);
    const r = rnd();
    tmp.push([ang, off, 0.25 + 0.75 * r * r, rnd()]);
  }
  tmp.sort((x, y) => x[0]! - y[0]!);
  tmp.forEach((x, k) => g.set(x, k * 4));
  const trig = new Float32Array(n * 2);
  for (let k = 0; k < n; k++) trig.set([Math.cos(TAU * g[k * 4]!), Math.sin(TAU * g[k * 4]!)], 2 * k);
  return { a: 0, cible: 0, de: 0, tDe: -9, eclat: 0, force: 0, pc: -1, tCoup: -9, aCoup: 0, marques: [], poussiere: g, trig, profil: new Float32Array(256) };
}

/** Start places of a new track, from vzxRnd(8). */
function placesDepart(S: EtatOrbites): void {
  const r = vzxRnd(8);
  for (const o of S.o) {
    o.a = o.cible = o.de = r();
    o.tDe = o.tCoup = -9;
    o.eclat = o.force = 0;
    o.pc = -1;
    o.aCoup = o.a;
    o.marques.length = 0;
  }
}

export function etat(): EtatOrbites {
  const rnd = vzxRnd(77);
  const S: EtatOrbites = {
    t: 0,
    cam: 0,
    son: 0,
    vol: 0,
    en: { e: 0, eF: 0 },
    fB: 0,
    fT: 0,
    horl: false,
    parle: false,
    ref: new Float64Array(5),
    dern: [new Float64Array(12).fill(-9), new Float64Array(12).fill(-9)],
    o: ORBITES.map((_, i) => orbite(i, rnd)),
    conj: [],
    ondes: [],
    dT: NaN,
    chutes: { src: null, att: [] },
    etoile: { ph: 0.125, off: 0, lock: false, pfB: 0 },
    lueurs: [],
    images: new Map(),
    ciel: null,
    cielCle: '',
    corps: { toile: null, img: null },
    rampe: { cle: '', rgb: new Uint8ClampedArray(256 * 3) },
    reg: creerRegulateur(),
    niveau: NIVEAUX.length - 1,
    dernierGl: false,
    journal: [],
  };
  placesDepart(S);
  return S;
}

/** A new track: places drawn again, no marks, trails, flashes, conjunctions or waves, the star unlocked; the sky and the camera go on. */
export function morceau(S: EtatOrbites): void {
  placesDepart(S);
  S.conj.length = 0;
  S.ondes.length = 0;
  S.lueurs.length = 0;
  S.ref.fill(0);
  for (const d of S.dern) d.fill(-9);
  S.dT = NaN;
  S.chutes = { src: null, att: [] };
  S.etoile.lock = false;
  S.etoile.off = 0;
}

/** The energy curve's dB at index i (2.5 units per dB from −100). */
function energie(S: EtatOrbites, F: FrameViz, r: RecOrbites | null, dt: number, tA: number): void {
  const E = r?.sgE;
  if (F.an.ok && E && E.length > 0) {
    const fps = r.sgFps || 60;
    const i = vzxClamp(Math.floor(tA * fps), 0, E.length - 1);
    const e5 = r.sgE5 ?? 0;
    const e95 = r.sgE95 ?? e5 + 3;
    S.en.eF = vzxClamp((E[i]! / 2.5 - 100 - e5) / Math.max(3, e95 - e5));
  } else S.en.eF = F.loud;
  S.en.e += (S.en.eF - S.en.e) * (1 - Math.exp(-dt / 0.4));
}

/**
 * The attack of a drop at t on the energy curve: back from t through the plateau (within
 * about 5 dB of its median), then through the rise (to 30 % of it); t itself when the
 * curve does not reach there, or the jump is under 6 dB.
 */
export function orbites7Attaque(r: RecOrbites, t: number): number {
  const E = r.sgE;
  if (!E) return t;
  const fps = r.sgFps || 60;
  const k = Math.round(t * fps);
  if (k < 7 || k >= E.length) return t;
  const n = Math.max(1, Math.round(0.25 * fps));
  const v: number[] = [];
  for (let i = k; i < Math.min(E.length, k + n); i++) v.push(E[i]!);
  v.sort((x, y) => x - y);
  const m = v.length >> 1;
  const hi = v.length % 2 ? v[m]! : (v[m - 1]! + v[m]!) / 2;
  const lim = Math.max(6, k - Math.round(0.7 * fps));
  let i = k;
  while (i > lim && E[i - 1]! >= hi - 12) i--;
  if (i <= lim) return t;
  let lo = Infinity;
  for (let j = Math.max(0, i - 6); j < i; j++) lo = Math.min(lo, E[j]!);
  if (hi - lo < 15) return t;
  while (i > lim && E[i - 1]! - lo >= 0.3 * (hi - lo)) i--;
  return Math.min(t, i / fps);
}

/** The dust of a shock wave: round(700 + 300 f) grains, sorted by colour index. */
export function orbites6Poussiere(graine: number, f: number): Float32Array {
  const r = vzxRnd(graine);
  const n = Math.round(700 + 300 * f);
  const g: number[][] = [];
  for (let k = 0; k < n; k++) {
    const ang = TAU * r();
    const d = 0.14 * r() ** 2.2;
    const l = r();
    const larg = 0.9 + 1.3 * l * r();
    const lum = 0.35 + 0.65 * r() ** 1.5;
    const ci = vzxClamp(Math.round((d / 0.14) * 4 + (r() - 0.5) * 1.6), 0, 5);
    g.push([ang, d, larg, lum, ci]);
  }
  g.sort((x, y) => x[4]! - y[4]!);
  const o = new Float32Array(n * 5);
  g.forEach((x, k) => o.set(x, k * 5));
  return o;
}

/** Radius of a shock front at age g (blast law). */
export const rayonFront = (g: number): number => 0.04 + 1.16 * vzxClamp(g + 0.012) ** 0.4;
/** Age at which the front passes radius R. */
export const passage = (R: number): number => Math.max(0, Math.max(0, (R - 0.04) / 1.16) ** 2.5 - 0.012);

function marquer(o: Orbite, a: number, s: number, pc: number | null, petit: boolean): void {
  const dv = petit ? 0.18 + 0.22 * s : 0.5 + 0.5 * s;
  const df = petit ? 0.5 + 0.5 * s : 1;
  const m = pc !== null ? o.marques.find((x) => x.pc === pc) : o.marques.find((x) => x.pc === null && ecart(x.a, a) <= 1 / 64);
  if (m) {
    m.v = Math.min(2.6, m.v + dv);
    if (df >= m.f) {
      m.f = df;
      m.pt = petit;
    }
    if (pc === null) m.a = fr(m.a + 0.15 * enroule(a - m.a));
    return;
  }
  o.marques.push({ a, v: petit ? 0.25 + 0.25 * s : 0.6 + 0.6 * s, f: df, pc, pt: petit });
  if (o.marques.length > 48) o.marques.shift();
}

function bond(S: EtatOrbites, i: number, place: number, s: number, pc: number | null): void {
  const o = S.o[i]!;
  if (pc === null) {
    const d = fr(place - o.cible);
    if (d >= 0.004) o.cible += d;
  } else {
    const d = enroule(place - o.cible);
    if (Math.abs(d) >= 0.004) o.cible += d;
    o.pc = pc;
  }
  o.de = o.a;
  o.tDe = o.tCoup = S.t;
  o.eclat = Math.max(o.eclat, 0.45 + 0.55 * s);
  o.force = s;
  o.aCoup = place;
  marquer(o, place, s, pc, false);
  S.journal.push([i, place, false]);
}

/** The clock hand of orbit i: the beat for the hi-hats, the bar for kick and snare. */
const aiguille = (S: EtatOrbites, i: number): number => (i === 0 ? S.fT : S.fB);

/** The hits of this frame, the strongest per region: the analysis's hits and drum hits, else the live detection. */
function coupsDuPas(F: FrameViz, sortie: number[]): void {
  sortie.fill(-1);
  const an = F.an;
  if (an.ok) {
    const pose = (q: number, s: number): void => {
      if (q >= 0 && q <= 2) sortie[q] = Math.max(sortie[q]!, Number.isFinite(s) ? s : 0.5);
    };
    for (const c of an.coups as CoupF[]) pose(c.q, c.s);
    for (const e of an.nouv as EvenementF[]) if (e.k === 1) pose(-Math.round(e.p) - 1, e.s);
  } else {
    if (F.boom) sortie[0] = Math.min(1, 0.45 + 0.55 * F.hit);
    if (F.mo > 0.5) sortie[1] = Math.min(1, 0.8 * F.mo);
    if (F.ho > 0.03) sortie[2] = Math.min(1, 0.5 + F.ho);
  }
}

const COUPS = [-1, -1, -1];

export function pas(S: EtatOrbites, F: FrameViz): void {
  if (F.playing) exposerEssai('orbites', S);
  const dt = Math.min(0.05, F.dt);
  const an = F.an;
  const r = an.ok ? (an.r as RecOrbites | null) : null;
  const tA = F.t + LEAD;
  S.journal.length = 0;
  // 1. Energy, time, sound.
  energie(S, F, r, dt, tA);
  S.t += dt;
  S.cam += dt;
  S.son += (Math.min(1, F.son) - S.son) * Math.min(1, 2 * dt);
  S.vol += (S.en.e * S.son - S.vol) * Math.min(1, 4 * dt);
  // 2. Clocks.
  const mes = an.mes || 4;
  let seuil = 0.5;
  if (r) {
    const fin = r.couv ?? r.dur ?? 0;
    if (r.fin === 1 || fin - (r.deb ?? 0) >= 60) seuil = 0.2;
  }
  S.horl = an.ok && an.conf > seuil && an.temps >= 0 && an.mesure >= 0 && an.phase >= 0;
  if (S.horl) {
    S.fT = an.phase;
    S.fB = ((an.mesure % mes) + an.phase) / mes;
  } else {
    S.fT = fr(S.fT + dt / 0.5);
    S.fB = fr(S.fB + dt / (0.5 * mes));
  }
  // 3. The star.
  const st = S.etoile;
  if (S.horl) {
    if (!st.lock) {
      st.lock = true;
      st.off = enroule(st.ph - S.fB);
    } else {
      const saut = enroule(S.fB - st.pfB);
      if (Math.abs(saut) > 0.08) st.off -= saut;
    }
    st.off *= Math.exp(-dt / 0.35);
    st.ph = fr(S.fB + st.off);
  } else {
    st.lock = false;
    st.ph = fr(st.ph + dt / 24);
  }
  st.pfB = S.fB;
  // 4. Recent strengths, speech.
  for (let i = 0; i < 5; i++) S.ref[i] = S.ref[i]! * Math.exp(-dt / 2);
  const par = r?.par;
  S.parle = !S.horl && !!par && par.length > 0 && (par[vzxClamp(Math.floor(2 * tA), 0, par.length - 1)]! & 1) === 1;
  const lueurs = S.lueurs;
  lueurs.length = 0;
  // 8. Drum hits.
  coupsDuPas(F, COUPS);
  for (let q = 0; q < 3; q++) {
    const s = COUPS[q]!;
    if (s < 0) continue;
    const i = ORBITE_DE_REGION[q]!;
    const o = S.o[i]!;
    S.ref[i] = Math.max(S.ref[i]!, s);
    const petit = S.parle || (!S.horl && i === 0) || s < 0.5 * S.ref[i]! || S.t - o.tDe < 0.06;
    if (petit) lueurs.push({ o: i, a: S.horl ? aiguille(S, i) : fr(o.cible), s, pc: null, poids: s });
    else bond(S, i, S.horl ? aiguille(S, i) : fr(o.cible + 1 / 16), s, null);
  }
  // 9. Notes.
  const notes: { w: number; p: number; pc: number; s: number; d: number }[] = [];
  if (an.ok) {
    for (const e of an.nouv as EvenementF[]) if (e.k !== 1 && e.pc >= 0) notes.push({ w: e.p < 52 ? BASSE : MELODIE, p: e.p, pc: e.pc, s: e.s, d: e.d });
  } else if (F.mo > 0.5 && F.note >= 0) notes.push({ w: MELODIE, p: 64, pc: F.note, s: Math.min(1, 0.8 * F.mo), d: 0.2 });
  for (const w of [BASSE, MELODIE]) {
    const dern = S.dern[w - BASSE]!;
    const ici: { p: number; pc: number; s: number; d: number; poids: number }[] = [];
    for (const n of notes) {
      if (n.w !== w) continue;
      if (S.t - dern[n.pc]! < 0.1) continue;
      dern[n.pc] = S.t;
      const s = Number.isFinite(n.s) ? n.s : NaN;
      const d = Number.isFinite(n.d) && n.d > 0 ? n.d : 0.2;
      ici.push({ p: n.p, pc: n.pc, s, d, poids: (Number.isFinite(s) ? s : 0.5) * Math.min(1, Math.max(0.02, d) / 0.15) });
    }
    if (ici.length === 0) continue;
    for (const n of ici) S.ref[w] = Math.max(S.ref[w]!, n.poids);
    const o = S.o[w]!;
    let chef: (typeof ici)[number] | null = null;
    if (S.t - o.tDe >= 0.12)
      for (const n of ici) {
        if (n.poids < 0.6 * S.ref[w]! || (S.parle && n.d < 0.3)) continue;
        if (!chef || (w === MELODIE ? n.p > chef.p : n.p < chef.p)) chef = n;
      }
    for (const n of ici) {
      if (n === chef) bond(S, w, quinte(n.pc) / 12, Number.isFinite(n.s) ? n.s : 0.5, n.pc);
      else lueurs.push({ o: w, a: quinte(n.pc) / 12, s: Number.isFinite(n.s) ? n.s : 0.3, pc: n.pc, poids: n.poids });
    }
  }
  // 10. The three strongest small glows.
  lueurs.sort((x, y) => y.poids - x.poids);
  for (const l of lueurs.slice(0, 3)) {
    marquer(S.o[l.o]!, l.a, l.s, l.pc, true);
    S.journal.push([l.o, l.a, true]);
  }
  // 11. Drops.
  const drops = r?.drops;
  if (r && drops && drops.length >= 2) {
    if (S.chutes.src !== drops) {
      S.chutes.src = drops;
      S.chutes.att = [];
      for (let k = 0; k + 1 < drops.length; k += 2) S.chutes.att.push(orbites7Attaque(r, drops[k]!));
    }
    if (Number.isFinite(S.dT) && tA >= S.dT - 0.03 && tA <= S.dT + 0.4)
      for (let k = 0; k < S.chutes.att.length; k++) {
        const at = S.chutes.att[k]!;
        if (at > S.dT && at <= tA) {
          const td = drops[2 * k]!;
          const f = 0.5 + 0.5 * vzxClamp(drops[2 * k + 1]!);
          S.ondes.push({ t0: S.t, f, ang: (td * 2.39996) % TAU, poussiere: orbites6Poussiere(Math.round(td * 1000) + 7, f) });
        }
      }
    S.dT = tA;
  } else S.dT = NaN;
  for (let k = S.ondes.length - 1; k >= 0; k--) if (S.t - S.ondes[k]!.t0 > 1) S.ondes.splice(k, 1);
  // 12. Glides and fades.
  const glisse = 1 - Math.exp(-dt / 0.055);
  for (const o of S.o) {
    o.a += (o.cible - o.a) * glisse;
    o.eclat *= Math.exp(-3.2 * dt);
    const kv = Math.exp(-dt / 9);
    const kf = Math.exp(-dt / 0.25);
    let j = 0;
    for (const m of o.marques) {
      m.v *= kv;
      m.f *= kf;
      if (m.v >= 0.03) o.marques[j++] = m;
    }
    o.marques.length = j;
  }
  // 13. Conjunctions.
  for (let i = 0; i < 5; i++)
    for (let j = i + 1; j < 5; j++) {
      const a = S.o[i]!;
      const b = S.o[j]!;
      if (S.t - a.tCoup > 0.05 || S.t - b.tCoup > 0.05 || Math.abs(a.tCoup - b.tCoup) > 0.045 || ecart(a.aCoup, b.aCoup) > 4 / 360) continue;
      const id = 10 * i + j;
      if (!S.conj.some((c) => c.id === id && c.v > 0.6)) S.conj.push({ id, i, j, a: a.aCoup, v: 1 });
    }
  for (let k = S.conj.length - 1; k >= 0; k--) {
    const c = S.conj[k]!;
    c.v -= 1.25 * dt;
    if (c.v <= 0) S.conj.splice(k, 1);
  }
}

/** The discharges to draw: one per direction (within 4/360 turn), the longest (the outer orbit), then the brightest. */
export function decharges(conj: readonly Conjonction[]): Conjonction[] {
  const tri = [...conj].sort((x, y) => y.j - x.j || y.v - x.v);
  const r: Conjonction[] = [];
  for (const c of tri) if (!r.some((d) => ecart(d.a, c.a) <= 4 / 360)) r.push(c);
  return r;
}

// ---- drawing --------------------------------------------------------------------------------

interface Vue {
  cx: number;
  cy: number;
  K: number;
  ry: number;
  ryB: number;
  cr: number;
  sr: number;
}

const P = { x: 0, y: 0, z: 0 };

/** Screen place of a point at place a on radius R (into P). */
function proj(v: Vue, R: number, a: number): void {
  const th = TAU * a - Math.PI / 2;
  const px = Math.cos(th) * R * v.K;
  const py = Math.sin(th) * R * v.K * v.ry;
  P.x = v.cx + px * v.cr - py * v.sr;
  P.y = v.cy + px * v.sr + py * v.cr;
  P.z = Math.sin(th);
}

const rgbTexte = (c: Rgb): string => `rgb(${Math.round(c[0])},${Math.round(c[1])},${Math.round(c[2])})`;
const hexDe = (x: Rgb): string =>
  `#${x
    .map((k) =>
      Math.round(vzxClamp(k, 0, 255))
        .toString(16)
        .padStart(2, '0'),
    )
    .join('')}`;

function garderImage(
  S: EtatOrbites,
  cle: string,
  l: number,
  h: number,
  peindre: (x: CanvasRenderingContext2D, l: number, h: number) => void,
): HTMLCanvasElement | null {
  const d = S.images.get(cle);
  if (d) return d;
  if (typeof document === 'undefined') return null;
  const t = Object.assign(document.createElement('canvas'), { width: l, height: h });
  const x = t.getContext('2d');
  if (!x) return null;
  peindre(x, l, h);
  S.images.set(cle, t);
  if (S.images.size > 160) S.images.delete(S.images.keys().next().value!);
  return t;
}

/** A soft round image painted pixel by pixel: alpha = profile(r) of colour c. */
function imageRonde(S: EtatOrbites, cle: string, c0: Rgb, profil: (r: number) => number, blanchi = 0): HTMLCanvasElement | null {
  return garderImage(S, `${cle}|${c0.join(',')}`, 64, 64, (x, l, h) => {
    const c = blanchi > 0 ? vzxHex(vzxMixOk(hexDe(c0), '#ffffff', blanchi)) : c0;
    const img = x.createImageData(l, h);
    const d = img.data;
    for (let j = 0; j < h; j++)
      for (let i = 0; i < l; i++) {
        const r = Math.hypot((i + 0.5 - l / 2) / (l / 2), (j + 0.5 - h / 2) / (h / 2));
        const o = (j * l + i) * 4;
        d[o] = c[0];
        d[o + 1] = c[1];
        d[o + 2] = c[2];
        d[o + 3] = r >= 1 ? 0 : Math.round(255 * vzxClamp(profil(r)));
      }
    x.putImageData(img, 0, 0);
  });
}

/** The knot's halo: 1 at the centre, 0.55 at 18 %, 0.16 at 45 %, 0 at the rim. */
function profilHalo(r: number): number {
  if (r < 0.18) return 1 - (0.45 * r) / 0.18;
  if (r < 0.45) return 0.55 - (0.39 * (r - 0.18)) / 0.27;
  return 0.16 * (1 - (r - 0.45) / 0.55);
}

function peindreCiel(S: EtatOrbites, F: FrameViz): void {
  const c = F.col;
  const cle = `${F.w}x${F.h}|${c.bg}|${c.a}|${c.b}|${c.dark}`;
  if (S.ciel && S.cielCle === cle) return;
  S.cielCle = cle;
  S.images.clear();
  S.ciel = vzxToile(S.ciel, F.w, F.h);
  const x = S.ciel.x;
  if (!x || typeof document === 'undefined') return;
  const w = F.w;
  const h = F.h;
  const r = vzxRnd(19);
  const q = vzxToile(null, w / 4, h / 4);
  const y = q.x;
  if (y) {
    const qw = q.width;
    const qh = q.height;
    const g = y.createRadialGradient(qw / 2, qh / 2, 0, qw / 2, qh / 2, Math.hypot(qw, qh) / 2);
    g.addColorStop(0, c.dark ? vzxMixOk(c.bg, c.b, 0.2) : vzxMixOk(c.bg, '#ffffff', 0.6));
    g.addColorStop(1, c.dark ? vzxMixOk(c.bg, '#000000', 0.62) : vzxMixOk(c.bg, c.b, 0.12));
    y.fillStyle = g;
    y.fillRect(0, 0, qw, qh);
    for (let k = 0; k < 30; k++) {
      const bx = r() * qw;
      const by = r() * qh;
      const br = (0.12 + 0.38 * r()) * qh;
      const al = c.dark ? 0.05 + 0.05 * r() : 0.03 + 0.03 * r();
      const col = vzxHex(r() < 0.5 ? c.a : c.b);
      const n = y.createRadialGradient(bx, by, 0, bx, by, br);
      n.addColorStop(0, `rgba(${col[0]},${col[1]},${col[2]},${al})`);
      n.addColorStop(1, `rgba(${col[0]},${col[1]},${col[2]},0)`);
      y.fillStyle = n;
      y.fillRect(bx - br, by - br, 2 * br, 2 * br);
    }
    x.imageSmoothingEnabled = true;
    x.drawImage(q, 0, 0, w, h);
  }
  if (c.dark) {
    const n = Math.round((w * h) / 2600);
    for (let k = 0; k < n; k++) {
      const l = 0.25 + 0.75 * r() ** 2;
      x.fillStyle = `rgba(255,255,255,${l.toFixed(3)})`;
      const s = r() < 0.1 ? 2 : 1;
      x.fillRect(Math.floor(r() * w), Math.floor(r() * h), s, s);
    }
  }
}

/** The colours of the five layers: hi-hats, kick, snare, and for the wheels their planets' notes (b before any note). */
function couleursCouches(F: FrameViz): Rgb[] {
  const c = F.col;
  return [vzxHex(vzxMixOk(c.wb, '#ffffff', c.dark ? 0.25 : 0)), vzxHex(c.a), vzxHex(c.acc), vzxHex(c.b), vzxHex(c.b)];
}

/** 40 × 40 × 40 samples over [−1.08, 1.08]³ of three octaves of smooth value noise (16³ lattice from vzxRnd(29)). */
let GRILLE: Float32Array | null = null;
function grille(): Float32Array {
  if (GRILLE) return GRILLE;
  const r = vzxRnd(29);
  const L = new Float32Array(16 ** 3);
  for (let i = 0; i < L.length; i++) L[i] = r() * 2 - 1;
  const lisse = (u: number): number => u * u * (3 - 2 * u);
  const bruit = (x: number, y: number, z: number): number => {
    const xi = Math.floor(x);
    const yi = Math.floor(y);
    const zi = Math.floor(z);
    const u = lisse(x - xi);
    const v = lisse(y - yi);
    const w = lisse(z - zi);
    const at = (a: number, b: number, c: number): number => L[(((a & 15) * 16 + (b & 15)) * 16 + (c & 15)) >>> 0]!;
    const m = (p: number, q: number, t: number): number => p + (q - p) * t;
    return m(
      m(m(at(xi, yi, zi), at(xi + 1, yi, zi), u), m(at(xi, yi + 1, zi), at(xi + 1, yi + 1, zi), u), v),
      m(m(at(xi, yi, zi + 1), at(xi + 1, yi, zi + 1), u), m(at(xi, yi + 1, zi + 1), at(xi + 1, yi + 1, zi + 1), u), v),
      w,
    );
  };
  const N = 40;
  const g = new Float32Array(N * N * N);
  for (let k = 0; k < N; k++)
    for (let j = 0; j < N; j++)
      for (let i = 0; i < N; i++) {
        const x = -1.08 + (2.16 * i) / (N - 1);
        const y = -1.08 + (2.16 * j) / (N - 1);
        const z = -1.08 + (2.16 * k) / (N - 1);
        g[(k * N + j) * N + i] =
          0.55 * bruit(x * 2.1, y * 2.1, z * 2.1) + 0.3 * bruit(x * 4.4 + 17, y * 4.4, z * 4.4) + 0.15 * bruit(x * 8.8, y * 8.8 + 31, z * 8.8);
      }
  return (GRILLE = g);
}

function lireGrille(g: Float32Array, x: number, y: number, z: number): number {
  const N = 40;
  const f = (c: number): number => vzxClamp(((c + 1.08) / 2.16) * (N - 1), 0, N - 1.001);
  const X = f(x);
  const Y = f(y);
  const Z = f(z);
  const i = Math.floor(X);
  const j = Math.floor(Y);
  const k = Math.floor(Z);
  const u = X - i;
  const v = Y - j;
  const w = Z - k;
  const o = (k * N + j) * N + i;
  const a = g[o]! + (g[o + 1]! - g[o]!) * u;
  const b = g[o + N]! + (g[o + N + 1]! - g[o + N]!) * u;
  const c = g[o + N * N]! + (g[o + N * N + 1]! - g[o + N * N]!) * u;
  const d = g[o + N * N + N]! + (g[o + N * N + N + 1]! - g[o + N * N + N]!) * u;
  const e = a + (b - a) * v;
  const h = c + (d - c) * v;
  return e + (h - e) * w;
}

function rampe(S: EtatOrbites, F: FrameViz): Uint8ClampedArray {
  const c = F.col;
  const cle = `${c.a}|${c.dark}`;
  if (S.rampe.cle === cle) return S.rampe.rgb;
  S.rampe.cle = cle;
  const stops: [number, Rgb][] = c.dark
    ? [
        [0, vzxHex(vzxMixOk(c.a, '#000000', 0.85))],
        [0.25, vzxHex(vzxMixOk(c.a, '#000000', 0.35))],
        [0.4, vzxHex(c.a)],
        [0.55, vzxHex(vzxMixOk(c.a, '#ffffff', 0.45))],
        [0.7, vzxHex(vzxMixOk(c.a, '#ffffff', 0.8))],
        [0.85, [255, 255, 255]],
        [1, [255, 255, 255]],
      ]
    : [
        [0, vzxHex(vzxMixOk(c.a, '#000000', 0.3))],
        [0.2, vzxHex(c.a)],
        [0.4, vzxHex(vzxMixOk(c.a, '#ffffff', 0.25))],
        [0.6, vzxHex(vzxMixOk(c.a, '#ffffff', 0.45))],
        [0.8, vzxHex(vzxMixOk(c.a, '#ffffff', 0.62))],
        [1, vzxHex(vzxMixOk(c.a, '#ffffff', 0.72))],
      ];
  const o = S.rampe.rgb;
  for (let i = 0; i < 256; i++) {
    const u = i / 255;
    let k = 0;
    while (k < stops.length - 2 && u > stops[k + 1]![0]) k++;
    const [u0, c0] = stops[k]!;
    const [u1, c1] = stops[k + 1]!;
    const t = vzxClamp((u - u0) / Math.max(1e-6, u1 - u0));
    for (let j = 0; j < 3; j++) o[i * 3 + j] = c0[j]! + (c1[j]! - c0[j]!) * t;
  }
  return o;
}

/** The star's body, painted pixel by pixel at radius rr px into its reused canvas. */
function peindreCorps(S: EtatOrbites, F: FrameViz, rr: number, ry: number, chaleur: number): ToileModule | null {
  const cote = Math.max(4, Math.ceil(2 * rr + 2));
  const c = S.corps;
  if (!c.toile || Math.abs(c.toile.width - cote) > 24 || c.toile.width < cote) {
    c.toile = vzxToile(null, cote, cote);
    c.img = c.toile.x?.createImageData(cote, cote) ?? null;
  }
  const t = c.toile;
  const img = c.img;
  if (!t.x || !img) return null;
  const W = t.width;
  const d = img.data;
  d.fill(0);
  const g = grille();
  const ram = rampe(S, F);
  const s3 = Math.sqrt(Math.max(0, 1 - ry * ry));
  const th = TAU * S.etoile.ph - Math.PI / 2;
  const ct = Math.cos(th);
  const stt = Math.sin(th);
  const m = W / 2;
  for (let j = 0; j < W; j++) {
    const v = (j + 0.5 - m) / rr;
    for (let i = 0; i < W; i++) {
      const u = (i + 0.5 - m) / rr;
      const r2 = u * u + v * v;
      const r = Math.sqrt(r2);
      const bord = vzxClamp((1 - r) * rr + 0.5);
      if (bord <= 0) continue;
      const dz = Math.sqrt(Math.max(0, 1 - Math.min(1, r2)));
      // The facing point, tilted by the view (Z along the spin axis), turned by the phase.
      const Y = v * ry + dz * s3;
      const Z = dz * ry - v * s3;
      const X1 = u * ct + Y * stt;
      const Y1 = -u * stt + Y * ct;
      const T = lireGrille(g, X1, Y1, Z);
      const heat = ((0.4 + 0.6 * Math.sqrt(dz)) * (1 + 0.45 * T) + 0.5 * Math.exp(16 * (Math.abs(X1) - 1))) * chaleur;
      const k = Math.min(255, Math.max(0, Math.round((heat * 255) / 1.6))) * 3;
      const o = (j * W + i) * 4;
      d[o] = ram[k]!;
      d[o + 1] = ram[k + 1]!;
      d[o + 2] = ram[k + 2]!;
      d[o + 3] = Math.round(255 * bord);
    }
  }
  t.x.putImageData(img, 0, 0);
  return t;
}

/** Buckets of dust squares: per colour (15), depth side (2) and alpha eighth (8), flat x, y, size. */
const SEAUX: number[][] = Array.from({ length: 15 * 2 * 8 }, () => []);

function remplirSeaux(c: CanvasRenderingContext2D, couleurs: Rgb[], devant: boolean, additif: boolean): void {
  c.globalCompositeOperation = additif ? 'lighter' : 'source-over';
  for (let ci = 0; ci < 15; ci++)
    for (let ab = 0; ab < 8; ab++) {
      const l = SEAUX[(ci * 2 + (devant ? 1 : 0)) * 8 + ab]!;
      if (l.length === 0) continue;
      c.fillStyle = rgbTexte(couleurs[ci]!);
      c.globalAlpha = (ab + 0.5) / 8;
      c.beginPath();
      for (let k = 0; k < l.length; k += 3) c.rect(l[k]!, l[k + 1]!, l[k + 2]!, l[k + 2]!);
      c.fill();
      l.length = 0;
    }
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
}

/** The shock push of the waves at orbit R, place a: [radius gain, flash gain]. */
function poussee(S: EtatOrbites, R: number, a: number, sortie: [number, number]): void {
  sortie[0] = sortie[1] = 0;
  for (const w of S.ondes) {
    const s = S.t - w.t0 - passage(R);
    if (s <= 0) continue;
    const va = 1 + 0.35 * Math.sin(3 * TAU * a + w.ang) + 0.2 * Math.sin(7 * TAU * a + 2 * w.ang);
    sortie[0] += 0.04 * w.f * Math.exp(-s / 0.18) * Math.sin((TAU * s) / 0.5) * va;
    sortie[1] += w.f * Math.exp(-s / 0.3) * va;
  }
}

const PS: [number, number] = [0, 0];

function dessin(cv: unknown, S: EtatOrbites, F: FrameViz): void {
  const c = cv as CanvasRenderingContext2D;
  const t0 = typeof performance !== 'undefined' ? performance.now() : 0;
  const q = NIVEAUX[S.reg.niveau]!;
  S.niveau = q.niveau;
  S.dernierGl = false;
  const w = F.w;
  const h = F.h;
  const col = F.col;
  const dark = col.dark;
  const sc = h / 900;
  const dpr = F.dpr;
  peindreCiel(S, F);
  if (S.ciel) c.drawImage(S.ciel, 0, 0);
  else {
    c.fillStyle = col.bg;
    c.fillRect(0, 0, w, h);
  }
  const ryB = Math.min(0.75, (0.78 * h) / w);
  const roll = 0.08 * Math.sin(0.09 * S.cam);
  const v: Vue = { cx: w / 2, cy: h / 2, K: 0.81 * w, ry: ryB * (1 + 0.155 * Math.sin(0.15 * S.cam)), ryB, cr: Math.cos(roll), sr: Math.sin(roll) };
  const couches = couleursCouches(F);
  for (const i of [BASSE, MELODIE]) if (S.o[i]!.pc >= 0) couches[i] = col.notesRgb[S.o[i]!.pc] ?? couches[i]!;
  const palette: Rgb[] = [couches[0]!, couches[1]!, couches[2]!, ...Array.from({ length: 12 }, (_, k) => col.notesRgb[k] ?? col.aRgb)];
  const coulOrbite = (i: number, a: number): number => (roue(i) ? 3 + (((Math.round(12 * fr(a)) % 12) * 7) % 12) : i);
  const additif = dark;
  // 11. The pale bands under the rings.
  const bandeRoue = vzxHex(vzxMixOk(col.a, col.b, 0.5));
  c.lineWidth = Math.max(1, 13 * sc * dpr);
  c.globalAlpha = dark ? 0.06 : 0.08;
  for (let i = 0; i < 5; i++) {
    const R = ORBITES[i]!.R;
    c.strokeStyle = rgbTexte(roue(i) ? bandeRoue : couches[i]!);
    c.beginPath();
    c.ellipse(v.cx, v.cy, R * v.K, R * v.K * v.ry, roll, 0, TAU);
    c.stroke();
  }
  c.globalAlpha = 1;
  // 12. The shock front.
  const partGrains = q.pas;
  for (const o of S.ondes) dessinerFront(c, S, F, v, o, couches, partGrains);
  // 4. Light profiles.
  for (let i = 0; i < 5; i++) profilLumiere(S, i);
  // 5. Dust into its buckets.
  for (let i = 0; i < 5; i++) {
    const o = S.o[i]!;
    const R = ORBITES[i]!.R;
    const tour = S.t * 0.012 * (0.25 / R) ** 1.5;
    const g = o.poussiere;
    const n = g.length / 4;
    const base = Math.max(1, 1.7 * dpr * sc);
    const cT = Math.cos(TAU * tour);
    const sT = Math.sin(TAU * tour);
    const cs = o.trig;
    const ondes = S.ondes.length > 0;
    for (let k = 0; k < n; k++) {
      if (partGrains < 1 && Math.floor((k + 1) * partGrains) === Math.floor(k * partGrains)) continue;
      const a = fr(g[k * 4]! + tour);
      const sect = Math.floor(a * 256) & 255;
      const l = o.profil[sect]! * g[k * 4 + 2]!;
      if (l < 0.02) continue;
      let Rg = R + g[k * 4 + 1]!;
      if (ondes) {
        poussee(S, R, a, PS);
        Rg += PS[0];
      }
      // The place turned by `tour` from the grain's own angle (its cosine and sine kept).
      const sp = cs[2 * k + 1]! * cT + cs[2 * k]! * sT;
      const cp = cs[2 * k]! * cT - cs[2 * k + 1]! * sT;
      const px = sp * Rg * v.K;
      const py = -cp * Rg * v.K * v.ry;
      const x = v.cx + px * v.cr - py * v.sr;
      const y = v.cy + px * v.sr + py * v.cr;
      const z = -cp;
      const taille = base * (1 + 0.25 * z) * (g[k * 4 + 3]! > 0.9 ? 1.6 : 1);
      const al = Math.min(1, l * (dark ? 1 : 0.8));
      const ab = Math.min(7, Math.floor(al * 8));
      SEAUX[(coulOrbite(i, a) * 2 + (z >= 0 ? 1 : 0)) * 8 + ab]!.push(x - taille / 2, y - taille / 2, taille);
    }
  }
  remplirSeaux(c, palette, false, additif);
  noeuds(c, S, F, v, couches, false);
  // 7, 8, 10: planets behind, discharges behind, the star, discharges in front.
  for (let i = 0; i < 5; i++) planete(c, S, F, v, i, couches[i]!, false, q.pas);
  const etoile = mesuresEtoile(S, F, v);
  const dech = decharges(S.conj);
  for (const d of dech) decharge(c, S, F, v, d, couches, false, etoile.sR);
  dessinerEtoile(c, S, F, v, etoile, q.echelle);
  for (const d of dech) decharge(c, S, F, v, d, couches, true, etoile.sR);
  remplirSeaux(c, palette, true, additif);
  noeuds(c, S, F, v, couches, true);
  for (let i = 0; i < 5; i++) planete(c, S, F, v, i, couches[i]!, true, q.pas);
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
  // The level follows the cost of the drawings while the music plays.
  if (F.playing && typeof performance !== 'undefined') {
    const t1 = performance.now();
    noterImage(S.reg, t1 - t0, t1);
  }
}

function profilLumiere(S: EtatOrbites, i: number): void {
  const o = S.o[i]!;
  const p = o.profil;
  p.fill(0.24 + 0.16 * S.son);
  const wd = roue(i) ? 9 : 4;
  for (const m of o.marques) {
    let antic = 0;
    if (S.horl && !roue(i)) {
      const dd = fr(m.a - aiguille(S, i));
      if (dd > 0 && dd < 0.09) antic = (1 - dd / 0.09) * Math.min(1, m.v) * 0.9;
    }
    const amp = Math.min(1.6, 0.7 * m.v) + 1.2 * m.f + antic;
    const c = m.a * 256;
    for (let k = -2 * wd; k <= 2 * wd; k++) {
      const s = Math.floor(c) + k;
      const x = s + 0.5 - c;
      const j = ((s % 256) + 256) % 256;
      p[j] = p[j]! + amp * Math.exp(-(x * x) / (wd * wd));
    }
  }
  if (S.horl && !roue(i)) {
    const c = Math.floor(aiguille(S, i) * 256);
    for (let k = 0; k < 40; k++) {
      const j = (((c - k) % 256) + 256) % 256;
      p[j] = p[j]! + 0.45 * Math.exp(-k / 9) * (0.3 + 0.7 * S.son);
    }
  }
  if (S.ondes.length)
    for (let s = 0; s < 256; s++) {
      poussee(S, ORBITES[i]!.R, (s + 0.5) / 256, PS);
      p[s] = p[s]! + 0.75 * PS[1];
    }
}

function noeuds(c: CanvasRenderingContext2D, S: EtatOrbites, F: FrameViz, v: Vue, couches: Rgb[], devant: boolean): void {
  const dark = F.col.dark;
  const h = F.h;
  c.globalCompositeOperation = dark ? 'lighter' : 'source-over';
  for (let i = 0; i < 5; i++) {
    const R = ORBITES[i]!.R;
    for (const m of S.o[i]!.marques) {
      poussee(S, R, m.a, PS);
      proj(v, R + PS[0], m.a);
      if (P.z >= 0 !== devant) continue;
      const coul = m.pc !== null ? (F.col.notesRgb[m.pc] ?? couches[i]!) : couches[i]!;
      const r = h * (0.016 + 0.012 * Math.min(1, 0.5 * m.v) + (m.pt ? 0.012 : dark ? 0.03 : 0.022) * m.f) * (1 + 0.18 * P.z);
      const al = Math.min(1, Math.min(1, 0.55 * m.v) * (dark ? 0.55 : 0.4) + m.f * (dark ? 0.6 : 0.45));
      const halo = imageRonde(S, 'halo', coul, profilHalo);
      if (halo) {
        c.globalAlpha = al;
        c.drawImage(halo, P.x - r, P.y - 0.7 * r, 2 * r, 1.4 * r);
        const coeur = dark ? imageRonde(S, 'coeur', coul, profilHalo, 0.45) : halo;
        if (coeur) {
          c.globalAlpha = Math.min(1, 1.3 * al);
          const k = 0.28 * r;
          c.drawImage(coeur, P.x - k, P.y - 0.7 * k, 2 * k, 1.4 * k);
        }
      }
      if (m.pt && m.f > 0.2) {
        c.globalAlpha = Math.min(1, m.f);
        c.fillStyle = '#ffffff';
        const k = Math.max(1, 0.0075 * h);
        c.beginPath();
        c.arc(P.x, P.y, k, 0, TAU);
        c.fill();
      }
    }
  }
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
}

/** Atmosphere profile exp(−4.5 r²)(1 − r²). */
const profilAtmo = (r: number): number => Math.exp(-4.5 * r * r) * (1 - r * r);

function sphere(S: EtatOrbites, coul: Rgb, bandes: boolean): HTMLCanvasElement | null {
  return garderImage(S, `sphere|${bandes ? 1 : 0}|${coul.join(',')}`, 48, 48, (x, l, h) => {
    const img = x.createImageData(l, h);
    const d = img.data;
    for (let j = 0; j < h; j++)
      for (let i = 0; i < l; i++) {
        const u = (i + 0.5 - l / 2) / (l / 2);
        const vv = (j + 0.5 - h / 2) / (h / 2);
        const r = Math.hypot(u, vv);
        if (r >= 1) continue;
        const lat = Math.asin(vzxClamp(vv, -1, 1));
        const ombre = bandes ? 0.87 + 0.13 * Math.sin(7.5 * lat + 1.4 * Math.sin(3.1 * lat)) : 1;
        const o = (j * l + i) * 4;
        for (let k = 0; k < 3; k++) d[o + k] = coul[k]! * ombre;
        d[o + 3] = Math.round(255 * vzxClamp((1 - r) * (l / 2)));
      }
    x.putImageData(img, 0, 0);
  });
}

/** The light of a planet lit from the right: night side on the left, a crescent and a rim on the right. */
function lumiere(S: EtatOrbites, dark: boolean): HTMLCanvasElement | null {
  return garderImage(S, `lumiere|${dark ? 1 : 0}`, 48, 48, (x, l, h) => {
    const img = x.createImageData(l, h);
    const d = img.data;
    for (let j = 0; j < h; j++)
      for (let i = 0; i < l; i++) {
        const u = (i + 0.5 - l / 2) / (l / 2);
        const vv = (j + 0.5 - h / 2) / (h / 2);
        const r2 = u * u + vv * vv;
        if (r2 >= 1) continue;
        const z = Math.sqrt(1 - r2);
        // Light from the right, a little from the front.
        const lam = u * 0.8 + z * 0.6;
        const o = (j * l + i) * 4;
        if (lam < 0.15) {
          d[o + 3] = Math.round(255 * vzxClamp((0.15 - lam) * 1.6) * (dark ? 0.85 : 0.6));
        } else {
          const rim = Math.max(0, u) * (1 - z) ** 2;
          d[o] = d[o + 1] = d[o + 2] = 255;
          d[o + 3] = Math.round(255 * vzxClamp(0.35 * (lam - 0.6) + 0.9 * rim));
        }
      }
    x.putImageData(img, 0, 0);
  });
}

function planete(c: CanvasRenderingContext2D, S: EtatOrbites, F: FrameViz, v: Vue, i: number, coul: Rgb, devant: boolean, part: number): void {
  const o = S.o[i]!;
  const R = ORBITES[i]!.R;
  poussee(S, R, fr(o.a), PS);
  proj(v, R + PS[0], fr(o.a));
  if (P.z >= 0 !== devant) return;
  const px = P.x;
  const py = P.y;
  const z = P.z;
  const dark = F.col.dark;
  const rad = (6 + 7.5 * ORBITES[i]!.taille) * 1.4 * F.h * (1 / 900) * F.dpr * (1 + 0.18 * z) * (1 + 0.22 * o.eclat);
  const coulT = rgbTexte(coul);
  // The trail along the orbit since the last leap.
  const age = S.t - o.tDe;
  const force = Math.max(0, 1 - age / 0.55) * (0.45 + 0.55 * o.force);
  const long = o.a - o.de;
  if (force > 0.01 && Math.abs(long) > 0.002) {
    const n = Math.max(8, Math.round(vzxClamp(Math.round(90 * Math.abs(long)), 8, 48) * part));
    c.globalCompositeOperation = dark ? 'lighter' : 'source-over';
    c.strokeStyle = coulT;
    c.lineCap = 'round';
    proj(v, R, fr(o.de));
    let x0 = P.x;
    let y0 = P.y;
    for (let k = 1; k <= n; k++) {
      const u = k / n;
      proj(v, R, fr(o.de + long * u));
      c.globalAlpha = force * u * u;
      c.lineWidth = Math.max(0.5, rad * (0.1 + 0.45 * u));
      c.beginPath();
      c.moveTo(x0, y0);
      c.lineTo(P.x, P.y);
      c.stroke();
      x0 = P.x;
      y0 = P.y;
    }
    c.globalCompositeOperation = 'source-over';
  }
  const atmo = imageRonde(S, 'atmo', coul, profilAtmo);
  if (atmo) {
    c.globalCompositeOperation = dark ? 'lighter' : 'source-over';
    c.globalAlpha = dark ? 0.8 : 0.5;
    c.drawImage(atmo, px - 3.2 * rad, py - 3.2 * rad, 6.4 * rad, 6.4 * rad);
    if (o.eclat > 0.02) {
      c.globalAlpha = Math.min(1, o.eclat);
      const k = rad * (2.5 + 2 * o.eclat);
      c.drawImage(atmo, px - k, py - k, 2 * k, 2 * k);
    }
    c.globalCompositeOperation = 'source-over';
  }
  c.globalAlpha = 1;
  const sph = sphere(S, coul, roue(i));
  const lum = lumiere(S, dark);
  if (sph) c.drawImage(sph, px - rad, py - rad, 2 * rad, 2 * rad);
  if (lum) {
    c.save();
    c.translate(px, py);
    c.rotate(Math.atan2(v.cy - py, v.cx - px));
    c.drawImage(lum, -rad, -rad, 2 * rad, 2 * rad);
    c.restore();
  }
}

interface MesuresEtoile {
  sR: number;
  fl: number;
  fd: number;
}

function mesuresEtoile(S: EtatOrbites, F: FrameViz, v: Vue): MesuresEtoile {
  let fl = 0;
  for (const o of S.ondes) fl += o.f * Math.exp(-(S.t - o.t0) / 0.3);
  fl = Math.min(1.4, fl);
  let fd = 0;
  for (const c of S.conj) fd = Math.max(fd, c.v ** 4);
  const sR = Math.min(F.h * (0.034 + 0.006 * S.vol), 0.45 * 0.165 * v.K * v.ryB) * (1 + 0.05 * Math.min(1, fl));
  return { sR, fl, fd };
}

function jet(c: CanvasRenderingContext2D, v: Vue, e: MesuresEtoile, th: number, vol: number, coul: string): void {
  const dx = Math.cos(th);
  const dy = Math.sin(th) * v.ry;
  const x = dx * v.cr - dy * v.sr;
  const y = dx * v.sr + dy * v.cr;
  const n = Math.hypot(x, y) || 1;
  const ux = x / n;
  const uy = y / n;
  const L = e.sR * (2.2 + 2 * vol + 1.2 * e.fl) * Math.max(0.25, n);
  const hw = e.sR * (1 + 0.3 * vol);
  const g = c.createLinearGradient(v.cx, v.cy, v.cx + ux * L, v.cy + uy * L);
  g.addColorStop(0, coul);
  g.addColorStop(1, 'rgba(0,0,0,0)');
  c.fillStyle = g;
  c.beginPath();
  c.moveTo(v.cx - uy * hw, v.cy + ux * hw);
  c.lineTo(v.cx + ux * L, v.cy + uy * L);
  c.lineTo(v.cx + uy * hw, v.cy - ux * hw);
  c.closePath();
  c.fill();
}

function dessinerEtoile(c: CanvasRenderingContext2D, S: EtatOrbites, F: FrameViz, v: Vue, e: MesuresEtoile, echelle: number): void {
  const col = F.col;
  const dark = col.dark;
  const a = col.aRgb;
  const vol = S.vol;
  const blanc = vzxHex(vzxMixOk(col.a, '#ffffff', 0.6));
  c.globalCompositeOperation = dark ? 'lighter' : 'source-over';
  // The corona.
  const rc = e.sR * (3.2 + 2.6 * vol + 1.6 * e.fl);
  const g = c.createRadialGradient(v.cx, v.cy, 0, v.cx, v.cy, rc);
  g.addColorStop(0, `rgba(${a[0]},${a[1]},${a[2]},${dark ? 0.45 : 0.3})`);
  g.addColorStop(0.35, `rgba(${a[0]},${a[1]},${a[2]},${dark ? 0.12 : 0.08})`);
  g.addColorStop(1, `rgba(${a[0]},${a[1]},${a[2]},0)`);
  c.fillStyle = g;
  c.fillRect(v.cx - rc, v.cy - rc, 2 * rc, 2 * rc);
  // The jets: the one behind before the body.
  const th = TAU * S.etoile.ph - Math.PI / 2;
  const coulJet = `rgba(${blanc[0]},${blanc[1]},${blanc[2]},${dark ? 0.7 : 0.5})`;
  const devant = Math.sin(th) >= 0 ? th : th + Math.PI;
  const derriere = devant + Math.PI;
  jet(c, v, e, derriere, vol, coulJet);
  c.globalCompositeOperation = 'source-over';
  // The body, and in the dark theme its glow and, during a drop, a flare.
  const rr = Math.max(2, e.sR * echelle);
  const corps = peindreCorps(S, F, rr, v.ry, 0.8 + 0.15 * vol + 0.3 * e.fl + 0.2 * e.fd);
  if (dark) {
    c.globalCompositeOperation = 'lighter';
    const gl = c.createRadialGradient(v.cx, v.cy, e.sR * 0.9, v.cx, v.cy, e.sR * 1.6);
    gl.addColorStop(0, `rgba(${blanc[0]},${blanc[1]},${blanc[2]},0.5)`);
    gl.addColorStop(0.5, `rgba(${blanc[0]},${blanc[1]},${blanc[2]},0.25)`);
    gl.addColorStop(1, `rgba(${blanc[0]},${blanc[1]},${blanc[2]},0)`);
    c.fillStyle = gl;
    c.fillRect(v.cx - 1.6 * e.sR, v.cy - 1.6 * e.sR, 3.2 * e.sR, 3.2 * e.sR);
    if (e.fl > 0.05) {
      const rf = e.sR * (2 + 4 * e.fl);
      const f = c.createRadialGradient(v.cx, v.cy, 0, v.cx, v.cy, rf);
      f.addColorStop(0, `rgba(255,255,255,${Math.min(0.8, 0.5 * e.fl)})`);
      f.addColorStop(1, 'rgba(255,255,255,0)');
      c.fillStyle = f;
      c.fillRect(v.cx - rf, v.cy - rf, 2 * rf, 2 * rf);
    }
    c.globalCompositeOperation = 'source-over';
  }
  if (corps) {
    const k = (corps.width / 2) * (e.sR / rr);
    c.imageSmoothingEnabled = true;
    c.drawImage(corps, v.cx - k, v.cy - k, 2 * k, 2 * k);
  }
  c.globalCompositeOperation = dark ? 'lighter' : 'source-over';
  jet(c, v, e, devant, vol, coulJet);
  c.globalCompositeOperation = 'source-over';
}

function decharge(c: CanvasRenderingContext2D, S: EtatOrbites, F: FrameViz, v: Vue, d: Conjonction, couches: Rgb[], devant: boolean, sR: number): void {
  proj(v, 1, d.a);
  if (P.z >= 0 !== devant) return;
  const dark = F.col.dark;
  const ca = couches[d.i]!;
  const cb = couches[d.j]!;
  const coul = vzxHex(vzxMixOk(hexDe(ca), hexDe(cb), 0.5));
  const Rfin = ORBITES[d.j]!.R + 0.14;
  proj(v, Rfin, d.a);
  const xe = P.x;
  const ye = P.y;
  const dx = xe - v.cx;
  const dy = ye - v.cy;
  const n = Math.hypot(dx, dy) || 1;
  const x0 = v.cx + (dx / n) * sR;
  const y0 = v.cy + (dy / n) * sR;
  const coupe = 0.85 * (1 - d.v) ** 1.5;
  const xs = x0 + (xe - x0) * coupe;
  const ys = y0 + (ye - y0) * coupe;
  c.globalCompositeOperation = dark ? 'lighter' : 'source-over';
  c.globalAlpha = Math.max(0, d.v) ** 1.2 * (dark ? 0.85 : 0.7);
  c.strokeStyle = rgbTexte(coul);
  c.lineCap = 'round';
  c.lineWidth = Math.max(1, 2 * 12 * F.dpr * (F.h / 900) * (0.5 + 0.5 * d.v));
  c.beginPath();
  c.moveTo(xs, ys);
  c.lineTo(xe, ye);
  c.stroke();
  c.lineWidth = Math.max(0.5, c.lineWidth * 0.3);
  c.strokeStyle = '#ffffff';
  c.stroke();
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
}

function dessinerFront(c: CanvasRenderingContext2D, S: EtatOrbites, F: FrameViz, v: Vue, o: Onde, couches: Rgb[], part: number): void {
  const g = S.t - o.t0;
  if (g < 0 || g >= 1) return;
  const dark = F.col.dark;
  const Rf = rayonFront(g);
  const pas = Math.max(0.001, Math.min(0.1, F.dt));
  const longueur = Math.min(0.011 * v.K, ((rayonFront(g) - rayonFront(g - pas)) * v.K) / 4);
  const base = o.f * (1 - g) ** 1.6 * (dark ? 0.62 : 0.5);
  if (base < 0.005) return;
  const bHot = vzxMixOk(F.col.b, '#ffffff', dark ? 0.35 : 0);
  const profondeur: Rgb[] = Array.from({ length: 6 }, (_, k) => vzxHex(vzxMixOk(F.col.a, bHot, k / 5)));
  const d = o.poussiere;
  const n = d.length / 5;
  const epais = Math.max(1, (F.h / 900) * F.dpr);
  /** Streaks by colour (6 depth colours, 5 orbits, hot white) × alpha quarter × thickness. */
  const groupes = new Map<string, number[]>();
  for (let k = 0; k < n; k++) {
    if (part < 1 && Math.floor((k + 1) * part) === Math.floor(k * part)) continue;
    const ang = d[k * 5]!;
    const r = Rf * (1 - d[k * 5 + 1]!);
    const a = fr(ang / TAU);
    const va = 1 + 0.35 * Math.sin(3 * ang + o.ang) + 0.2 * Math.sin(7 * ang + 2 * o.ang);
    let lum = d[k * 5 + 3]!;
    let cle = `p${d[k * 5 + 4]!}`;
    for (let i = 0; i < 5; i++) {
      const x = (r - ORBITES[i]!.R) / 0.022;
      if (Math.exp(-x * x) > 0.5) {
        cle = roue(i) ? `n${((((Math.round(12 * a) % 12) * 7) % 12) + 12) % 12}` : `o${i}`;
        lum = 1;
        break;
      }
    }
    if (dark && g < 0.2 && cle.startsWith('p')) {
      cle = 'w';
      lum *= 0.4 + 0.4 * (g / 0.2);
    }
    const al = base * lum * Math.max(0.3, va * 0.75);
    if (al < 0.01) continue;
    const quart = Math.min(3, Math.floor(al * 4));
    const ep = d[k * 5 + 2]! > 1.5 ? 1.5 : 0.95;
    const id = `${cle}|${quart}|${ep}`;
    let l = groupes.get(id);
    if (!l) groupes.set(id, (l = []));
    proj(v, r, a);
    const x0 = P.x;
    const y0 = P.y;
    proj(v, r + longueur / v.K, a);
    l.push(x0, y0, P.x, P.y);
  }
  c.globalCompositeOperation = dark ? 'lighter' : 'source-over';
  for (const [id, l] of groupes) {
    const [cle, quart, ep] = id.split('|') as [string, string, string];
    const rgb: Rgb =
      cle === 'w'
        ? [255, 255, 255]
        : cle[0] === 'o'
          ? couches[Number(cle.slice(1))]!
          : cle[0] === 'n'
            ? (F.col.notesRgb[Number(cle.slice(1))] ?? F.col.aRgb)
            : profondeur[Number(cle.slice(1))]!;
    c.strokeStyle = rgbTexte(rgb);
    c.globalAlpha = (Number(quart) + 0.5) / 4;
    c.lineWidth = Number(ep) * epais;
    c.beginPath();
    for (let k = 0; k < l.length; k += 4) {
      c.moveTo(l[k]!, l[k + 1]!);
      c.lineTo(l[k + 2]!, l[k + 3]!);
    }
    c.stroke();
  }
  c.globalAlpha = 1;
  c.globalCompositeOperation = 'source-over';
}

export const ORBITES_VUE = vueModule<EtatOrbites>({
  id: 'orbites',
  label: 'Orbites',
  notes: true,
  vignette: true,
  icon: '<circle cx="12" cy="12" r="2.2"/><ellipse cx="12" cy="12" rx="6" ry="2.6"/><ellipse cx="12" cy="12" rx="10" ry="4.4"/><circle cx="18" cy="12" r="1.2"/><circle cx="5" cy="14" r="1"/>',
  palette: [
    { id: 'astre', cible: 'a' },
    { id: 'nebuleuse', cible: 'b' },
    { id: 'notes', cible: 'notes' },
  ],
  etat,
  init: () => {},
  pas,
  dessin: avecGel(dessin),
  // Everything is in proportions: the sky and the images repaint at the next drawing.
  taille: () => {},
  morceau,
});

/** What the tests reach. */
export const essaiOrbites = { etat, pas, morceau, decharges, orbites7Attaque, orbites6Poussiere, rayonFront, passage };

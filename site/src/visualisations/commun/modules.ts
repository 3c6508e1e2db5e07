// The visualisation modules' layer, DOM-free: the module record, the registry
// `VZX`, the frame record `F` every module reads (updated in place each step),
// the module state on screen with its hooks, the note colours, and the shared
// tools (seeded generator, simplex noise, perceived relief of bands).
//
// The whole-track analysis comes from the page through `brancherAnalyse`; without
// it, or while it does not cover the played instant, `F.an` is the resting analysis
// (`ok` false, no events, pulse −1).

import { luminance, notesDefaut, vcReteinte, vzxHex, type Rgb, type ValeurCouleurs } from './couleurs.ts';
import type { Musique } from './musique.ts';
import { feel, fAt, hitsHM, layer, type Couche, type Reactivite } from './reactivite.ts';
import { bandDb, dbN, type Trame } from './trame.ts';

export { VZX_LN, vzxLnR, type AvecEvenements, type AvecNotesLecteur } from './notes_lecteur.ts';
import { VZX_LN, vzxLnR } from './notes_lecteur.ts';

/** The state of a module that does not declare its own type; the layer only looks for WebGL contexts in a state when it releases it. */
export type EtatModule = Record<string, unknown>;

/** A button of the palette window; without `agir`, "effacer" makes the state again. */
export interface ActionModule<S extends object = EtatModule> {
  id: string;
  nom: string | Record<string, string>;
  aide?: string;
  agir?(S: S, F: FrameViz): void;
}

export interface EntreePalette {
  id: string;
  /** A colour-set field (`a`, `b`, `wa`, `wb`, `head`, `acc`) or `notes`; none: a colour of the module's own. */
  cible?: string;
  /** Default of an own colour: a value or a function of the colours. */
  def?: string | ((col: CouleursF) => string);
  /** Only on a dark ("sombre") or a light ("clair") background. */
  seul?: 'sombre' | 'clair';
}

/** A module and its state type `S` (made by `etat`, an empty record without it). */
export interface ModuleViz<S extends object = EtatModule> {
  id: string;
  label?: string;
  icon?: string;
  notes?: boolean;
  palette?: EntreePalette[];
  actions?: ActionModule<S>[];
  etat?(): S;
  init(S: S, F: FrameViz): void;
  pas(S: S, F: FrameViz): void;
  /** `c`: the 2D drawing context it paints into. */
  dessin(c: unknown, S: S, F: FrameViz): void;
  taille?(S: S, F: FrameViz): void;
  morceau?(S: S, F: FrameViz): void;
  fin?(S: S): void;
}

export interface AnalyseF {
  ok: boolean;
  r: unknown;
  nouv: EvenementF[];
  act: EvenementF[];
  coups: CoupF[];
  bpm: number;
  conf: number;
  mes: number;
  temps: number;
  phase: number;
  dureeTemps: number;
  mesure: number;
}

/** The colour set a module reads: played, waveform, accent, play-head, background and text colours. */
export interface JeuModule {
  a: string;
  b: string;
  wa: string;
  wb: string;
  acc: string;
  head: string;
  bg: string;
  fg: string;
}

export interface CouleursF extends JeuModule {
  dark: boolean;
  notes: string[];
  notesRgb: Rgb[];
  aRgb: Rgb;
  bRgb: Rgb;
  bgRgb: Rgb;
  fgRgb: Rgb;
  p: Record<string, string>;
  pRgb: Record<string, Rgb>;
}

export interface FrameViz {
  t: number;
  dt: number;
  n: number;
  playing: boolean;
  /** Length of the loaded track, s; 0 when unknown. */
  duree: number;
  w: number;
  h: number;
  dpr: number;
  k: number;
  loud: number;
  e: number;
  kick: number;
  boom: boolean;
  hit: number;
  bass: number;
  hp: number;
  ho: number;
  mo: number;
  mp: number;
  lo: Couche;
  mi: Couche;
  hi: Couche;
  chroma: Float64Array | null;
  chromaBrut: Float64Array | null;
  ton: number;
  accord: number;
  accordQ: number;
  note: number;
  largeur: number;
  balance: number;
  brillance: number;
  son: number;
  lufsM: number;
  lufsI: number;
  td: Float32Array | null;
  tdR: Float32Array | null;
  freq: Float32Array | null;
  sr: number;
  tDessin: number;
  an: AnalyseF;
  col: CouleursF;
}

export interface Vzx<S extends object = EtatModule> {
  defs: Map<string, ModuleViz<S>>;
  ids: string[];
  notes: string[];
  S: S | null;
  id: string | null;
  w: number;
  h: number;
  /** The track `morceau` last saw (its key); undefined before any. */
  rec: string | null | undefined;
  F: FrameViz;
  /** Page time of the previous frame, ms (NaN: none). */
  last: number;
  n: number;
  nk: string;
  nkP: string;
  lead: number;
}

const couche = (): Couche => ({ v: 0, x: 0, flux: 0 });

function analyseVide(): AnalyseF {
  return { ok: false, r: null, nouv: [], act: [], coups: [], bpm: 0, conf: 0, mes: 4, temps: -1, phase: -1, dureeTemps: 0, mesure: -1 };
}

function couleursVides(): CouleursF {
  return {
    a: '#888888',
    b: '#888888',
    wa: '#888888',
    wb: '#888888',
    acc: '#888888',
    head: '#888888',
    bg: '#000000',
    fg: '#ffffff',
    dark: true,
    notes: [],
    notesRgb: [],
    aRgb: [136, 136, 136],
    bRgb: [136, 136, 136],
    bgRgb: [0, 0, 0],
    fgRgb: [255, 255, 255],
    p: {},
    pRgb: {},
  };
}

export function creerFrame(): FrameViz {
  return {
    t: 0,
    dt: 1 / 60,
    n: 0,
    playing: false,
    duree: 0,
    w: 0,
    h: 0,
    dpr: 1,
    k: 1,
    loud: 0,
    e: 0,
    kick: 0,
    boom: false,
    hit: 0,
    bass: 0,
    hp: 0,
    ho: 0,
    mo: 0,
    mp: 0,
    lo: couche(),
    mi: couche(),
    hi: couche(),
    chroma: null,
    chromaBrut: null,
    ton: -1,
    accord: -1,
    accordQ: 0,
    note: -1,
    largeur: 0,
    balance: 0,
    brillance: 0,
    son: 0,
    lufsM: -70,
    lufsI: -70,
    td: null,
    tdR: null,
    freq: null,
    sr: 44100,
    tDessin: 0,
    an: analyseVide(),
    col: couleursVides(),
  };
}

export function creerVzx<S extends object = EtatModule>(): Vzx<S> {
  return { defs: new Map(), ids: [], notes: [], S: null, id: null, w: 0, h: 0, rec: undefined, F: creerFrame(), last: NaN, n: 0, nk: '', nkP: '', lead: 0.012 };
}

/** Stores a module; false (and nothing changes) without an id or when the id is taken. */
export function vzxDef<S extends object>(V: Vzx<S>, m: ModuleViz<S>): boolean {
  if (!m || typeof m.id !== 'string' || !m.id || V.defs.has(m.id)) return false;
  V.defs.set(m.id, m);
  V.ids.push(m.id);
  if (m.notes) V.notes.push(m.id);
  return true;
}

/** What the frame reads of the page at this instant. */
export interface ContexteF {
  /** Page clock, ms. */
  now: number;
  /** Played position, s. */
  t: number;
  playing: boolean;
  /** Length of the loaded track, s; none or 0 when unknown. */
  duree?: number;
  w: number;
  h: number;
  dpr: number;
  A: Trame;
  P: Reactivite;
  MUS: Musique;
}

const fini = (x: number): number => (Number.isFinite(x) ? x : -70);

/** Fills the frame record for this step (in place). */
export function vzxF<S extends object>(V: Vzx<S>, cx: ContexteF): FrameViz {
  const F = V.F;
  F.dt = Number.isNaN(V.last) ? 1 / 60 : Math.min(0.1, Math.max(0.001, (cx.now - V.last) / 1000));
  V.last = cx.now;
  F.n = ++V.n;
  F.t = cx.t;
  F.playing = cx.playing;
  F.duree = cx.duree ?? 0;
  F.w = cx.w;
  F.h = cx.h;
  F.dpr = cx.dpr;
  const { A, P, MUS } = cx;
  F.chroma = MUS.chS;
  F.chromaBrut = MUS.ch;
  if (!A.live) {
    // Before any sound: a resting frame; the sound is not read.
    F.k = 1;
    F.loud = F.e = F.kick = F.hit = F.bass = F.hp = F.ho = F.mo = F.mp = 0;
    F.boom = false;
    for (const c of [F.lo, F.mi, F.hi]) c.v = c.x = c.flux = 0;
    F.ton = F.accord = F.note = -1;
    F.accordQ = F.largeur = F.balance = F.brillance = F.son = 0;
    F.lufsM = F.lufsI = -70;
    F.td = F.tdR = F.freq = null;
    F.sr = 44100;
    Object.assign(F.an, analyseVide());
    return F;
  }
  feel(A, P, cx.now, MUS.lu);
  hitsHM(A, P, cx.now);
  F.k = P.dt;
  F.loud = P.loud;
  F.e = A.e;
  F.kick = P.kick;
  F.boom = P.boom;
  F.hit = P.hit;
  F.bass = P.bass;
  F.hp = P.hp;
  F.ho = P.ho;
  F.mo = P.mo;
  F.mp = P.mp;
  layer(A, 'vzxLo', 40, 250, 4, F.lo);
  layer(A, 'vzxMi', 250, 4000, 8, F.mi);
  layer(A, 'vzxHi', 4000, 16000, 4, F.hi);
  F.ton = MUS.key;
  F.accord = MUS.chord;
  F.accordQ = MUS.chordQ;
  F.note = MUS.pc;
  F.largeur = MUS.width;
  F.balance = MUS.pan;
  F.brillance = MUS.bright;
  F.son = MUS.e;
  F.lufsM = fini(MUS.lu.M);
  F.lufsI = fini(MUS.lu.I);
  F.td = A.tdL;
  F.tdR = A.tdR;
  F.freq = A.freq;
  F.sr = A.sr;
  vzxAnalyse(F, V as unknown as Vzx<object>);
  return F;
}

/** What the module layer reads of a whole-track analysis (events 8 numbers each, sorted by start). */
export interface AnalyseLue {
  ev: ArrayLike<number>;
  beats: ArrayLike<number>;
  bpm: number;
  bpmA: number;
  conf: number;
  mes: number;
  bar0: number;
}

/** Where the module layer finds the analyses of the loaded track; none: the resting analysis. */
export interface SourceAnalyse {
  /** The analysis covering the played instant t (started for the loaded track when needed), else null. */
  resultat(t: number): AnalyseLue | null;
  /** The loaded track (the note reader's notes are read for it). */
  rec?(): object | null;
  /** The drum hits covering t: [time, region 0..2, strength] triples sorted by time, else null. */
  coups?(t: number): ArrayLike<number> | null;
}

let SOURCE: SourceAnalyse | null = null;

/** The page's analyses, read by every module from now on. */
export function brancherAnalyse(s: SourceAnalyse | null): void {
  SOURCE = s;
}

/** An event of the analysis as a module sees it. */
export interface EvenementF {
  i: number;
  t0: number;
  d: number;
  /** 0 note, 2 short note, 1 hit. */
  k: number;
  p: number;
  pc: number;
  s: number;
  y: number;
  pan: number;
  age: number;
}

/** A drum hit of the analysis: region `q` 0 low, 1 mid, 2 high. */
export interface CoupF {
  t0: number;
  q: number;
  s: number;
  age: number;
}

/** Cursors of the module layer into the analysis's events and drum hits. */
export interface CurseursAnalyse {
  vr: unknown;
  vi: number;
  vt: number;
  act: EvenementF[];
  kr: unknown;
  ki: number;
  kt: number;
}

const CURSEURS = new WeakMap<object, CurseursAnalyse>();

function curseurs(cle: object): CurseursAnalyse {
  let c = CURSEURS.get(cle);
  if (!c) CURSEURS.set(cle, (c = { vr: null, vi: 0, vt: -Infinity, act: [], kr: null, ki: 0, kt: -Infinity }));
  return c;
}

/** Index of the first of n records (stride `pas`) whose time exceeds t. */
function apres(v: ArrayLike<number>, n: number, pas: number, t: number): number {
  let lo = 0,
    hi = n;
  while (lo < hi) {
    const m = (lo + hi) >> 1;
    if (v[m * pas]! <= t) lo = m + 1;
    else hi = m;
  }
  return lo;
}

function evenement(ev: ArrayLike<number>, i: number, t: number): EvenementF {
  const o = i * 8;
  const p = ev[o + 3]!;
  const k = ev[o + 2]!;
  return {
    i,
    t0: ev[o]!,
    d: ev[o + 1]!,
    k,
    p,
    pc: k === 1 ? -1 : ((Math.round(p) % 12) + 12) % 12,
    s: ev[o + 4]!,
    y: ev[o + 5]!,
    pan: ev[o + 6]!,
    age: t - ev[o]!,
  };
}

function repos(an: AnalyseF, c: CurseursAnalyse | null): void {
  if (c) {
    c.vr = null;
    c.act.length = 0;
  }
  an.act.length = 0;
  an.ok = false;
  an.r = null;
  an.bpm = 0;
  an.conf = 0;
  an.mes = 4;
  an.temps = -1;
  an.phase = -1;
  an.mesure = -1;
  an.dureeTemps = 0;
}

/**
 * The analysis at the played instant plus the layer's lead (an event falls with its sound):
 * events that started since the previous frame, notes still sounding, drum hits, the pulse.
 * Without an analysis covering the instant, the resting one (no events, pulse −1).
 */
export function vzxAnalyse(F: FrameViz, V?: Vzx<object>): void {
  const an = F.an;
  an.nouv.length = 0;
  an.coups.length = 0;
  const src = SOURCE;
  const c = V ? curseurs(V) : null;
  let r = src?.resultat(F.t) ?? null;
  // The modules that read the note reader's notes in place of the analysis's note events.
  if (r && V?.id && VZX_LN.has(V.id)) r = vzxLnR(r, src?.rec?.() ?? null);
  if (!r || !c || r.ev.length === 0) {
    repos(an, c);
    return;
  }
  const t = F.t + (V?.lead ?? 0.012);
  const ev = r.ev,
    n = Math.floor(ev.length / 8);
  const nouv = an.nouv;
  if (r !== c.vr || t < c.vt - 0.03 || t > c.vt + 0.4) {
    c.vr = r;
    c.vi = apres(ev, n, 8, t);
    c.act.length = 0;
    for (let i = Math.max(0, c.vi - 400); i < c.vi; i++) if (ev[i * 8 + 2] !== 1 && ev[i * 8]! + ev[i * 8 + 1]! > t) c.act.push(evenement(ev, i, t));
  } else {
    while (c.vi < n && ev[c.vi * 8]! <= t) {
      const e = evenement(ev, c.vi, t);
      nouv.push(e);
      if (e.k !== 1) c.act.push(e);
      c.vi++;
    }
  }
  c.vt = t;
  // Drum hits.
  const k = src?.coups?.(F.t) ?? null;
  if (k && k.length >= 3) {
    const nk = Math.floor(k.length / 3);
    if (k !== c.kr || t < c.kt - 0.03 || t > c.kt + 0.4) {
      c.kr = k;
      c.ki = apres(k, nk, 3, t);
    } else {
      const coups = an.coups;
      while (c.ki < nk && k[c.ki * 3]! <= t) {
        coups.push({ t0: k[c.ki * 3]!, q: k[c.ki * 3 + 1]!, s: k[c.ki * 3 + 2]!, age: t - k[c.ki * 3]! });
        c.ki++;
      }
    }
    c.kt = t;
  } else c.kr = null;
  // Notes that ended leave; the others age.
  let j = 0;
  for (const e of c.act) {
    if (e.t0 + e.d <= t) continue;
    e.age = t - e.t0;
    c.act[j++] = e;
  }
  c.act.length = j;
  an.act.length = 0;
  for (const e of c.act) an.act.push(e);
  for (const e of nouv) e.age = t - e.t0;
  an.ok = true;
  an.r = r;
  an.bpm = r.bpmA > 0 ? r.bpmA : r.bpm > 0 ? r.bpm : 0;
  an.conf = r.conf;
  an.mes = r.mes || 4;
  const b = r.beats,
    nb = b.length;
  if (nb >= 2 && t >= b[0]!) {
    const i = apres(b, nb, 1, t) - 1;
    const b0 = b[i]!;
    const b1 = i + 1 < nb ? b[i + 1]! : b0 + (b[nb - 1]! - b[0]!) / (nb - 1);
    an.temps = i;
    an.phase = Math.min(1, Math.max(0, (t - b0) / Math.max(0.05, b1 - b0)));
    an.dureeTemps = b1 - b0;
    an.mesure = (((i - r.bar0) % an.mes) + an.mes) % an.mes;
  } else {
    an.temps = an.phase = an.mesure = -1;
    an.dureeTemps = 0;
  }
}

interface ContexteWebgl {
  isContextLost(): boolean;
  getExtension(n: string): unknown;
}

const estGl = (x: unknown): x is ContexteWebgl =>
  !!x && typeof x === 'object' && typeof (x as ContexteWebgl).isContextLost === 'function' && typeof (x as ContexteWebgl).getExtension === 'function';

/** Releases the module state on screen: its `fin` hook (errors ignored), else every WebGL context it holds is lost at once. */
export function vzxLibere<S extends object>(V: Vzx<S>): void {
  const S = V.S;
  const m = V.id ? V.defs.get(V.id) : undefined;
  V.S = null;
  V.id = null;
  if (!S) return;
  if (m?.fin) {
    try {
      m.fin(S);
    } catch {
      // A module's clean-up never stops the change of visualisation.
    }
    return;
  }
  for (const v of Object.values(S)) {
    const gl = estGl(v) ? v : v && typeof v === 'object' && estGl((v as { gl?: unknown }).gl) ? (v as { gl: ContexteWebgl }).gl : null;
    if (gl && !gl.isContextLost()) (gl.getExtension('WEBGL_lose_context') as { loseContext?: () => void } | null)?.loseContext?.();
  }
}

/** What `vzxCouleurs` copies: the colour set as substituted for the drawing, and the choice in force. */
export interface SourceCouleurs extends JeuModule {
  /** The choice of the visualisation on screen (two colours or 12 note colours), null for none. */
  choix: ValeurCouleurs | null;
  /** A key of the choice ("o" for none). */
  cle: string;
  /** The user's own palette colours of this visualisation, by entry id. */
  propres: Record<string, string>;
  /** Inside an Atelier creation: the choices do not apply. */
  crea?: boolean;
}

/** The 12 note colours of a module: chosen, else OKLCH (0.76 dark / 0.58 light, 0.15, fifths hue), re-tinted by two chosen colours. */
export function notesModule(dark: boolean, choix: ValeurCouleurs | null): string[] {
  if (choix?.notes && choix.notes.length === 12) return [...choix.notes];
  const base = notesDefaut(dark ? 0.76 : 0.58);
  return choix ? base.map((h, pc) => vcReteinte(h, pc, choix)) : base;
}

/** Fills `F.col` for module `m`; the note colours are recomputed only when their key changes. */
export function vzxCouleurs<S extends object>(V: Vzx<S>, F: FrameViz, src: SourceCouleurs, m?: ModuleViz<S>): void {
  const c = F.col;
  c.a = src.a;
  c.b = src.b;
  c.wa = src.wa;
  c.wb = src.wb;
  c.acc = src.acc;
  c.head = src.head || src.acc;
  c.bg = src.bg;
  c.fg = src.fg;
  c.dark = luminance(src.bg) < 0.3;
  const cle = `${src.crea ? 'o' : src.cle}|${c.dark ? 1 : 0}`;
  if (cle !== V.nk || c.notes.length !== 12) {
    V.nk = cle;
    c.notes = notesModule(c.dark, src.crea ? null : src.choix);
    c.notesRgb = c.notes.map(vzxHex);
    // A module's cache of note colours, under this name by convention.
    if (V.S && 'ck' in V.S) delete (V.S as Record<string, unknown>)['ck'];
  }
  c.aRgb = vzxHex(c.a);
  c.bRgb = vzxHex(c.b);
  c.bgRgb = vzxHex(c.bg);
  c.fgRgb = vzxHex(c.fg);
  for (const k of Object.keys(c.p)) delete c.p[k];
  for (const k of Object.keys(c.pRgb)) delete c.pRgb[k];
  for (const e of m?.palette ?? []) {
    if (e.cible) continue;
    const choisi = src.crea ? undefined : src.propres[e.id];
    const d = typeof e.def === 'function' ? e.def(c) : e.def;
    c.p[e.id] = choisi ?? d ?? c.a;
    c.pRgb[e.id] = vzxHex(c.p[e.id]);
  }
}

/** Hooks the layer calls with the state on screen. */
export interface Crochets {
  /** The colours for `vzxCouleurs`. */
  couleurs: () => SourceCouleurs;
  /** The loaded track's key, null without one. */
  piste: () => string | null;
}

/** Makes (or keeps, with `taille`) the state of module `id` for the panel size, then tells it of a new track. */
export function vzxEtat<S extends object>(V: Vzx<S>, id: string, k: Crochets): void {
  const m = V.defs.get(id);
  if (!m) return;
  const F = V.F;
  if (!V.S || V.id !== id || V.w !== F.w || V.h !== F.h) {
    const garder = !!V.S && V.id === id && typeof m.taille === 'function';
    if (!garder) vzxLibere(V);
    V.id = id;
    V.w = F.w;
    V.h = F.h;
    if (garder) m.taille!(V.S!, F);
    else {
      V.S = m.etat ? m.etat() : ({} as S);
      V.rec = undefined;
      vzxCouleurs(V, F, k.couleurs(), m);
      m.init(V.S, F);
    }
  }
  const rec = k.piste();
  if (rec !== V.rec) {
    V.rec = rec;
    m.morceau?.(V.S!, F);
  }
}

/** One step of module `id`: frame, state, `pas`. Nothing when the id is not a module or the panel is 8 px or less either way. */
export function vzxPas<S extends object>(V: Vzx<S>, id: string, cx: ContexteF, k: Crochets): void {
  const m = V.defs.get(id);
  if (!m || cx.w <= 8 || cx.h <= 8) return;
  vzxF(V, cx);
  vzxEtat(V, id, k);
  m.pas(V.S!, V.F);
}

/** Paints module `id`: the frame of the last step (refreshed in size, ratio, playing and drawing time), the state, the colours, `dessin`. */
export function vzxDessin<S extends object>(V: Vzx<S>, id: string, c: unknown, cx: ContexteF, k: Crochets): void {
  const m = V.defs.get(id);
  if (!m || cx.w <= 8 || cx.h <= 8) return;
  const F = V.F;
  if (V.n === 0) vzxF(V, cx);
  F.w = cx.w;
  F.h = cx.h;
  F.dpr = cx.dpr;
  F.playing = cx.playing;
  F.tDessin = cx.t;
  vzxEtat(V, id, k);
  vzxCouleurs(V, F, k.couleurs(), m);
  m.dessin(c, V.S!, F);
}

// ---- tools --------------------------------------------------------------------------------

export const vzxClamp = (x: number, a = 0, b = 1): number => Math.min(b, Math.max(a, x));

/** The mulberry32 generator, values in [0, 1); seed 0 counts as 1. */
export function vzxRnd(seed: number): () => number {
  let a = seed >>> 0 || 1;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), 1 | t);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const GRAD3 = [
  [1, 1, 0],
  [-1, 1, 0],
  [1, -1, 0],
  [-1, -1, 0],
  [1, 0, 1],
  [-1, 0, 1],
  [1, 0, -1],
  [-1, 0, -1],
  [0, 1, 1],
  [0, -1, 1],
  [0, 1, -1],
  [0, -1, -1],
] as const;
const PERM = (() => {
  const p = Array.from({ length: 256 }, (_, i) => i);
  const r = vzxRnd(1971);
  for (let i = 255; i > 0; i--) {
    const j = Math.floor(r() * (i + 1));
    [p[i], p[j]] = [p[j]!, p[i]!];
  }
  const d = new Uint8Array(512);
  for (let i = 0; i < 512; i++) d[i] = p[i & 255]!;
  return d;
})();

/** 3D simplex noise (Gustavson), about −1..1; z defaults to 0. */
export function vzxBruit(x: number, y: number, z = 0): number {
  const F3 = 1 / 3;
  const G3 = 1 / 6;
  const s = (x + y + z) * F3;
  const i = Math.floor(x + s);
  const j = Math.floor(y + s);
  const k = Math.floor(z + s);
  const t = (i + j + k) * G3;
  const x0 = x - (i - t);
  const y0 = y - (j - t);
  const z0 = z - (k - t);
  let i1: number, j1: number, k1: number, i2: number, j2: number, k2: number;
  if (x0 >= y0) {
    if (y0 >= z0) [i1, j1, k1, i2, j2, k2] = [1, 0, 0, 1, 1, 0];
    else if (x0 >= z0) [i1, j1, k1, i2, j2, k2] = [1, 0, 0, 1, 0, 1];
    else [i1, j1, k1, i2, j2, k2] = [0, 0, 1, 1, 0, 1];
  } else if (y0 < z0) [i1, j1, k1, i2, j2, k2] = [0, 0, 1, 0, 1, 1];
  else if (x0 < z0) [i1, j1, k1, i2, j2, k2] = [0, 1, 0, 0, 1, 1];
  else [i1, j1, k1, i2, j2, k2] = [0, 1, 0, 1, 1, 0];
  const coins = [
    [x0, y0, z0, 0, 0, 0],
    [x0 - i1 + G3, y0 - j1 + G3, z0 - k1 + G3, i1, j1, k1],
    [x0 - i2 + 2 * G3, y0 - j2 + 2 * G3, z0 - k2 + 2 * G3, i2, j2, k2],
    [x0 - 1 + 3 * G3, y0 - 1 + 3 * G3, z0 - 1 + 3 * G3, 1, 1, 1],
  ] as const;
  const ii = i & 255;
  const jj = j & 255;
  const kk = k & 255;
  let n = 0;
  for (const [dx, dy, dz, a, b, c] of coins) {
    const q = 0.6 - dx * dx - dy * dy - dz * dz;
    if (q <= 0) continue;
    const g = GRAD3[PERM[ii + a + PERM[jj + b + PERM[kk + c]!]!]! % 12]!;
    n += q ** 4 * (g[0] * dx + g[1] * dy + g[2] * dz);
  }
  return 32 * n;
}

/** `dbN` of `bandDb` over f0..f1 Hz; 0 without spectrum. */
export function vzxBande(F: FrameViz, f0: number, f1: number): number {
  return F.freq ? dbN(bandDb(F.freq, F.sr, f0, f1)) : 0;
}

/** The perceived relief's cache and smoothing for one configuration. */
export interface Relief {
  cle: string;
  i0: Float64Array;
  i1: Float64Array;
  c: Float64Array;
  poids: Float64Array;
  L: Float64Array;
  ref: number;
  rec: string | null | undefined;
}

/** B frequency weighting, dB. */
const ponderB = (f: number): number =>
  20 * Math.log10((12194 ** 2 * f ** 3) / ((f * f + 20.6 ** 2) * Math.sqrt(f * f + 158.5 ** 2) * (f * f + 12194 ** 2))) + 0.17;

const RELIEFS = new WeakMap<object, Relief>();

/**
 * The perceived relief of `row.length` bands along the axis `fHz` (0..1 to Hz):
 * B-weighted band powers, smoothed across bands and in time, against one
 * reference that follows the track's level; 34 dB of relief, power 1.5.
 * `dt` counts 60 Hz frames; `rec` is the track's key (a new track resets the reference).
 */
export function hzRow(
  row: Float32Array | number[],
  freq: ArrayLike<number>,
  sr: number,
  dt: number,
  rec: string | null,
  fHz: (u: number) => number = fAt,
): void {
  const M = row.length;
  const nb = freq.length;
  const larg = sr / (2 * nb);
  const cle = `${nb}|${larg}|${M}|${fHz === fAt ? 'fAt' : fHz.toString()}`;
  let r = RELIEFS.get(row);
  if (!r || r.cle !== cle) {
    r = {
      cle,
      i0: new Float64Array(M),
      i1: new Float64Array(M),
      c: new Float64Array(M),
      poids: new Float64Array(M),
      L: new Float64Array(M).fill(-150),
      ref: NaN,
      rec: undefined,
    };
    for (let i = 0; i < M; i++) {
      const f0 = fHz(i / M);
      const f1 = fHz((i + 1) / M);
      r.i0[i] = f0 / larg;
      r.i1[i] = f1 / larg;
      r.c[i] = Math.sqrt(f0 * f1) / larg;
      r.poids[i] = 10 ** (ponderB(Math.sqrt(f0 * f1)) / 10);
    }
    RELIEFS.set(row, r);
  }
  const pw = (k: number): number => {
    const v = freq[Math.min(nb - 1, Math.max(0, k))]!;
    return Number.isFinite(v) ? 10 ** (v / 10) : 0;
  };
  const p = new Float64Array(M);
  for (let i = 0; i < M; i++) {
    const a = r.i0[i]!;
    const b = r.i1[i]!;
    let s = 0;
    if (b - a < 1) {
      const c = r.c[i]!;
      const k = Math.floor(c);
      s = pw(k) + (pw(k + 1) - pw(k)) * (c - k);
    } else for (let k = Math.ceil(a); k < Math.ceil(b); k++) s += pw(k);
    p[i] = s * r.poids[i]!;
  }
  let top = -Infinity;
  const desc = 1 - 0.86 ** dt;
  for (let i = 0; i < M; i++) {
    const q = (p[Math.max(0, i - 1)]! + 6 * p[i]! + p[Math.min(M - 1, i + 1)]!) / 8;
    const L = 10 * Math.log10(q + 1e-15);
    const old = r.L[i]!;
    r.L[i] = L > old ? old + 0.65 * (L - old) : old + (L - old) * desc;
    if (r.L[i]! > top) top = r.L[i]!;
  }
  if (Number.isNaN(r.ref) || r.rec !== rec) {
    r.rec = rec;
    r.ref = Math.max(top, -75);
  } else if (top > r.ref) r.ref += (top - r.ref) * (1 - 0.6 ** dt);
  else r.ref = Math.max(top, -75, r.ref - 0.01 * dt);
  for (let i = 0; i < M; i++) row[i] = Math.min(1, Math.max(0, (r.L[i]! - (r.ref - 34)) / 34)) ** 1.5;
}

/** `hzRow` for the frame; zeros without spectrum. */
export function vzxRangee(F: FrameViz, row: Float32Array | number[], rec: string | null, fHz: (u: number) => number = fAt): void {
  if (!F.freq) {
    row.fill(0);
    return;
  }
  hzRow(row, F.freq, F.sr, F.k, rec, fHz);
}

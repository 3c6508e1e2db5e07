// Vitrail: a stained-glass window lit from behind by the music. Left to right the pitch
// class of a note (C to B), bottom to top its register: a note lights the glass piece it
// falls on in its colour while it sounds; pieces lit by nothing take the colours of the
// current beat's harmony; drum hits are glints of white light placed where they sound in
// the stereo field; the loudness sets the sky behind the window and a sudden entry breaks
// the sun through. The image of an instant is a function of that instant and of the
// source (the whole-track analysis, else the live detection while it covers the instant,
// else a resting window). Rendered with WebGL2 through the shared context (the Voronoi
// geometry is computed once per size); without a context, or once one was lost, the same
// colours and lights are drawn in 2D.

import { bandDb, hexDeLch, quinte, vcDans, vcLin, vcOk, vzxHex, N_TD, type Trame, type ValeurCouleurs } from '../commun/index.ts';
import { serviceGl, VS_PLEIN, type Emprunt, type SourcesProgramme } from '../gl/index.ts';
import { vue, type ArgsVue } from './contrat.ts';
import { analyses, AVANCE_ANALYSE, type AnalysePiste } from './analyses.ts';
import { halo, pm, toile, type Toile } from './lumiere.ts';

/** A source of the window's state: events (8 values each) and the curves the window reads. */
interface Source {
  cle: string;
  ev: Float32Array;
  nEv: number;
  temps: Float32Array;
  confiance: number;
  parMesure: number;
  harmonie: Float32Array | null;
  palette: Float32Array;
  sonie(t: number): number;
  air(t: number): number;
  chutes: Float32Array;
}

interface Geo {
  cle: string;
  nx: number;
  ny: number;
  N: number;
  sx: Float32Array;
  sy: Float32Array;
  phase: Float32Array;
  rang: Float32Array;
  fonte: Uint8Array;
  ligne: Int16Array;
  cs: number;
  w: number;
  H: number;
  /** Per pixel: nearest piece, second nearest, distance to their bisector (px × 8, at most 255). */
  carte: Uint8Array;
  /** The pieces' notes (placed events): per piece, indices of kind-0 events in time order. */
  place: Map<string, Int32Array[]>;
}

/** The live fallback: attacks guessed from the spectrum. */
interface Vif {
  ev: Float32Array;
  n: number;
  palette: Float32Array;
  niveaux: Float32Array;
  moy: Float32Array;
  vari: Float32Array;
  flux: Float32Array[];
  fluxT: Float32Array;
  moyNiv: Float32Array;
  refroidi: Float32Array;
  pic: number;
  sonie: number;
  air: number;
  tDernier: number;
  prec: Float32Array;
  piste: string;
}

export interface EtatVitrail {
  geo: Geo | null;
  vif: Vif;
  abs: Float32Array;
  absCle: string;
  gl: Emprunt | null;
  perdu: boolean;
  tex: { geo: WebGLTexture | null; piece: WebGLTexture | null; gen: number; geoCle: string };
  pieces: Float32Array;
  image2d: Toile | null;
  pixels: ImageData | null;
  sprites: Map<string, HTMLCanvasElement>;
  glints: Float32Array;
  nGlints: number;
  ciel: number;
  soleil: number;
  rayons: number;
  airV: number;
  fondu: { de: string; t0: number; ciel: number; lum: Float32Array | null };
  sourceCle: string;
  piste: string;
}

const MAX_EV = 4096;

/** The exposure of both renderings: the light behind the glass times this before the tone mapping. */
const EXPO = 3;

function vifNeuf(): Vif {
  return {
    ev: new Float32Array(MAX_EV * 8),
    n: 0,
    palette: new Float32Array(12),
    niveaux: new Float32Array(73),
    moy: new Float32Array(4),
    vari: new Float32Array(4).fill(1),
    flux: [],
    fluxT: new Float32Array(4),
    moyNiv: new Float32Array(4).fill(NaN),
    refroidi: new Float32Array(4).fill(-1),
    pic: -60,
    sonie: 0,
    air: 0,
    tDernier: NaN,
    prec: new Float32Array(4096).fill(NaN),
    piste: '',
  };
}

const creer = (): EtatVitrail => ({
  geo: null,
  vif: vifNeuf(),
  abs: new Float32Array(72),
  absCle: '',
  gl: null,
  perdu: false,
  tex: { geo: null, piece: null, gen: -1, geoCle: '' },
  pieces: new Float32Array(0),
  image2d: null,
  pixels: null,
  sprites: new Map(),
  glints: new Float32Array(64 * 5),
  nGlints: 0,
  ciel: 0.034,
  soleil: 0,
  rayons: 0,
  airV: 0,
  fondu: { de: '', t0: -1, ciel: 0, lum: null },
  sourceCle: '',
  piste: '',
});

// ---- Glass -------------------------------------------------------------------------

/** Absorption per unit thickness, 12 notes × 2 castings × 3 channels, of the default glass. */
export function vtAbs0(): Float32Array {
  const r = new Float32Array(72);
  for (let pc = 0; pc < 12; pc++) {
    const h0 = 29 + 30 * quinte(pc);
    for (let f = 0; f < 2; f++) {
      const chaud = h0 % 360 >= 20 && h0 % 360 <= 112;
      let h = (h0 + (f === 0 ? -4 : chaud ? -9 : 6) + 360) % 360;
      let chroma = 1;
      let trans = 1;
      if (h >= 70 && h < 105) {
        h -= 8;
        chroma = 0.95;
        trans = 0.85;
      } else if (h >= 105 && h < 135) {
        h += 25;
        chroma = 0.8;
        trans = 0.6;
      } else if (h >= 135 && h < 190) {
        h += 8;
        chroma = 0.88;
        trans = 0.66;
      }
      // The hue's most saturated colour in gamut, at 0.97 × its chroma share.
      let best: [number, number] = [0.6, 0.05];
      for (let L = 0.3; L <= 0.9; L += 0.02) {
        let C = 0.4;
        while (C > 0.01) {
          const c = vcDans(L, C, h);
          const back = vcOk(c);
          if (Math.abs(back[1] - C) < 0.01) break;
          C -= 0.01;
        }
        if (C > best[1]) best = [L, C];
      }
      const rgb = vcDans(best[0], best[1] * 0.97 * chroma, h).map((x) => vcLin(x / 255) ** (f === 0 ? 1.3 : 1.2));
      const mx = Math.max(...rgb, 1e-6);
      const fuite = h < 20 || h >= 330 ? 0.018 : h < 112 ? 0.025 : h < 190 ? 0.022 : h < 280 ? 0.04 : 0.03;
      const n = rgb.map((x) => Math.max(x / mx, fuite));
      const lum = 0.2126 * n[0]! + 0.7152 * n[1]! + 0.0722 * n[2]!;
      const td = Math.min(0.75, 0.5 * (lum / 0.3) ** -0.3) * trans;
      for (let k = 0; k < 3; k++) r[(pc * 2 + f) * 3 + k] = -Math.log(Math.max(0.004, n[k]! * td));
    }
  }
  return r;
}

const ABS0 = vtAbs0();

/** The absorption table recoloured by a choice (each transmission re-tinted, then back to absorption). */
function absChoix(v: ValeurCouleurs | null): Float32Array {
  if (!v) return ABS0;
  const r = new Float32Array(72);
  for (let pc = 0; pc < 12; pc++)
    for (let f = 0; f < 2; f++) {
      const o = (pc * 2 + f) * 3;
      const t = [0, 1, 2].map((k) => Math.exp(-0.9 * ABS0[o + k]!));
      const enc = t.map((x) => (x <= 0.0031308 ? 12.92 * x : 1.055 * x ** (1 / 2.4) - 0.055) * 255);
      const ok = vcOk(enc as [number, number, number]);
      let C: number;
      let h: number;
      if (v.notes && v.notes.length === 12) {
        const n = vcOk(vzxHex(v.notes[pc]));
        C = n[1];
        h = n[2];
      } else {
        const a = vcOk(vzxHex(v.a));
        const b = vcOk(vzxHex(v.b));
        const q = v.a === v.b ? 0 : quinte(pc) / 11;
        let d = b[2] - a[2];
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        C = a[1] + (b[1] - a[1]) * q;
        h = a[2] + d * q;
      }
      const rgb = vcDans(ok[0], Math.min(ok[1], C), h);
      for (let k = 0; k < 3; k++) r[o + k] = -Math.log(Math.max(0.002, vcLin(rgb[k]! / 255))) / 0.9;
    }
  return r;
}

/** The default note colours of the window: each note's glass transmission, normalised, × 0.85. */
export function notesVitrail(): string[] {
  return Array.from({ length: 12 }, (_, pc) => {
    const t = [0, 1, 2].map((k) => Math.exp(-0.9 * ABS0[pc * 6 + k]!));
    const m = Math.max(...t);
    const enc = t.map((x) => {
      const y = (x / m) * 0.85;
      return (y <= 0.0031308 ? 12.92 * y : 1.055 * y ** (1 / 2.4) - 0.055) * 255;
    });
    return `#${enc
      .map((x) =>
        Math.round(Math.max(0, Math.min(255, x)))
          .toString(16)
          .padStart(2, '0'),
      )
      .join('')}`;
  });
}

// ---- Geometry ----------------------------------------------------------------------

function geometrie(e: EtatVitrail, w: number, H: number, dpr: number): Geo {
  const cle = `${w}x${H}@${dpr}`;
  if (e.geo && e.geo.cle === cle) return e.geo;
  const bande = w / H > 2.6;
  const nx = bande ? 30 : 15;
  const ny = bande ? 4 : 9;
  const N = nx * ny;
  const r = pm(7);
  const sx = new Float32Array(N);
  const sy = new Float32Array(N);
  const phase = new Float32Array(N);
  const ligne = new Int16Array(N);
  const fonte = new Uint8Array(N);
  for (let j = 0; j < ny; j++)
    for (let i = 0; i < nx; i++) {
      const k = j * nx + i;
      sx[k] = ((i + 0.5 + (j % 2 ? 0.25 : -0.25) + (r() - 0.5) * 0.7) / nx) * w;
      sy[k] = ((j + 0.5 + (r() - 0.5) * 0.7) / ny) * H;
      phase[k] = r();
      ligne[k] = ny - 1 - j;
      fonte[k] = (k * 7 + (ny - 1 - j)) % 2;
    }
  // The rank of each piece in a slow fixed field: the harmony's notes share pieces in patches.
  const champ = Array.from({ length: N }, (_, k) => {
    const u = sx[k]! / w;
    const v = sy[k]! / H;
    return Math.sin(9.2 * u + 1.3) * Math.sin(7.7 * v + 0.7) + 0.6 * Math.sin(6.6 * (u + v) + 2.1) + 0.35 * Math.sin(15.3 * u - 12.1 * v);
  });
  const ordre = champ.map((_, k) => k).sort((a, b) => champ[a]! - champ[b]!);
  const rang = new Float32Array(N);
  ordre.forEach((k, i) => (rang[k] = (i + 0.5) / N));
  const cs = Math.min(w / nx, H / ny);
  // The map: nearest and second nearest seeds among the cells around, and the bisector's distance.
  const carte = new Uint8Array(w * H * 4);
  for (let y = 0; y < H; y++) {
    const cj = Math.floor((y / H) * ny);
    for (let x = 0; x < w; x++) {
      const ci = Math.floor((x / w) * nx);
      let d1 = Infinity;
      let d2 = Infinity;
      let k1 = 0;
      let k2 = 0;
      for (let j = Math.max(0, cj - 2); j <= Math.min(ny - 1, cj + 2); j++)
        for (let i = Math.max(0, ci - 2); i <= Math.min(nx - 1, ci + 2); i++) {
          const k = j * nx + i;
          const d = (sx[k]! - x) ** 2 + (sy[k]! - y) ** 2;
          if (d < d1) {
            d2 = d1;
            k2 = k1;
            d1 = d;
            k1 = k;
          } else if (d < d2) {
            d2 = d;
            k2 = k;
          }
        }
      const ex = sx[k2]! - sx[k1]!;
      const ey = sy[k2]! - sy[k1]!;
      const l = Math.hypot(ex, ey) || 1;
      const bis = (d2 - d1) / (2 * l);
      const o = (y * w + x) * 4;
      carte[o] = k1 & 255;
      carte[o + 1] = k1 >> 8;
      carte[o + 2] = k2 & 255;
      carte[o + 3] = Math.min(255, Math.round(bis * 8));
    }
  }
  const g: Geo = { cle, nx, ny, N, sx, sy, phase, rang, fonte, ligne, cs, w, H, carte, place: new Map() };
  e.geo = g;
  e.pieces = new Float32Array(N * 8);
  e.image2d = null;
  e.pixels = null;
  return g;
}

/** The piece an event falls on: for a hit the drum row (bottom), for a note the others. */
function pieceDe(g: Geo, ev: Float32Array, o: number): number {
  const w = g.w;
  const H = g.H;
  const marge = 0.025 * w;
  const coup = ev[o + 2] === 1;
  const pc = ((Math.round(ev[o + 3]!) % 12) + 12) % 12;
  const u = coup ? 0.5 + 0.42 * Math.max(-1, Math.min(1, ev[o + 6]!)) : (pc + 0.5) / 12;
  const x = marge + u * (w - 2 * marge);
  const rangee = H / g.ny;
  const my = (g.nx === 30 ? 0.06 : 0.045) * H;
  const y = coup ? H - rangee / 2 : H - rangee - my - ev[o + 5]! * (H - rangee - 2 * my);
  let best = 0;
  let bd = Infinity;
  for (let k = 0; k < g.N; k++) {
    const bas = g.ligne[k] === 0;
    if (coup !== bas) continue;
    const d = (g.sx[k]! - x) ** 2 + (g.sy[k]! - y) ** 2;
    if (d < bd) {
      bd = d;
      best = k;
    }
  }
  return best;
}

// ---- Sources -----------------------------------------------------------------------

function sourcePiste(a: AnalysePiste): Source {
  return {
    cle: a.cle,
    ev: a.evenements,
    nEv: Math.floor(a.evenements.length / 8),
    temps: a.temps,
    confiance: a.confiance,
    parMesure: a.parMesure || 4,
    harmonie: a.harmonie,
    palette: a.palette,
    sonie: (t) => a.sonie(t),
    air: (t) => a.air(t),
    chutes: a.chutes,
  };
}

const REPOS_PALETTE = new Float32Array(12).fill(1);
const REPOS: Source = {
  cle: 'repos',
  ev: new Float32Array(0),
  nEv: 0,
  temps: new Float32Array(0),
  confiance: 0,
  parMesure: 4,
  harmonie: null,
  palette: REPOS_PALETTE,
  sonie: () => 0.35,
  air: () => 0,
  chutes: new Float32Array(0),
};

function sourceVif(v: Vif): Source {
  return {
    cle: `vif:${v.piste}`,
    ev: v.ev,
    nEv: v.n,
    temps: new Float32Array(0),
    confiance: 0,
    parMesure: 4,
    harmonie: null,
    palette: v.palette.some((x) => x > 0.05) ? v.palette : REPOS_PALETTE,
    sonie: () => v.sonie,
    air: () => v.air,
    chutes: new Float32Array(0),
  };
}

/** The live fallback covers t: it was stepped near t (a jump leaves it behind). */
const vifCouvre = (v: Vif, t: number): boolean => Number.isFinite(v.tDernier) && Math.abs(t - v.tDernier) < 0.5;

function ajouterEv(v: Vif, t: number, duree: number, genre: number, hauteur: number, force: number, registre: number, balance: number): void {
  if (v.n >= MAX_EV) {
    v.ev.copyWithin(0, (MAX_EV / 2) * 8);
    v.n = MAX_EV / 2;
  }
  const o = v.n * 8;
  v.ev.set([t, duree, genre, hauteur, force, registre, balance, genre === 1 ? 0.012 : 0.02], o);
  v.n++;
}

const REGISTRES: [number, number][] = [
  [30, 150],
  [150, 600],
  [600, 2500],
  [2500, 12000],
];

/** One step of the live detection at track time t (s). */
function vtVif(v: Vif, A: Trame, t: number, piste: string, balance: number): void {
  if (piste !== v.piste || (Number.isFinite(v.tDernier) && (t < v.tDernier - 1 || t > v.tDernier + 0.5))) {
    const n = vifNeuf();
    Object.assign(v, n);
    v.piste = piste;
  }
  const dt = Number.isFinite(v.tDernier) ? Math.max(0.001, Math.min(0.1, t - v.tDernier)) : 1 / 60;
  v.tDernier = t;
  const sr = A.sr;
  // Semitone levels E1 to E7 and the four register energies.
  for (let s = 0; s < 73; s++) {
    const f = 41.2 * 2 ** (s / 12);
    v.niveaux[s] = bandDb(A.freq, sr, f * 2 ** (-0.5 / 12), f * 2 ** (0.5 / 12));
  }
  const nb = A.freq.length;
  const larg = sr / 2 / nb;
  let top = -140;
  const reg = REGISTRES.map(([a, b]) => {
    let p = 0;
    let n = 0;
    for (let k = Math.ceil(a / larg); k <= Math.min(nb - 1, b / larg); k++) {
      const d = A.freq[k]!;
      if (d > top) top = d;
      p += Number.isFinite(d) ? 10 ** (d / 10) : 0;
      n++;
    }
    return 10 * Math.log10(p / Math.max(1, n) + 1e-14);
  });
  v.pic = Math.max(top, v.pic - 2 * dt);
  const cible = Math.max(0, Math.min(1, (top - (v.pic - 30)) / 30));
  v.sonie += (cible - v.sonie) * (1 - Math.exp(-dt / 0.25));
  const airC = Math.max(0, Math.min(1, (reg[3]! - reg[1]! + 25) / 25));
  v.air += (airC - v.air) * (1 - Math.exp(-dt / 0.1));
  // Spectral flux per register: positive changes within 60 dB of the peak, each at most 20 dB.
  for (let r = 0; r < 4; r++) {
    const [a, b] = REGISTRES[r]!;
    let fl = 0;
    for (let k = Math.ceil(a / larg); k <= Math.min(nb - 1, b / larg); k++) {
      const d = A.freq[k]!;
      const p = v.prec[k]!;
      if (Number.isFinite(d) && Number.isFinite(p) && d > v.pic - 60) fl += Math.min(20, Math.max(0, d - p));
    }
    const m = v.moy[r]!;
    const kk = 1 - Math.exp(-dt / 1.5);
    const ecart = fl - m;
    v.moy[r] = m + ecart * kk;
    v.vari[r] = v.vari[r]! + (ecart * ecart - v.vari[r]!) * kk;
    const mn = v.moyNiv[r]!;
    const hausse = Number.isFinite(mn) ? reg[r]! - mn : 0;
    v.moyNiv[r] = Number.isFinite(mn) ? mn + (reg[r]! - mn) * (1 - Math.exp(-dt / 0.25)) : reg[r]!;
    const parFlux = fl > m + 2 * Math.sqrt(v.vari[r]!) + 0.15 && v.fluxT[r]! > 0;
    v.fluxT[r] = fl;
    const parNiveau = hausse > 6;
    const present = reg[r]! > v.pic - 40;
    const pause = r === 3 ? 0.06 : 0.09;
    if ((parFlux || parNiveau) && present && t - v.refroidi[r]! > pause) {
      v.refroidi[r] = t;
      const quand = t - (parNiveau ? 0.06 : 0.095);
      const force = Math.min(1, 0.4 + hausse / 20 + 0.3 * v.sonie);
      if (r === 0) ajouterEv(v, quand, 0.1, 1, -1, force, 0, balance);
      else if (r === 3) ajouterEv(v, quand, 0.08, 1, 100, force, 1, balance);
      else {
        // The semitone that rose most becomes a note.
        let sBest = -1;
        let dBest = 3;
        for (let s = 0; s < 73; s++) {
          const f = 41.2 * 2 ** (s / 12);
          if (f < REGISTRES[r]![0] || f > REGISTRES[r]![1]) continue;
          const k = Math.round(f / larg);
          const d = v.niveaux[s]! - (v.prec[k] ?? -140);
          if (d > dBest && v.niveaux[s]! > v.pic - 45) {
            dBest = d;
            sBest = s;
          }
        }
        if (sBest >= 0) {
          const midi = 28 + sBest;
          ajouterEv(v, quand, 0.35, 0, midi, force, Math.max(0, Math.min(1, (midi - 28) / 72)), balance);
          v.palette[midi % 12] = v.palette[midi % 12]! + 0.5;
        } else ajouterEv(v, quand, 0.1, 1, 60, force * 0.7, 0.5, balance);
      }
    }
  }
  v.prec.set(A.freq.subarray(0, v.prec.length));
  const dec = Math.exp(-dt / 6);
  for (let i = 0; i < 12; i++) v.palette[i] = v.palette[i]! * dec;
  // Events older than 12 s go.
  let k = 0;
  while (k < v.n && v.ev[k * 8]! < t - 12) k++;
  if (k > 0) {
    v.ev.copyWithin(0, k * 8, v.n * 8);
    v.n -= k;
  }
}

// ---- State at t --------------------------------------------------------------------

const smooth = (x: number): number => {
  const t = Math.max(0, Math.min(1, x));
  return t * t * (3 - 2 * t);
};

/** Bar and beat lengths and the beat index at t. */
function pulsation(src: Source, t: number): { bar: number; beat: number; i: number; prog: number } {
  const T = src.temps;
  if (T.length < 8 || src.confiance < 0.3) {
    const bar = 2.6;
    const beat = bar / 4;
    const i = Math.floor(t / beat);
    return { bar, beat, i, prog: t / beat - i };
  }
  let lo = 0;
  let hi = T.length - 1;
  while (lo < hi) {
    const m = (lo + hi + 1) >> 1;
    if (T[m]! <= t) lo = m;
    else hi = m - 1;
  }
  const i = lo;
  const beat = Math.max(0.1, T[Math.min(T.length - 1, i + 1)]! - T[i]! || 0.5);
  return { bar: beat * src.parMesure, beat, i, prog: Math.max(0, Math.min(1, (t - T[i]!) / beat)) };
}

/** The 12 harmony weights of beat i (mixed with the previous one, the track's palette as a floor). */
function harmonie(src: Source, i: number, out: Float32Array): void {
  const H = src.harmonie;
  const pal = src.palette;
  let mx = 0;
  if (H && i >= 0 && (i + 1) * 12 <= H.length) {
    for (let k = 0; k < 12; k++) {
      out[k] = 0.62 * H[i * 12 + k]! + 0.38 * (i > 0 ? H[(i - 1) * 12 + k]! : H[i * 12 + k]!);
      mx = Math.max(mx, out[k]!);
    }
  }
  let pm = 0;
  for (let k = 0; k < 12; k++) pm = Math.max(pm, pal[k]!);
  if (mx < 0.05) {
    for (let k = 0; k < 12; k++) out[k] = pal[k]! / Math.max(1e-6, pm);
    return;
  }
  for (let k = 0; k < 12; k++) out[k] = 0.85 * (out[k]! / mx) + 0.15 * (pal[k]! / Math.max(1e-6, pm));
}

/** The pitch class whose share of the cumulative [0, 1] holds rank r. */
function partage(h: Float32Array, pal: Float32Array, cumul: Float32Array, classes: Int8Array): number {
  let n = 0;
  for (let k = 0; k < 12; k++) if (h[k]! > 0.3) classes[n++] = k;
  if (n === 0) for (let k = 0; k < 12; k++) classes[n++] = k;
  const poids = new Float32Array(12);
  for (let i = 0; i < n; i++) poids[classes[i]!] = h[classes[i]!]!;
  while (n < 3) {
    let best = -1;
    let bv = -1;
    for (let k = 0; k < 12; k++) {
      if (poids[k]! > 0) continue;
      const v = h[k]! + 0.6 * pal[k]!;
      if (v > bv) {
        bv = v;
        best = k;
      }
    }
    if (best < 0) break;
    poids[best] = 0.35;
    classes[n++] = best;
  }
  let s = 0;
  for (let i = 0; i < n; i++) s += poids[classes[i]!]! ** 2 + 0.01;
  let c = 0;
  for (let i = 0; i < n; i++) {
    c += (poids[classes[i]!]! ** 2 + 0.01) / s;
    cumul[i] = c;
  }
  return n;
}

function classeRang(r: number, n: number, cumul: Float32Array, classes: Int8Array): number {
  for (let i = 0; i < n; i++) if (r <= cumul[i]!) return classes[i]!;
  return classes[n - 1]!;
}

/** The pieces' notes of a source, placed once per geometry and source. */
function placer(g: Geo, src: Source): Int32Array[] {
  const cle = `${src.cle}|${src.nEv}|${src.nEv ? src.ev[0] : 0}`;
  let p = g.place.get(cle);
  if (p) return p;
  const listes: number[][] = Array.from({ length: g.N }, () => []);
  for (let i = 0; i < src.nEv; i++) {
    const o = i * 8;
    if (src.ev[o + 2] !== 0) continue;
    listes[pieceDe(g, src.ev, o)]!.push(i);
  }
  p = listes.map((l) => Int32Array.from(l));
  if (g.place.size > 8) g.place.clear();
  g.place.set(cle, p);
  return p;
}

/**
 * The window at t (a pure function of t and the source): per piece, 8 values (pitch
 * classes A and B, mix, casting, light, arrival offset x and y, thickness) into
 * e.pieces; the glints into e.glints; sky, sun, rays and air.
 */
export function vtEtat(e: EtatVitrail, g: Geo, src: Source, t: number): void {
  const N = g.N;
  const pc = e.pieces;
  const { bar, beat, i: bi, prog } = pulsation(src, t);
  const hCur = new Float32Array(12);
  const hPrec = new Float32Array(12);
  harmonie(src, bi, hCur);
  harmonie(src, bi - 1, hPrec);
  const cumC = new Float32Array(12);
  const clsC = new Int8Array(12);
  const nC = partage(hCur, src.palette, cumC, clsC);
  const cumP = new Float32Array(12);
  const clsP = new Int8Array(12);
  const nP = partage(hPrec, src.palette, cumP, clsP);
  const places = placer(g, src);
  const ev = src.ev;
  for (let k = 0; k < N; k++) {
    const o = k * 8;
    const cc = classeRang(g.rang[k]!, nC, cumC, clsC);
    const cp = classeRang(g.rang[k]!, nP, cumP, clsP);
    let A = cp;
    let B = cc;
    let mix = smooth(prog);
    let resid = 0;
    const l = places[k]!;
    // The last note at or before t painted on this piece.
    let j = l.length - 1;
    while (j >= 0 && ev[l[j]! * 8]! > t) j--;
    if (j >= 0) {
      const q = l[j]! * 8;
      const debut = ev[q]!;
      const duree = Math.max(ev[q + 1]!, 2 * bar);
      const pcN = ((Math.round(ev[q + 3]!) % 12) + 12) % 12;
      const age = t - debut;
      if (age < duree + beat / 2) {
        let avant = cp;
        if (j > 0) {
          const q0 = l[j - 1]! * 8;
          if (debut - ev[q0]! < 2 * bar) avant = ((Math.round(ev[q0 + 3]!) % 12) + 12) % 12;
        }
        if (age < duree) {
          A = avant;
          B = pcN;
          mix = smooth(age / 0.06);
        } else {
          A = pcN;
          B = cc;
          mix = smooth((age - duree) / (beat / 2));
        }
        resid = 0.009 * Math.exp(-age / bar);
      }
    }
    pc[o] = A;
    pc[o + 1] = B;
    pc[o + 2] = mix;
    pc[o + 3] = g.fonte[k]!;
    pc[o + 4] = resid;
    pc[o + 5] = 0;
    pc[o + 6] = 0;
    pc[o + 7] = 1;
  }
  // Light of the events started before t.
  const poids = new Float32Array(N);
  e.nGlints = 0;
  for (let i = src.nEv - 1; i >= 0; i--) {
    const o = i * 8;
    const debut = ev[o]!;
    if (debut > t) continue;
    const age = t - debut;
    if (age > 9) break;
    const duree = ev[o + 1]!;
    const rel = Math.min(1.2, Math.max(beat / 2, 0.25 * duree));
    if (age > duree + 3 * rel) continue;
    const genre = ev[o + 2]!;
    const att = genre === 1 ? 0.012 : Math.max(0.012, ev[o + 7]!);
    let env: number;
    if (age < att) env = genre === 1 ? age / att : 0.5 - 0.5 * Math.cos((Math.PI * age) / att);
    else if (age < duree) env = Math.exp((-1.1 * (age - att)) / Math.max(0.15, duree));
    else env = Math.exp(-1.1) * Math.exp(-(age - duree) / rel);
    const force = ev[o + 4]!;
    const v = force * env;
    if (v < 0.01) continue;
    const k = pieceDe(g, ev, o);
    const q = k * 8;
    if (genre === 2) pc[q + 4] = pc[q + 4]! + 0.3 * 0.62 * v;
    else if (genre === 0) {
      if (v > pc[q + 4]!) pc[q + 4] = v;
      pc[q + 7] = Math.min(pc[q + 7]!, 1 - 0.35 * v);
      poids[k] = poids[k]! + v;
    } else {
      pc[q + 4] = pc[q + 4]! + (ev[o + 3] === -1 ? 0.45 : 0.2) * v;
      if (e.nGlints < 64) {
        const gq = e.nGlints * 5;
        e.glints[gq] = g.sx[k]!;
        e.glints[gq + 1] = g.sy[k]!;
        e.glints[gq + 2] = v;
        e.glints[gq + 3] = ev[o + 3] === -1 ? 0 : ev[o + 5]! > 0.7 ? 2 : 1;
        e.glints[gq + 4] = age;
        e.nGlints++;
      }
    }
  }
  for (let k = 0; k < N; k++) {
    const q = k * 8 + 4;
    const L = pc[q]!;
    if (L > 1.1) pc[q] = 1.1 + 0.9 * (1 - Math.exp(-(L - 1.1) / 0.9));
  }
  const sonie = src.sonie(t);
  e.ciel = 0.034 + 0.032 * Math.max(0, sonie) ** 1.3;
  let chute = 0;
  for (let i = 0; i + 1 < src.chutes.length; i += 2) {
    const d = t - src.chutes[i]!;
    if (d < 0 || d > 3 * bar) continue;
    chute = Math.max(chute, src.chutes[i + 1]! * Math.min(1, d / 0.03) * Math.exp(-d / (0.45 * bar)));
  }
  e.soleil = 0.14 * chute;
  e.airV = src.air(t);
  e.rayons = Math.min(1, Math.max(0.9 * e.soleil, ((0.45 * Math.max(0, e.airV - 0.6)) / 0.4) * sonie));
}

// ---- Rendering ---------------------------------------------------------------------

const FS_VITRAIL = `#version 300 es
precision highp float;
precision highp int;
uniform highp usampler2D uGeo;
uniform sampler2D uPiece;
uniform vec3 uAbs[24];
uniform vec2 uTaille;
uniform vec2 uRendu;
uniform float uCiel, uSoleil, uRayons, uAir, uT, uCs, uExpo;
out vec4 o;
float h21(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float bruit(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(h21(i), h21(i + vec2(1, 0)), f.x), mix(h21(i + vec2(0, 1)), h21(i + vec2(1, 1)), f.x), f.y);
}
void main() {
  vec2 px = vec2(gl_FragCoord.x, uRendu.y - gl_FragCoord.y) / uRendu * uTaille;
  ivec2 ip = clamp(ivec2(px), ivec2(0), ivec2(uTaille) - 1);
  uvec4 g = texelFetch(uGeo, ip, 0);
  int k = int(g.r) + int(g.g) * 256;
  float bis = float(g.a) / 8.0;
  vec4 a = texelFetch(uPiece, ivec2(k, 0), 0);
  vec4 b = texelFetch(uPiece, ivec2(k, 1), 0);
  int f = int(a.w + 0.5);
  vec3 ab = mix(uAbs[int(a.x + 0.5) * 2 + f], uAbs[int(a.y + 0.5) * 2 + f], a.z);
  vec2 q = px / max(uCs, 1.0);
  float marbre = 0.75 * bruit(q * 1.7 + float(k)) + 0.25 * bruit(q * 5.3);
  float stries = 0.08 * sin(q.x * 9.0 + bruit(q * 0.8) * 6.0);
  float bulle = step(0.985, h21(floor(px / 3.0))) * 0.25;
  float plomb = max(1.8, 0.045 * uCs);
  float bord = smoothstep(0.0, 3.0 * plomb, bis);
  float ep = b.w * (0.85 + 0.3 * marbre + stries - bulle) * mix(0.78, 1.0, bord);
  vec3 T = exp(-ab * ep);
  float yv = px.y / uTaille.y;
  vec2 c = px / uTaille - 0.5;
  float vign = 1.0 - 0.5 * dot(c, c);
  vec3 ciel = uCiel * vec3(0.92, 0.97, 1.08) * (1.35 - 0.7 * yv) * vign;
  vec2 arr = vec2(b.y, b.z);
  float chaud = 1.0;
  vec3 musique = vec3(1.0, 0.88, 0.72) * a.w * 0.0 + vec3(1.0, 0.86, 0.7) * b.x * 6.4 * chaud;
  vec3 soleil = uSoleil * vec3(1.0, 0.93, 0.8) * (1.6 - yv) * 6.0;
  vec3 lum = ciel + musique + soleil;
  if (uAir > 0.35) lum *= 1.0 + 0.06 * (uAir - 0.35) * sin(px.x * 0.05 + px.y * 0.11 - uT * 4.0);
  vec3 col = T * lum * uExpo;
  col *= mix(0.72, 1.0, bord);
  col += 0.04 * lum * (1.0 - smoothstep(plomb, plomb * 2.0, bis));
  col += uRayons * 0.25 * vec3(1.0, 0.95, 0.85) * (1.0 - yv) * step(0.985, h21(floor(px / 3.0) + floor(uT * 2.5)));
  float m = max(max(col.r, col.g), col.b);
  if (m > 1e-5) col *= (1.0 - exp(-1.1 * m)) / m;
  float l = dot(col, vec3(0.2126, 0.7152, 0.0722));
  col = mix(vec3(l), col, 0.78);
  col = mix(col, vec3(1.0, 0.93, 0.82) * max(m, 0.0), smoothstep(0.75, 1.0, m) * 0.3);
  if (bis < plomb) {
    float s = 0.035 + 0.02 * bruit(px * 0.2);
    col = vec3(s * 1.1, s * 0.85, s * 0.6) + col * smoothstep(0.9, 1.6, m) * 0.3;
  }
  col = mix(12.92 * col, 1.055 * pow(col, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, col));
  o = vec4(col, 1.0);
}`;

const PROGRAMME: SourcesProgramme = { nom: 'vitrail', vs: VS_PLEIN, fs: FS_VITRAIL };

function rendreGl(e: EtatVitrail, c: CanvasRenderingContext2D, g: Geo, a: ArgsVue<EtatVitrail>): boolean {
  if (e.perdu) return false;
  if (!e.gl)
    e.gl = serviceGl.inscrire('vitrail', {
      perdu: () => {
        // A lost context means the 2D rendering from then on.
        e.perdu = true;
        e.tex = { geo: null, piece: null, gen: -1, geoCle: '' };
      },
    });
  let fait = false;
  const ok = e.gl.peindre(c, 0, 0, g.w, g.H, (p) => {
    const gl = p.gl;
    const prog = p.programme(PROGRAMME);
    if (!prog) return;
    if (e.tex.gen !== p.generation) e.tex = { geo: gl.createTexture(), piece: gl.createTexture(), gen: p.generation, geoCle: '' };
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, e.tex.geo);
    if (e.tex.geoCle !== g.cle) {
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8UI, g.w, g.H, 0, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, g.carte);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      e.tex.geoCle = g.cle;
    }
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, e.tex.piece);
    const d = new Float32Array(g.N * 8);
    for (let k = 0; k < g.N; k++) {
      const s = k * 8;
      d.set([e.pieces[s]!, e.pieces[s + 1]!, e.pieces[s + 2]!, e.pieces[s + 3]!], k * 4);
      d.set([Math.min(3, e.pieces[s + 4]!), e.pieces[s + 5]!, e.pieces[s + 6]!, e.pieces[s + 7]! * (1.2 - 0.1 * g.phase[k]!)], (g.N + k) * 4);
    }
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, g.N, 2, 0, gl.RGBA, gl.FLOAT, d);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.useProgram(prog.prog);
    gl.uniform1i(prog.lieu('uGeo'), 0);
    gl.uniform1i(prog.lieu('uPiece'), 1);
    gl.uniform3fv(prog.lieu('uAbs'), e.abs);
    gl.uniform2f(prog.lieu('uTaille'), g.w, g.H);
    gl.uniform2f(prog.lieu('uRendu'), p.largeur, p.hauteur);
    gl.uniform1f(prog.lieu('uCiel'), e.ciel);
    gl.uniform1f(prog.lieu('uSoleil'), e.soleil);
    gl.uniform1f(prog.lieu('uRayons'), e.rayons);
    gl.uniform1f(prog.lieu('uAir'), e.airV);
    gl.uniform1f(prog.lieu('uT'), a.pos);
    gl.uniform1f(prog.lieu('uCs'), g.cs);
    gl.uniform1f(prog.lieu('uExpo'), EXPO);
    p.plein();
    gl.activeTexture(gl.TEXTURE0);
    fait = true;
  });
  return ok && fait;
}

function rendre2d(e: EtatVitrail, c: CanvasRenderingContext2D, g: Geo): void {
  const t = (e.image2d = toile(e.image2d, g.w, g.H));
  if (!e.pixels || e.pixels.width !== g.w || e.pixels.height !== g.H) e.pixels = t.c.createImageData(g.w, g.H);
  const im = e.pixels.data;
  // One colour per piece: transmission × light, tone-mapped, gamma 1/2.2.
  const coul = new Uint8Array(g.N * 3);
  for (let k = 0; k < g.N; k++) {
    const s = k * 8;
    const A = e.pieces[s]! | 0;
    const B = e.pieces[s + 1]! | 0;
    const m = e.pieces[s + 2]!;
    const f = e.pieces[s + 3]! | 0;
    // The same light as the GL rendering's (its sky taken at mid-height, the glass at its mean thickness).
    const ep = e.pieces[s + 7]! * (1.2 - 0.1 * g.phase[k]!);
    const lum = (e.ciel + 6.4 * Math.min(3, e.pieces[s + 4]!) + 6 * e.soleil) * EXPO;
    const ch = [0, 1, 2].map((q) => Math.exp(-ep * ((1 - m) * e.abs[(A * 2 + f) * 3 + q]! + m * e.abs[(B * 2 + f) * 3 + q]!)) * lum);
    const mx = Math.max(...ch, 1e-6);
    const k2 = (1 - Math.exp(-1.1 * mx)) / mx;
    const lin = ch.map((x) => x * k2);
    const l = 0.2126 * lin[0]! + 0.7152 * lin[1]! + 0.0722 * lin[2]!;
    for (let q = 0; q < 3; q++) coul[k * 3 + q] = Math.round(255 * Math.min(1, Math.max(0, l + 0.78 * (lin[q]! - l))) ** (1 / 2.2));
  }
  const plomb = Math.max(2, 0.07 * g.cs) / 2;
  const lim = Math.round(plomb * 8);
  const cr = g.carte;
  for (let i = 0, n = g.w * g.H; i < n; i++) {
    const o = i * 4;
    if (cr[o + 3]! < lim) {
      im[o] = 10;
      im[o + 1] = 7;
      im[o + 2] = 5;
    } else {
      const k = (cr[o]! + cr[o + 1]! * 256) * 3;
      im[o] = coul[k]!;
      im[o + 1] = coul[k + 1]!;
      im[o + 2] = coul[k + 2]!;
    }
    im[o + 3] = 255;
  }
  t.c.putImageData(e.pixels, 0, 0);
  c.drawImage(t.cv, 0, 0);
}

function reflets(e: EtatVitrail, c: CanvasRenderingContext2D, g: Geo): void {
  c.save();
  c.globalCompositeOperation = 'lighter';
  for (let i = 0; i < e.nGlints; i++) {
    const q = i * 5;
    const genre = e.glints[q + 3]!;
    const force = e.glints[q + 2]!;
    const taille = (genre === 0 ? 0.55 : genre === 2 ? 0.22 : 0.36) * g.cs * (0.6 + 0.6 * Math.min(1, force));
    const teinte = genre === 0 ? '#ffd9a8' : genre === 2 ? '#d8ecff' : '#fff2e0';
    const s = halo(e.sprites, teinte, Math.max(2, Math.round(taille)));
    c.globalAlpha = Math.min(1, Math.min(1.4, 1.25 * force));
    c.drawImage(s, e.glints[q]! - s.width / 2, e.glints[q + 1]! - s.height / 2);
    // The star's four thin rays.
    c.fillStyle = teinte;
    c.globalAlpha = Math.min(1, 0.6 * force);
    const l = taille * 1.6;
    const ep = Math.max(1, g.cs * 0.012);
    c.fillRect(e.glints[q]! - l, e.glints[q + 1]! - ep / 2, 2 * l, ep);
    c.fillRect(e.glints[q]! - ep / 2, e.glints[q + 1]! - l, ep, 2 * l);
  }
  c.restore();
}

export const VITRAIL = vue<EtatVitrail>({
  id: 'vitrail',
  cle: 'viz.l.vitrail',
  genre: 'scene',
  entrees: ['signal', 'spectre', 'analyse', 'notes'],
  regle: false,
  palette: [{ id: 'verres', cible: 'notes' }],
  icone: '<path d="M12 3c5 0 8 4 8 8v10H4V11c0-4 3-8 8-8z"/><path d="M12 3v18M4 12h16M7 6l5 6 5-6"/>',
  etat: creer,
  pas(a) {
    const e = a.etat;
    const piste = a.mus.rec ?? '';
    const an = analyses().piste();
    const t = a.pos + AVANCE_ANALYSE;
    if (!an || !an.couvre(t)) vtVif(e.vif, a.A, t, piste, a.mus.pan);
    void N_TD;
  },
  dessin(c, a) {
    const e = a.etat;
    const { s } = a;
    if (s.w < 2 || s.lanesH < 2) return;
    const g = geometrie(e, s.w, s.lanesH, s.dpr);
    const v = a.choix?.v ?? null;
    const cleAbs = v ? `${v.a}${v.b}${v.notes?.join('') ?? ''}` : '';
    if (cleAbs !== e.absCle || e.abs[0] === 0) {
      e.abs = absChoix(v);
      e.absCle = cleAbs;
    }
    const t = a.pos + AVANCE_ANALYSE;
    const an = analyses().piste();
    const src = an && an.couvre(t) ? sourcePiste(an) : vifCouvre(e.vif, t) ? sourceVif(e.vif) : REPOS;
    vtEtat(e, g, src, t);
    c.fillStyle = '#050404';
    c.fillRect(0, 0, s.w, s.lanesH);
    if (!rendreGl(e, c, g, a)) rendre2d(e, c, g);
    reflets(e, c, g);
  },
  fin(e) {
    e.gl?.rendre();
    e.gl = null;
    e.image2d = null;
    e.pixels = null;
  },
});

/** The note colours of the window, for the palette's defaults. */
export const NOTES_VITRAIL = notesVitrail();
void hexDeLch;

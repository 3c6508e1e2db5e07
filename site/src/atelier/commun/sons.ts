// The sound features a creation is drawn from: one record per frame (the
// spectrum on 128 log bands, the last samples, band levels, hits, tempo, the
// music measures), and the functions through which a layer reads its band,
// its hits and its spectrum. The record is computed by the renderer's feature
// step; this file holds its shape and the layers' reading of it.

import type { Calque } from './creation.ts';

/** Bands of the log spectrum, from `CV_F0` to `CV_F1` Hz. */
export const CV_N = 128;
export const CV_F0 = 30;
export const CV_F1 = 16000;
/** Samples kept of the last time-domain block. */
export const CV_ONDE = 1024;

export const CV_BANDS: Readonly<Record<string, readonly [number, number]>> = {
  all: [30, 16000],
  sub: [30, 80],
  bass: [30, 250],
  mid: [250, 4000],
  voice: [300, 3400],
  high: [4000, 16000],
  air: [10000, 16000],
};

/** Frequency of band position u (0..1). */
export const cvFreq = (u: number): number => CV_F0 * Math.pow(CV_F1 / CV_F0, u);
/** Fractional band index of a frequency, clamped to the bands. */
export const cvIdx = (f: number): number => Math.min(CV_N - 1, Math.max(0, (Math.log(Math.max(1e-9, f) / CV_F0) / Math.log(CV_F1 / CV_F0)) * (CV_N - 1)));

export interface CvMedia {
  /** The loaded track's record (its name, path), or null. */
  rec: { nom?: string; chemin?: string } | null;
  /** Play time and duration, s. */
  t: number;
  dur: number;
}

export interface CvF {
  spec: Float32Array;
  env: Float32Array;
  wave: Float32Array;
  waveR: Float32Array;
  /** One level per band of `CV_BANDS`, by its key. */
  lv: Record<string, number>;
  kick: number;
  hat: number;
  snare: number;
  att: number;
  lastKick: number;
  lastHat: number;
  lastSnare: number;
  lastAtt: number;
  bAvg: number;
  hAvg: number;
  snAvg: number;
  fAvg: number;
  prev: Float32Array;
  t: number;
  pt: number;
  dt: number;
  demo: boolean;
  kc: number;
  kr: number;
  ksS: number;
  krS: number;
  kt: number[];
  per: number;
  bc: number;
  prog: number;
  width: number;
  pan: number;
  bright: number;
  note: number;
  notePc: number;
  /** The probable key: '' until known, else its number written out ("0"…"11" major, "12"…"23" minor, as `chord`). */
  key: string;
  chord: number;
  chroma: Float32Array;
  push: number;
  ks: number;
  /** Short-term loudness (LUFS, 3 s), −Infinity when unknown. */
  lufs: number;
  med: CvMedia;
  studio: boolean;
  /** Set by the video export while it computes a frame: its own time and rate. */
  exp: { t: number; rate: number } | null;
}

export function cvNewF(): CvF {
  const lv: Record<string, number> = {};
  for (const k of Object.keys(CV_BANDS)) lv[k] = 0;
  return {
    spec: new Float32Array(CV_N),
    env: new Float32Array(CV_N).fill(0.55),
    wave: new Float32Array(CV_ONDE),
    waveR: new Float32Array(CV_ONDE),
    lv,
    kick: 0,
    hat: 0,
    snare: 0,
    att: 0,
    lastKick: -1e9,
    lastHat: -1e9,
    lastSnare: -1e9,
    lastAtt: -1e9,
    bAvg: 0,
    hAvg: 0,
    snAvg: 0,
    fAvg: 0,
    prev: new Float32Array(CV_N),
    t: 0,
    pt: 0,
    dt: 0,
    demo: true,
    kc: 0,
    kr: 0,
    ksS: 0,
    krS: 0,
    kt: [],
    per: 0.5,
    bc: 0,
    prog: 0,
    width: 0,
    pan: 0,
    bright: 0,
    note: 0,
    notePc: -1,
    key: '',
    chord: -1,
    chroma: new Float32Array(12),
    push: 0,
    ks: 1,
    lufs: -Infinity,
    med: { rec: null, t: 0, dur: 0 },
    studio: false,
    exp: null,
  };
}

/** A layer's own memory between frames (particles, histories, angles…), kept by the renderer per layer id. */
export type EtatCalque = Record<string, unknown> & { _t?: number; _hit?: number; _lis?: Float32Array; _pics?: Float32Array };

const num = (v: unknown, d: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : d);

/** The layer's threshold applied to a value in 0..1. */
export function cvGate(L: Calque, v: number): number {
  const thr = num(L.thr, 0);
  return thr > 0 ? Math.max(0, (v - thr) / (1 - thr)) : v;
}

/** The layer's level: its band's level through its threshold and sensitivity (at most 2). */
export function cvLvl(L: Calque, F: CvF): number {
  const b = typeof L.band === 'string' && Object.hasOwn(F.lv, L.band) ? L.band : 'all';
  return Math.min(2, cvGate(L, F.lv[b] ?? 0) * num(L.sens, 1));
}

/** The spectrum at u (0..1) within the layer's band, reversed when asked, through threshold and sensitivity (at most 1.5). */
export function cvSpecAt(L: Calque, F: CvF, u: number): number {
  const uu = L.rev === true ? 1 - u : u;
  const b = (typeof L.band === 'string' && CV_BANDS[L.band]) || CV_BANDS.all!;
  const i0 = cvIdx(b[0]);
  const i1 = cvIdx(b[1]);
  const x = i0 + Math.min(1, Math.max(0, uu)) * (i1 - i0);
  const a = Math.floor(x);
  const f = x - a;
  const v = (F.spec[a] ?? 0) * (1 - f) + (F.spec[Math.min(CV_N - 1, a + 1)] ?? 0) * f;
  return Math.min(1.5, cvGate(L, v) * num(L.sens, 1));
}

/** The layer's time step: since its last frame, 0..0.05 s (0.016 the first time). */
export function cvDt(S: EtatCalque, F: CvF): number {
  const dt = S._t === undefined ? 0.016 : Math.min(0.05, Math.max(0, F.t - S._t));
  S._t = F.t;
  return dt;
}

/**
 * The layer's smoothed spectrum of n points, sampled at (i + 0.5) ÷ n: a higher
 * value is approached by 65 % at once, a lower one decays by smooth^(60 dt).
 * With `pics`, falling peaks (0.5 per second) are kept in `S._pics`.
 */
export function cvSmooth(L: Calque, F: CvF, S: EtatCalque, n: number, smooth: number, dt: number): Float32Array {
  let a = S._lis;
  if (!a || a.length !== n) {
    a = new Float32Array(n);
    S._lis = a;
    S._pics = new Float32Array(n);
  }
  const p = S._pics!;
  const dec = Math.pow(Math.min(0.999, Math.max(0, smooth)), 60 * dt);
  for (let i = 0; i < n; i++) {
    const v = cvSpecAt(L, F, (i + 0.5) / n);
    const o = a[i]!;
    a[i] = v > o ? o + (v - o) * 0.65 : Math.max(v, o * dec);
    p[i] = Math.max(a[i]!, p[i]! - 0.5 * dt);
  }
  return a;
}

/** The falling peaks of the last `cvSmooth` (same length). */
export const cvPeaks = (S: EtatCalque): Float32Array => S._pics ?? new Float32Array(0);

/** The strength of the layer's hits (kick, snare, hi-hat or any attack), 0..1. */
export function cvHit(L: Calque, F: CvF): number {
  switch (L.trig) {
    case 'hat':
      return F.hat;
    case 'snare':
      return F.snare;
    case 'att':
      return F.att;
    default:
      return F.kick;
  }
}

function dernierCoup(L: Calque, F: CvF): number {
  switch (L.trig) {
    case 'hat':
      return F.lastHat;
    case 'snare':
      return F.lastSnare;
    case 'att':
      return F.lastAtt;
    default:
      return F.lastKick;
  }
}

/** True once per hit, while the hit is younger than 0.1 s, for this layer (its state remembers the hit it saw). */
export function cvNewHit(L: Calque, F: CvF, S: EtatCalque): boolean {
  const tc = dernierCoup(L, F);
  if (tc === S._hit || F.t - tc > 0.1 || F.t < tc) return false;
  S._hit = tc;
  return true;
}

/** Soft noise for veils, smoke and plasma, about −1..1. */
export function cvNoise(x: number, y: number, t: number): number {
  return (
    (Math.sin(1.7 * x + 0.9 * t + Math.sin(1.3 * y - 0.6 * t)) +
      Math.sin(2.3 * y - 0.7 * t + Math.sin(0.8 * x + 0.4 * t)) +
      Math.sin(1.1 * (x + y) + 1.3 * t)) /
    3
  );
}

function hexRgb(c: unknown): [number, number, number] {
  const s = typeof c === 'string' ? c : '#ffffff';
  const m = /^#?([0-9a-f]{6})$/i.exec(s);
  const v = m ? parseInt(m[1]!, 16) : 0xffffff;
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

/** The layer's colour at u (0..1): rainbow, its first colour, or the mix of its two colours. */
export function cvCol(L: Calque, u: number, alpha = 1): string {
  const a = alpha >= 1 ? '' : `,${Math.max(0, alpha).toFixed(3)}`;
  if (L.cmode === 'rainbow') {
    const h = (((u * 360 * num(L.span, 1)) % 360) + 360) % 360;
    return a ? `hsla(${h.toFixed(1)},95%,62%${a})` : `hsl(${h.toFixed(1)},95%,62%)`;
  }
  const c1 = hexRgb(L.c1);
  if (L.cmode === 'one') return a ? `rgba(${c1[0]},${c1[1]},${c1[2]}${a})` : `rgb(${c1[0]},${c1[1]},${c1[2]})`;
  const c2 = hexRgb(L.c2);
  const k = Math.min(1, Math.max(0, u));
  const r = Math.round(c1[0] + (c2[0] - c1[0]) * k);
  const g = Math.round(c1[1] + (c2[1] - c1[1]) * k);
  const b = Math.round(c1[2] + (c2[2] - c1[2]) * k);
  return a ? `rgba(${r},${g},${b}${a})` : `rgb(${r},${g},${b})`;
}

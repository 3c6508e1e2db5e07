// The reactivity layer: the sound turned into events and envelopes for the
// scenes (track dynamics, volume, kicks, onsets, per-band punch). Each measure
// compares the sound with the track's own recent history, so a quiet piano
// piece and a loud electronic track both move the scenes. Times are ms of the
// page clock; `dt` is counted in frames of 60 Hz.

import { bandDb, dbN, N_TD, type Trame } from './trame.ts';

export interface Reactivite {
  dt: number;
  lastFeel: number;
  kick: number;
  boom: boolean;
  boomN: number;
  coolUntil: number;
  pend: { lv: number; base: number; t: number; z: number } | null;
  lbAvg: number;
  lbVar: number;
  lbH: [number, number][];
  lbPrev: number;
  rAvg: number;
  bass: number;
  bassAvg: number;
  bDom: number;
  bDomC: number;
  lRef: number;
  loud: number;
  hit: number;
  hAvg: number;
  hp: number;
  ho: number;
  hoN: number;
  boomT: number;
  mo: number;
  mp: number;
}

export function creerReactivite(): Reactivite {
  return {
    dt: 1,
    lastFeel: 0,
    kick: 0,
    boom: false,
    boomN: 0,
    coolUntil: 0,
    pend: null,
    lbAvg: NaN,
    lbVar: 0.002,
    lbH: [],
    lbPrev: NaN,
    rAvg: 0.02,
    bass: 0,
    bassAvg: 0,
    bDom: 0,
    bDomC: 0,
    lRef: NaN,
    loud: 0,
    hit: 0,
    hAvg: NaN,
    hp: 0,
    ho: 0,
    hoN: 0,
    boomT: 0,
    mo: 0,
    mp: 0,
  };
}

/** What `feel` reads of the music measures: the loudness record's block count and its M and I, LUFS. */
export interface SonieLue {
  nb: number;
  M: number;
  I: number;
}

export const clamp01 = (x: number): number => Math.min(1, Math.max(0, x));

/** 0 below a, 1 above b, smoothstep between. */
export function smooth01(a: number, b: number, x: number): number {
  const t = clamp01((x - a) / (b - a));
  return t * t * (3 - 2 * t);
}

/** The frequency at position u of the scenes' shared axis: lows 38 %, mids 47 %, highs 15 %. */
export function fAt(u: number): number {
  const v = clamp01(u);
  if (v < 0.38) return 30 * (250 / 30) ** (v / 0.38);
  if (v < 0.85) return 250 * 16 ** ((v - 0.38) / 0.47);
  return 4000 * 4 ** ((v - 0.85) / 0.15);
}

const FENETRE_TD = 1024;
const AMORCE_TD = 384;

/** Energy of the one-pole low-passed mix (k = 2π × 150 / rate) over the last 1,024 samples, 0..1. */
function basses(A: Trame): number {
  const k = (2 * Math.PI * 150) / A.sr;
  let y = 0;
  let e = 0;
  for (let i = N_TD - FENETRE_TD - AMORCE_TD; i < N_TD; i++) {
    y += k * ((A.tdL[i]! + A.tdR[i]!) * 0.5 - y);
    if (i >= N_TD - FENETRE_TD) e += y * y;
  }
  return clamp01((10 * Math.log10(e / FENETRE_TD + 1e-12) + 54) / 48);
}

/** 0..1 level of the band lo..hi Hz from the time-domain samples (hi 0: no upper limit). */
export function tdBand(A: Trame, lo: number, hi: number): number {
  const kb = hi > 0 ? Math.min(1, (2 * Math.PI * hi) / A.sr) : 1;
  const ka = (2 * Math.PI * lo) / A.sr;
  let yb = 0;
  let ya = 0;
  let ya2 = 0;
  let e = 0;
  for (let i = N_TD - FENETRE_TD - AMORCE_TD; i < N_TD; i++) {
    yb += kb * ((A.tdL[i]! + A.tdR[i]!) * 0.5 - yb);
    ya += ka * (yb - ya);
    const h = yb - ya;
    ya2 += ka * (h - ya2);
    const y = h - ya2;
    if (i >= N_TD - FENETRE_TD) e += y * y;
  }
  return clamp01((10 * Math.log10(e / FENETRE_TD + 1e-12) + 70) / 60);
}

/** Keeps the last entries of a [time, level] history: the oldest go while more than two remain and the second is 33 ms old. */
function elaguer(h: [number, number][], now: number): void {
  while (h.length > 2 && now - h[1]![0] >= 33) h.shift();
}

/**
 * Updates the track dynamics, the volume and the kick detector of `P` at `now`.
 * A kick candidate must hold for 30 ms (not fall below 45 % of its rise) and
 * have more lows than low mids before it counts; none within 190 ms of the last.
 */
export function feel(A: Trame, P: Reactivite, now: number, lu: SonieLue | null): void {
  const sr = A.sr;
  let somme = 0;
  let mx = 0;
  for (let i = 0; i < 16; i++) {
    const d = dbN(bandDb(A.freq, sr, 40 * 400 ** (i / 16), 40 * 400 ** ((i + 1) / 16)));
    somme += d;
    if (d > mx) mx = d;
  }
  const e = somme / 16;
  A.dTop = Number.isNaN(A.dTop) ? mx : Math.max(mx, A.dTop - 0.00015);
  A.eAvg = Number.isNaN(A.eAvg) ? e : 0.994 * A.eAvg + 0.006 * e;
  A.ePk = Math.max(e, 0.997 * A.ePk);
  A.e = e;

  const lb = basses(A);
  P.bass = lb;
  const dt = P.lastFeel > 0 ? Math.min(4, Math.max(0.25, (now - P.lastFeel) / 16.7)) : 1;
  P.lastFeel = now;
  P.dt = dt;
  const ema = (k: number): number => 1 - k ** dt;

  const prev = Number.isNaN(P.lbAvg) ? lb : P.lbAvg;
  P.lbAvg = prev + (lb - prev) * ema(0.97);
  P.bassAvg = P.lbAvg;
  const dv = lb - prev;
  P.lbVar += (dv * dv - P.lbVar) * ema(0.985);
  const z = dv / Math.sqrt(P.lbVar + 1e-5);

  P.lbH.push([now, lb]);
  elaguer(P.lbH, now);
  const ago = P.lbH[0]![1];
  const rise2 = lb - ago;
  const rise = Number.isNaN(P.lbPrev) ? 0 : lb - P.lbPrev;
  P.lbPrev = lb;
  P.rAvg += (Math.max(0, rise2) - P.rAvg) * ema(0.96);

  P.kick = Math.min(1.6, Math.max(P.kick * 0.87 ** dt, z / 2.4, (rise * 9) / dt));

  const refroidi = now >= P.coolUntil;
  const candidat = refroidi && rise2 > Math.max(0.06, 1.4 * P.rAvg) && lb > P.lbAvg + 0.05 && lb > 0.25;
  P.bDom = bandDb(A.freq, sr, 35, 120) - bandDb(A.freq, sr, 250, 800);
  let boom = false;
  let zBoom = z;
  const pend = P.pend;
  if (pend) {
    if (lb - pend.base < 0.45 * (pend.lv - pend.base)) P.pend = null;
    else if (now - pend.t >= 30) {
      P.bDomC = (tdBand(A, 35, 120) - tdBand(A, 250, 800)) * 60;
      if (refroidi && (P.bDom > -8 || P.bDomC > 8)) {
        boom = true;
        zBoom = pend.z;
      }
      P.pend = null;
    }
  }
  if (!P.pend && !boom && candidat) P.pend = { lv: lb, base: ago, t: now, z };
  P.boom = boom;
  if (boom) {
    P.coolUntil = now + 190;
    P.boomN++;
    P.kick = Math.max(P.kick, 0.8 + Math.min(0.6, (zBoom - 1.5) * 0.25));
  }

  P.lRef = Number.isNaN(P.lRef) ? e : Math.max(e, P.lRef - 0.00018);
  const rel = clamp01((e - (P.lRef - 0.3)) / 0.3);
  const abs = clamp01((e - (Math.max(P.lRef, 0.5) - 0.3)) / 0.3);
  const ancien = 0.45 * rel + 0.55 * abs;
  let vol = ancien;
  if (lu && lu.nb >= 4 && Number.isFinite(lu.M)) {
    const I = Number.isFinite(lu.I) ? lu.I : lu.M;
    vol = 0.5 * ancien + 0.5 * clamp01((lu.M - I + 18) / 22) * smooth01(-60, -45, lu.M);
  }
  P.loud = 0.9 * P.loud + 0.1 * vol ** 1.2;
  P.hit = boom ? Math.max(P.hit, Math.min(1.3, (0.6 + 0.45 * P.kick) * (0.45 + 0.55 * P.loud))) : P.hit * 0.88 ** dt;
}

interface EtatOnset {
  h: [number, number][];
  avg: number;
  rAvg: number;
  t: number;
  pend: { lv: number; base: number; t: number } | null;
}

/** The strength (0..1) of an onset of `lv` confirmed at this step under `tag`, else 0; none within `minGap` ms of the last. */
export function onsetTD(A: Trame, P: Reactivite, tag: string, lv: number, minGap: number, now: number): number {
  let s = A.np.get(tag) as EtatOnset | undefined;
  if (!s) {
    s = { h: [], avg: lv, rAvg: 0.02, t: 0, pend: null };
    A.np.set(tag, s);
  }
  s.h.push([now, lv]);
  elaguer(s.h, now);
  const ago = s.h[0]![1];
  const rise = lv - ago;
  s.avg += (lv - s.avg) * (1 - 0.97 ** P.dt);
  s.rAvg += (Math.max(0, rise) - s.rAvg) * (1 - 0.96 ** P.dt);
  if (s.pend) {
    const p = s.pend;
    if (lv - p.base < 0.45 * (p.lv - p.base)) s.pend = null;
    else if (now - p.t >= 30) {
      s.pend = null;
      s.t = now;
      return Math.min(1, (p.lv - p.base) * 4) * (0.4 + 0.6 * P.loud);
    }
    return 0;
  }
  if (now - s.t > minGap && rise > Math.max(0.07, 1.6 * s.rAvg) && lv > s.avg + 0.05 && lv > 0.3) s.pend = { lv, base: ago, t: now };
  return 0;
}

/** v against band i's slow average and peak under `tag`, 0..1. */
export function bandPunch(A: Trame, tag: string, i: number, v: number): number {
  const cle = `${tag}#${i}`;
  let s = A.np.get(cle) as { a: number; p: number } | undefined;
  if (!s) {
    s = { a: v, p: v };
    A.np.set(cle, s);
  }
  s.a = 0.993 * s.a + 0.007 * v;
  s.p = Math.max(v, 0.997 * s.p);
  const lo = 0.9 * s.a;
  const hi = Math.max(lo + 0.1, s.p);
  return clamp01((v - lo) / (hi - lo)) ** 1.15;
}

/** v against band i's recent maximum (about 1 dB a second of memory), shaped by gamma and attenuated towards high positions u. */
export function dynb(A: Trame, tag: string, i: number, v: number, gamma: number, u: number): number {
  const cle = `${tag}#${i}`;
  let r = A.np.get(cle) as number | undefined;
  r = r === undefined ? v : Math.max(v, r - 0.00018);
  A.np.set(cle, r);
  const ref = Math.max(r, 0.7 - 0.25 * u);
  const x = clamp01((v - (ref - 0.36)) / 0.36);
  return x ** gamma * (1 - 0.4 * smooth01(0.4, 0.95, u));
}

export interface Couche {
  v: number;
  x: number;
  flux: number;
}

/** Level, reaction and rise of the range f0..f1 Hz split into n logarithmic sub-bands, under `tag`. */
export function layer(A: Trame, tag: string, f0: number, f1: number, n: number, sortie?: Couche): Couche {
  let v = 0;
  for (let i = 0; i < n; i++) v += dbN(bandDb(A.freq, A.sr, f0 * (f1 / f0) ** (i / n), f0 * (f1 / f0) ** ((i + 1) / n)));
  v /= n;
  let s = A.np.get(tag) as { a: number; p: number; prev: number; s: number } | undefined;
  if (!s) {
    s = { a: v, p: v, prev: v, s: 0 };
    A.np.set(tag, s);
  }
  s.a = 0.975 * s.a + 0.025 * v;
  s.p = Math.max(v, s.p - 0.0002);
  const niveau = clamp01((v - (s.p - 0.3)) / 0.3);
  const change = clamp01((v - s.a) / 0.07);
  const flux = Math.max(0, v - s.prev);
  s.prev = v;
  s.s = Math.max(0.55 * niveau * niveau + 0.45 * change, 0.9 * s.s);
  const r = sortie ?? { v: 0, x: 0, flux: 0 };
  r.v = v;
  r.x = s.s;
  r.flux = flux;
  return r;
}

/** High hits (`hp`, `ho`) and mid attacks (`mo`, `mp`) of this step; runs after `feel`. */
export function hitsHM(A: Trame, P: Reactivite, now: number): void {
  const h = tdBand(A, 6000, 0);
  P.hAvg = Number.isNaN(P.hAvg) ? h : P.hAvg + (h - P.hAvg) * (1 - 0.97 ** P.dt);
  P.hp = Math.max(P.hp * 0.78 ** P.dt, clamp01((h - P.hAvg) / 0.14) * smooth01(0.25, 0.4, h));
  P.ho = onsetTD(A, P, 'xHo', h, 60, now);
  if (P.ho > 0.03) P.hoN++;
  else P.ho = 0;
  if (P.boom) P.boomT = now;
  const om = onsetTD(A, P, 'xMo', tdBand(A, 250, 3500), 120, now);
  const medium = bandDb(A.freq, A.sr, 400, 3000) - bandDb(A.freq, A.sr, 6000, 14000) > 0;
  P.mo = om > 0.03 && medium && now - P.boomT > 90 ? Math.min(1, 0.5 + 1.3 * om) : 0;
  P.mp = Math.max(P.mp * 0.9 ** P.dt, P.mo);
}

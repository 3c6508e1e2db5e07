// Reading a whole-track analysis result: what it covers, its musical time at an instant, window
// results moved into track time, the note reader's notes merged into its events, and the BPM
// shown in the track information line.

import type { Note } from '../../commun/notes.ts';
import type { ResultatPiste } from './analyse.ts';

/** Bar length without a clear pulse, s. */
export const BARRE_FIXE = 2.6;
/** Clarity under which a detected BPM is not shown. */
export const BPM_NET = 0.1;

const pulsationClaire = (r: ResultatPiste) => r.beats.length >= 8 && r.conf >= 0.3;

/** True when t ≥ `deb` and (the result is final, or t < its end − 0.3 s). */
export function vtCouvreR(r: ResultatPiste | null, t: number): boolean {
  if (!r) return false;
  if (t < (r.deb ?? 0)) return false;
  return r.fin === 1 || t < (r.couv ?? r.dur) - 0.3;
}

/** Index of the last beat at or before t, −1 before the first. */
export function vtBeatIdx(r: ResultatPiste, t: number): number {
  const b = r.beats;
  let lo = 0,
    hi = b.length - 1,
    i = -1;
  while (lo <= hi) {
    const m = (lo + hi) >> 1;
    if (b[m]! <= t) ((i = m), (lo = m + 1));
    else hi = m - 1;
  }
  return i;
}

/** Position in the bar at t, 0..1. */
export function vtPhase(r: ResultatPiste, t: number): number {
  if (!pulsationClaire(r)) {
    const p = (t % BARRE_FIXE) / BARRE_FIXE;
    return p < 0 ? p + 1 : p;
  }
  const b = r.beats,
    n = b.length;
  let idx: number, frac: number;
  if (t < b[0]!) {
    const d = b[1]! - b[0]!;
    const k = Math.floor((t - b[0]!) / d);
    idx = k;
    frac = (t - b[0]! - k * d) / d;
  } else if (t >= b[n - 1]!) {
    const d = b[n - 1]! - b[n - 2]!;
    const k = Math.floor((t - b[n - 1]!) / d);
    idx = n - 1 + k;
    frac = (t - b[n - 1]! - k * d) / d;
  } else {
    idx = vtBeatIdx(r, t);
    frac = (t - b[idx]!) / (b[idx + 1]! - b[idx]!);
  }
  const m = r.mes || 4;
  const pos = (((idx - r.bar0) % m) + m) % m;
  return (pos + Math.min(0.999, Math.max(0, frac))) / m;
}

/** Bar length at t: the current beat interval × beats per bar, 2.6 s without a clear pulse. */
export function vtBarDur(r: ResultatPiste, t: number): number {
  if (!pulsationClaire(r)) return BARRE_FIXE;
  const b = r.beats,
    n = b.length;
  const i = Math.min(n - 2, Math.max(0, vtBeatIdx(r, t)));
  return (b[i + 1]! - b[i]!) * (r.mes || 4);
}

/** The arrays of a result that hold values per frame: their rate and values per frame. */
const PAR_TRAME: [keyof ResultatPiste, 'long' | 'court' | 'demi' | 'image', number][] = [
  ['loud', 'long', 1],
  ['air', 'long', 1],
  ['low', 'long', 1],
  ['sal', 'long', 81],
  ['od', 'court', 1],
  ['par', 'demi', 1],
  ['sg', 'image', 72],
  ['sgE', 'image', 1],
  ['sgL', 'image', 72],
  ['sgN', 'image', 72],
  ['sgK', 'image', 3],
  ['sv', 'image', 108],
];

function precede<T extends Float32Array | Uint8Array>(v: T, n: number): T {
  const C = v.constructor as new (n: number) => T;
  const o = new C(v.length + n);
  o.set(v, n);
  return o;
}

/** A window result starting at a > 0 moved into track time (in place); `durTot` the track's duration. */
export function vtDecale(r: ResultatPiste, a: number, durTot: number): ResultatPiste {
  const duree = r.dur;
  if (a > 0) {
    for (let i = 0; i < r.ev.length; i += 8) r.ev[i] = r.ev[i]! + a;
    for (let i = 0; i < r.sn.length; i += 4) r.sn[i] = r.sn[i]! + a;
    for (let i = 0; i < r.beats.length; i++) r.beats[i] = r.beats[i]! + a;
    for (let i = 0; i < r.drops.length; i += 2) r.drops[i] = r.drops[i]! + a;
    const taux = { long: r.fpsC, court: r.odHz, demi: 2, image: r.sgFps };
    const rec = r as unknown as Record<string, Float32Array | Uint8Array>;
    for (const [cle, genre, par] of PAR_TRAME) {
      const v = rec[cle as string];
      if (v) rec[cle as string] = precede(v, Math.round(a * taux[genre]) * par);
    }
  }
  r.couv = a + duree;
  r.deb = a > 0 ? a + 8 : 0;
  r.a = a;
  r.dur = Math.max(r.couv, durTot);
  return r;
}

/** The reader's notes of a track: what it read, and how far. */
export interface NotesLues {
  notes: readonly Note[];
  /** Share read, 0..1 (1 only when everything was read). */
  fait: number;
  /** Frames of the track at 86.13 per second. */
  trames: number;
  long: boolean;
  tok: number;
}

export interface Fusion {
  ev: Float32Array;
  en: Uint8Array;
  eo: Int32Array;
  ec: Int32Array;
  /** Read time the merge was made for, and the state it was made in. */
  lu: number;
  tok: number;
  fini: boolean;
}

const hauteur = (p: number) => Math.min(1, Math.max(0, (p - 33) / 63));

/**
 * The events for the scene that reads the note reader's notes: analysis notes before the read
 * time replaced by the reader's, hits on a reader's note dropped (unless a low hit with a bass
 * jump over 0.4). Null when the reader has read nothing of this (not long) track.
 */
export function vtFusion(r: ResultatPiste, L: NotesLues | null): Fusion | null {
  if (!L || L.long || !(L.fait > 0)) return null;
  const lu = (L.fait * L.trames) / 86.1328125;
  const departs = L.notes.map((n) => n[0]).sort((x, y) => x - y);
  const proche = (t: number) => {
    let lo = 0,
      hi = departs.length;
    while (lo < hi) {
      const m = (lo + hi) >> 1;
      if (departs[m]! < t - 0.04) lo = m + 1;
      else hi = m;
    }
    return lo < departs.length && departs[lo]! <= t + 0.04;
  };
  type E = { e: number[]; env: Uint8Array | null };
  const sortie: E[] = [];
  const n = r.ev.length / 8;
  for (let i = 0; i < n; i++) {
    const e = Array.from(r.ev.subarray(i * 8, i * 8 + 8));
    const genre = e[2]!;
    if (genre !== 1 && e[0]! < lu) continue;
    if (genre === 1) {
      const touche = e[0]! < lu ? proche(e[0]!) : r.hn[i] === 1;
      if (touche && !(e[3] === -1 && r.hs[i]! > 0.4)) continue;
    }
    const o = r.eo[i]!;
    sortie.push({ e, env: o >= 0 ? r.en.subarray(o, o + r.ec[i]!) : null });
  }
  const fps = r.fpsC,
    np = r.salNP,
    p0 = r.salP0;
  const nL = r.loud.length;
  const salDe = (t: number, p: number) => {
    const f = Math.round(t * fps);
    const q = p - p0;
    if (q < 0 || q >= np || f < 0 || f >= nL) return 0;
    return r.sal[f * np + q]!;
  };
  const odF = r.od.length > 0;
  for (const note of L.notes) {
    const [t, p, d, s] = note;
    const tenue = note.length > 4;
    let force = (tenue ? 0.7 * Math.min(1, 2 * s) : 0.25 + 0.75 * Math.min(1, s)) * (0.55 + 0.45 * (r.loud[Math.round((t + 0.05) * fps)] ?? 0));
    if (!tenue && odF) {
      const c = Math.round(t * r.odHz);
      let mx = 0;
      for (let g = c - 2; g <= c + 3; g++) if (g >= 0 && g < r.od.length) mx = Math.max(mx, r.od[g]!);
      let sm = 0;
      for (const o of L.notes) if (Math.abs(o[0] - t) <= 0.03) sm = Math.max(sm, salDe(o[0], o[1]));
      const moi = salDe(t, p);
      force = Math.min(1, (mx / 128) ** 0.7) * Math.max(0.05, sm > 0 ? moi / sm : 0) ** 0.6 * (0.6 + 0.4 * Math.min(1, s));
    }
    const parole = (r.par[Math.floor(t * 2)] ?? 0) & 1;
    if (parole) {
      sortie.push({ e: [t, Math.min(d, 0.4), 2, p, force / 2, hauteur(p), 0, 0.012], env: null });
      continue;
    }
    const k = Math.max(1, Math.min(1300, Math.ceil((d * fps) / 2)));
    const env = new Uint8Array(k);
    let m = 0;
    const brut = new Float64Array(k);
    for (let i = 0; i < k; i++) {
      const tt = t + (2 * i) / fps;
      brut[i] = salDe(tt, p) + 0.5 * salDe(tt, p + 12);
      m = Math.max(m, brut[i]!);
    }
    if (m > 0) for (let i = 0; i < k; i++) env[i] = Math.round((255 * brut[i]!) / m);
    sortie.push({ e: [t, d, 0, p, force, hauteur(p), 0, tenue ? Math.min(0.45, 0.3 * d) : 0.012], env });
  }
  sortie.sort((x, y) => x.e[0]! - y.e[0]!);
  const ev = new Float32Array(sortie.length * 8),
    eo = new Int32Array(sortie.length).fill(-1),
    ec = new Int32Array(sortie.length);
  let total = 0;
  for (const s of sortie) total += s.env ? s.env.length : 0;
  const en = new Uint8Array(total);
  let o = 0;
  sortie.forEach((s, i) => {
    ev.set(s.e, i * 8);
    if (s.env) {
      eo[i] = o;
      ec[i] = s.env.length;
      en.set(s.env, o);
      o += s.env.length;
    }
  });
  return { ev, en, eo, ec, lu, tok: L.tok, fini: L.fait >= 1 };
}

/** Whether a merge made earlier must be made again for the reader's present state. */
export function fusionPerimee(f: Fusion | null, L: NotesLues, tSon: number): boolean {
  if (!f) return true;
  if (f.tok !== L.tok || f.fini !== L.fait >= 1) return true;
  const lu = (L.fait * L.trames) / 86.1328125;
  if (lu === f.lu) return false;
  // While the track is not fully read, merged again only once the sound nears the merged end.
  return L.fait >= 1 || tSon >= f.lu - 4;
}

/** The BPM value as shown: an integer when within 0.15 of one, else one decimal. */
export function valeurBpm(bpm: number): number {
  const r = Math.round(bpm);
  return Math.abs(bpm - r) <= 0.15 ? r : Math.round(bpm * 10) / 10;
}

/** The BPM to show for a track: its tag when above 0, else a clear detected one of a final result; null for none. */
export function bpmAffichage(tag: number | null, r: ResultatPiste | null): { bpm: number; ecrit: boolean } | null {
  if (tag !== null && tag > 0) return { bpm: valeurBpm(tag), ecrit: true };
  if (r && r.fin === 1 && r.bpmA > 0 && r.bpmC >= BPM_NET) return { bpm: valeurBpm(r.bpmA), ecrit: false };
  return null;
}

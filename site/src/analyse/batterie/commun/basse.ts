// The bass line of a track: pitch candidates per bass frame (43.066 per second) from the
// sound low-passed at 1 kHz and kept one sample in 8, a Viterbi path over them that ignores
// the kicks, and its notes with their onsets.

import { fft, puissancesTrame } from '../../commun/spectre.ts';
import { percentile } from '../../commun/spectre.ts';
import { filtrer, FPS_E, s01, section, type Energies } from './energies.ts';
import type { Attaque } from './frappes.ts';

const SR_B = 22050 / 8; // 2,756.25 Hz
const FEN = 512,
  NFFT = 2048,
  PAS_B = 64;
export const FPS_B = SR_B / PAS_B; // 43.066
const NC = 130; // MIDI 21 to 64 in thirds of a semitone
const NCAND = 6;

export interface Candidats {
  n: number;
  p: Float64Array; // n × 6 pitch (fractional MIDI), NaN for none
  clarte: Float64Array;
  energie: Float64Array; // dB
  faiblesse: Float64Array; // dB of the fundamental under the strongest of harmonics 2 to 4
  dominance: Float64Array; // n: SL − all, dB, averaged over ±0.1 s
  sl: Float64Array; // n: SL energy over the bass frame, dB
}

export interface Basse {
  t0: number;
  fps: number;
  n: number;
  p: Float32Array;
  niv: Float32Array;
  ot: Float32Array;
  os: Float32Array;
  op: Float32Array;
  ol: Float32Array;
  bd: Float32Array;
}

const hz = (m: number) => 440 * 2 ** ((m - 69) / 12);

/** Pitch candidates per bass frame (`sgBasse`). */
export function sgBasse(x: ArrayLike<number>, e: Energies): Candidats {
  const b = section('bas', 1000, 22050);
  const y = filtrer(x, [b, b, b, b]);
  const m = Math.floor(y.length / 8);
  const d = new Float64Array(m);
  for (let i = 0; i < m; i++) d[i] = y[8 * i]!;
  const n = m > 0 ? Math.floor(m / PAS_B) + 1 : 0;
  const fen = new Float64Array(NFFT);
  for (let i = 0; i < FEN; i++) fen[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / FEN);
  const f = fft(NFFT);
  const haut = Math.min(NFFT / 2, Math.ceil((hz(64) * 5 * 1.05 * NFFT) / SR_B) + 12);
  const pw = new Float64Array(NFFT / 2 + 1),
    mag = new Float64Array(haut + 1),
    bl = new Float64Array(haut + 1);
  const r12 = Math.round((12 * NFFT) / SR_B);
  const P = new Float64Array(n * NCAND).fill(NaN),
    C = new Float64Array(n * NCAND),
    E = new Float64Array(n * NCAND),
    W = new Float64Array(n * NCAND);
  const somme = new Float64Array(NC);
  const brut = (fq: number, s: Float64Array) => {
    const k = (fq * NFFT) / SR_B;
    const i = Math.floor(k);
    if (i < 0 || i + 1 > haut) return 0;
    return s[i]! + (s[i + 1]! - s[i]!) * (k - i);
  };
  const toutes = new Float64Array(n * NC);
  const H = [1, 0.85, 0.7, 0.55, 0.45];
  const SOUS: readonly [number, number][] = [
    [0.5, 0.8],
    [1.5, 0.7],
    [2.5, 0.5],
    [1 / 3, 0.6],
    [2 / 3, 0.6],
    [4 / 3, 0.5],
    [5 / 3, 0.4],
  ];
  const f0s = Array.from({ length: NC }, (_, c) => hz(21 + c / 3));
  const brutes = new Float64Array(n * NCAND); // raw sums of the kept maxima
  for (let t = 0; t < n; t++) {
    // The window starts 256 samples before the frame's centre; the padding follows it.
    puissancesTrame(d, t * PAS_B - FEN / 2, fen, f, haut, pw);
    for (let k = 0; k <= haut; k++) mag[k] = Math.sqrt(pw[k]!);
    let acc = 0;
    for (let k = 0; k <= Math.min(haut, r12); k++) acc += mag[k]!;
    for (let k = 0; k <= haut; k++) {
      const a = Math.max(0, k - r12),
        z = Math.min(haut, k + r12);
      if (k > 0) {
        if (k + r12 <= haut) acc += mag[k + r12]!;
        if (k - r12 - 1 >= 0) acc -= mag[k - r12 - 1]!;
      }
      bl[k] = mag[k]! / (acc / (z - a + 1) + 1e-9);
    }
    for (let c = 0; c < NC; c++) {
      const f0 = f0s[c]!;
      let v = 0;
      for (let j = 0; j < 5; j++) v += H[j]! * brut(f0 * (j + 1), bl);
      let moins = 0;
      for (const [r, w] of SOUS) if (f0 * r >= 22) moins += w * brut(f0 * r, bl);
      somme[c] = v - 0.5 * moins;
      toutes[t * NC + c] = somme[c]!;
    }
    const maxima: number[] = [];
    for (let c = 1; c < NC - 1; c++) if (somme[c]! > somme[c - 1]! && somme[c]! >= somme[c + 1]!) maxima.push(c);
    maxima.sort((x, y) => somme[y]! - somme[x]!);
    for (let j = 0; j < Math.min(NCAND, maxima.length); j++) {
      const c = maxima[j]!;
      const a = somme[c - 1]!,
        b = somme[c]!,
        z = somme[c + 1]!;
      const den = a - 2 * b + z;
      const off = den < 0 ? Math.max(-0.5, Math.min(0.5, (0.5 * (a - z)) / den)) : 0;
      const pitch = 21 + (c + off) / 3;
      const f1 = hz(pitch);
      let en = 0;
      const hdb: number[] = [];
      for (let k = 1; k <= 4; k++) {
        const v = brut(f1 * k, pw);
        en += v;
        hdb.push(10 * Math.log10(v + 1e-12));
      }
      const o = t * NCAND + j;
      P[o] = pitch;
      brutes[o] = b - 0.25 * (a - z) * off;
      E[o] = 10 * Math.log10(en + 1e-12);
      W[o] = hdb[0]! - Math.max(hdb[1]!, hdb[2]!, hdb[3]!);
    }
  }
  const med = Math.max(1e-6, percentile(toutes, 50));
  for (let o = 0; o < n * NCAND; o++) {
    C[o] = brutes[o]! / med;
    if (C[o]! < 0.3) P[o] = NaN;
  }
  // Dominance and SL per bass frame from the energy frames (8 per bass frame).
  const dom = new Float64Array(n),
    sl = new Float64Array(n);
  const r = Math.round(0.1 * FPS_B);
  const brutDom = new Float64Array(n);
  for (let t = 0; t < n; t++) {
    const g = Math.min(e.n - 1, Math.max(0, Math.round((t / FPS_B) * FPS_E - 0.5)));
    brutDom[t] = e.n > 0 ? e.SL[g]! - e.tout[g]! : 0;
    let s = 0,
      c = 0;
    for (let k = g - 4; k < g + 4; k++) if (k >= 0 && k < e.n) ((s += 10 ** (e.SL[k]! / 10)), c++);
    sl[t] = c > 0 ? 10 * Math.log10(s / c + 1e-12) : -120;
  }
  for (let t = 0; t < n; t++) {
    let s = 0,
      c = 0;
    for (let k = Math.max(0, t - r); k <= Math.min(n - 1, t + r); k++) ((s += brutDom[k]!), c++);
    dom[t] = c > 0 ? s / c : 0;
  }
  return { n, p: P, clarte: C, energie: E, faiblesse: W, dominance: dom, sl };
}

/** The kick mask per bass frame: 1 from 70 ms before to 160 ms after each sure kick, with smooth edges, weighted. */
export function masqueKicks(n: number, kicks: readonly { t: number; w: number }[]): Float64Array {
  const m = new Float64Array(n);
  for (const k of kicks) {
    const a = Math.floor((k.t - 0.11) * FPS_B),
      b = Math.ceil((k.t + 0.2) * FPS_B);
    for (let t = Math.max(0, a); t <= Math.min(n - 1, b); t++) {
      const u = t / FPS_B - k.t;
      const v = k.w * s01(-0.11, -0.07, u) * s01(0.2, 0.16, u);
      if (v > m[t]!) m[t] = v;
    }
  }
  return m;
}

function viterbi(c: Candidats, masque: Float64Array, Rc: number): Int32Array {
  const { n, p, clarte, energie, faiblesse, dominance } = c;
  const S = NCAND + 1; // state 6: silence
  const fort = new Float64Array(n).fill(-Infinity);
  for (let t = 0; t < n; t++) for (let j = 0; j < NCAND; j++) if (!Number.isNaN(p[t * NCAND + j]!)) fort[t] = Math.max(fort[t]!, energie[t * NCAND + j]!);
  const E80 = percentile(
    Array.from(fort).filter((v) => Number.isFinite(v)),
    80,
  );
  const em = (t: number, j: number) => {
    const o = t * NCAND + j;
    const q = p[o]!;
    if (Number.isNaN(q)) return -Infinity;
    const st = 1 - s01(-12, -7, dominance[t]!);
    let v = Math.log(Math.max(0.05, clarte[o]!) / 1.9) * (1 - 0.8 * masque[t]!) - 0.02 * Math.max(0, q - 45);
    const pen =
      Math.max(0, E80 - 18 - energie[o]!) / 6 +
      Math.max(0, -20 - faiblesse[o]!) / 10 +
      Math.max(0, q - Rc - 10) / 6 +
      Math.max(0, fort[t]! - energie[o]! - 6) / 6;
    v -= st * pen;
    return v;
  };
  const trans = (a: number, b: number) => {
    const d = Math.abs(a - b);
    if (d < 0.6) return 0.5 * d;
    const pres = Math.abs(d - 12) < 0.6 || Math.abs(d - 24) < 0.6 ? 0.6 : 0;
    return 1.1 + 0.06 * Math.min(d, 12) + pres;
  };
  const score = new Float64Array(S),
    nouveau = new Float64Array(S);
  const retour = new Int8Array(n * S);
  for (let j = 0; j < S; j++) score[j] = j === NCAND ? 0 : em(0, j);
  for (let t = 1; t < n; t++) {
    for (let j = 0; j < S; j++) {
      const e = j === NCAND ? 0 : em(t, j);
      if (e === -Infinity) {
        nouveau[j] = -Infinity;
        continue;
      }
      let best = -Infinity,
        bi = NCAND;
      for (let i = 0; i < S; i++) {
        if (score[i] === -Infinity) continue;
        let c: number;
        if (i === NCAND && j === NCAND) c = 0;
        else if (i === NCAND || j === NCAND) c = 0.35;
        else c = trans(p[(t - 1) * NCAND + i]!, p[t * NCAND + j]!);
        const v = score[i]! - c;
        if (v > best) ((best = v), (bi = i));
      }
      nouveau[j] = best + e;
      retour[t * S + j] = bi;
    }
    score.set(nouveau);
  }
  const chemin = new Int32Array(n);
  if (n === 0) return chemin;
  let j = NCAND;
  for (let i = 0; i < S; i++) if (score[i]! > score[j]!) j = i;
  for (let t = n - 1; t >= 0; t--) {
    chemin[t] = j;
    if (t > 0) j = retour[t * S + j]!;
  }
  return chemin;
}

/** The bass path, its strength per frame and its notes (`sgBasseChemin`, bass notes, `bd`). */
export function sgBasseChemin(c: Candidats, at: readonly Attaque[], refSL: number): Basse {
  const { n, p, energie, clarte } = c;
  const surs = at.filter((a) => a.kk >= 0.4 && a.impact >= 0.08).map((a) => ({ t: a.t, w: s01(0.4, 0.8, a.kk) * s01(0.08, 0.3, a.impact) }));
  const masque = masqueKicks(n, surs);
  let chemin = viterbi(c, masque, 99);
  const voises = () => {
    const r: { q: number; e: number }[] = [];
    for (let t = 0; t < n; t++) if (chemin[t]! < NCAND) r.push({ q: p[t * NCAND + chemin[t]!]!, e: energie[t * NCAND + chemin[t]!]! });
    return r;
  };
  const v1 = voises();
  if (v1.length >= 50) {
    v1.sort((a, b) => b.e - a.e);
    const Rc = percentile(
      v1.slice(0, Math.ceil(v1.length / 2)).map((v) => v.q),
      50,
    );
    chemin = viterbi(c, masque, Rc);
  }
  const hauteur = new Float64Array(n).fill(-1),
    niveau = new Float64Array(n).fill(-120),
    clair = new Float64Array(n);
  for (let t = 0; t < n; t++) {
    const j = chemin[t]!;
    if (j >= NCAND) continue;
    hauteur[t] = p[t * NCAND + j]!;
    niveau[t] = energie[t * NCAND + j]!;
    clair[t] = clarte[t * NCAND + j]!;
  }
  // Runs under 3 frames are silenced.
  for (let t = 0; t < n;) {
    if (hauteur[t]! < 0) {
      t++;
      continue;
    }
    let u = t;
    while (u < n && hauteur[u]! >= 0) u++;
    if (u - t < 3) for (let k = t; k < u; k++) hauteur[k] = -1;
    t = u;
  }
  const sous = (t: number) => masque[t]! > 0.5;
  // Under a kick the level is the lower of the frames around.
  const niv2 = Float64Array.from(niveau);
  for (let t = 0; t < n;) {
    if (!sous(t)) {
      t++;
      continue;
    }
    let u = t;
    while (u < n && sous(u)) u++;
    const a = t > 0 ? niveau[t - 1]! : -120,
      b = u < n ? niveau[u]! : -120;
    for (let k = t; k < u; k++) niv2[k] = Math.min(niveau[k]!, Math.min(a, b));
    t = u;
  }
  const libres: number[] = [];
  for (let t = 0; t < n; t++) if (hauteur[t]! >= 0 && !sous(t)) libres.push(niv2[t]!);
  const med = libres.length >= 20 ? percentile(libres, 50) : -60;
  const niv = new Float32Array(n),
    pF = new Float32Array(n);
  for (let t = 0; t < n; t++) {
    pF[t] = hauteur[t]!;
    niv[t] = hauteur[t]! >= 0 ? s01(med - 9, med + 6, niv2[t]!) : 0;
  }
  const notes = notesBasse(hauteur, niv, clair, niveau, masque, at, p);
  // Folded pitches back into the path.
  for (const s of notes.repli) for (let t = s.a; t < s.b; t++) pF[t] = s.q;
  const bd = new Float32Array(n);
  for (let t = 0; t < n;) {
    if (!sous(t)) {
      bd[t] = s01(refSL - 24, refSL - 1, c.sl[t]!);
      t++;
      continue;
    }
    let u = t;
    while (u < n && sous(u)) u++;
    const v = Math.min(t > 0 ? c.sl[t - 1]! : -120, u < n ? c.sl[u]! : -120);
    for (let k = t; k < u; k++) bd[k] = s01(refSL - 24, refSL - 1, Math.min(v, c.sl[k]!));
    t = u;
  }
  return {
    t0: 0,
    fps: FPS_B,
    n,
    p: pF,
    niv,
    ot: Float32Array.from(notes.on.map((o) => o.t)),
    os: Float32Array.from(notes.on.map((o) => o.s)),
    op: Float32Array.from(notes.on.map((o) => o.q)),
    ol: Float32Array.from(notes.on.map((o) => o.l)),
    bd,
  };
}

interface Segment {
  a: number;
  b: number; // frames [a, b)
  q: number; // median pitch
}

/** Notes of the path (step 7): segments, their joins and folds, the onsets. */
function notesBasse(
  h: Float64Array,
  niv: Float32Array,
  clair: Float64Array,
  niveau: Float64Array,
  masque: Float64Array,
  at: readonly Attaque[],
  cand: Float64Array,
) {
  const n = h.length;
  let segs: Segment[] = [];
  for (let t = 0; t < n;) {
    if (h[t]! < 0) {
      t++;
      continue;
    }
    let u = t + 1;
    while (u < n && h[u]! >= 0 && Math.abs(h[u]! - h[u - 1]!) < 0.7) u++;
    const v = Array.from(h.subarray(t, u)).sort((x, y) => x - y);
    segs.push({ a: t, b: u, q: v[v.length >> 1]! });
    t = u;
  }
  // A short outlier between two close neighbours far from both is removed.
  segs = segs.filter((s, i) => {
    const g = segs[i - 1],
      d = segs[i + 1];
    if (s.b - s.a >= 5 || !g || !d) return true;
    const proche = s.a - g.b <= 12 && d.a - s.b <= 12;
    return !(proche && Math.abs(s.q - g.q) > 7 && Math.abs(s.q - d.q) > 7);
  });
  const propres = at.filter((a) => a.kk < 0.4 && a.gb >= 0.3 && a.base >= 0.3 && a.nouveaute >= 3);
  const attaqueVers = (t: number, a: number, b: number) => propres.find((x) => x.t >= t + a && x.t <= t + b);
  const tf = (f: number) => f / FPS_B;
  interface Note {
    segs: Segment[];
    ref: Segment;
    debut: number;
    force: number;
  }
  const notes: Note[] = [];
  let fin = -100;
  for (const s of segs) {
    const courante = notes[notes.length - 1];
    const apresSilence = s.a - fin >= 3;
    const att = attaqueVers(tf(s.a), -0.06, 0.05);
    let refrappe = false;
    for (let k = s.a; k < Math.min(n, s.a + 2); k++) if (masque[k]! < 0.5 && k > 0 && niveau[k]! - niveau[Math.max(0, s.a - 1)]! >= 6) refrappe = true;
    let nouvelle = !courante || apresSilence || !!att || refrappe;
    if (!nouvelle && courante) {
      const prec = courante.segs[courante.segs.length - 1]!;
      const pas = s.q - prec.q;
      const glisse = Math.abs(pas) <= 2.5 && prec.b - prec.a <= 2;
      const d = s.q - courante.ref.q;
      let intervalle = false;
      for (let k = -2; k <= 2; k++) for (const iv of [0, 5, -5, 7, -7]) if (Math.abs(d - (12 * k + iv)) <= 0.7) intervalle = true;
      if (!(glisse || s.b - s.a < 3 || intervalle)) nouvelle = true;
    }
    if (nouvelle) notes.push({ segs: [s], ref: s, debut: s.a, force: 0 });
    else {
      courante!.segs.push(s);
      if (s.b - s.a > courante!.ref.b - courante!.ref.a) courante!.ref = s;
    }
    fin = s.b;
  }
  const repli: Segment[] = [];
  const on: { t: number; s: number; q: number; l: number; f: number }[] = [];
  const ajouter = (f0: number, q: number) => {
    // Back up to 6 frames to where the new pitch was already the best candidate, then to the nearest low attack within ±50 ms.
    let f = f0;
    for (let k = 1; k <= 6 && f0 - k >= 0; k++) {
      const best = cand[(f0 - k) * NCAND]!;
      if (!Number.isNaN(best) && Math.abs(best - q) < 0.7) f = f0 - k;
      else break;
    }
    let t = tf(f);
    let best: Attaque | undefined,
      bd = 0.05;
    for (const a of at) if (Math.abs(a.t - t) <= bd) ((bd = Math.abs(a.t - t)), (best = a));
    if (best) t = best.t;
    const g = Math.min(n - 1, f0 + 2);
    const s = Math.max(0.25, niv[g]!) * s01(1.4, 2.3, clair[Math.min(n - 1, f0 + 1)]!);
    on.push({ t, s, q, l: niveau[g]!, f: f0 });
  };
  for (const note of notes) {
    for (const s of note.segs) {
      if (s !== note.ref && Math.abs(s.q - note.ref.q) >= 0.7) repli.push({ a: s.a, b: s.b, q: note.ref.q });
    }
    ajouter(note.debut, note.ref.q);
    const a = note.debut,
      b = note.segs[note.segs.length - 1]!.b;
    for (const x of propres) {
      const f = Math.round(x.t * FPS_B);
      if (f > a + 2 && f < b && x.saut >= 6) ajouter(f, note.ref.q);
    }
  }
  on.sort((x, y) => x.t - y.t);
  const fusion: typeof on = [];
  for (const o of on) {
    const d = fusion[fusion.length - 1];
    if (d && o.t - d.t < 0.05) {
      if (o.s > d.s) fusion[fusion.length - 1] = o;
    } else fusion.push(o);
  }
  return { on: fusion, repli };
}

// Two further readings of a whole track, on the same long-window amplitudes: notes read frame
// by frame and followed in time (a discreet note the attacks miss), and a picture of the sound
// semitone by semitone at 60 pictures per second (what sounds, what is a note rather than a
// harmonic, the hits of three regions). Bytes code dB in 0.4 dB steps, 0 = −100 dB.

import { BANDES } from '../../commun/bandes.ts';
import { fft, hann, puissances } from './fenetres.ts';
import { dureeNote, tenue, type NotesA, type OutilsTenue } from './notes_attaque.ts';
import { centile, LONG } from './spectre_long.ts';

const SR = 22050;
const FPS = BANDES.fps;
const FPSL = LONG.fps;
const NP = LONG.np;

const HARMO_T = [0, 12, 19, 24, 28, 31, 34, 36] as const;
const HARMO_TP = [1, 0.85, 0.7, 0.6, 0.5, 0.42, 0.36, 0.32] as const;

export interface NotesTrame {
  /** 4 floats per note: start s, duration s, MIDI pitch, strength 0..1; sorted by start. */
  sn: Float32Array;
  sne: Uint8Array;
  sno: Int32Array;
  snc: Int32Array;
  snv: Uint8Array;
}

export interface EntreeTrame {
  SP: Float32Array;
  nL: number;
  SAL: Float32Array;
  OD: Float32Array;
  OZ: Float32Array;
  echelles: Float64Array;
  pics: number[];
  x: Float32Array;
  notesDe: (fL: number) => NotesA;
  ot: OutilsTenue;
}

const clamp = (x: number, a: number, b: number) => (x < a ? a : x > b ? b : x);

interface Seg {
  p: number;
  a: number; // first long frame
  b: number; // one past the last
  pic: number;
}

export function notesTrame(E: EntreeTrame): NotesTrame {
  const { SP, nL, OD, OZ, echelles, pics, x, ot } = E;
  // 1. Prominence.
  const PK = new Float64Array(nL * NP);
  for (let f = 0; f < nL; f++) {
    const o = f * NP;
    for (let p = 0; p < NP; p++) {
      let m = 0,
        c = 0;
      for (const d of [-3, -2, 2, 3]) if (p + d >= 0 && p + d < NP) ((m += SP[o + p + d]!), c++);
      const v = SP[o + p]! - 1.15 * (c > 0 ? m / c : 0);
      PK[o + p] = v > 0 ? v : 0;
    }
  }
  // 2. Up to 7 fundamentals a frame.
  const F0 = new Float64Array(nL * NP);
  const plein = new Float64Array(nL);
  const V = new Float64Array(NP);
  for (let f = 0; f < nL; f++) {
    const o = f * NP;
    for (let p = 0; p < NP; p++) V[p] = PK[o + p]!;
    let premier = 0;
    for (let k = 0; k < 7; k++) {
      let best = -1,
        bs = 0;
      for (let p = 0; p < NP; p++) {
        let s = 0,
          fort = 0;
        for (let j = 0; j < HARMO_T.length; j++) {
          const q = p + HARMO_T[j]!;
          if (q >= NP) break;
          s += HARMO_TP[j]! * V[q]!;
          if (j > 0) fort = Math.max(fort, V[q]!);
        }
        if (V[p]! < 0.3 * fort || V[p]! <= 0) continue;
        if (s > bs) ((bs = s), (best = p));
      }
      if (best < 0 || (k > 0 && bs < 0.18 * premier)) break;
      if (k === 0) premier = plein[f] = bs;
      F0[o + best] = bs;
      const v0 = Math.max(V[best]!, 1e-9);
      for (let j = 1; j < HARMO_T.length; j++) {
        const q = best + HARMO_T[j]!;
        if (q >= NP) break;
        V[q] = Math.max(0, V[q]! - v0 * HARMO_TP[j]! * 1.4 - (j === 1 ? 0.6 * V[q]! : 0));
      }
      V[best] = 0;
      if (best > 0) V[best - 1] = V[best - 1]! * 0.3;
      if (best < NP - 1) V[best + 1] = V[best + 1]! * 0.3;
    }
  }
  // 3. Segments per semitone.
  const seuil = 0.05 * centile(plein, 98);
  const attaqueProche = (fL: number, s: number) => {
    const c = Math.round((fL * LONG.pas) / BANDES.pas);
    for (let g = c - 3; g <= c + 3; g++) if (g >= 0 && g < OD.length && OD[g]! > s) return true;
    return false;
  };
  const segs: Seg[] = [];
  if (seuil > 0) {
    for (let p = 0; p < NP; p++) {
      let a = -1,
        faible = 0,
        pic = 0;
      const clore = (b: number) => {
        if (a >= 0 && b - a >= 4) segs.push({ p, a, b, pic });
        a = -1;
        pic = 0;
        faible = 0;
      };
      for (let f = 0; f < nL; f++) {
        const v = F0[f * NP + p]!;
        if (a < 0) {
          if (v > seuil) ((a = f), (pic = v), (faible = 0));
          continue;
        }
        if (f - a >= 4) {
          const amp = SP[f * NP + p]!;
          const bas = Math.min(SP[(f - 1) * NP + p]!, SP[(f - 2) * NP + p]!, SP[(f - 3) * NP + p]!);
          if (amp > 1.6 * bas && attaqueProche(f, 0.12) && v > seuil) {
            clore(f);
            a = f;
            pic = v;
            continue;
          }
        }
        if (v > seuil) {
          faible = 0;
          pic = Math.max(pic, v);
        } else if (v > seuil / 2 && faible < 1) faible++;
        else clore(f - faible);
      }
      clore(nL - faible);
    }
  }
  const p90 = centile(
    segs.map((s) => s.pic),
    90,
  );
  interface N {
    t: number;
    d: number;
    p: number;
    s: number;
    env: Uint8Array;
    v: number;
  }
  const notes: N[] = [];
  for (const s of segs) {
    let t = s.a / FPSL;
    const c = Math.round(t * FPS);
    let gm = -1,
      vm = 0.06;
    for (let g = c - Math.round(0.09 * FPS); g <= c + Math.round(0.05 * FPS); g++) if (g >= 0 && g < OD.length && OD[g]! > vm) ((vm = OD[g]!), (gm = g));
    if (gm >= 0) t = (gm * BANDES.pas) / SR;
    const d = Math.max(0.08, s.b / FPSL - t);
    const midi = LONG.p0 + s.p;
    const n = Math.max(1, Math.min(87, Math.ceil((s.b - s.a) / 2)));
    const env = new Uint8Array(n);
    let m = 0;
    for (let i = 0; i < n; i++) m = Math.max(m, F0[Math.min(nL - 1, s.a + 2 * i) * NP + s.p]!);
    if (m > 0) for (let i = 0; i < n; i++) env[i] = Math.round((255 * F0[Math.min(nL - 1, s.a + 2 * i) * NP + s.p]!) / m);
    const h = midi >= 40 && midi <= 80 ? tenue(x, t, d, midi, ot) : 1;
    notes.push({ t, d, p: midi, s: Math.min(1, Math.sqrt(s.pic / Math.max(1e-12, p90))), env, v: h === 0 ? 1 : 0 });
  }
  // 5. Extra attacks in the two upper registers.
  const nF = OD.length;
  const principal = new Uint8Array(nF);
  for (const f of pics) for (let g = f - 3; g <= f + 3; g++) if (g >= 0 && g < nF) principal[g] = 1;
  const val = (f: number) => Math.max(OZ[f * 4 + 2]! / echelles[2]!, OZ[f * 4 + 3]! / echelles[3]!);
  let dern = -1000;
  for (let f = 2; f < nF - 2; f++) {
    const a = val(f);
    if (a < 0.15 || principal[f]) continue;
    let maxi = true;
    for (let d = -2; d <= 2 && maxi; d++) if (d !== 0 && val(f + d) > a) maxi = false;
    if (!maxi) continue;
    let m = 0,
      c = 0;
    for (let g = f - 13; g <= f + 1; g++) if (g >= 0) ((m += val(g)), c++);
    m /= c;
    if (a < m + 0.05 + 0.2 * m || f - dern < 3) continue;
    dern = f;
    const t0 = (f * BANDES.pas) / SR;
    const fL = Math.round(t0 * FPSL);
    const na = E.notesDe(fL);
    if (na.notes.length === 0 || na.tonalite < 0.3) continue;
    const premier = na.notes[0]!.somme;
    for (const n of na.notes) {
      const midi = LONG.p0 + n.p;
      if (midi < 60) continue;
      if (notes.some((o) => o.p === midi && Math.abs(o.t - t0) <= 0.07)) continue;
      const s = Math.min(1, a ** 0.7 * (n.somme / premier) ** 0.6 * (0.55 + 0.45 * na.tonalite));
      if (s < 0.06) continue;
      const { d } = dureeNote(E.SAL, nL, fL, n.p);
      if (tenue(x, t0, d, midi, ot) < 0.55) continue;
      const k = Math.max(1, Math.min(87, Math.ceil((d * FPSL) / 2)));
      const env = new Uint8Array(k).fill(255);
      notes.push({ t: t0, d, p: midi, s: Math.max(0.25, s), env, v: 0 });
    }
  }
  notes.sort((a, b) => a.t - b.t || a.p - b.p);
  const sn = new Float32Array(notes.length * 4),
    sno = new Int32Array(notes.length),
    snc = new Int32Array(notes.length),
    snv = new Uint8Array(notes.length);
  let total = 0;
  for (const n of notes) total += n.env.length;
  const sne = new Uint8Array(total);
  let o = 0;
  notes.forEach((n, i) => {
    sn.set([n.t, n.d, n.p, n.s], i * 4);
    sno[i] = o;
    snc[i] = n.env.length;
    sne.set(n.env, o);
    o += n.env.length;
    snv[i] = n.v;
  });
  return { sn, sne, sno, snc, snv };
}

export interface Image {
  sgFps: number;
  /** 72 semitones MIDI 28..99 per picture. */
  sg: Uint8Array;
  sgPl: number;
  sgE: Uint8Array;
  sgE5: number;
  sgE95: number;
  sgL: Uint8Array;
  sgN: Uint8Array;
  /** 3 bytes per picture: low, middle, high. */
  sgK: Uint8Array;
  svN: number;
  sv: Uint8Array;
  svPb: Int16Array;
  svTop: number;
}

const NS = 72;
const octet = (db: number) => clamp(Math.round((db + 100) * 2.5), 0, 255);
const db = (p: number) => 10 * Math.log10(p + 1e-20);

/** A-weighting in dB at f Hz. */
export function ponderationA(f: number): number {
  const f2 = f * f;
  const r = (12194 ** 2 * f2 * f2) / ((f2 + 20.6 ** 2) * Math.sqrt((f2 + 107.7 ** 2) * (f2 + 737.9 ** 2)) * (f2 + 12194 ** 2));
  return 20 * Math.log10(r) + 2.0;
}

/** B-weighting in dB at f Hz. */
export function ponderationB(f: number): number {
  const f2 = f * f;
  const r = (12194 ** 2 * f2 * f) / ((f2 + 20.6 ** 2) * Math.sqrt(f2 + 158.5 ** 2) * (f2 + 12194 ** 2));
  return 20 * Math.log10(r) + 0.17;
}

const freq = (m: number) => 440 * 2 ** ((m - 69) / 12);

/** Median of v[0..n) (n odd), sorting v in place. */
function medianeEnPlace(v: Float64Array, n: number): number {
  for (let i = 1; i < n; i++) {
    const x = v[i]!;
    let j = i - 1;
    while (j >= 0 && v[j]! > x) {
      v[j + 1] = v[j]!;
      j--;
    }
    v[j + 1] = x;
  }
  return v[n >> 1]!;
}

const ECARTS_HARMONIQUES = new Uint8Array(37);
for (const d of [12, 19, 24, 28, 31, 34, 36]) ECARTS_HARMONIQUES[d] = 1;

function lignesDemiton(p: number, n: number, rate: number): [number, number] {
  const a = Math.ceil((freq(p - 0.5) * n) / rate);
  const b = Math.max(a + 1, Math.ceil((freq(p + 0.5) * n) / rate));
  return [a, Math.min(b, n / 2 + 1)];
}

/** Semitone j of a lit picture (nI pictures of ns bytes): gaps of 1 or 2 pictures filled with the brightness before, lit runs under 3 pictures removed. */
export function nettoyerAllumes(sgL: Uint8Array, nI: number, ns: number, j: number): void {
  for (let i = 1; i < nI; i++) {
    if (sgL[i * ns + j] !== 0 || sgL[(i - 1) * ns + j] === 0) continue;
    let k = i;
    while (k < nI && k - i < 3 && sgL[k * ns + j] === 0) k++;
    if (k < nI && k - i <= 2 && sgL[k * ns + j] !== 0) for (let q = i; q < k; q++) sgL[q * ns + j] = sgL[(i - 1) * ns + j]!;
  }
  for (let i = 0; i < nI;) {
    if (sgL[i * ns + j] === 0) {
      i++;
      continue;
    }
    let k = i;
    while (k < nI && sgL[k * ns + j] !== 0) k++;
    if (k - i < 3) for (let q = i; q < k; q++) sgL[q * ns + j] = 0;
    i = k;
  }
}

/** The semitone picture of a sound at 22,050 Hz, 60 pictures per second. */
export function imageDemitons(x: Float32Array): Image {
  const N = x.length;
  const nI = Math.max(0, Math.floor((N / SR) * 60));
  // The low-passed sound, one sample in four (5,512.5 Hz).
  const nb = Math.ceil(N / 4);
  const xb = new Float32Array(nb);
  for (let i = 0; i < nb; i++) {
    let s = 0;
    for (let k = -3; k <= 3; k++) {
      const j = 4 * i + k;
      if (j >= 0 && j < N) s += ((4 - Math.abs(k)) / 16) * x[j]!;
    }
    xb[i] = s;
  }
  const rb = SR / 4;
  const h2 = hann(2048),
    h5 = hann(512),
    h1 = hann(1024);
  const f2 = fft(2048),
    f5 = fft(512),
    f1 = fft(1024);
  const PH = new Float64Array(1025),
    PB = new Float64Array(1025),
    P5 = new Float64Array(257),
    P1 = new Float64Array(513);
  const NSV = 108;
  const sg = new Uint8Array(nI * NS),
    sv = new Uint8Array(nI * NSV),
    sgE = new Uint8Array(nI);
  const niveaux = new Float64Array(nI * NS);
  const maxima = new Float64Array(nI);
  const eDb = new Float64Array(nI);
  // Air bands: 24 from MIDI 107.5 up to 0.98 × half the rate.
  const mHaut = 69 + 12 * Math.log2((0.98 * SR) / 2 / 440);
  const air: [number, number, number][] = [];
  for (let i = 0; i < 24; i++) {
    const m0 = 107.5 + ((mHaut - 107.5) * i) / 24,
      m1 = 107.5 + ((mHaut - 107.5) * (i + 1)) / 24;
    const a = Math.ceil((freq(m0) * 2048) / SR),
      b = Math.max(a + 1, Math.ceil((freq(m1) * 2048) / SR));
    air.push([a, Math.min(b, 1025), m1 - m0]);
  }
  // sgK: 64 log bands of a 1,024-point window.
  const fHautK = Math.min(10000, SR / 2 - 100);
  const bandesK: [number, number, number][] = [];
  for (let i = 0; i < 64; i++) {
    const fa = 35 * (fHautK / 35) ** (i / 64),
      fb = 35 * (fHautK / 35) ** ((i + 1) / 64);
    const a = Math.floor((fa * 1024) / SR),
      b = Math.max(a + 1, Math.floor((fb * 1024) / SR));
    const c = Math.sqrt(fa * fb);
    bandesK.push([a, Math.min(b, 513), c < 150 ? 0 : c < 2500 ? 1 : 2]);
  }
  // Lines of each semitone 24..107 in its window, and the capping lines of the low ones.
  const la = new Int32Array(84),
    lb = new Int32Array(84),
    lc = new Int32Array(84);
  for (let j = 0; j < 84; j++) {
    const p = 24 + j;
    [la[j], lb[j]] = lignesDemiton(p, 2048, p <= 51 ? rb : SR);
    lc[j] = Math.floor((freq(p) * 512) / rb);
  }
  const EK = new Float64Array(nI * 64);
  for (let i = 0; i < nI; i++) {
    const t = i / 60;
    const c = Math.round(t * SR);
    puissances(x, c - 1024, h2.w, h2.somme, f2, PH);
    const cb = Math.round(c / 4);
    puissances(xb, cb - 1024, h2.w, h2.somme, f2, PB);
    puissances(xb, cb - 256, h5.w, h5.somme, f5, P5);
    puissances(x, c - 512, h1.w, h1.somme, f1, P1);
    for (let k = 0; k < 64; k++) {
      const [a, b] = bandesK[k]!;
      let s = 0;
      for (let q = a; q < b; q++) s += P1[q]!;
      EK[i * 64 + k] = s;
    }
    let mx = -200;
    for (let j = 0; j < 84; j++) {
      const p = 24 + j;
      let s = 0;
      if (p <= 51) {
        for (let q = la[j]!; q < lb[j]!; q++) s += PB[q]!;
        const k0 = lc[j]!;
        const cap = 4 * Math.max(P5[k0]!, P5[Math.min(256, k0 + 1)]!);
        if (cap < s) s = cap;
      } else {
        for (let q = la[j]!; q < lb[j]!; q++) s += PH[q]!;
      }
      const d = db(s);
      sv[i * NSV + j] = octet(d);
      if (p >= 28 && p <= 99) {
        niveaux[i * NS + p - 28] = d;
        sg[i * NS + p - 28] = octet(d);
        if (d > mx) mx = d;
      }
    }
    for (let j = 0; j < 24; j++) {
      const [a, b, largeur] = air[j]!;
      let s = 0;
      for (let q = a; q < b; q++) s += PH[q]!;
      sv[i * NSV + 84 + j] = octet(db(s / Math.max(1e-9, largeur)));
    }
    maxima[i] = mx;
    let e = 0,
      n = 0;
    for (let j = Math.max(0, c - Math.round(SR / 60)); j < Math.min(N, c + Math.round(SR / 60)); j++) ((e += x[j]! * x[j]!), n++);
    eDb[i] = db(n > 0 ? (2 * e) / n : 0);
    sgE[i] = octet(eDb[i]!);
  }
  const sgPl = nI > 0 ? centile(maxima, 50) - 45 : -100;
  // sgL: what sounds.
  const pond = new Float64Array(NS);
  for (let j = 0; j < NS; j++) pond[j] = 0.5 * ponderationA(freq(28 + j));
  const brut = new Float64Array(nI * NS);
  const tient = new Uint8Array(nI * NS);
  const demarre = new Uint8Array(nI * NS);
  const t13 = new Float64Array(13);
  for (let i = 0; i < nI; i++) {
    const o = i * NS;
    let top = -Infinity;
    for (let j = 0; j < NS; j++) top = Math.max(top, niveaux[o + j]! + pond[j]!);
    for (let j = 0; j < NS; j++) {
      const l = niveaux[o + j]!,
        W = l + pond[j]!;
      if (l <= sgPl || W <= top - 27) continue;
      for (let d = -6; d <= 6; d++) t13[d + 6] = niveaux[o + clamp(j + d, 0, NS - 1)]!;
      const prom = l - medianeEnPlace(t13, 13);
      const g = niveaux[o + Math.max(0, j - 1)]!,
        dr = niveaux[o + Math.min(NS - 1, j + 1)]!;
      if (prom > 6 && l >= g && l >= dr && W > top - 24) demarre[o + j] = 1;
      if (prom > 4 && l >= Math.max(g, dr) - 1.5) tient[o + j] = 1;
      brut[o + j] = Math.max(1, (0.35 + 0.65 * clamp((W - top + 24) / 24, 0, 1)) * clamp(0.6 + (0.4 * (prom - 6)) / 6, 0.5, 1) * 255);
    }
  }
  const sgL = new Uint8Array(nI * NS);
  for (let j = 0; j < NS; j++) {
    let allume = false;
    for (let i = 0; i < nI; i++) {
      const o = i * NS + j;
      allume = demarre[o] === 1 || (allume && tient[o] === 1);
      if (allume) sgL[o] = clamp(Math.round(brut[o]!), 1, 255);
    }
    nettoyerAllumes(sgL, nI, NS, j);
  }
  // sgN: harmonics folded into their notes.
  const sgN = new Uint8Array(nI * NS);
  const fond = new Int16Array(NS);
  const acc = new Float64Array(NS);
  for (let i = 0; i < nI; i++) {
    const o = i * NS;
    fond.fill(-1);
    for (let q = 0; q < NS; q++) {
      if (!sgL[o + q]) continue;
      for (let p = 0; p < q; p++) {
        if (!sgL[o + p] || fond[p] !== -1) continue;
        if (q - p > 36 || !ECARTS_HARMONIQUES[q - p]) continue;
        if (niveaux[o + q]! > niveaux[o + p]! + 3) continue;
        fond[q] = p;
        break;
      }
    }
    acc.fill(0);
    for (let q = 0; q < NS; q++) if (sgL[o + q] && fond[q] === -1) acc[q] = sgL[o + q]!;
    for (let q = 0; q < NS; q++) if (sgL[o + q] && fond[q]! >= 0 && fond[fond[q]!] === -1) acc[fond[q]!] = acc[fond[q]!]! + sgL[o + q]! / 4;
    for (let q = 0; q < NS; q++) sgN[o + q] = Math.min(255, Math.round(acc[q]!));
  }
  // sgK: percussive rises of three regions.
  const sgK = new Uint8Array(nI * 3);
  const vK = new Float64Array(nI * 3),
    partK = new Float64Array(nI * 3);
  const tmp = new Float64Array(13);
  const tot = new Float64Array(3),
    perc = new Float64Array(3);
  for (let i = 0; i < nI; i++) {
    tot.fill(0);
    perc.fill(0);
    for (let k = 0; k < 64; k++) {
      for (let d = -6; d <= 6; d++) tmp[d + 6] = EK[clamp(i + d, 0, nI - 1) * 64 + k]!;
      const H = medianeEnPlace(tmp, 13);
      for (let d = -4; d <= 4; d++) tmp[d + 4] = EK[i * 64 + clamp(k + d, 0, 63)]!;
      const P = medianeEnPlace(tmp, 9);
      const e = EK[i * 64 + k]!;
      const part = H * H + P * P > 0 ? (P * P) / (H * H + P * P) : 0;
      const z = bandesK[k]![2];
      tot[z] = tot[z]! + e;
      perc[z] = perc[z]! + e * part;
    }
    for (let z = 0; z < 3; z++) {
      vK[i * 3 + z] = db(perc[z]!);
      partK[i * 3 + z] = tot[z]! > 0 ? perc[z]! / tot[z]! : 0;
    }
  }
  const maxR = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < nI; i++) for (let z = 0; z < 3; z++) maxR[z] = Math.max(maxR[z]!, vK[i * 3 + z]!);
  for (let i = 3; i < nI; i++) {
    const fort = Math.max(vK[i * 3]!, vK[i * 3 + 1]!, vK[i * 3 + 2]!);
    for (let z = 0; z < 3; z++) {
      const v = vK[i * 3 + z]!;
      const montee = v - Math.min(vK[(i - 1) * 3 + z]!, vK[(i - 2) * 3 + z]!, vK[(i - 3) * 3 + z]!);
      if (!(montee > 0) || v <= sgPl || partK[i * 3 + z]! < 0.75 || v < fort - 30) continue;
      if (z === 0 && partK[i * 3 + 1]! < 0.5) continue;
      sgK[i * 3 + z] = Math.min(255, Math.round(montee * 8 * clamp((v - (maxR[z]! - 30)) / 20, 0, 1)));
    }
  }
  // sv's B-weighting and top.
  const svPb = new Int16Array(NSV);
  for (let j = 0; j < NSV; j++) {
    const m = j < 84 ? 24 + j : 107.5 + ((mHaut - 107.5) * (j - 84 + 0.5)) / 24;
    svPb[j] = Math.round(2.5 * ponderationB(freq(m)));
  }
  const hist = new Float64Array(256);
  for (let i = 0; i < nI; i++) for (let j = 0; j < NSV; j++) hist[clamp(Math.round(sv[i * NSV + j]! + svPb[j]!), 0, 255)]!++;
  let svTop = 0;
  const seuilTop = 0.001 * nI * NSV;
  for (let v = 255, c = 0; v >= 0; v--) {
    c += hist[v]!;
    if (c >= seuilTop && c > 0) {
      svTop = v;
      break;
    }
  }
  return {
    sgFps: 60,
    sg,
    sgPl,
    sgE,
    sgE5: nI > 0 ? centile(eDb, 5) : -100,
    sgE95: nI > 0 ? centile(eDb, 95) : -100,
    sgL,
    sgN,
    sgK,
    svN: NSV,
    sv,
    svPb,
    svTop,
  };
}

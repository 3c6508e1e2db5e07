// The short-window semitone band levels of a sound at 22,050 Hz and its attack strength:
// FFT 1,024, hop 256 (86.1328125 frames per second), Hann window, frame f centred on sample
// f × 256. Band 0 holds every line below MIDI 36.5, band b (1..96) the lines up to MIDI
// 36 + b + 0.5 (a band with no line takes the line nearest its centre). Level
// SB = ln(1 + 1,000 × mean power of the band's lines). Used by the whole-track analysis and,
// as its input, by the drum-hit network. Power is the FFT's own |X|² of the windowed frame
// (a line of a sine at −78 dB full scale reads about 1 ÷ 1,000).

import { fft, hann, puissances } from './spectre.ts';

export const BANDES = {
  sr: 22050,
  n: 1024,
  pas: 256,
  fps: 22050 / 256,
  nb: 97,
} as const;

/** Register of a band by its centre MIDI 36 + b: 0 below 150 Hz, 1 below 600 Hz, 2 below 2,500 Hz, 3 above. */
export const REGISTRES: Uint8Array = (() => {
  const r = new Uint8Array(BANDES.nb);
  for (let b = 0; b < BANDES.nb; b++) {
    const f = 440 * 2 ** ((36 + b - 69) / 12);
    r[b] = f < 150 ? 0 : f < 600 ? 1 : f < 2500 ? 2 : 3;
  }
  return r;
})();

interface TableBandes {
  debut: Int32Array; // lines of band b: [debut[b], debut[b + 1]) in lignes
  lignes: Int32Array;
}

let table: TableBandes | null = null;

function tableBandes(): TableBandes {
  if (table) return table;
  const { n, sr, nb } = BANDES;
  const midi = (k: number) => 69 + 12 * Math.log2((k * sr) / n / 440);
  const par: number[][] = Array.from({ length: nb }, () => []);
  for (let k = 1; k <= n / 2; k++) {
    const m = midi(k);
    const b = m < 36.5 ? 0 : Math.ceil(m - 36.5);
    if (b < nb) par[b]!.push(k);
  }
  for (let b = 1; b < nb; b++) {
    if (par[b]!.length > 0) continue;
    const c = (440 * 2 ** ((36 + b - 69) / 12) * n) / sr;
    par[b]!.push(Math.min(n / 2, Math.max(1, Math.round(c))));
  }
  const debut = new Int32Array(nb + 1),
    lignes: number[] = [];
  for (let b = 0; b < nb; b++) {
    debut[b] = lignes.length;
    lignes.push(...par[b]!);
  }
  debut[nb] = lignes.length;
  table = { debut, lignes: Int32Array.from(lignes) };
  return table;
}

export interface BandesCourtes {
  /** nF × 97 levels, frame-major. */
  SB: Float32Array;
  nF: number;
}

/** The band levels of every frame 0..⌊length ÷ 256⌋. */
export function bandesCourtes(x: ArrayLike<number>): BandesCourtes {
  const { n, pas, nb } = BANDES;
  const nF = Math.floor(x.length / pas) + 1;
  const SB = new Float32Array(nF * nb);
  const { debut, lignes } = tableBandes();
  const { w, somme } = hann(n);
  const f = fft(n);
  const P = new Float64Array(n / 2 + 1);
  // The FFT's own power |X|²: puissances() is scaled by (2 ÷ Σ window)².
  const brut = (somme / 2) ** 2;
  for (let t = 0; t < nF; t++) {
    puissances(x, t * pas - n / 2, w, somme, f, P);
    const o = t * nb;
    for (let b = 0; b < nb; b++) {
      let s = 0;
      const a = debut[b]!,
        z = debut[b + 1]!;
      for (let q = a; q < z; q++) s += P[lignes[q]!]!;
      SB[o + b] = Math.log(1 + (1000 * brut * s) / (z - a));
    }
  }
  return { SB, nF };
}

export interface Attaques {
  /** Attack strength per frame, divided by its 97th percentile. */
  OD: Float32Array;
  /** Per frame and register (4 values a frame), the same positive parts summed per register. */
  OZ: Float32Array;
  /** Each register's 97th percentile of OZ. */
  echelles: Float64Array;
}

function p97(v: Float32Array, pas = 1, o = 0): number {
  const n = Math.floor((v.length - o + pas - 1) / pas);
  if (n <= 0) return 0;
  const t = new Float64Array(n);
  for (let i = 0; i < n; i++) t[i] = v[o + i * pas]!;
  t.sort();
  const x = 0.97 * (n - 1),
    i = Math.floor(x),
    j = Math.min(i + 1, n - 1);
  return t[i]! + (t[j]! - t[i]!) * (x - i);
}

/** OD[f] (f ≥ 2) = Σ over bands of the positive part of SB[f][b] − max(SB[f − 2][b − 1..b + 1]). */
export function attaques({ SB, nF }: BandesCourtes): Attaques {
  const nb = BANDES.nb;
  const OD = new Float32Array(nF),
    OZ = new Float32Array(nF * 4);
  for (let t = 2; t < nF; t++) {
    const o = t * nb,
      p = (t - 2) * nb;
    let s = 0;
    for (let b = 0; b < nb; b++) {
      let m = SB[p + b]!;
      if (b > 0 && SB[p + b - 1]! > m) m = SB[p + b - 1]!;
      if (b < nb - 1 && SB[p + b + 1]! > m) m = SB[p + b + 1]!;
      const d = SB[o + b]! - m;
      if (d > 0) {
        s += d;
        const z = t * 4 + REGISTRES[b]!;
        OZ[z] = OZ[z]! + d;
      }
    }
    OD[t] = s;
  }
  const e = Math.max(1e-6, p97(OD));
  for (let t = 0; t < nF; t++) OD[t] = OD[t]! / e;
  const echelles = new Float64Array(4);
  for (let z = 0; z < 4; z++) echelles[z] = Math.max(1e-6, p97(OZ, 4, z));
  return { OD, OZ, echelles };
}

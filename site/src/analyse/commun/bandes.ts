// Short-window semitone band levels of a sound at 22,050 Hz: FFT of 1,024 points, Hann
// window, hop 256 (86.1328125 frames per second), frame f centred on sample f × 256 (samples
// outside the sound are 0). Band 0 holds the lines below MIDI 36.5 (about 67 Hz), band b
// (1..97) the lines above MIDI 36 + b − 0.5 up to MIDI 36 + b + 0.5; a band without a line
// of its own reads the line nearest its centre (MIDI 36 + b), so every band has one.
// Level SB = ln(1 + 1,000 × mean power of the band's lines), the power of a line being
// (2 |X[k]| ÷ Σ window)², so that a sine of amplitude A on a line has power A².
// Mirrored in numpy by the training program (scripts/entrainement/bandes.py).

import { fft, puissancesTrame, type Fft } from './spectre.ts';

export const BANDES = {
  sr: 22050,
  n: 1024,
  pas: 256,
  fps: 22050 / 256, // 86.1328125 frames per second
  nb: 98,
  midi0: 36, // centre of band b: MIDI 36 + b
} as const;

/** The frequency of a MIDI pitch, Hz. */
function hz(midi: number): number {
  return 440 * 2 ** ((midi - 69) / 12);
}

/** The register of band b by its centre: 0 below 150 Hz, 1 below 600 Hz, 2 below 2,500 Hz, else 3. */
export function registreBande(b: number): 0 | 1 | 2 | 3 {
  const f = hz(BANDES.midi0 + b);
  return f < 150 ? 0 : f < 600 ? 1 : f < 2500 ? 2 : 3;
}

export interface TableBandes {
  debut: Int32Array; // lines of band b: lignes[debut[b] .. debut[b + 1])
  lignes: Int32Array;
  haut: number; // highest line used
}

let table: { t: TableBandes; fenetre: Float64Array; somme: number; f: Fft } | null = null;

function preparer(): NonNullable<typeof table> {
  if (table) return table;
  const { n, sr, nb, midi0 } = BANDES;
  const parBande: number[][] = Array.from({ length: nb }, () => []);
  for (let k = 1; k <= n / 2; k++) {
    const midi = 69 + 12 * Math.log2((k * sr) / n / 440);
    const b = Math.max(0, Math.ceil(midi - midi0 - 0.5));
    if (b < nb) parBande[b]!.push(k);
  }
  const debut = new Int32Array(nb + 1),
    lignes: number[] = [];
  let haut = 0;
  for (let b = 0; b < nb; b++) {
    const l = parBande[b]!;
    if (l.length === 0) l.push(Math.min(n / 2, Math.max(1, Math.round((hz(midi0 + b) * n) / sr))));
    for (const k of l) haut = Math.max(haut, k);
    lignes.push(...l);
    debut[b + 1] = lignes.length;
  }
  const fenetre = new Float64Array(n);
  let somme = 0;
  for (let i = 0; i < n; i++) somme += fenetre[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n);
  table = { t: { debut, lignes: Int32Array.from(lignes), haut }, fenetre, somme, f: fft(n) };
  return table;
}

/** Which FFT lines make each band. */
export function tableBandes(): TableBandes {
  return preparer().t;
}

export interface Bandes {
  SB: Float32Array; // T × 98 levels, band fastest
  T: number;
}

/** Levels of frames a..b − 1 (defaults: 0 and length ÷ 256 + 1). */
export function bandesCourtes(x: ArrayLike<number>, a = 0, b = Math.floor(x.length / BANDES.pas) + 1): Bandes {
  const { t, fenetre, somme, f } = preparer();
  const { nb, n, pas } = BANDES;
  const T = Math.max(0, b - a);
  const SB = new Float32Array(T * nb);
  const p = new Float64Array(n / 2 + 1);
  const g = (2 / somme) ** 2 * 1000;
  for (let i = 0; i < T; i++) {
    puissancesTrame(x, (a + i) * pas - n / 2, fenetre, f, t.haut, p);
    const o = i * nb;
    for (let j = 0; j < nb; j++) {
      const d = t.debut[j]!,
        e = t.debut[j + 1]!;
      let s = 0;
      for (let q = d; q < e; q++) s += p[t.lignes[q]!]!;
      SB[o + j] = Math.log1p((g * s) / (e - d));
    }
  }
  return { SB, T };
}

// The note reader's network: five convolutions and two heads over the inputs of
// entree(), giving for every frame and semitone (MIDI 24 to 99) the probability that the
// note sounds (fr) and that it starts (on). Activations are laid out [t][f][c], channel
// fastest; weights [time][frequency][input][output], as the weight format stores them.

import { LNC } from './spectre.ts';

/** The weights as delivered: name → [shape, base64 of little-endian f32]. */
export type PoidsLn = Readonly<Record<string, readonly [readonly number[], string]>>;

export interface Couche {
  w: Float32Array;
  b: Float32Array;
  kt: number;
  kf: number;
  cin: number;
  cout: number;
}
export type Reseau = Readonly<Record<'c1' | 'c2' | 'c3' | 'c4' | 'c5' | 'fr' | 'on', Couche>>;

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const VALEUR = new Int16Array(128).fill(-1);
for (let i = 0; i < 64; i++) VALEUR[ALPHABET.charCodeAt(i)] = i;

/** Bytes of a base64 text (padding optional); null when a character is foreign. */
export function base64Octets(texte: string): Uint8Array | null {
  let n = texte.length;
  while (n > 0 && texte[n - 1] === '=') n--;
  const o = new Uint8Array(Math.floor((n * 3) / 4));
  let acc = 0,
    bits = 0,
    j = 0;
  for (let i = 0; i < n; i++) {
    const c = texte.charCodeAt(i),
      v = c < 128 ? VALEUR[c]! : -1;
    if (v < 0) return null;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      o[j++] = (acc >> bits) & 0xff;
    }
  }
  return o;
}

const FORMES: Readonly<Record<keyof Reseau, readonly [number, number, number, number]>> = {
  c1: [3, 3, 8, 16],
  c2: [3, 3, 16, 16],
  c3: [5, 3, 16, 16],
  c4: [1, 13, 16, 16],
  c5: [5, 3, 16, 16],
  fr: [3, 1, 16, 1],
  on: [3, 1, 32, 1],
};

/** The weights read and checked against the architecture; null when one is missing or misshapen. */
export function lirePoids(p: PoidsLn): Reseau | null {
  const r: Partial<Record<keyof Reseau, Couche>> = {};
  for (const nom of Object.keys(FORMES) as (keyof Reseau)[]) {
    const forme = FORMES[nom],
      w = p[nom + 'w'],
      b = p[nom + 'b'];
    if (!w || !b || w[0].join() !== forme.join() || b[0].join() !== String(forme[3])) return null;
    const ow = base64Octets(w[1]),
      ob = base64Octets(b[1]);
    const n = forme[0] * forme[1] * forme[2] * forme[3];
    if (!ow || !ob || ow.length !== 4 * n || ob.length !== 4 * forme[3]) return null;
    const dw = new DataView(ow.buffer),
      db = new DataView(ob.buffer);
    const fw = new Float32Array(n),
      fb = new Float32Array(forme[3]);
    for (let i = 0; i < n; i++) fw[i] = dw.getFloat32(4 * i, true);
    for (let i = 0; i < forme[3]; i++) fb[i] = db.getFloat32(4 * i, true);
    r[nom] = { w: fw, b: fb, kt: forme[0], kf: forme[1], cin: forme[2], cout: forme[3] };
  }
  return r as Reseau;
}

/**
 * One convolution to 16 outputs with ReLU: out[t][j][o] = max(0, b[o] + Σ w[i][k][c][o] ×
 * in[t + i·dil − pt][j·pas + k − pf][c]), zero outside. The 16 sums stay in locals and zero
 * inputs are skipped.
 */
function conv16(entreeC: Float32Array, T: number, F: number, couche: Couche, pas: number, dil: number, pf: number, Fo: number): Float32Array {
  const { w, b, kt, kf, cin } = couche;
  const sortie = new Float32Array(T * Fo * 16);
  const pt = Math.floor((dil * (kt - 1)) / 2);
  for (let t = 0; t < T; t++) {
    for (let j = 0; j < Fo; j++) {
      let s0 = b[0]!,
        s1 = b[1]!,
        s2 = b[2]!,
        s3 = b[3]!,
        s4 = b[4]!,
        s5 = b[5]!,
        s6 = b[6]!,
        s7 = b[7]!;
      let s8 = b[8]!,
        s9 = b[9]!,
        s10 = b[10]!,
        s11 = b[11]!,
        s12 = b[12]!,
        s13 = b[13]!,
        s14 = b[14]!,
        s15 = b[15]!;
      for (let i = 0; i < kt; i++) {
        const ti = t + i * dil - pt;
        if (ti < 0 || ti >= T) continue;
        for (let k = 0; k < kf; k++) {
          const fi = j * pas + k - pf;
          if (fi < 0 || fi >= F) continue;
          const o = (ti * F + fi) * cin;
          let q = (i * kf + k) * cin * 16;
          for (let c = 0; c < cin; c++, q += 16) {
            const v = entreeC[o + c]!;
            if (v === 0) continue;
            s0 += v * w[q]!;
            s1 += v * w[q + 1]!;
            s2 += v * w[q + 2]!;
            s3 += v * w[q + 3]!;
            s4 += v * w[q + 4]!;
            s5 += v * w[q + 5]!;
            s6 += v * w[q + 6]!;
            s7 += v * w[q + 7]!;
            s8 += v * w[q + 8]!;
            s9 += v * w[q + 9]!;
            s10 += v * w[q + 10]!;
            s11 += v * w[q + 11]!;
            s12 += v * w[q + 12]!;
            s13 += v * w[q + 13]!;
            s14 += v * w[q + 14]!;
            s15 += v * w[q + 15]!;
          }
        }
      }
      const o = (t * Fo + j) * 16;
      sortie[o] = s0 > 0 ? s0 : 0;
      sortie[o + 1] = s1 > 0 ? s1 : 0;
      sortie[o + 2] = s2 > 0 ? s2 : 0;
      sortie[o + 3] = s3 > 0 ? s3 : 0;
      sortie[o + 4] = s4 > 0 ? s4 : 0;
      sortie[o + 5] = s5 > 0 ? s5 : 0;
      sortie[o + 6] = s6 > 0 ? s6 : 0;
      sortie[o + 7] = s7 > 0 ? s7 : 0;
      sortie[o + 8] = s8 > 0 ? s8 : 0;
      sortie[o + 9] = s9 > 0 ? s9 : 0;
      sortie[o + 10] = s10 > 0 ? s10 : 0;
      sortie[o + 11] = s11 > 0 ? s11 : 0;
      sortie[o + 12] = s12 > 0 ? s12 : 0;
      sortie[o + 13] = s13 > 0 ? s13 : 0;
      sortie[o + 14] = s14 > 0 ? s14 : 0;
      sortie[o + 15] = s15 > 0 ? s15 : 0;
    }
  }
  return sortie;
}

/** A head: kernel 3 × 1 in time over one or two 16-channel maps side by side, sigmoid. */
function tete(T: number, F: number, couche: Couche, a: Float32Array, b: Float32Array | null): Float32Array {
  const { w } = couche;
  const sortie = new Float32Array(T * F);
  for (let t = 0; t < T; t++) {
    for (let j = 0; j < F; j++) {
      let s = couche.b[0]!;
      for (let i = 0; i < 3; i++) {
        const ti = t + i - 1;
        if (ti < 0 || ti >= T) continue;
        const o = (ti * F + j) * 16,
          q = i * couche.cin;
        for (let c = 0; c < 16; c++) {
          const v = a[o + c]!;
          if (v !== 0) s += v * w[q + c]!;
        }
        if (b)
          for (let c = 0; c < 16; c++) {
            const v = b[o + c]!;
            if (v !== 0) s += v * w[q + 16 + c]!;
          }
      }
      sortie[t * F + j] = 1 / (1 + Math.exp(-s));
    }
  }
  return sortie;
}

/** fr and on, each T × 76, for inputs X (T, 228, 8). */
export function passe(r: Reseau, X: Float32Array, T: number): { fr: Float32Array; on: Float32Array } {
  const L = LNC.largeur,
    P = LNC.np;
  const h1 = conv16(X, T, L, r.c1, 1, 1, 1, L);
  const h2 = conv16(h1, T, L, r.c2, 3, 1, 1, P);
  const h3 = conv16(h2, T, P, r.c3, 1, 1, 1, P);
  const h4 = conv16(h3, T, P, r.c4, 1, 1, 6, P);
  const h5 = conv16(h4, T, P, r.c5, 1, 2, 1, P);
  return { fr: tete(T, P, r.fr, h5, null), on: tete(T, P, r.on, h5, h2) };
}

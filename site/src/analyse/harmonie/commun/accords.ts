// The chord kinds, their models, the key profiles and the names of notes, chords and
// keys. A chord index is 12 × kind + root (0..155); 156 is the absence of a chord. A key
// index is 0..11 major on that tonic, 12..23 minor.

/** One chord kind: intervals from the root, the weight of each chord tone, the tensions allowed (neither counted nor penalised), the log prior, the displayed suffix. */
export interface GenreAccord {
  id: string;
  iv: readonly number[];
  poids: readonly number[];
  tensions: readonly number[];
  prior: number;
  suffixe: string;
}

export const VA_Q: readonly GenreAccord[] = [
  { id: 'maj', iv: [0, 4, 7], poids: [1, 1, 0.8], tensions: [2], prior: 0, suffixe: '' },
  { id: 'min', iv: [0, 3, 7], poids: [1, 1, 0.8], tensions: [2, 5], prior: 0, suffixe: 'm' },
  { id: '7', iv: [0, 4, 7, 10], poids: [1, 1, 0.6, 1], tensions: [1, 2, 9], prior: -0.1, suffixe: '7' },
  { id: 'maj7', iv: [0, 4, 7, 11], poids: [1, 1, 0.6, 1], tensions: [2, 6], prior: -0.15, suffixe: 'maj7' },
  { id: 'min7', iv: [0, 3, 7, 10], poids: [1, 1, 0.6, 1], tensions: [2, 5], prior: -0.1, suffixe: 'm7' },
  { id: 'hdim7', iv: [0, 3, 6, 10], poids: [1, 1, 0.9, 1], tensions: [5], prior: -0.3, suffixe: 'm7♭5' },
  { id: 'dim7', iv: [0, 3, 6, 9], poids: [1, 1, 1, 1], tensions: [], prior: -0.4, suffixe: 'dim7' },
  { id: 'dim', iv: [0, 3, 6], poids: [1, 1, 1], tensions: [], prior: -0.5, suffixe: 'dim' },
  { id: 'aug', iv: [0, 4, 8], poids: [1, 1, 1], tensions: [], prior: -0.5, suffixe: 'aug' },
  { id: 'sus4', iv: [0, 5, 7], poids: [1, 1, 0.8], tensions: [2, 10], prior: -0.3, suffixe: 'sus4' },
  { id: 'sus2', iv: [0, 2, 7], poids: [1, 1, 0.8], tensions: [10], prior: -0.5, suffixe: 'sus2' },
  { id: '6', iv: [0, 4, 7, 9], poids: [1, 1, 0.6, 1], tensions: [2], prior: -0.3, suffixe: '6' },
  { id: 'min6', iv: [0, 3, 7, 9], poids: [1, 1, 0.6, 1], tensions: [2], prior: -0.3, suffixe: 'm6' },
];

/** Chords 0..155 and the absence of a chord. */
export const N_ACCORDS = VA_Q.length * 12;
export const SANS_ACCORD = N_ACCORDS;
/** What `vaShown` adds to a pitch class for a single note. */
export const VA_NOTE = 1000;

/** Log models of every chord (157 × 12 each): above the bass, and in the bass. The absence of a chord has none (it scores by its own rule). */
export interface Modeles {
  haut: Float64Array;
  bas: Float64Array;
  prior: Float64Array;
}

function normLog(v: Float64Array): void {
  let s = 0;
  for (const x of v) s += x;
  for (let i = 0; i < v.length; i++) v[i] = Math.log(v[i]! / s);
}

export function construireModeles(): Modeles {
  const haut = new Float64Array(N_ACCORDS * 12);
  const bas = new Float64Array(N_ACCORDS * 12);
  const prior = new Float64Array(N_ACCORDS);
  VA_Q.forEach((g, q) => {
    for (let r = 0; r < 12; r++) {
      const k = 12 * q + r;
      const h = new Float64Array(12).fill(0.03);
      const b = new Float64Array(12).fill(0.02);
      for (const t of g.tensions) {
        h[(r + t) % 12] = 0.35;
        b[(r + t) % 12] = 0.05;
      }
      g.iv.forEach((iv, j) => {
        h[(r + iv) % 12] = g.poids[j]!;
        b[(r + iv) % 12] = iv === 0 ? 1 : 0.25;
      });
      normLog(h);
      normLog(b);
      haut.set(h, k * 12);
      bas.set(b, k * 12);
      prior[k] = g.prior;
    }
  });
  return { haut, bas, prior };
}

/** The pitch classes of chord k (none for the absence of a chord). */
export function tonsAccord(k: number): number[] {
  if (k < 0 || k >= N_ACCORDS) return [];
  const g = VA_Q[Math.floor(k / 12)]!;
  return g.iv.map((iv) => (iv + (k % 12)) % 12);
}

// Key profiles: Temperley (2001) and Krumhansl-Kessler (1982, the probe-tone ratings).
export const TEMPERLEY_MAJ = [5, 2, 3.5, 2, 4.5, 4, 2, 4.5, 2, 3.5, 1.5, 4];
export const TEMPERLEY_MIN = [5, 2, 3.5, 4.5, 2, 4, 2, 4.5, 3.5, 2, 1.5, 4];
export const KK_MAJ = [6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88];
export const KK_MIN = [6.33, 2.68, 3.52, 5.38, 2.6, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17];

function pearson(x: ArrayLike<number>, rot: number, y: readonly number[]): number {
  let mx = 0;
  let my = 0;
  for (let i = 0; i < 12; i++) {
    mx += x[(i + rot) % 12]!;
    my += y[i]!;
  }
  mx /= 12;
  my /= 12;
  let sxy = 0;
  let sxx = 0;
  let syy = 0;
  for (let i = 0; i < 12; i++) {
    const a = x[(i + rot) % 12]! - mx;
    const b = y[i]! - my;
    sxy += a * b;
    sxx += a * a;
    syy += b * b;
  }
  return sxx > 0 && syy > 0 ? sxy / Math.sqrt(sxx * syy) : 0;
}

/** The 24 key correlations of a pitch-class profile: the mean of the Temperley and Krumhansl-Kessler correlations. */
export function correlationsTon(profil: ArrayLike<number>, out: Float64Array = new Float64Array(24)): Float64Array {
  for (let k = 0; k < 24; k++) {
    const r = k % 12;
    out[k] =
      k < 12 ? 0.5 * (pearson(profil, r, TEMPERLEY_MAJ) + pearson(profil, r, KK_MAJ)) : 0.5 * (pearson(profil, r, TEMPERLEY_MIN) + pearson(profil, r, KK_MIN));
  }
  return out;
}

/** The spelling tables and key patterns, as the texts `mus.plain`, `mus.sharp`, `mus.flat`, `mus.major` and `mus.minor` give them ("{n}" stands for the tonic). */
export interface NomsMusique {
  plain: readonly string[];
  sharp: readonly string[];
  flat: readonly string[];
  majeur: string;
  mineur: string;
}

const GAMME_MAJ = [0, 2, 4, 5, 7, 9, 11];
const GAMME_MIN = [0, 2, 3, 5, 7, 8, 10, 11];

/** A pitch class in the key's scale is spelt as in the key (flats when its relative major is F, B♭, E♭, A♭, D♭ or G♭); one outside it, or with no key, by its common name. */
export function vaPcName(pc: number, key: number, noms: NomsMusique): string {
  const p = ((pc % 12) + 12) % 12;
  if (key < 0 || key > 23) return noms.plain[p] ?? '';
  const ton = key % 12;
  const gamme = key < 12 ? GAMME_MAJ : GAMME_MIN;
  if (!gamme.includes((p - ton + 12) % 12)) return noms.plain[p] ?? '';
  const majeur = key < 12 ? ton : (ton + 3) % 12;
  return ([5, 10, 3, 8, 1, 6].includes(majeur) ? noms.flat : noms.sharp)[p] ?? '';
}

/** The displayed suffix of chord k ("" for a major triad and for no chord). */
export function vaSuffix(k: number): string {
  return k >= 0 && k < N_ACCORDS ? VA_Q[Math.floor(k / 12)]!.suffixe : '';
}

/** The name of what `vaShown` gives, as plain text: a chord (root and suffix), a single note, or "" for nothing. */
export function nomAccord(k: number, key: number, noms: NomsMusique): string {
  if (k >= VA_NOTE) return vaPcName(k - VA_NOTE, key, noms);
  if (k < 0 || k >= N_ACCORDS) return '';
  return vaPcName(k % 12, key, noms) + vaSuffix(k);
}

/** The name of key 0..23 ("" for none): `mus.major` or `mus.minor` with its tonic. */
export function nomTon(key: number, noms: NomsMusique): string {
  if (key < 0 || key > 23) return '';
  return (key < 12 ? noms.majeur : noms.mineur).replace('{n}', vaPcName(key % 12, key, noms));
}

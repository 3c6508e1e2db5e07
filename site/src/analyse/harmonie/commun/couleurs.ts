// The note colours: one hue per pitch class on the circle of fifths (C red, G orange,
// D yellow, … F pink), in OKLCH, brought into the screen's gamut by lowering the chroma.

export type Rgb = [number, number, number];

/** Place of pitch class pc on the circle of fifths (C 0, G 1, … F 11). */
export const vaPos5 = (pc: number): number => (((7 * pc) % 12) + 12) % 12;

/** Hue of pitch class pc, degrees. */
export const teinteNote = (pc: number): number => 29 + 30 * vaPos5(pc);

const gamma = (c: number): number => (c <= 0.0031308 ? 12.92 * c : 1.055 * Math.sign(c) * Math.abs(c) ** (1 / 2.4) - 0.055);

/** OKLCH (lightness 0..1, chroma, hue in degrees) to linear sRGB, unclamped. */
function lineaire(L: number, C: number, h: number): Rgb {
  const a = C * Math.cos((h * Math.PI) / 180);
  const b = C * Math.sin((h * Math.PI) / 180);
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
  return [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ];
}

/** OKLCH to gamma-encoded sRGB, 0..1 per channel (clamped). */
export function vaOklch(L: number, C: number, h: number): Rgb {
  const [r, g, b] = lineaire(L, C, h);
  return [gamma(r), gamma(g), gamma(b)].map((v) => Math.min(1, Math.max(0, v))) as Rgb;
}

const dansGamut = (c: Rgb): boolean => c.every((v) => v >= -1e-4 && v <= 1 + 1e-4);

const CACHE = new Map<string, Rgb>();

/**
 * The colour of pitch class pc at lightness L, 0..255 per channel: the visualisation's
 * own note colours when given (12 colours), else chroma 0.15 lowered by 0.005 until the
 * colour lies in the screen's gamut (not below 0.02); cached per note and lightness.
 */
export function vaRgb(pc: number, L: number, notes?: readonly Rgb[] | null): Rgb {
  const p = ((pc % 12) + 12) % 12;
  const perso = notes && notes.length === 12 ? notes[p] : undefined;
  if (perso) return perso;
  const cle = `${p}:${L}`;
  const deja = CACHE.get(cle);
  if (deja) return deja;
  const h = teinteNote(p);
  let C = 0.15;
  while (C > 0.02 && !dansGamut(lineaire(L, C, h))) C = Math.max(0.02, C - 0.005);
  const c = vaOklch(L, C, h).map((v) => Math.round(v * 255)) as Rgb;
  if (CACHE.size > 512) CACHE.clear();
  CACHE.set(cle, c);
  return c;
}

/** A colour text for pitch class pc (lightness 0.74 by default). */
export function vaCol(pc: number, L = 0.74, alpha = 1, notes?: readonly Rgb[] | null): string {
  const [r, g, b] = vaRgb(pc, L, notes);
  return alpha >= 1 ? `rgb(${r},${g},${b})` : `rgba(${r},${g},${b},${Math.max(0, alpha)})`;
}

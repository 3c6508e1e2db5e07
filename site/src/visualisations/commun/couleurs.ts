// Colour conversions shared by the visualisations: sRGB hex and bytes, linear
// light, OKLab and OKLCH (L 0..1, C about 0..0.4, h in degrees), bringing a
// colour into the sRGB gamut by lowering its chroma, and OKLab mixing.

export type Rgb = [number, number, number];
export type Lch = [number, number, number];

/** "#rgb", "#rrggbb", with or without "#", to "#rrggbb" in lower case; null when unreadable. */
export function hexNorm(x: unknown): string | null {
  if (typeof x !== 'string') return null;
  const s = x.trim().replace(/^#/, '');
  if (/^[0-9a-f]{6}$/i.test(s)) return `#${s.toLowerCase()}`;
  if (/^[0-9a-f]{3}$/i.test(s))
    return `#${[...s]
      .map((c) => c + c)
      .join('')
      .toLowerCase()}`;
  return null;
}

/** A colour written as # and six hexadecimal digits to three bytes (#888888 when unreadable). */
export function vzxHex(h: unknown): Rgb {
  const n = typeof h === 'string' && /^#[0-9a-f]{6}$/i.test(h) ? h : '#888888';
  return [parseInt(n.slice(1, 3), 16), parseInt(n.slice(3, 5), 16), parseInt(n.slice(5, 7), 16)];
}

/** Bytes to "#rrggbb" (values rounded and clamped). */
export function vcRgb(r: number, g: number, b: number): string {
  const o = (v: number) =>
    Math.round(Math.min(255, Math.max(0, v)))
      .toString(16)
      .padStart(2, '0');
  return `#${o(r)}${o(g)}${o(b)}`;
}

/** sRGB component 0..1 to linear light. */
export const vcLin = (c: number): number => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
/** Linear light to an sRGB component 0..1. */
export const vcGam = (c: number): number => (c <= 0.0031308 ? 12.92 * c : 1.055 * Math.sign(c) * Math.abs(c) ** (1 / 2.4) - 0.055);

/** Linear sRGB to OKLab. */
function oklab(r: number, g: number, b: number): Rgb {
  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return [
    0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
    1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
    0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s,
  ];
}

/** OKLab to linear sRGB. */
function linDeLab(L: number, a: number, b: number): Rgb {
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
  return [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ];
}

/** Bytes to OKLCH. */
export function vcOk(rgb: Rgb): Lch {
  const [L, a, b] = oklab(vcLin(rgb[0] / 255), vcLin(rgb[1] / 255), vcLin(rgb[2] / 255));
  const C = Math.hypot(a, b);
  const h = C < 1e-9 ? 0 : ((Math.atan2(b, a) * 180) / Math.PI + 360) % 360;
  return [L, C, h];
}

/** OKLCH to sRGB bytes: chroma × 0.9 while a channel lies outside −0.001..1.001 (and chroma > 0.003), then clamped. */
export function vcDans(L: number, C: number, h: number): Rgb {
  const r = (h * Math.PI) / 180;
  let c = C;
  let rgb: Rgb;
  for (;;) {
    const lin = linDeLab(L, c * Math.cos(r), c * Math.sin(r));
    rgb = [vcGam(lin[0]), vcGam(lin[1]), vcGam(lin[2])];
    if (c <= 0.003 || rgb.every((v) => v >= -0.001 && v <= 1.001)) break;
    c *= 0.9;
  }
  return [
    Math.round(Math.min(1, Math.max(0, rgb[0])) * 255),
    Math.round(Math.min(1, Math.max(0, rgb[1])) * 255),
    Math.round(Math.min(1, Math.max(0, rgb[2])) * 255),
  ];
}

export const hexDeLch = (L: number, C: number, h: number): string => vcRgb(...vcDans(L, C, h));

/** Both colours mixed at t in OKLab (orange to purple passes through pink, not brown), brought into gamut. */
export function vzxMixOk(h1: string, h2: string, t: number): string {
  const a = vcOk(vzxHex(h1));
  const b = vcOk(vzxHex(h2));
  const ra = (a[2] * Math.PI) / 180;
  const rb = (b[2] * Math.PI) / 180;
  const L = a[0] + (b[0] - a[0]) * t;
  const x = a[1] * Math.cos(ra) + (b[1] * Math.cos(rb) - a[1] * Math.cos(ra)) * t;
  const y = a[1] * Math.sin(ra) + (b[1] * Math.sin(rb) - a[1] * Math.sin(ra)) * t;
  const C = Math.hypot(x, y);
  return hexDeLch(L, C, C < 1e-9 ? 0 : (Math.atan2(y, x) * 180) / Math.PI);
}

/** Plain sRGB mix of two hex colours at t (the palettes' defaults). */
export function mixRgb(h1: string, h2: string, t: number): string {
  const a = vzxHex(h1);
  const b = vzxHex(h2);
  return vcRgb(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t);
}

/** Relative luminance of a hex colour, 0..1. */
export function luminance(h: string): number {
  const [r, g, b] = vzxHex(h);
  return 0.2126 * vcLin(r / 255) + 0.7152 * vcLin(g / 255) + 0.0722 * vcLin(b / 255);
}

/** Place of pitch class pc on the circle of fifths (C = 0, G = 1, ..., F = 11). */
export const quinte = (pc: number): number => (((pc * 7) % 12) + 12) % 12;

/** The 12 default note colours (C to B): lightness L, chroma 0.15, hue 29 + 30 × place on the circle of fifths. */
export function notesDefaut(L: number): string[] {
  return Array.from({ length: 12 }, (_, pc) => hexDeLch(L, 0.15, 29 + 30 * quinte(pc)));
}

/** A choice of two colours (a, b) or of 12 note colours, as the note colours read it. */
export interface ValeurCouleurs {
  a: string;
  b: string;
  notes?: readonly string[];
}

/** Chroma and hue of note pc under the choice: the 12 chosen colours, or hues between a and b along the circle of fifths. */
export function vcNote(pc: number, v: ValeurCouleurs): [number, number] {
  if (v.notes && v.notes.length === 12) {
    const n = vcOk(vzxHex(v.notes[pc]));
    return [n[1], n[2]];
  }
  const a = vcOk(vzxHex(v.a));
  const b = vcOk(vzxHex(v.b));
  const t = v.a === v.b ? 0 : quinte(pc) / 11;
  let ha = a[2];
  let hb = b[2];
  if (a[1] < 0.02) ha = hb;
  if (b[1] < 0.02) hb = ha;
  let d = hb - ha;
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return [a[1] + (b[1] - a[1]) * t, (ha + d * t + 360) % 360];
}

/** The default colour `hex` of note pc re-tinted by the choice: its lightness kept, chroma at most the note's, the note's hue. */
export function vcReteinte(hex: string, pc: number, v: ValeurCouleurs): string {
  const o = vcOk(vzxHex(hex));
  const [C, h] = vcNote(pc, v);
  return hexDeLch(o[0], Math.min(o[1], C), h);
}

/**
 * The colour that relates to x as o2 relates to o1 in OKLCH: lightness shifted
 * by the same amount, chroma scaled by the same ratio, hue turned by the same
 * signed angle.
 */
export function paDer(x: string, o1: string, o2: string): string {
  const X = vcOk(vzxHex(x));
  const A = vcOk(vzxHex(o1));
  const B = vcOk(vzxHex(o2));
  const L = Math.min(1, Math.max(0, X[0] + B[0] - A[0]));
  const C = A[1] <= 0.01 ? X[1] : (X[1] * B[1]) / A[1];
  let d = B[2] - A[2];
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return hexDeLch(L, C, X[2] + d);
}

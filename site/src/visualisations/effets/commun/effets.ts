// The image effects a canvas filter would give (blur, hue rotation, brightness,
// contrast, saturation), computed on RGBA bytes: the path without WebGL, and the
// reference the WebGL pass follows step for step (same reduction, same kernel,
// same colour matrix), so that both give the same pixels within rounding.

/** Effects of one drawing; a missing field leaves the image as it is. */
export interface Effets {
  /** Blur: the Gaussian's standard deviation in px (a canvas filter's `blur(r)`). */
  readonly flou?: number;
  /** Hue rotation, degrees. */
  readonly teinte?: number;
  /** Brightness factor, 1 = unchanged. */
  readonly luminosite?: number;
  /** Contrast factor around mid grey, 1 = unchanged. */
  readonly contraste?: number;
  /** Saturation factor, 0 = grey, 1 = unchanged. */
  readonly saturation?: number;
}

/**
 * Largest standard deviation blurred at full size; over it the image is first halved (each
 * halving halves it too): a blur wider than 2 px has nothing left at the finest scale, and
 * a quarter of the pixels with fewer taps is what lets software GL blur a panel in a frame.
 */
export const SIGMA_PLEIN = 2;

/** Kernel taps either side of the centre at the largest blurred deviation. */
export const RAYON_MAX = Math.ceil(3 * SIGMA_PLEIN);

const fini = (v: number | undefined, defaut: number): number => (v !== undefined && Number.isFinite(v) ? v : defaut);

/** Widest blur, px: wider, the image is a flat wash of its mean colour anyway. */
export const SIGMA_MAX = 256;

/** The blur's deviation in px (0 = none). */
export const sigmaFlou = (e: Effets): number => Math.min(SIGMA_MAX, Math.max(0, fini(e.flou, 0)));

/** How far a blur spreads around what it blurs, px. */
export const margeFlou = (e: Effets): number => Math.ceil(3 * sigmaFlou(e));

/** Halvings before the blur, so that the deviation left is at most `SIGMA_PLEIN`. */
export function reductions(sigma: number): number {
  let k = 0;
  while (sigma / 2 ** k > SIGMA_PLEIN) k++;
  return k;
}

/** The kernel's weights from the centre out (`poids[0]` the centre), summing to 1 over both sides. */
export function noyau(sigma: number): Float32Array {
  const r = Math.min(RAYON_MAX, Math.ceil(3 * sigma));
  const p = new Float32Array(r + 1);
  let s = 0;
  for (let j = 0; j <= r; j++) {
    p[j] = Math.exp(-(j * j) / (2 * sigma * sigma));
    s += j ? 2 * p[j]! : p[j]!;
  }
  for (let j = 0; j <= r; j++) p[j] = p[j]! / s;
  return p;
}

/**
 * The colour part as one affine map on straight (not premultiplied) RGB in 0..1, applied
 * in this order: hue, saturation, brightness, contrast; clamped once at the end. Row-major
 * 3 × 4: out_i = m[4i] r + m[4i+1] g + m[4i+2] b + m[4i+3]. Null when it changes nothing.
 */
export function matriceCouleur(e: Effets): Float32Array | null {
  const teinte = fini(e.teinte, 0);
  const sat = Math.max(0, fini(e.saturation, 1));
  const lum = Math.max(0, fini(e.luminosite, 1));
  const con = Math.max(0, fini(e.contraste, 1));
  if (teinte % 360 === 0 && sat === 1 && lum === 1 && con === 1) return null;
  const a = (teinte * Math.PI) / 180;
  const c = Math.cos(a);
  const s = Math.sin(a);
  // The luminance-keeping hue rotation and saturation of the filter effects.
  const h = [
    [0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928],
    [0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.14, 0.072 - c * 0.072 - s * 0.283],
    [0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072],
  ];
  const t = [
    [0.213 + 0.787 * sat, 0.715 - 0.715 * sat, 0.072 - 0.072 * sat],
    [0.213 - 0.213 * sat, 0.715 + 0.285 * sat, 0.072 - 0.072 * sat],
    [0.213 - 0.213 * sat, 0.715 - 0.715 * sat, 0.072 + 0.928 * sat],
  ];
  const m = new Float32Array(12);
  const k = lum * con;
  for (let i = 0; i < 3; i++) {
    for (let j = 0; j < 3; j++) {
      let v = 0;
      for (let l = 0; l < 3; l++) v += t[i]![l]! * h[l]![j]!;
      m[4 * i + j] = k * v;
    }
    m[4 * i + 3] = 0.5 - 0.5 * con;
  }
  return m;
}

/**
 * The kernel as pairs of neighbouring taps read with one bilinear fetch each: pair i
 * covers taps 2i − 1 and 2i at `decalages[i]` px from the centre with their summed
 * weight (`poids[0]` is the centre's). The weighted sum is the kernel's exactly.
 */
export function paires(n: Float32Array): { poids: Float32Array; decalages: Float32Array } {
  const r = n.length - 1;
  const m = Math.ceil(r / 2);
  const poids = new Float32Array(m + 1);
  const decalages = new Float32Array(m + 1);
  poids[0] = n[0]!;
  for (let i = 1; i <= m; i++) {
    const a = n[2 * i - 1]!;
    const b = 2 * i <= r ? n[2 * i]! : 0;
    poids[i] = a + b;
    decalages[i] = (a * (2 * i - 1) + b * 2 * i) / (a + b);
  }
  return { poids, decalages };
}

/**
 * The blur's work image: the image placed `bord` px from the top left of a transparent
 * `l` × `h` plane, `bord` being the kernel's reach at full size (so that nothing is cut
 * at the image's edge), both sizes multiples of 2^`k`.
 */
export interface Domaine {
  readonly k: number;
  readonly sigmaReduit: number;
  readonly bord: number;
  readonly l: number;
  readonly h: number;
}

export function domaine(sigma: number, l: number, h: number): Domaine {
  const k = reductions(sigma);
  const f = 2 ** k;
  const sigmaReduit = sigma / f;
  const bord = Math.min(RAYON_MAX, Math.ceil(3 * sigmaReduit)) * f;
  return { k, sigmaReduit, bord, l: 2 * bord + Math.ceil(l / f) * f, h: 2 * bord + Math.ceil(h / f) * f };
}

const clamp01 = (v: number): number => (v < 0 ? 0 : v > 1 ? 1 : v);

/** Applies the colour map to straight RGBA bytes in place. */
export function colorer(d: Uint8ClampedArray, m: Float32Array): void {
  for (let i = 0; i < d.length; i += 4) {
    const r = d[i]! / 255;
    const g = d[i + 1]! / 255;
    const b = d[i + 2]! / 255;
    d[i] = Math.round(clamp01(m[0]! * r + m[1]! * g + m[2]! * b + m[3]!) * 255);
    d[i + 1] = Math.round(clamp01(m[4]! * r + m[5]! * g + m[6]! * b + m[7]!) * 255);
    d[i + 2] = Math.round(clamp01(m[8]! * r + m[9]! * g + m[10]! * b + m[11]!) * 255);
  }
}

/** A premultiplied RGBA image in 0..1. */
interface Plan {
  l: number;
  h: number;
  p: Float32Array;
}

/** Halves an image of even size: each pixel the mean of a 2 × 2 block. */
function reduire(s: Plan): Plan {
  const l = s.l >> 1;
  const h = s.h >> 1;
  const p = new Float32Array(l * h * 4);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < l; x++) {
      const a = (2 * y * s.l + 2 * x) * 4;
      const b = a + s.l * 4;
      const o = (y * l + x) * 4;
      for (let c = 0; c < 4; c++) p[o + c] = (s.p[a + c]! + s.p[a + 4 + c]! + s.p[b + c]! + s.p[b + 4 + c]!) / 4;
    }
  return { l, h, p };
}

/** One direction of the separable blur; outside the image counts as transparent. */
function passe(s: Plan, poids: Float32Array, dx: number, dy: number): Plan {
  const p = new Float32Array(s.p.length);
  const r = poids.length - 1;
  for (let y = 0; y < s.h; y++)
    for (let x = 0; x < s.l; x++) {
      let v0 = 0;
      let v1 = 0;
      let v2 = 0;
      let v3 = 0;
      for (let j = -r; j <= r; j++) {
        const xx = x + j * dx;
        const yy = y + j * dy;
        if (xx < 0 || yy < 0 || xx >= s.l || yy >= s.h) continue;
        const w = poids[j < 0 ? -j : j]!;
        const i = (yy * s.l + xx) * 4;
        v0 += w * s.p[i]!;
        v1 += w * s.p[i + 1]!;
        v2 += w * s.p[i + 2]!;
        v3 += w * s.p[i + 3]!;
      }
      const o = (y * s.l + x) * 4;
      p[o] = v0;
      p[o + 1] = v1;
      p[o + 2] = v2;
      p[o + 3] = v3;
    }
  return { l: s.l, h: s.h, p };
}

/** Reads a reduced image at a full-size pixel's centre, bilinearly, edges held. */
function lire(s: Plan, f: number, x: number, y: number, o: Float32Array): void {
  const u = Math.min(s.l - 1, Math.max(0, (x + 0.5) / f - 0.5));
  const v = Math.min(s.h - 1, Math.max(0, (y + 0.5) / f - 0.5));
  const x0 = Math.floor(u);
  const y0 = Math.floor(v);
  const x1 = Math.min(s.l - 1, x0 + 1);
  const y1 = Math.min(s.h - 1, y0 + 1);
  const fx = u - x0;
  const fy = v - y0;
  for (let c = 0; c < 4; c++) {
    const a = s.p[(y0 * s.l + x0) * 4 + c]! * (1 - fx) + s.p[(y0 * s.l + x1) * 4 + c]! * fx;
    const b = s.p[(y1 * s.l + x0) * 4 + c]! * (1 - fx) + s.p[(y1 * s.l + x1) * 4 + c]! * fx;
    o[c] = a * (1 - fy) + b * fy;
  }
}

/**
 * Applies the effects to straight RGBA bytes of `l` × `h` (ImageData's layout) in place.
 * The blur works on premultiplied values (no dark fringe where colour meets transparency):
 * the image placed in its work plane (`domaine`), halved k times, blurred in both
 * directions, read back bilinearly at full size.
 */
export function appliquerImage(d: Uint8ClampedArray, l: number, h: number, e: Effets): void {
  const m = matriceCouleur(e);
  const sigma = sigmaFlou(e);
  if (sigma <= 0 || l <= 0 || h <= 0) {
    if (m) colorer(d, m);
    return;
  }
  const D = domaine(sigma, l, h);
  const f = 2 ** D.k;
  let s: Plan = { l: D.l, h: D.h, p: new Float32Array(D.l * D.h * 4) };
  for (let y = 0; y < h; y++)
    for (let x = 0; x < l; x++) {
      const i = (y * l + x) * 4;
      const o = ((y + D.bord) * D.l + x + D.bord) * 4;
      const a = d[i + 3]! / 255;
      s.p[o] = (d[i]! / 255) * a;
      s.p[o + 1] = (d[i + 1]! / 255) * a;
      s.p[o + 2] = (d[i + 2]! / 255) * a;
      s.p[o + 3] = a;
    }
  for (let i = 0; i < D.k; i++) s = reduire(s);
  const poids = noyau(D.sigmaReduit);
  s = passe(passe(s, poids, 1, 0), poids, 0, 1);
  const px = new Float32Array(4);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < l; x++) {
      if (D.k) lire(s, f, x + D.bord, y + D.bord, px);
      else for (let c = 0; c < 4; c++) px[c] = s.p[((y + D.bord) * D.l + x + D.bord) * 4 + c]!;
      const i = (y * l + x) * 4;
      const a = clamp01(px[3]!);
      if (a <= 0) {
        d[i] = d[i + 1] = d[i + 2] = d[i + 3] = 0;
        continue;
      }
      let r = clamp01(px[0]! / a);
      let g = clamp01(px[1]! / a);
      let b = clamp01(px[2]! / a);
      if (m) {
        const r0 = r;
        const g0 = g;
        r = clamp01(m[0]! * r0 + m[1]! * g0 + m[2]! * b + m[3]!);
        g = clamp01(m[4]! * r0 + m[5]! * g0 + m[6]! * b + m[7]!);
        b = clamp01(m[8]! * r0 + m[9]! * g0 + m[10]! * b + m[11]!);
      }
      d[i] = Math.round(r * 255);
      d[i + 1] = Math.round(g * 255);
      d[i + 2] = Math.round(b * 255);
      d[i + 3] = Math.round(a * 255);
    }
}

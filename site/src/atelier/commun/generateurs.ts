// The generators: a random layer, the section dice, the random creation, the
// colour palettes that recolour a whole creation and the variant that moves
// every setting a little. Each takes its random source, so that a test can
// draw the same sequence again.

import { BG_DEF, COMMON_BORNES, FX_BORNES, FX_DEF, cvLayer, type Calque, type Creation, type Effets, type Fond, type Mods } from './creation.ts';
import { COMMON_NUMS, FX_NUMS, type EntreeNum } from './modulations.ts';
import { BORNES_LIBRES, CV_TYPES, typeCalque, type Bornes, type ReglageUi } from './types_calques.ts';

/** A random source: a number in [0, 1). */
export type Hasard = () => number;

/** A creation body: background, effects, layers (front first) and the effects' animations. */
export interface Corps {
  bg: Fond;
  fx: Effets;
  layers: Calque[];
  fxMods?: Mods;
}

// ---- draws ----

const U = (r: Hasard, a: number, b: number): number => a + (b - a) * r();
/** Two decimals. */
const d2 = (v: number): number => Math.round(v * 100) / 100 || 0;
/** Whole degrees. */
const ent = (v: number): number => Math.round(v) || 0;
const pick = <T>(r: Hasard, liste: readonly T[]): T => liste[Math.min(liste.length - 1, Math.floor(r() * liste.length))]!;
const chance = (r: Hasard, p: number): boolean => r() < p;

/** Whole numbers for a step of 1 or more, else a multiple of the step (4 decimals). */
export function arrondiReglage(v: number, pas: number): number {
  const x = pas >= 1 ? Math.round(v) : pas > 0 ? Math.round(Math.round(v / pas) * pas * 1e4) / 1e4 : Math.round(v * 1e4) / 1e4;
  // No "−0" in a record.
  return x === 0 ? 0 : x;
}

// ---- colours ----

const hex2 = (v: number): string =>
  Math.round(Math.min(255, Math.max(0, v)))
    .toString(16)
    .padStart(2, '0');

/** The colour of hue `h` (degrees, any turn), saturation `s` and lightness `l` (percent), as "#rrggbb". */
export function hslHex(h: number, s: number, l: number): string {
  const hh = (((h % 360) + 360) % 360) / 360;
  const ss = Math.min(100, Math.max(0, s)) / 100;
  const ll = Math.min(100, Math.max(0, l)) / 100;
  if (ss === 0) return `#${hex2(ll * 255).repeat(3)}`;
  const q = ll < 0.5 ? ll * (1 + ss) : ll + ss - ll * ss;
  const p = 2 * ll - q;
  const canal = (t: number): number => {
    const u = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    if (u < 1 / 6) return p + (q - p) * 6 * u;
    if (u < 1 / 2) return q;
    if (u < 2 / 3) return p + (q - p) * (2 / 3 - u) * 6;
    return p;
  };
  return `#${hex2(canal(hh + 1 / 3) * 255)}${hex2(canal(hh) * 255)}${hex2(canal(hh - 1 / 3) * 255)}`;
}

/** Hue (degrees), saturation and lightness (percent) of "#rrggbb"; null for another text. */
export function hexHsl(c: string): [h: number, s: number, l: number] | null {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(c);
  if (!m) return null;
  const [r, g, b] = [m[1]!, m[2]!, m[3]!].map((x) => parseInt(x, 16) / 255) as [number, number, number];
  const mx = Math.max(r, g, b);
  const mn = Math.min(r, g, b);
  const l = (mx + mn) / 2;
  if (mx === mn) return [0, 0, l * 100];
  const d = mx - mn;
  const s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  const h = mx === r ? (g - b) / d + (g < b ? 6 : 0) : mx === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return [h * 60, s * 100, l * 100];
}

/** `c` with its hue turned by `d` degrees, saturation and lightness kept. */
export function hueTurn(c: string, d: number): string {
  const hsl = hexHsl(c);
  return hsl ? hslHex(hsl[0] + d, hsl[1], hsl[2]) : c;
}

// ---- palettes ----

/** A palette: label, the background's two colours, four colours for the layers. */
export type Palette = readonly [lab: string, fond1: string, fond2: string, couleurs: readonly [string, string, string, string]];

// prettier-ignore
export const PALETTES: readonly Palette[] = [
  ['Néon', '#05010d', '#12002a', ['#ff2bd6', '#36d6ff', '#b14bff', '#f2f542']],
  ['Coucher de soleil', '#12040a', '#2b0b1e', ['#ff7a3d', '#ffcf5c', '#ff3d7f', '#8a3dff']],
  ['Océan', '#020a12', '#04263a', ['#36d6ff', '#2affc8', '#1f7aff', '#e6fbff']],
  ['Feu', '#0a0200', '#2a0700', ['#ffdf6b', '#ff8a1f', '#ff3b1f', '#ffffff']],
  ['Forêt', '#020a05', '#0b2412', ['#7dff8a', '#2fd17a', '#d9ff5c', '#e8fff0']],
  ['Glace', '#03060c', '#0f1a2c', ['#ffffff', '#bfe7ff', '#7fb8ff', '#d0c4ff']],
  ['Or', '#0a0703', '#1f1607', ['#f2a641', '#ffe3a3', '#c47b22', '#fff5e0']],
  ['Vaporwave', '#120024', '#2a0a4a', ['#ff71ce', '#01cdfe', '#05ffa1', '#b967ff']],
  ['Pastel', '#140c1c', '#24152e', ['#ffb3d9', '#b3e5ff', '#d9b3ff', '#fff3b3']],
  ['Toxique', '#030a00', '#0f1f00', ['#b6ff00', '#00ff9c', '#e4ff6b', '#5cff3d']],
  ['Sang', '#0a0000', '#1c0306', ['#ff1f3d', '#8a0018', '#ff8a8a', '#ffffff']],
  ['Noir et blanc', '#000000', '#111111', ['#ffffff', '#9a9a9a', '#dcdcdc', '#5c5c5c']],
];

/** A scene layer drawn in the scene's own colours (the palette leaves it alone). */
const couleursPropres = (L: Calque): boolean => L.type !== 'ulma' || L['own'] === true;

/** Recolours the whole creation with `pal`: the background's colours (its mode kept), each layer's two colours by its place. */
export function creaPalette(c: Pick<Creation, 'bg' | 'layers'>, pal: Palette): void {
  const [, f1, f2, cols] = pal;
  c.bg.c1 = f1;
  c.bg.c2 = f2;
  c.layers.forEach((L, i) => {
    if (!couleursPropres(L)) return;
    if (L['cmode'] === 'rainbow') L['cmode'] = 'grad';
    L['c1'] = cols[i % 4];
    L['c2'] = cols[(i + 1) % 4];
  });
}

// ---- the random layer ----

const estNombre = (u: ReglageUi): u is readonly [string, string, number, number, number, { lim?: Bornes }?] => typeof u[2] === 'number';
const estChoix = (u: ReglageUi): u is readonly [string, string, readonly (readonly [string, string])[]] => Array.isArray(u[2]);

/** Step 1 of the random layer: the type's own numbers, choices and check boxes drawn again (texts, images, drawings kept). */
function formeAuHasard(L: Calque, r: Hasard): void {
  for (const u of typeCalque(L.type)?.ui ?? []) {
    const cle = u[0];
    if (u[2] === 'b') L[cle] = chance(r, 0.4);
    else if (estChoix(u)) {
      if (u[2].length) L[cle] = pick(r, u[2])[0];
    } else if (estNombre(u)) {
      const [, , min, max, pas] = u;
      L[cle] = cle === 'x' || cle === 'y' ? d2(U(r, 0.3, 0.7)) : arrondiReglage(U(r, min, max), pas);
    }
  }
}

/** Step 2: colours from hue `h`. */
function couleursAuHasard(L: Calque, h: number, r: Hasard): void {
  L['c1'] = hslHex(h + U(r, -20, 20), U(r, 70, 100), U(r, 55, 72));
  L['c2'] = hslHex(h + U(r, 60, 200), U(r, 70, 100), U(r, 50, 68));
  L['cmode'] = chance(r, 0.25) ? 'rainbow' : 'grad';
  L['span'] = d2(U(r, 0.4, 1.4));
}

const KALS = [2, 3, 4, 6, 8] as const;

/** New settings for `L` (in place, its id, type, name, texts and images kept): its shape, colours from `hue` (else any), reaction, light and motion. */
export function cvRandomize(L: Calque, hue?: number, r: Hasard = Math.random): Calque {
  formeAuHasard(L, r);
  couleursAuHasard(L, hue ?? U(r, 0, 360), r);
  L['band'] = pick(r, ['all', 'all', 'bass', 'mid', 'high']);
  L['sens'] = d2(U(r, 0.8, 1.6));
  L['glow'] = chance(r, 0.6) ? d2(U(r, 0.2, 0.8)) : 0;
  L['blend'] = chance(r, 0.45) ? 'add' : 'normal';
  const kal = chance(r, 0.2) ? pick(r, KALS) : 1;
  L['kal'] = kal;
  L['kalMir'] = kal > 1 ? chance(r, 0.5) : false;
  L['spin'] = chance(r, 0.2) ? ent(U(r, -40, 40)) : 0;
  L['hueSpin'] = chance(r, 0.2) ? ent(U(r, -60, 60)) : 0;
  L['kickZoom'] = chance(r, 0.25) ? d2(U(r, 0.1, 0.6)) : 0;
  L['alpha'] = d2(U(r, 0.7, 1));
  return L;
}

// ---- section dice ----

/** "Forme": the type's own settings drawn again; false for the scene layer, which has none to draw. */
export function cvRandShape(L: Calque, r: Hasard = Math.random): boolean {
  if (L.type === 'ulma') return false;
  formeAuHasard(L, r);
  return true;
}

/** "Position et mouvement". */
export function cvRandMove(L: Calque, r: Hasard = Math.random): void {
  L['spin'] = chance(r, 0.5) ? ent(U(r, -60, 60)) : 0;
  L['kickZoom'] = d2(U(r, 0, 0.6));
  L['drift'] = chance(r, 0.4) ? d2(U(r, 0.1, 0.6)) : 0;
  L['shake'] = chance(r, 0.25) ? d2(U(r, 0.1, 0.5)) : 0;
  const kal = chance(r, 0.4) ? pick(r, KALS) : 1;
  L['kal'] = kal;
  L['kalMir'] = kal > 1 ? chance(r, 0.5) : false;
}

/** "Copies en série". */
export function cvRandRep(L: Calque, r: Hasard = Math.random): void {
  L['rep'] = pick(r, [3, 4, 5, 6, 8, 10]);
  L['repScale'] = d2(U(r, 0.75, 1.1));
  L['repAngle'] = ent(U(r, -30, 30));
  L['repX'] = chance(r, 0.5) ? 0 : d2(U(r, -0.08, 0.08));
  L['repY'] = chance(r, 0.5) ? 0 : d2(U(r, -0.08, 0.08));
  L['repFade'] = d2(U(r, 0.05, 0.3));
}

/** "Échos dans le temps". */
export function cvRandEcho(L: Calque, r: Hasard = Math.random): void {
  L['ecN'] = pick(r, [3, 4, 6]);
  L['ecGap'] = d2(U(r, 0.05, 0.25));
  L['ecFade'] = d2(U(r, 0.25, 0.6));
}

/** "Couleur et lumière". */
export function cvRandColor(L: Calque, r: Hasard = Math.random): void {
  couleursAuHasard(L, U(r, 0, 360), r);
  L['hueSpin'] = chance(r, 0.25) ? ent(U(r, -60, 60)) : 0;
  L['glow'] = chance(r, 0.6) ? d2(U(r, 0.2, 0.8)) : 0;
}

/** "Traînée" (effects). */
export function cvRandTrail(fx: Effets, r: Hasard = Math.random): void {
  fx['trail'] = d2(U(r, 0.3, 0.9));
  fx['fbZoom'] = chance(r, 0.6) ? d2(U(r, -0.3, 0.6)) : 0;
  fx['fbRot'] = chance(r, 0.5) ? ent(U(r, -40, 40)) : 0;
  fx['fbHue'] = chance(r, 0.4) ? ent(U(r, 10, 90)) : 0;
  fx['fbBlur'] = chance(r, 0.3) ? ent(U(r, 0.3, 2) * 10) / 10 : 0;
}

/** "Caméra" (effects). */
export function cvRandCam(fx: Effets, r: Hasard = Math.random): void {
  fx['camZoom'] = d2(U(r, 0, 0.6));
  fx['camShake'] = chance(r, 0.4) ? d2(U(r, 0.1, 0.5)) : 0;
  fx['camSpin'] = chance(r, 0.3) ? ent(U(r, -15, 15)) : 0;
}

/** The sections that have dice, by key. */
export const SECTIONS_DES = ['shape', 'pos', 'rep', 'echo', 'col', 'trail', 'cam'] as const;
export type SectionDes = (typeof SECTIONS_DES)[number];

/**
 * A section's dice on a creation: the layer `L` for the layer sections, the effects for
 * "trail" and "cam"; false when nothing was drawn (no layer, or the scene layer's shape).
 */
export function desSection(section: SectionDes, c: Pick<Creation, 'fx'>, L: Calque | null, r: Hasard = Math.random): boolean {
  if (section === 'trail') cvRandTrail(c.fx, r);
  else if (section === 'cam') cvRandCam(c.fx, r);
  else if (!L) return false;
  else if (section === 'shape') return cvRandShape(L, r);
  else if (section === 'pos') cvRandMove(L, r);
  else if (section === 'rep') cvRandRep(L, r);
  else if (section === 'echo') cvRandEcho(L, r);
  else cvRandColor(L, r);
  return true;
}

// ---- the random creation ----

/** Types the random creation leaves out: they need the user's own text, image or drawing. */
const HORS_SURPRISE = new Set(['image', 'text', 'draw', 'ptext']);
/** Types that fill the whole background. */
export const FONDS_PLEINS: ReadonlySet<string> = new Set(['plasma', 'cells', 'waves', 'grid', 'aurora', 'net', 'flow', 'smoke', 'blobs', 'sand']);

const CLES_ANIMEES = ['scale', 'angle', 'hue', 'ox', 'oy', 'alpha'] as const;
const SOURCES_ANIMEES = ['bass', 'kick', 'lfo', 'krand', 'mid'] as const;

/** A random creation body: 2 to 4 random layers (one background-filling at most, at the back), perhaps the title in front, effects, colours and background. */
export function cvSurprise(r: Hasard = Math.random): Corps {
  const candidats = Object.keys(CV_TYPES).filter((t) => !HORS_SURPRISE.has(t));
  const sansFond = candidats.filter((t) => !FONDS_PLEINS.has(t));
  const h = U(r, 0, 360);
  const n = 2 + Math.min(2, Math.floor(r() * 3));
  const layers: Calque[] = [];
  let fond: Calque | null = null;
  for (let i = 0; i < n; i++) {
    let t = pick(r, candidats);
    if (FONDS_PLEINS.has(t)) {
      if (fond) t = pick(r, sansFond);
      else {
        fond = cvRandomize(cvLayer(t), h + 37 * i, r);
        fond['alpha'] = d2(U(r, 0.3, 0.6));
        fond['blend'] = 'normal';
        fond['glow'] = 0;
        continue;
      }
    }
    layers.push(cvRandomize(cvLayer(t), h + 37 * i, r));
  }
  if (fond) layers.push(fond);
  if (chance(r, 0.3)) {
    const titre = cvRandomize(cvLayer('text'), h, r);
    titre['src'] = 'title';
    layers.unshift(titre);
  }

  const fx: Effets = { ...FX_DEF };
  fx['trail'] = chance(r, 0.6) ? d2(U(r, 0.2, 0.8)) : 0;
  fx['vig'] = d2(U(r, 0, 0.6));
  if (fx['trail']) {
    if (chance(r, 0.35)) fx['fbZoom'] = d2(U(r, -0.3, 0.6));
    if (chance(r, 0.25)) fx['fbRot'] = ent(U(r, -30, 30));
    if (chance(r, 0.2)) fx['fbHue'] = ent(U(r, 10, 90));
  }
  if (chance(r, 0.25)) fx['flash'] = d2(U(r, 0.1, 0.5));
  if (chance(r, 0.2)) fx['camShake'] = d2(U(r, 0.1, 0.5));

  if (chance(r, 0.55)) {
    const [, , , cols] = pick(r, PALETTES);
    layers.forEach((L, i) => {
      if (L.type === 'ulma') return;
      if (chance(r, 0.8)) L['cmode'] = 'grad';
      L['c1'] = cols[i % 4];
      L['c2'] = cols[(i + 1) % 4];
    });
  }

  for (const L of layers) {
    if (L.type === 'ulma' || L.type === 'clone') continue;
    if (chance(r, 0.3)) {
      const cle = pick(r, CLES_ANIMEES);
      L.mods = { [cle]: { src: pick(r, SOURCES_ANIMEES), amt: d2(U(r, 0.15, 0.45)), rate: d2(U(r, 0.1, 0.5)), beats: 1 } };
    }
    if (chance(r, 0.12)) {
      L['ecN'] = pick(r, [3, 4, 6]);
      L['ecGap'] = d2(U(r, 0.05, 0.2));
      L['ecFade'] = d2(U(r, 0.3, 0.6));
    }
    if (chance(r, 0.15)) {
      L['rep'] = pick(r, [3, 4, 6, 8]);
      L['repScale'] = d2(U(r, 0.75, 0.95));
      L['repAngle'] = ent(U(r, -25, 25));
      L['repFade'] = d2(U(r, 0.08, 0.25));
    }
  }

  fx['mirror'] = chance(r, 0.12) ? pick(r, ['lr', 'quad', 'tb']) : 'none';
  fx['glitch'] = chance(r, 0.08) ? d2(U(r, 0.2, 0.6)) : 0;

  const bg: Fond = {
    ...BG_DEF,
    mode: pick(r, ['grad', 'grad', 'radial', 'solid']),
    c1: hslHex(h + 180, U(r, 30, 70), U(r, 2, 8)),
    c2: hslHex(h + 200, U(r, 30, 70), U(r, 6, 14)),
  };
  return { bg, fx, layers };
}

// ---- reset ----

/** The layer back to its type's defaults, keeping its id, type, name, shown state, image, text and drawing. */
export function calqueParDefaut(L: Calque): Calque {
  const garde: Record<string, unknown> = { id: L.id };
  for (const k of ['name', 'on', 'img', 'text', 'strokes']) if (Object.hasOwn(L, k)) garde[k] = L[k];
  return cvLayer(L.type, garde);
}

/** The background and effects back to their defaults (the effects' animations stay). */
export function fondParDefaut(c: Pick<Creation, 'bg' | 'fx'>): void {
  c.bg = { ...BG_DEF };
  c.fx = { ...FX_DEF };
}

// ---- the variant ----

/** How far a variant moves a number, as a share of its range. */
export const VARIANTE = 0.18;

/**
 * A number moved by at most `VARIANTE` of its range: not when it is not finite, nor when it
 * is 0 and zeros are kept; never further out of the range than it was, within the hard
 * limits, rounded to the step.
 */
export function jiggle(v: unknown, [min, max, pas]: readonly [number, number, number], dures: Bornes, gardeZero: boolean, r: Hasard): unknown {
  if (typeof v !== 'number' || !Number.isFinite(v) || (v === 0 && gardeZero)) return v;
  const tenir = (x: number): number => Math.min(dures[1], Math.max(dures[0], Math.min(Math.max(max, v), Math.max(Math.min(min, v), x))));
  // Held again after the rounding, which must not take it past the value it had.
  return tenir(arrondiReglage(tenir(v + U(r, -1, 1) * VARIANTE * (max - min)), pas));
}

const GARDES = new Set(['alpha', 'scale', 'span', 'repScale']);
const dureDe = (e: EntreeNum, defaut: Bornes | undefined): Bornes => e[5]?.lim ?? defaut ?? [e[2], e[3]];

/** Moves every setting of the creation a little and turns all its colours by one random hue (±30°, each colour ±10° more). */
export function creaVariant(c: Pick<Creation, 'fx' | 'layers'>, r: Hasard = Math.random): void {
  const d = U(r, -30, 30);
  for (const L of c.layers) {
    const type = typeCalque(L.type);
    for (const u of type?.ui ?? []) {
      const cle = u[0];
      if (estNombre(u)) {
        const [, , min, max, pas, plus] = u;
        L[cle] = jiggle(L[cle], [min, max, pas], plus?.lim ?? type?.lim?.[cle] ?? BORNES_LIBRES, false, r);
      } else if (estChoix(u) && u[2].length && chance(r, 0.12)) L[cle] = pick(r, u[2])[0];
    }
    for (const groupe of [COMMON_NUMS.pos, COMMON_NUMS.col, COMMON_NUMS.rep, COMMON_NUMS.echo])
      for (const e of groupe) {
        if (GARDES.has(e[0])) continue;
        L[e[0]] = jiggle(L[e[0]], [e[2], e[3], e[4]], dureDe(e, COMMON_BORNES[e[0]]), true, r);
      }
    for (const k of ['c1', 'c2']) if (typeof L[k] === 'string') L[k] = hueTurn(L[k] as string, d + U(r, -10, 10));
  }
  for (const groupe of [FX_NUMS.trail, FX_NUMS.cam, FX_NUMS.fin])
    for (const e of groupe) c.fx[e[0]] = jiggle(c.fx[e[0]], [e[2], e[3], e[4]], dureDe(e, FX_BORNES[e[0]]), true, r) as number;
}

// The creation record: its defaults, the Atelier's limits, and its repair.
// Every record that enters the Atelier (the stored list, an undo step, a share
// code) is rebuilt here from the keys this system knows, each value checked
// against its field: the result never holds more than the Atelier can make.

import { BORNES_LIBRES, typeCalque, type Bornes } from './types_calques.ts';

export type Valeur = unknown;
export type Modulation = { src: string; amt: number; rate: number; beats: number };
export type Mods = Record<string, Modulation>;

export interface Fond {
  mode: string;
  c1: string;
  c2: string;
  spin: number;
  img: string;
  imgDim: number;
  imgBlur: number;
  imgZoom: number;
}

export type Effets = Record<string, number | string>;

export interface Calque {
  id: string;
  type: string;
  mods?: Mods;
  [cle: string]: Valeur;
}

export interface Creation {
  id: string;
  name: string;
  bg: Fond;
  fx: Effets;
  fxMods?: Mods;
  layers: Calque[];
}

/** Longest creation name. */
export const NOM_MAX = 40;
/** Layers of one creation. */
export const CALQUES_MAX = 64;
/** Longest text setting (a layer's text, its words, its name). */
export const TEXTE_MAX = 500;
/** Longest image, as a data URL (an image is reduced to 640 px before it is kept). */
export const IMAGE_MAX = 2_000_000;
/** Strokes of one drawing layer, and numbers of one stroke (x and y of each point in turn). */
export const TRAITS_MAX = 400;
export const TRAIT_NOMBRES_MAX = 8000;
/** A stroke's coordinates, in units of the preview's smaller side from the layer's anchor. */
const TRAIT_BORNES: Bornes = [-50, 50];

export const FONDS = ['grad', 'h', 'radial', 'conic', 'solid', 'image'] as const;
export const BANDES = ['all', 'sub', 'bass', 'mid', 'voice', 'high', 'air'] as const;
export const COUPS = ['kick', 'snare', 'hat', 'att'] as const;
export const MODES_COULEUR = ['grad', 'one', 'rainbow'] as const;
export const MELANGES = ['normal', 'add', 'screen', 'multiply', 'difference', 'overlay', 'lighten', 'exclusion', 'mask', 'cut'] as const;
export const MIROIRS = ['none', 'lr', 'rl', 'tb', 'quad'] as const;
export const CADRAGES = ['fit', 'crop'] as const;
// prettier-ignore
export const SOURCES_MOD = [
  'beat', 'beatsaw', 'kick', 'snare', 'hat', 'att', 'kstep', 'krand', 'all', 'sub', 'bass', 'mid', 'voice', 'high', 'air',
  'bright', 'push', 'note', 'width', 'pan', 'lfo', 'sq', 'saw', 'rand', 'prog',
] as const;

export const BG_DEF: Readonly<Fond> = { mode: 'grad', c1: '#06080d', c2: '#0e1524', spin: 0.1, img: '', imgDim: 0.3, imgBlur: 0, imgZoom: 0 };
const BG_BORNES: Readonly<Record<'spin' | 'imgDim' | 'imgBlur' | 'imgZoom', Bornes>> = { spin: [-10, 10], imgDim: [0, 1], imgBlur: [0, 80], imgZoom: [0, 5] };

// prettier-ignore
export const FX_DEF: Readonly<Effets> = {
  trail: 0, fbZoom: 0, fbRot: 0, fbHue: 0, fbBlur: 0, bgKick: 0, camZoom: 0, camShake: 0, camSpin: 0, flash: 0, vig: 0,
  grain: 0, scan: 0, mirror: 'none', glitch: 0, rgb: 0, rgbKick: 0, pixel: 0, pixKick: 0, zblur: 0, kickSens: 1, bandFit: 'fit',
};

/** Hard limits of the numeric effects. */
// prettier-ignore
export const FX_BORNES: Readonly<Record<string, Bornes>> = {
  bgKick: [0, 1], kickSens: [0.1, 10], trail: [0, 0.995], fbZoom: [-3, 5], fbRot: [-1080, 1080], fbHue: [-1080, 1080],
  fbBlur: [0, 20], camZoom: [-3, 5], camShake: [0, 5], camSpin: [-720, 720], zblur: [0, 3], rgb: [0, 5], rgbKick: [0, 5],
  pixel: [0, 3], pixKick: [0, 3], glitch: [0, 3], flash: [0, 3], vig: [0, 1], grain: [0, 1], scan: [0, 1],
};

// prettier-ignore
export const CV_COMMON: Readonly<Record<string, Valeur>> = {
  on: true, solo: false, name: '', band: 'all', sens: 1, thr: 0, trig: 'kick', rev: false,
  ox: 0, oy: 0, scale: 1, angle: 0, spin: 0, kickZoom: 0, lvZoom: 0, drift: 0, shake: 0, flipX: false, flipY: false,
  kal: 1, kalMir: false, rep: 0, repX: 0, repY: 0, repScale: 1, repAngle: 0, repFade: 0.3, ecN: 0, ecGap: 0.12, ecFade: 0.45,
  cmode: 'grad', c1: '#f2a641', c2: '#36d6ff', span: 1, hue: 0, hueSpin: 0, hueKick: 0, alpha: 1, aReact: 0, glow: 0,
  blend: 'normal',
};

/** Hard limits of the common numeric settings. */
// prettier-ignore
export const COMMON_BORNES: Readonly<Record<string, Bornes>> = {
  sens: [0, 10], thr: [0, 0.9], ox: [-3, 3], oy: [-3, 3], scale: [0.01, 30], angle: [-3600, 3600], spin: [-3600, 3600],
  kickZoom: [-2, 5], lvZoom: [-2, 5], drift: [0, 5], shake: [0, 5], kal: [1, 24], ecN: [0, 12], ecGap: [0.02, 3],
  ecFade: [0, 1], rep: [0, 64], repX: [-2, 2], repY: [-2, 2], repScale: [0.05, 3], repAngle: [-360, 360], repFade: [0, 1],
  span: [0.01, 20], hue: [-3600, 3600], hueSpin: [-3600, 3600], hueKick: [0, 360], alpha: [0, 1], aReact: [-1, 1], glow: [0, 2],
};

/** Settings counted in whole numbers. */
const ENTIERS = new Set(['kal', 'ecN', 'rep']);

const COMMON_CHOIX: Readonly<Record<string, readonly string[]>> = { band: BANDES, trig: COUPS, cmode: MODES_COULEUR, blend: MELANGES };
const FX_CHOIX: Readonly<Record<string, readonly string[]>> = { mirror: MIROIRS, bandFit: CADRAGES };

const MOD_AMT: Bornes = [-10, 10];
const MOD_RATE: Bornes = [0.001, 40];
const MOD_BEATS: Bornes = [0.25, 64];

/** Image formats a creation keeps. */
export const IMAGES_CONNUES = ['png', 'jpeg', 'gif', 'webp'] as const;
/** Image formats a share code may bring (each re-encoded by the page before it is kept). */
export const IMAGES_IMPORT = ['png', 'jpeg', 'gif'] as const;

/** What a repair accepts beyond the fields' own limits. */
export interface Accueil {
  images: readonly string[];
}
const ACCUEIL_STOCKE: Accueil = { images: IMAGES_CONNUES };

// ---- values ----

const propre = (o: object, k: string): unknown => (Object.hasOwn(o, k) ? (o as Record<string, unknown>)[k] : undefined);
export const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export function borner(v: unknown, [min, max]: Bornes, defaut: number, entier = false): number {
  if (typeof v !== 'number' || Number.isNaN(v)) return defaut;
  const b = Math.min(max, Math.max(min, v));
  return entier ? Math.round(b) : b;
}

/** A text as data: control characters removed, cut to `max` characters (whole code points). */
export function texteBorne(v: unknown, max: number, defaut: string): string {
  if (typeof v !== 'string') return defaut;
  // eslint-disable-next-line no-control-regex
  const net = v.replace(/[\u0000-\u001f\u007f]/g, '');
  return Array.from(net).length > max ? Array.from(net).slice(0, max).join('') : net;
}

const COULEUR = /^#[0-9a-f]{6}$/i;
const couleur = (v: unknown, defaut: string): string => (typeof v === 'string' && COULEUR.test(v) ? v.toLowerCase() : defaut);

/** The image when it is a base64 data URL of one of `formats` no longer than `IMAGE_MAX`, else ''. */
export function imageAcceptee(v: unknown, formats: readonly string[]): string {
  if (typeof v !== 'string' || v.length > IMAGE_MAX) return '';
  const m = /^data:image\/([a-z]+);base64,([A-Za-z0-9+/]+={0,2})$/.exec(v);
  return m && formats.includes(m[1]!) ? v : '';
}

/** A value of a setting whose default is `defaut`, of the same kind and within its field. */
function valeurChamp(cle: string, v: unknown, defaut: unknown, bornes: Bornes | undefined, choix: readonly string[] | undefined, accueil: Accueil): unknown {
  if (typeof defaut === 'number') return borner(v, bornes ?? BORNES_LIBRES, defaut, ENTIERS.has(cle));
  if (typeof defaut === 'boolean') return typeof v === 'boolean' ? v : defaut;
  if (typeof defaut === 'string') {
    if (choix) return typeof v === 'string' && choix.includes(v) ? v : defaut;
    if (COULEUR.test(defaut)) return couleur(v, defaut);
    if (cle === 'img') return imageAcceptee(v, accueil.images);
    return texteBorne(v, TEXTE_MAX, defaut);
  }
  if (cle === 'strokes') return traits(v);
  return structuredCloneJson(defaut);
}

function structuredCloneJson<T>(v: T): T {
  return v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T);
}

/** Strokes: at most `TRAITS_MAX` lists of at most `TRAIT_NOMBRES_MAX` numbers, an even count, 4 decimals. */
function traits(v: unknown): number[][] {
  if (!Array.isArray(v)) return [];
  const sortie: number[][] = [];
  for (const trait of v.slice(0, TRAITS_MAX)) {
    if (!Array.isArray(trait)) continue;
    const nombres: number[] = [];
    for (const n of trait.slice(0, TRAIT_NOMBRES_MAX)) nombres.push(Math.round(borner(n, TRAIT_BORNES, 0) * 1e4) / 1e4);
    if (nombres.length % 2) nombres.pop();
    if (nombres.length) sortie.push(nombres);
  }
  return sortie;
}

/** Modulations of the numeric settings named by `bornes` (other keys dropped). */
function modulations(v: unknown, numeriques: readonly string[]): Mods | undefined {
  if (!estObjet(v)) return undefined;
  const sortie: Mods = {};
  let aucune = true;
  for (const cle of numeriques) {
    const m = propre(v, cle);
    if (!estObjet(m)) continue;
    const src = propre(m, 'src');
    if (typeof src !== 'string' || !(SOURCES_MOD as readonly string[]).includes(src)) continue;
    sortie[cle] = {
      src,
      amt: borner(propre(m, 'amt'), MOD_AMT, 0.5),
      rate: borner(propre(m, 'rate'), MOD_RATE, 0.25),
      beats: borner(propre(m, 'beats'), MOD_BEATS, 1),
    };
    aucune = false;
  }
  return aucune ? undefined : sortie;
}

// ---- ids ----

/** The current time in milliseconds in base 36, then 4 random base-36 characters. */
export function cvUid(maintenant = Date.now(), hasard: () => number = Math.random): string {
  let queue = '';
  for (let i = 0; i < 4; i++) queue += Math.floor(hasard() * 36).toString(36);
  return Math.floor(maintenant).toString(36) + queue;
}

const ID = /^[0-9a-z]{1,40}$/;

// ---- layers ----

/** A layer's defaults: the common settings, then the type's own (a type may change a common default). */
export function defautsCalque(type: string): Record<string, Valeur> {
  const d = typeCalque(type);
  return { ...CV_COMMON, ...(d?.def ?? {}) };
}

/** A new layer of a known type: fresh id, copies of the defaults, then `over`. */
export function cvLayer(type: string, over: Record<string, Valeur> = {}): Calque {
  return { ...structuredCloneJson(defautsCalque(type)), ...over, id: typeof over['id'] === 'string' ? over['id'] : `l${cvUid()}`, type };
}

/** A layer rebuilt from the known keys of `brut`, or null when its type is not known. */
function calqueRepare(brut: unknown, accueil: Accueil, pris: Set<string>): Calque | null {
  if (!estObjet(brut)) return null;
  const type = propre(brut, 'type');
  const d = typeCalque(type);
  if (!d) return null;
  let id = propre(brut, 'id');
  if (typeof id !== 'string' || !/^l[0-9a-z]{1,40}$/.test(id) || pris.has(id)) id = `l${cvUid()}`;
  pris.add(id as string);
  const sortie: Calque = { id: id as string, type: type as string };
  const defauts = defautsCalque(type as string);
  const numeriques: string[] = [];
  for (const [cle, defaut] of Object.entries(defauts)) {
    const bornes = d.lim?.[cle] ?? COMMON_BORNES[cle];
    const choix = d.choix?.[cle] ?? COMMON_CHOIX[cle];
    sortie[cle] = valeurChamp(cle, propre(brut, cle), defaut, bornes, choix, accueil);
    if (typeof defaut === 'number') numeriques.push(cle);
  }
  const mods = modulations(propre(brut, 'mods'), numeriques);
  if (mods) sortie.mods = mods;
  return sortie;
}

// ---- creations ----

/** A creation body: the default background and effects completed by what is given. */
export function cvDef(bg: Partial<Fond> = {}, fx: Partial<Effets> = {}, layers: Calque[] = []): Omit<Creation, 'id' | 'name'> {
  return { bg: { ...BG_DEF, ...bg }, fx: { ...FX_DEF, ...fx } as Effets, layers };
}

function fondRepare(brut: unknown, accueil: Accueil): Fond {
  const b = estObjet(brut) ? brut : {};
  const mode = propre(b, 'mode');
  return {
    mode: typeof mode === 'string' && (FONDS as readonly string[]).includes(mode) ? mode : BG_DEF.mode,
    c1: couleur(propre(b, 'c1'), BG_DEF.c1),
    c2: couleur(propre(b, 'c2'), BG_DEF.c2),
    spin: borner(propre(b, 'spin'), BG_BORNES.spin, BG_DEF.spin),
    img: imageAcceptee(propre(b, 'img'), accueil.images),
    imgDim: borner(propre(b, 'imgDim'), BG_BORNES.imgDim, BG_DEF.imgDim),
    imgBlur: borner(propre(b, 'imgBlur'), BG_BORNES.imgBlur, BG_DEF.imgBlur),
    imgZoom: borner(propre(b, 'imgZoom'), BG_BORNES.imgZoom, BG_DEF.imgZoom),
  };
}

function effetsRepares(brut: unknown, traineeAncienne: unknown): Effets {
  const f = estObjet(brut) ? brut : {};
  const sortie: Effets = {};
  for (const [cle, defaut] of Object.entries(FX_DEF)) {
    const v = propre(f, cle);
    sortie[cle] = typeof defaut === 'number' ? borner(v, FX_BORNES[cle]!, defaut) : typeof v === 'string' && FX_CHOIX[cle]!.includes(v) ? v : defaut;
  }
  // Older records kept the trail on the creation itself.
  if (sortie['trail'] === 0 && typeof traineeAncienne === 'number') sortie['trail'] = borner(traineeAncienne, FX_BORNES['trail']!, 0);
  return sortie;
}

const FX_NUMERIQUES = Object.keys(FX_DEF).filter((k) => typeof FX_DEF[k] === 'number');

/**
 * A creation rebuilt from the known keys of `brut`: every value within its
 * field, layers of unknown types removed, at most `CALQUES_MAX` layers.
 * `nom` and `id` come from the caller when given (an import names its own).
 */
export function creationReparee(
  brut: Record<string, unknown>,
  accueil: Accueil,
  tr: { sansNom: string },
  forcer: { id?: string; nom?: string } = {},
): Creation {
  const idBrut = propre(brut, 'id');
  const id = forcer.id ?? (typeof idBrut === 'string' && ID.test(idBrut) ? idBrut : cvUid());
  const nom = texteBorne(forcer.nom ?? propre(brut, 'name'), NOM_MAX, '').trim() || tr.sansNom;
  const layersBrut = propre(brut, 'layers');
  const pris = new Set<string>();
  const layers: Calque[] = [];
  if (Array.isArray(layersBrut)) {
    for (const l of layersBrut) {
      if (layers.length >= CALQUES_MAX) break;
      const c = calqueRepare(l, accueil, pris);
      if (c) layers.push(c);
    }
  }
  const sortie: Creation = { id, name: nom, bg: fondRepare(propre(brut, 'bg'), accueil), fx: effetsRepares(propre(brut, 'fx'), propre(brut, 'trail')), layers };
  const fxMods = modulations(propre(brut, 'fxMods'), FX_NUMERIQUES);
  if (fxMods) sortie.fxMods = fxMods;
  return sortie;
}

const reparees = new WeakSet<object>();

/**
 * Repairs a creation in place, once per object: the content is replaced by
 * its rebuilt form (`creationReparee`), the same object kept.
 */
export function cvFix(c: Creation, sansNom: string): Creation {
  if (reparees.has(c)) return c;
  const net = creationReparee(c as unknown as Record<string, unknown>, ACCUEIL_STOCKE, { sansNom });
  for (const k of Object.keys(c)) delete (c as unknown as Record<string, unknown>)[k];
  Object.assign(c, net);
  reparees.add(c);
  return c;
}

/** The stored list: entries with an `id`, a `bg` and a `layers` array, each repaired; anything unreadable gives []. */
export function chargerCreations(brut: unknown, sansNom: string): Creation[] {
  if (!Array.isArray(brut)) return [];
  const sortie: Creation[] = [];
  const ids = new Set<string>();
  for (const e of brut) {
    if (!estObjet(e) || typeof propre(e, 'id') !== 'string' || !estObjet(propre(e, 'bg')) || !Array.isArray(propre(e, 'layers'))) continue;
    const c = cvFix(e as unknown as Creation, sansNom);
    if (ids.has(c.id)) c.id = cvUid();
    ids.add(c.id);
    sortie.push(c);
  }
  return sortie;
}

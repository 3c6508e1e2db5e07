// Share codes: a creation as text, "ULMA1:" followed by the standard base64
// of the UTF-8 of the JSON of its slim form (only what differs from the
// defaults). A code is text from other people: reading one rebuilds a
// creation from the known keys only, each value within its field.

import { CV_COMMON, FX_DEF, IMAGES_IMPORT, NOM_MAX, creationReparee, cvUid, defautsCalque, estObjet, texteBorne, type Creation } from './creation.ts';

export const PREFIXE_CODE = 'ULMA1:';
/** Longest code read, in characters (the page's whole storage holds about 5.2 million). */
export const CODE_MAX = 4_000_000;

// ---- UTF-8 and base64, without the document ----

const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

function utf8(texte: string): number[] {
  const o: number[] = [];
  for (const car of texte) {
    const c = car.codePointAt(0)!;
    if (c < 0x80) o.push(c);
    else if (c < 0x800) o.push(0xc0 | (c >> 6), 0x80 | (c & 63));
    else if (c < 0x10000) o.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    else o.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
  }
  return o;
}

/** Strict UTF-8: null on a malformed sequence. */
function deUtf8(o: Uint8Array): string | null {
  const morceaux: string[] = [];
  let points: number[] = [];
  for (let i = 0; i < o.length;) {
    const b = o[i]!;
    let n: number, c: number, min: number;
    if (b < 0x80) [n, c, min] = [0, b, 0];
    else if (b >= 0xc2 && b < 0xe0) [n, c, min] = [1, b & 31, 0x80];
    else if (b >= 0xe0 && b < 0xf0) [n, c, min] = [2, b & 15, 0x800];
    else if (b >= 0xf0 && b < 0xf5) [n, c, min] = [3, b & 7, 0x10000];
    else return null;
    for (let k = 1; k <= n; k++) {
      const s = o[i + k];
      if (s === undefined || (s & 0xc0) !== 0x80) return null;
      c = (c << 6) | (s & 63);
    }
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return null;
    points.push(c);
    if (points.length >= 8192) {
      morceaux.push(String.fromCodePoint(...points));
      points = [];
    }
    i += n + 1;
  }
  morceaux.push(String.fromCodePoint(...points));
  return morceaux.join('');
}

function enBase64(o: readonly number[]): string {
  const parts: string[] = [];
  for (let i = 0; i < o.length; i += 3) {
    const a = o[i]!;
    const b = o[i + 1];
    const c = o[i + 2];
    const v = (a << 16) | ((b ?? 0) << 8) | (c ?? 0);
    parts.push(B64[v >> 18]! + B64[(v >> 12) & 63]! + (b === undefined ? '=' : B64[(v >> 6) & 63]!) + (c === undefined ? '=' : B64[v & 63]!));
  }
  return parts.join('');
}

/** Standard base64 (padding optional, blanks ignored); null when it is not base64. */
function deBase64(texte: string): Uint8Array | null {
  const t = texte.replace(/\s+/g, '').replace(/=+$/, '');
  if (!/^[A-Za-z0-9+/]*$/.test(t) || t.length % 4 === 1) return null;
  const o = new Uint8Array(Math.floor((t.length * 3) / 4));
  let j = 0;
  for (let i = 0; i < t.length; i += 4) {
    const v =
      (B64.indexOf(t[i]!) << 18) |
      (B64.indexOf(t[i + 1]!) << 12) |
      ((i + 2 < t.length ? B64.indexOf(t[i + 2]!) : 0) << 6) |
      (i + 3 < t.length ? B64.indexOf(t[i + 3]!) : 0);
    o[j++] = v >> 16;
    if (i + 2 < t.length) o[j++] = (v >> 8) & 255;
    if (i + 3 < t.length) o[j++] = v & 255;
  }
  return o;
}

// ---- writing ----

const memeJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** The slim form: the name, the whole background, the effects and layer settings that differ from their defaults. */
export function creationMince(c: Creation): Record<string, unknown> {
  const fx: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(c.fx)) if (!memeJson(v, FX_DEF[k])) fx[k] = v;
  const layers = c.layers.map((l) => {
    const defauts = defautsCalque(l.type);
    const mince: Record<string, unknown> = { type: l.type };
    for (const [k, v] of Object.entries(l)) {
      if (k === 'id' || k === 'type') continue;
      if (k === 'mods') {
        if (estObjet(v) && Object.keys(v).length) mince[k] = v;
        continue;
      }
      if (!memeJson(v, Object.hasOwn(defauts, k) ? defauts[k] : CV_COMMON[k])) mince[k] = v;
    }
    return mince;
  });
  const sortie: Record<string, unknown> = { name: c.name, bg: c.bg, fx, layers };
  if (c.fxMods && Object.keys(c.fxMods).length) sortie['fxMods'] = c.fxMods;
  return sortie;
}

/** The share code of a creation. */
export function creaShare(c: Creation): string {
  return PREFIXE_CODE + enBase64(utf8(JSON.stringify(creationMince(c))));
}

// ---- reading ----

/** The value a share code carries (with or without its prefix), or undefined when it is not base64 of UTF-8 JSON. */
export function jsonDuCode(texte: string): unknown {
  if (typeof texte !== 'string' || texte.length > CODE_MAX) return undefined;
  let t = texte.trim();
  if (t.startsWith(PREFIXE_CODE)) t = t.slice(PREFIXE_CODE.length);
  const octets = deBase64(t);
  const json = octets && deUtf8(octets);
  if (typeof json !== 'string') return undefined;
  try {
    return JSON.parse(json) as unknown;
  } catch {
    return undefined;
  }
}

export type LectureCode = { ok: true; creation: Creation } | { ok: false };

/**
 * A new creation from a share code (with or without its prefix): a new id,
 * the code's name (else `nomDefaut`) cut to 40 characters, its background,
 * effects and known layers rebuilt within the Atelier's limits; images only
 * as PNG, JPEG or GIF data URLs, which the page re-encodes (`imagesCreation`)
 * before keeping the creation. `{ ok: false }` for anything that is not the
 * code of a creation.
 */
export function lireCode(texte: string, nomDefaut: string, sansNom: string): LectureCode {
  const brut = jsonDuCode(texte);
  if (!estObjet(brut) || !Object.hasOwn(brut, 'layers') || !Array.isArray(brut['layers'])) return { ok: false };
  const nom = texteBorne(Object.hasOwn(brut, 'name') ? brut['name'] : undefined, NOM_MAX, '').trim() || nomDefaut;
  const creation = creationReparee(brut, { images: IMAGES_IMPORT }, { sansNom }, { id: cvUid(), nom });
  return { ok: true, creation };
}

/** Where a creation holds an image: read and replace each one (the page re-encodes them through a canvas). */
export function imagesCreation(c: Creation): { lire: () => string; ecrire: (v: string) => void }[] {
  const places: { lire: () => string; ecrire: (v: string) => void }[] = [];
  if (c.bg.img) places.push({ lire: () => c.bg.img, ecrire: (v) => void (c.bg.img = v) });
  for (const l of c.layers) {
    if (typeof l['img'] === 'string' && l['img']) places.push({ lire: () => l['img'] as string, ecrire: (v) => void (l['img'] = v) });
  }
  return places;
}

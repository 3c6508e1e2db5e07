// Formatters and small pure helpers shared by every area of the page. The texts
// they build go through a lookup passed in (`Traduire`), so that the same code
// serves every interface language.

import type { CleTexte } from './langues.ts';

/** Interface text of a key with its values (see the language module). */
export type Traduire = (cle: CleTexte, valeurs?: Record<string, unknown>) => string;

/** Extensions (lower case, without dot) taken as audio, the same list as the back end's. */
export const AUDIO_EXT: ReadonlySet<string> = new Set([
  'wav',
  'mp3',
  'flac',
  'ogg',
  'oga',
  'opus',
  'm4a',
  'aac',
  'aif',
  'aiff',
  'webm',
  'wma',
  'mp4',
  'caf',
  'mid',
  'midi',
  'kar',
  'rmi',
  'dsf',
  'dff',
  'mogg',
  'mod',
  'xm',
  's3m',
  'it',
  'mtm',
  'au',
  'snd',
  'voc',
  'w64',
  'mp2',
  'mpa',
  'aifc',
  'mka',
  'mkv',
  'm4b',
  'mov',
  'm4v',
  '3gp',
  '3g2',
  'wmv',
  'asf',
  'avi',
  'ac3',
  'ec3',
]);

/** What the hidden file input of the header accepts (browser mode). */
export const ACCEPT_AUDIO = 'audio/*,.wav,.mp3,.flac,.ogg,.opus,.m4a,.aac,.aif,.aiff,.mid,.midi,.kar,.rmi,.dsf,.dff,.mogg';

/** Text after the last dot of a name, lower case; '' without a dot or when the only dot starts the name. */
export function extension(nom: string): string {
  const base = nom.slice(nom.lastIndexOf('/') + 1);
  const point = base.lastIndexOf('.');
  return point <= 0 ? '' : base.slice(point + 1).toLowerCase();
}

export function estAudio(chemin: string): boolean {
  return AUDIO_EXT.has(extension(chemin));
}

const deux = (n: number): string => String(n).padStart(2, '0');

/**
 * "m:ss.cc" (centiseconds truncated) or "m:ss"; minutes are never wrapped into
 * hours; a negative or non-finite time shows as 0.
 */
export function fmtTime(secondes: number, centiemes = true): string {
  const t = Number.isFinite(secondes) && secondes > 0 ? secondes : 0;
  // Whole centiseconds, computed once so that 59.999 never shows as "0:60".
  const cs = Math.floor(t * 100 + 1e-6);
  const m = Math.floor(cs / 6000);
  const s = Math.floor((cs % 6000) / 100);
  return centiemes ? `${m}:${deux(s)}.${deux(cs % 100)}` : `${m}:${deux(s)}`;
}

/** A list duration: '' for none; the centisecond form while the list holds a file shorter than 10 s. */
export function fmtDur(secondes: number | null | undefined, listeCourte: boolean): string {
  if (secondes === null || secondes === undefined || !Number.isFinite(secondes)) return '';
  return fmtTime(secondes, listeCourte);
}

export const KIO = 1024;
export const MIO = 1024 * 1024;
export const GIO = 1024 * 1024 * 1024;

/** A file size: kilobytes below 1 MiB (at least 1 for a non-empty file), megabytes, from 1 GiB gigabytes. */
export function fmtSize(octets: number | null | undefined, tr: Traduire): string {
  if (octets === null || octets === undefined || !Number.isFinite(octets) || octets < 0) return '';
  if (octets < MIO) return tr('fmt.kb', { n: octets === 0 ? 0 : Math.max(1, Math.round(octets / KIO)) });
  if (octets >= GIO) return tr('fmt.gb', { n: arrondi1(octets / GIO) });
  return tr('fmt.mb', { n: arrondi1(octets / MIO) });
}

/** Hertz: from 1000 kilohertz with at most one decimal, else whole hertz; `nf1` writes the number. */
export function fmtHz(hz: number, nf1: (n: number) => string): string {
  if (hz >= 1000) return `${nf1(arrondi1(hz / 1000))} kHz`;
  return `${nf1(Math.round(hz))} Hz`;
}

function arrondi1(x: number): number {
  return Math.round(x * 10) / 10;
}

export const NOTE = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'] as const;

/** MIDI note number to its name with octave: 60 is "C4". */
export function noteName(midi: number): string {
  const n = Math.round(midi);
  return `${NOTE[((n % 12) + 12) % 12]}${Math.floor(n / 12) - 1}`;
}

/** Equal temperament, 440 Hz at 69. */
export function noteFreq(midi: number): number {
  return 440 * Math.pow(2, (midi - 69) / 12);
}

export function isBlack(midi: number): boolean {
  return [1, 3, 6, 8, 10].includes(((Math.round(midi) % 12) + 12) % 12);
}

/** [r, g, b] of a six-digit hex colour (leading # optional), or null. */
export function rgbDe(hex: string): [number, number, number] | null {
  const m = /^#?([0-9a-f]{6})$/i.exec(typeof hex === 'string' ? hex.trim() : '');
  if (!m || m[1] === undefined) return null;
  const v = parseInt(m[1], 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

const GRIS: [number, number, number] = [0x88, 0x88, 0x88];

export function rgba(hex: string, a: number): string {
  const [r, g, b] = rgbDe(hex) ?? GRIS;
  return `rgba(${r},${g},${b},${a})`;
}

function melange(a: string, b: string, t: number): [number, number, number] {
  const ca = rgbDe(a) ?? GRIS;
  const cb = rgbDe(b) ?? GRIS;
  const u = Math.min(1, Math.max(0, Number.isFinite(t) ? t : 0));
  return [0, 1, 2].map((i) => Math.round(ca[i]! + (cb[i]! - ca[i]!) * u)) as [number, number, number];
}

/** Linear mix of two hex colours at t (0 … 1), as "#rrggbb". */
export function mixToHex(a: string, b: string, t: number): string {
  return (
    '#' +
    melange(a, b, t)
      .map((c) => c.toString(16).padStart(2, '0'))
      .join('')
  );
}

/** The same mix as an "rgb(r,g,b)" text. */
export function mixHex(a: string, b: string, t: number): string {
  const [r, g, bl] = melange(a, b, t);
  return `rgb(${r},${g},${bl})`;
}

/** Text for matching: compatibility decomposition, combining marks removed, lower case. */
export function norm(texte: string): string {
  return String(texte).normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase();
}

/**
 * A path for comparison. Paths are POSIX and compared exactly (case matters);
 * only trailing separators are dropped, "/" itself stays "/".
 */
export function normPath(chemin: string): string {
  const c = String(chemin);
  const sans = c.replace(/\/+$/, '');
  return sans === '' && c.startsWith('/') ? '/' : sans;
}

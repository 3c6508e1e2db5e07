// Play errors and recovery without the page: what the first bytes of a file
// say about it, the error card's texts, when a failure moves on by itself,
// the output-fault messages of the engine and the count of automatic resumes.

import type { CleTexte } from '../../cadre/commun/index.ts';

/** What the probe found: missing, empty, not what its extension says, or a readable-looking file. */
export type Genre = 'absent' | 'vide' | 'faux' | 'format';

/** Extensions only the native engine reads. */
export const NATIF_SEUL: ReadonlySet<string> = new Set([
  'aif',
  'aiff',
  'caf',
  'm4a',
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
  'wma',
  'wmv',
  'asf',
  'avi',
  'ac3',
  'ec3',
  'mid',
  'midi',
  'kar',
  'rmi',
  'dsf',
  'dff',
  'mogg',
]);

/** Files skipped in a row for errors, beyond which following on stops. */
export const SAUTS_MAX = 20;
/** Delay before a failed followed-on file gives way to the next, ms. */
export const SAUT_MS = 1000;

const texte = (b: Uint8Array, debut: number, s: string): boolean => {
  if (b.length < debut + s.length) return false;
  for (let i = 0; i < s.length; i++) if (b[debut + i] !== s.charCodeAt(i)) return false;
  return true;
};
const octets = (b: Uint8Array, o: readonly number[]): boolean => b.length >= o.length && o.every((x, i) => b[i] === x);
const id3 = (b: Uint8Array): boolean => texte(b, 0, 'ID3');
const trameMpeg = (b: Uint8Array): boolean => b.length >= 2 && b[0] === 0xff && (b[1]! & 0xe0) === 0xe0;

/** The signature test of each extension that has one. */
const SIGNATURES: Record<string, (b: Uint8Array) => boolean> = {
  wav: (b) => (texte(b, 0, 'RIFF') || texte(b, 0, 'RF64') || texte(b, 0, 'BW64')) && texte(b, 8, 'WAVE'),
  flac: (b) => texte(b, 0, 'fLaC') || id3(b),
  mp3: (b) => id3(b) || trameMpeg(b),
  aac: (b) => id3(b) || trameMpeg(b),
  ogg: (b) => texte(b, 0, 'OggS'),
  oga: (b) => texte(b, 0, 'OggS'),
  opus: (b) => texte(b, 0, 'OggS'),
  m4a: (b) => texte(b, 4, 'ftyp'),
  mp4: (b) => texte(b, 4, 'ftyp'),
  aif: (b) => texte(b, 0, 'FORM'),
  aiff: (b) => texte(b, 0, 'FORM'),
  caf: (b) => texte(b, 0, 'caff'),
  webm: (b) => octets(b, [0x1a, 0x45, 0xdf, 0xa3]),
  wma: (b) => octets(b, [0x30, 0x26, 0xb2, 0x75]),
  mid: (b) => texte(b, 0, 'MThd'),
  midi: (b) => texte(b, 0, 'MThd'),
  kar: (b) => texte(b, 0, 'MThd'),
  rmi: (b) => (texte(b, 0, 'RIFF') && texte(b, 8, 'RMID')) || texte(b, 0, 'MThd'),
  dsf: (b) => texte(b, 0, 'DSD '),
  dff: (b) => texte(b, 0, 'FRM8'),
  // The MOGG header: a version from 10 to 16 as a 32-bit little-endian value.
  mogg: (b) => b.length >= 4 && b[0]! >= 10 && b[0]! <= 16 && b[1] === 0 && b[2] === 0 && b[3] === 0,
};

/** The answer to reading the first 64 bytes: the bytes, or why none came (HTTP status; the file's size when known). */
export type Lecture = { octets: Uint8Array } | { statut: number; taille: number | null };

/** What a file's first bytes say, given its extension (lower case, without the dot). */
export function genreDe(ext: string, l: Lecture): Genre {
  if (!('octets' in l)) return l.taille === 0 || l.statut === 416 ? 'vide' : 'absent';
  if (l.octets.length === 0) return 'vide';
  const test = SIGNATURES[ext];
  return test && !test(l.octets) ? 'faux' : 'format';
}

/** A text of the card: a key with its values. */
export interface Texte {
  cle: CleTexte;
  valeurs?: Record<string, unknown>;
}

export interface Carte {
  titre: Texte;
  detail: Texte;
}

/**
 * The card's title and detail for a kind ('?' while the probe runs). `nom`
 * is the file name already in quotes; `natif`: the native engine played it;
 * `appli`: the page runs inside the program.
 */
export function carteDe(genre: Genre | '?', nom: string, ext: string, natif: boolean, appli: boolean): Carte {
  const f = ext.toUpperCase();
  switch (genre) {
    case 'absent':
      return { titre: { cle: 'er.absent' }, detail: { cle: 'er.absent.d', valeurs: { n: nom } } };
    case 'vide':
      return { titre: { cle: 'er.vide' }, detail: { cle: 'er.vide.d', valeurs: { n: nom } } };
    case 'faux':
      return { titre: { cle: 'er.faux' }, detail: { cle: 'er.faux.d', valeurs: { n: nom, f } } };
    case 'format':
      if (natif) return { titre: { cle: 'er.lecture' }, detail: { cle: 'er.natif.d', valeurs: { n: nom } } };
      if (appli && NATIF_SEUL.has(ext)) return { titre: { cle: 'er.natifSeul', valeurs: { f } }, detail: { cle: 'er.natifSeul.d' } };
      return { titre: { cle: 'er.lecture' }, detail: { cle: 'er.format.d', valeurs: { n: nom } } };
    default:
      return { titre: { cle: 'er.lecture' }, detail: { cle: 'er.verif', valeurs: { n: nom } } };
  }
}

/** The card's actions once the kind is known ('?' offers only the skip). */
export function actionsDe(genre: Genre | '?', plusieurs: boolean, natifLirait: boolean): ('suivant' | 'reglages' | 'reessayer')[] {
  const a: ('suivant' | 'reglages' | 'reessayer')[] = plusieurs ? ['suivant'] : [];
  if (genre === '?') return a;
  if (genre === 'format' && natifLirait) a.push('reglages');
  else if (genre !== 'vide') a.push('reessayer');
  return a;
}

/**
 * Whether a failure moves on to the next file by itself: only a file reached
 * by following on, with more than one file shown, and at most `SAUTS_MAX`
 * skips in a row.
 */
export function sauter(parSuite: boolean, fichiersMontres: number, sautes: number): boolean {
  return parSuite && fichiersMontres > 1 && sautes < SAUTS_MAX;
}

/** A message of the engine about the output, not the file. */
export const SORTIE_MSG = /sortie audio|périphérique/i;
/** A message about the engine itself (it does not answer, it started again from 0), not the file. */
export const MOTEUR_MSG = /moteur audio ne répond pas|moteur est reparti de zéro/i;

/**
 * Who a play error of the current file is about: "flux" for an interrupted
 * stream (code 2, which the recovery resumes at the last good position; the
 * engine starting again from 0 is one), "moteur" for the native engine's
 * output or the engine itself (a status line, no card: the file is not at
 * fault), else "fichier" (the error card and its probe).
 */
export function causeEchec(code: number | null, message: string, natif: boolean): 'flux' | 'moteur' | 'fichier' {
  if (code === 2) return 'flux';
  if (natif && (SORTIE_MSG.test(message) || MOTEUR_MSG.test(message))) return 'moteur';
  return 'fichier';
}
/** A message of the engine about a format it does not read. */
const NON_LU = /non pris en charge|aucune piste audio/i;

/** The status text of an engine message `m` for the file `nom` (in quotes). */
export function natifTexte(m: string, nom: string): Texte {
  const e = m.replace(/[.\s]+$/u, '');
  if (SORTIE_MSG.test(e)) return { cle: 'er.pasDeSon', valeurs: { e } };
  if (NON_LU.test(e)) return { cle: 'er.natifFormat', valeurs: { e } };
  return { cle: 'er.natifAutre', valeurs: { e, name: nom } };
}

/** Automatic resumes kept for a minute; at this many the page stops resuming. */
export const REPRISES_MAX = 4;

/** The resumes of the last 60 s at `maintenant` (ms), oldest first. */
export function reprisesRecentes(reprises: readonly number[], maintenant: number): number[] {
  return reprises.filter((t) => maintenant - t < 60_000);
}

/** Checks of an unmoving position, one a second, before the watchdog restarts the sound. */
export const CONTROLES_BLOCAGE = 4;

/**
 * The checks the watchdog waits for at position `t` (s) of a track of `duree` s: at the
 * track's end the engine plays the pause between files (`pause` s) as silence, with the
 * position held at the end, so that pause is waited for as well.
 */
export function controlesBlocage(t: number, duree: number, pause: number): number {
  const aLaFin = duree > 0 && Number.isFinite(duree) && t >= duree - 0.5;
  return aLaFin && pause > 0 ? CONTROLES_BLOCAGE + Math.ceil(pause) : CONTROLES_BLOCAGE;
}

// What a text layer shows: the text of each source (title, own text, words one
// per hit, times, key, chord, note, tempo, loudness) from the sound features.

import type { CvF } from './sons.ts';

/** The words of a text separated by slashes, trimmed, empty ones left out. */
export const motsDe = (texte: string): string[] =>
  texte
    .split('/')
    .map((m) => m.trim())
    .filter((m) => m !== '');

/** The texts a source shows besides the sound's own values (French by default; the page gives its language's). */
export interface NomsTexte {
  /** Shown for the title when no track is loaded. */
  sansTitre: string;
  /** Shown for the key before one is known. */
  tonaliteAttente: string;
  /** The key of the demonstration signal. */
  tonaliteDemo: string;
  /** The twelve pitch names from C. */
  notes: readonly string[];
  /** A major and a minor key, "{n}" standing for the tonic. */
  majeur: string;
  mineur: string;
  /** Decimal separator. */
  dec: string;
}

export const NOMS_TEXTE_FR: NomsTexte = {
  sansTitre: 'Titre du morceau',
  tonaliteAttente: 'Tonalité…',
  tonaliteDemo: 'La mineur',
  notes: ['Do', 'Do♯', 'Ré', 'Mi♭', 'Mi', 'Fa', 'Fa♯', 'Sol', 'La♭', 'La', 'Si♭', 'Si'],
  majeur: '{n} majeur',
  mineur: '{n} mineur',
  dec: ',',
};

/** Loudness of the demonstration signal (LUFS). */
const LUFS_DEMO = -14;
const RIEN = '—';
const MOINS = '−';

/** Seconds as m:ss (whole seconds, never negative). */
export function mmss(s: number): string {
  const t = Number.isFinite(s) ? Math.max(0, Math.floor(s)) : 0;
  const m = Math.floor(t / 60);
  const r = t % 60;
  return `${m}:${r < 10 ? '0' : ''}${r}`;
}

/** The file name of a path without its folders and extension. */
function nomSansExtension(chemin: string): string {
  const nom = chemin.split(/[\\/]/).pop() ?? '';
  const point = nom.lastIndexOf('.');
  return point > 0 ? nom.slice(0, point) : nom;
}

/** A number with one decimal, the minus sign "−" and the language's separator. */
function uneDecimale(v: number, dec: string): string {
  const a = Math.abs(v).toFixed(1).replace('.', dec);
  return v < 0 && a !== `0${dec}0` ? MOINS + a : a;
}

/**
 * The text of source `src`: `texte` is the layer's own text, `rang` the
 * number of hits seen (words mode shows word `rang` modulo their count).
 */
export function texteSource(src: string, F: CvF, texte: string, rang: number, noms: NomsTexte = NOMS_TEXTE_FR): string {
  switch (src) {
    case 'title': {
      const rec = F.med.rec;
      const nom = rec ? nomSansExtension(rec.chemin || rec.nom || '') : '';
      return nom || noms.sansTitre;
    }
    case 'words': {
      const mots = motsDe(texte);
      return mots.length ? mots[((rang % mots.length) + mots.length) % mots.length]! : '';
    }
    case 'elapsed':
      return mmss(F.med.t);
    case 'left':
      return MOINS + mmss(F.med.dur - F.med.t);
    case 'key': {
      // The features write the key as its number, 0…11 major, 12…23 minor.
      const k = /^\d{1,2}$/.test(F.key) ? Number(F.key) : -1;
      if (k >= 0 && k < 24) return (k < 12 ? noms.majeur : noms.mineur).replace('{n}', noms.notes[k % 12]!);
      return F.key || (F.demo ? noms.tonaliteDemo : noms.tonaliteAttente);
    }
    case 'chord':
      return F.chord >= 0 && F.chord < 24 ? noms.notes[F.chord % 12]! + (F.chord >= 12 ? 'm' : '') : RIEN;
    case 'note':
      return F.notePc >= 0 && F.notePc < 12 ? noms.notes[Math.floor(F.notePc)]! : RIEN;
    case 'bpm':
      return F.per > 0 ? `${Math.round(60 / F.per)} BPM` : RIEN;
    case 'lufs': {
      const v = F.demo && !Number.isFinite(F.lufs) ? LUFS_DEMO : F.lufs;
      return `${v > -70 ? uneDecimale(v, noms.dec) : RIEN} LUFS`;
    }
    default:
      return texte;
  }
}

// The gesture journal without the browser: the cleaning of every text that
// leaves the program (paths, local addresses, audio file names), the cut of a
// text, the name of a key, and the journal's French lines.

import { AUDIO_EXT } from './format.ts';

/** Extensions whose words are file names: every one the program opens, plus SoundFonts and lossless containers. */
export const EXT_PROPRES: readonly string[] = [...new Set([...AUDIO_EXT, 'wv', 'ape', 'tta', 'sf2', 'sfz'])];

const FIN = String.raw`[^\r\n"'«»‹›<>|]*`;
const ADRESSES = new RegExp(String.raw`\b(?:ulma|file):\/\/${FIN}|\bhttps?:\/\/(?:127\.0\.0\.1|localhost|\[::1\])(?::\d+)?(?:\/[^\s"'«»<>|]*)?`, 'gi');
const LECTEUR_ANTI = new RegExp(String.raw`(?<![A-Za-z0-9])[A-Za-z]:\\${FIN}`, 'g');
const LECTEUR_BARRE = new RegExp(String.raw`(?<![A-Za-z0-9])[A-Za-z]:\/(?!\/)${FIN}`, 'g');
const RESEAU = /\\\\[^\s"'«»<>|]+/g;
// A POSIX path: a slash-led run of at least two names, not inside a word, a number or an address.
const POSIX = new RegExp(String.raw`(?<![\w:\/.~\-])~?\/(?:[^\s\/"'«»‹›<>|]+\/)+${FIN}|(?<![\w:\/.\-])~\/${FIN}`, 'g');
const FICHIER = new RegExp(String.raw`[^\s"'«»‹›<>|\\\/]*\.(?:${EXT_PROPRES.join('|')})(?![A-Za-z0-9])`, 'gi');

/**
 * The text cleaned of what could name the user's files: local addresses become
 * "‹fichier›", drive, network and POSIX paths "‹chemin›", a word ending in an
 * audio extension "‹fichier›".
 */
export function rtPropre(texte: string): string {
  // A path runs to the end of its line or to a quote; the blanks before that quote stay.
  const chemin = (m: string): string => `‹chemin›${/\s*$/.exec(m)![0]}`;
  return String(texte)
    .replace(ADRESSES, '‹fichier›')
    .replace(LECTEUR_ANTI, chemin)
    .replace(LECTEUR_BARRE, chemin)
    .replace(RESEAU, '‹chemin›')
    .replace(POSIX, chemin)
    .replace(FICHIER, '‹fichier›');
}

/** White space collapsed, trimmed, and cut to n characters (the last one "…") when longer. */
export function rtCourt(texte: string, n: number): string {
  const t = String(texte).replace(/\s+/g, ' ').trim();
  const c = [...t];
  return c.length > n ? `${c.slice(0, Math.max(0, n - 1)).join('')}…` : t;
}

/** One journal entry. */
export interface Geste {
  /** Page clock, ms. */
  t: number;
  k: string;
  n?: string;
  id?: string;
  z?: string;
  v?: string;
  dans?: string;
  e?: string;
}

export const RT_ZFR: Readonly<Record<string, string>> = {
  morceau: 'un morceau de la liste',
  dossier: 'un dossier',
  titre: 'le titre du morceau',
  texte: 'un texte',
};
export const RT_KFR: Readonly<Record<string, string>> = {
  clic: 'clic',
  dclic: 'double-clic',
  droit: 'clic droit',
  touche: 'touche',
  regle: 'réglage',
  coche: 'coche',
  decoche: 'décoche',
  champ: 'saisie dans',
  molette: 'molette sur',
  depot: 'dépôt de fichiers',
  gel: 'gel',
  f8: 'F8',
};

const ETATS: Readonly<Record<string, string>> = {
  lecture: 'lecture',
  pause: 'pause',
  scene: 'mode scène',
  sceneFin: 'fin du mode scène',
  atelier: 'Atelier',
  lecteur: 'Lecteur',
};

/** The French line of an entry, relative to t0 (ms). */
export function ligneGeste(g: Geste, t0: number): string {
  let s = ((g.t - t0) / 1000).toFixed(1);
  if (s === '-0.0') s = '0.0';
  const tete = `${s} s  `;
  switch (g.k) {
    case 'etat':
      if (g.e === 'viz') return `${tete}→ visualisation « ${g.v ?? ''} »`;
      if (g.e === 'morceau') return `${tete}→ morceau chargé : ${g.v ?? ''}`;
      return `${tete}→ ${ETATS[g.e ?? ''] ?? g.e ?? ''}`;
    case 'gel':
      return `${tete}! Ulma figée ${g.v ?? ''}`;
    case 'f8':
      return `${tete}■ ${g.n ?? ''}`;
    case 'touche':
      return `${tete}touche ${g.v ?? ''}${g.dans ? ` dans « ${g.dans} »` : ''}`;
    case 'depot':
      return `${tete}dépôt de ${g.n ?? ''} fichiers`;
  }
  const qui = g.z ? (RT_ZFR[g.z] ?? g.z) : `« ${g.n ?? ''} »`;
  const valeur = g.v !== undefined && g.v !== '' ? ` → ${g.v}` : '';
  const ident = !g.z && g.id ? `  [${g.id}]` : '';
  return `${tete}${RT_KFR[g.k] ?? g.k} ${qui}${valeur}${ident}`;
}

/** Names of the keys that are not written as their character. */
const NOMS_TOUCHES: Readonly<Record<string, string>> = {
  Backspace: '⌫',
  ArrowLeft: '←',
  ArrowRight: '→',
  ArrowUp: '↑',
  ArrowDown: '↓',
  Home: 'Home',
  End: 'End',
  PageUp: 'PgUp',
  PageDown: 'PgDn',
};

export interface Touche {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** Keys never recorded: modifiers alone, Caps Lock, Tab, dead and unidentified keys, F8. */
export function toucheIgnoree(k: string): boolean {
  return ['Control', 'Alt', 'Shift', 'Meta', 'AltGraph', 'CapsLock', 'Tab', 'Dead', 'Unidentified', 'F8', 'OS'].includes(k);
}

/** A key as the journal writes it: its modifiers, then the key, joined by " + "; `noms` gives Ctrl, Alt, Shift, Space, Enter, Escape, Delete in the interface language. */
export function texteTouche(e: Touche, noms: (n: 'Ctrl' | 'Alt' | 'Shift' | 'Space' | 'Enter' | 'Escape' | 'Delete') => string): string {
  const p: string[] = [];
  if (e.ctrlKey) p.push(noms('Ctrl'));
  if (e.altKey) p.push(noms('Alt'));
  if (e.shiftKey && [...e.key].length > 1) p.push(noms('Shift'));
  if (e.metaKey) p.push('Win');
  const k = e.key;
  if (k === ' ') p.push(noms('Space'));
  else if (k === 'Enter' || k === 'Escape' || k === 'Delete') p.push(noms(k));
  else if (NOMS_TOUCHES[k]) p.push(NOMS_TOUCHES[k]!);
  else if ([...k].length === 1) p.push(k.toUpperCase());
  else p.push(k);
  return p.join(' + ');
}

/** What a drop of files is recorded as: the count, then the count per upper-case extension. */
export function texteDepot(noms: readonly string[]): string {
  const n = new Map<string, number>();
  for (const x of noms) {
    const base = x.slice(Math.max(x.lastIndexOf('/'), x.lastIndexOf('\\')) + 1);
    const i = base.lastIndexOf('.');
    const e = i > 0 ? base.slice(i + 1).toUpperCase() : '?';
    n.set(e, (n.get(e) ?? 0) + 1);
  }
  const parts = [...n].map(([e, c]) => `${c} ${e}`);
  return parts.length ? `${noms.length} (${parts.join(', ')})` : '0';
}

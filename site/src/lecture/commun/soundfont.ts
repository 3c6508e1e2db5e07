// The SoundFont card and the formats only the program plays (MIDI, DSD, MOGG), without
// the page: what the card shows for a SoundFont state, and the error card's texts that
// tell the real cause.

import type { EtatSoundFont, CleTexte } from '../../cadre/commun/index.ts';
import type { Texte } from './erreurs.ts';

export const LH_MIDI: ReadonlySet<string> = new Set(['mid', 'midi', 'kar', 'rmi']);
export const LH_DSD: ReadonlySet<string> = new Set(['dsf', 'dff']);
export const LH_EXT: ReadonlySet<string> = new Set([...LH_MIDI, ...LH_DSD, 'mogg']);

/** The back end is there, its state is known, and no SoundFont can be used. */
export function sansSoundFont(natif: boolean, sf: EtatSoundFont | null): boolean {
  return natif && sf !== null && (sf.chemin === null || sf.erreur !== null);
}

/** One button of the card. */
export interface BoutonCarte {
  action: 'choisir' | 'retirer';
  cle: CleTexte;
  titre: CleTexte;
  primaire: boolean;
}

/** What the card shows: its class, its icon, its lines and its buttons. */
export interface CarteSoundFont {
  classe: 'lh-err' | 'lh-ok' | 'lh-vide';
  icone: 'alerte' | 'note';
  /** Bold line: the bank's name, or the "none" text; null while no state is known. */
  nom: string | Texte | null;
  /** The small line below: the back end's error, or texts joined by " · "; null while no state is known. */
  detail: string | Texte[] | null;
  /** Tooltip of the name: the path in force. */
  bulle: string | null;
  boutons: BoutonCarte[];
  /** The folder note, when a bank can be put in the folder beside the program. */
  dossier: string | null;
}

const SOURCES: Record<EtatSoundFont['source'], CleTexte> = {
  exe: 'lh.sf.src.exe',
  integree: 'lh.sf.src.integree',
  reglage: 'lh.sf.src.reglage',
};

/**
 * The card for the state `sf` (null: not known yet); `taille` formats a size.
 */
export function carteSoundFont(sf: EtatSoundFont | null, taille: (octets: number) => string): CarteSoundFont {
  const erreur = sf?.erreur ?? null;
  const chemin = sf?.chemin ?? null;
  const classe = erreur !== null ? 'lh-err' : chemin !== null ? 'lh-ok' : 'lh-vide';
  const c: CarteSoundFont = { classe, icone: erreur !== null ? 'alerte' : 'note', nom: null, detail: null, bulle: null, boutons: [], dossier: null };
  if (sf !== null) {
    if (chemin !== null) {
      c.nom = sf.nom ?? chemin;
      c.bulle = chemin;
      c.detail = erreur ?? [{ cle: 'lh.sf.info', valeurs: { t: taille(sf.octets), n: sf.presets } }, { cle: SOURCES[sf.source] }];
    } else {
      c.nom = { cle: 'lh.sf.aucune' };
      c.detail = [{ cle: 'lh.sf.aucune2' }];
    }
    if (sf.dossier !== null && sf.source !== 'exe') c.dossier = sf.dossier;
  }
  c.boutons.push({
    action: 'choisir',
    cle: chemin !== null ? 'lh.sf.changer' : 'lh.sf.choisir',
    titre: 'lh.sf.choisir.t',
    primaire: chemin === null || erreur !== null,
  });
  if (sf?.source === 'reglage') c.boutons.push({ action: 'retirer', cle: 'lh.sf.retirer', titre: 'lh.sf.retirer.t', primaire: false });
  return c;
}

/**
 * The error card's title and detail for what the back end said, when it tells
 * a cause of these formats; null otherwise (the usual texts then).
 */
export function carteCause(ext: string, message: string, nom: string, sansSf: boolean): { titre: Texte; detail: Texte } | null {
  if (LH_MIDI.has(ext) && (message.includes('SoundFont') || sansSf)) return { titre: { cle: 'lh.err.sf' }, detail: { cle: 'lh.err.sf2' } };
  if (message.includes('MOGG chiffré')) return { titre: { cle: 'lh.err.mogg' }, detail: { cle: 'lh.err.mogg2', valeurs: { n: nom } } };
  if (/\bDST\b/u.test(message)) return { titre: { cle: 'lh.err.dst' }, detail: { cle: 'lh.err.dst2', valeurs: { n: nom } } };
  return null;
}

/** The DSD family of a rate: 44,100 when it is a multiple of it, else 48,000. */
export function familleDsd(sr: number): number {
  return sr % 44100 === 0 ? 44100 : 48000;
}

/** "DSD64", "DSD128"... for a 1-bit rate. */
export function nomDsd(sr: number): string {
  return `DSD${Math.round(sr / familleDsd(sr))}`;
}

// The back end's error sentences in the interface's language. The back end words its
// failures in French, with the system's or a library's own words at the end (`strerror`,
// FluidSynth, RtMidi): each known sentence gets its text key, and those words stay only as
// the detail. A sentence not known here is shown as it stands.

import type { Traduire } from './format.ts';
import type { CleTexte } from './langues.ts';

/** A sentence of the back end, its key, and the names of its captured parts ({f} a file, {d} the detail). */
const PHRASES: [RegExp, CleTexte, string[]][] = [
  [/^Impossible d['’]écrire « (.+) » : (.+)$/s, 'err.ecrire', ['f', 'd']],
  [/^Écriture de « (.+) » impossible : (.+)$/s, 'err.ecrire', ['f', 'd']],
  [/^Impossible de créer « (.+) » : (.+)$/s, 'err.creer', ['f', 'd']],
  [/^Impossible d['’]ouvrir « (.+) » : (.+)$/s, 'err.ouvrir', ['f', 'd']],
  [/^Impossible d['’]ouvrir le module : (.+)$/s, 'err.module', ['d']],
  [/^SoundFont « (.+) » introuvable : (.+)$/s, 'err.sf.introuvable', ['f', 'd']],
  [/^« (.+) » n['’]est pas une SoundFont lisible \(\.sf2\) : (.+)$/s, 'err.sf.illisible', ['f', 'd']],
  [/^Synthétiseur : (.+)$/s, 'err.synthe', ['d']],
];

/** The back end's own short details, in French, and their keys. */
const DETAILS: Record<string, CleTexte> = {
  'banque illisible': 'err.d.banque',
  'fichier refusé par le séquenceur': 'err.d.sequenceur',
  'lecture interrompue': 'err.d.interrompue',
  délai: 'err.d.delai',
  'synthétiseur impossible à créer': 'err.d.synthe',
  'séquenceur impossible à créer': 'err.d.synthe',
  'réglages impossibles à créer': 'err.d.synthe',
  'chargeur de banque impossible à créer': 'err.d.synthe',
};

/** A detail: the back end's own short words translated, a system's or a library's as they stand. */
export function detailLisible(d: string, tr: Traduire): string {
  const cle = DETAILS[d.trim()];
  return cle ? tr(cle) : d;
}

/** The back end's error text in the interface's language (unknown sentences as they stand). */
export function erreurLisible(texte: string, tr: Traduire): string {
  for (const [motif, cle, noms] of PHRASES) {
    const m = motif.exec(texte);
    if (!m) continue;
    const valeurs: Record<string, string> = {};
    noms.forEach((n, i) => (valeurs[n] = n === 'd' ? detailLisible(m[i + 1]!, tr) : m[i + 1]!));
    return tr(cle, valeurs);
  }
  return detailLisible(texte, tr);
}

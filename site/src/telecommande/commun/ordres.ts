// The mailbox's order texts as the page reads them, and the track's shown name:
// DOM-free rules, tested as tables.

/** "volume/haut:25" → the step in percent: rounded, 1 to 20, 5 when missing or not a number. */
export function pasVolume(reste: string | undefined): number {
  const n = reste === undefined || reste.trim() === '' ? NaN : Number(reste);
  if (!Number.isFinite(n)) return 5;
  return Math.min(20, Math.max(1, Math.round(n)));
}

export interface OrdreEtendu {
  nom: string;
  a?: string;
  b?: string;
}

/**
 * The rest of a "t:" order: "aller:50" → aller, 50; "tranche:3:1" → tranche, 3, 1.
 * "viz" keeps the whole rest as its id, so that a creation's "u:" keeps its colon.
 */
export function decouperEtendu(texte: string): OrdreEtendu {
  const i = texte.indexOf(':');
  if (i < 0) return { nom: texte };
  const nom = texte.slice(0, i);
  const reste = texte.slice(i + 1);
  if (nom === 'viz') return { nom, a: reste };
  const j = reste.indexOf(':');
  return j < 0 ? { nom, a: reste } : { nom, a: reste.slice(0, j), b: reste.slice(j + 1) };
}

/** A drop's SoundFonts (".sf2", any case) taken out: the first one, and the other paths in order. */
export function separerSoundFonts(chemins: readonly string[]): { soundfont: string | null; autres: string[] } {
  const estSf = (c: string): boolean => /\.sf2$/i.test(c);
  return { soundfont: chemins.find(estSf) ?? null, autres: chemins.filter((c) => !estSf(c)) };
}

/** A toggle's wanted state: inverted without a value, set by "1", cleared by "0"; null when nothing changes. */
export function bascule(valeur: string | undefined, actuel: boolean): boolean | null {
  const voulu = valeur === undefined ? !actuel : valeur === '1' ? true : valeur === '0' ? false : null;
  return voulu === null || voulu === actuel ? null : voulu;
}

/** A number of an order, or `defaut` when missing or not a number. */
export function nombreOrdre(texte: string | undefined, defaut: number): number {
  const n = texte === undefined || texte.trim() === '' ? NaN : Number(texte);
  return Number.isFinite(n) ? n : defaut;
}

/** The choice after `actuel` in `choix`, round the end ("sommeil/suivant"); the first one for an unknown choice. */
export function suivantDans<T extends string>(actuel: string, choix: readonly T[]): T {
  const k = (choix as readonly string[]).indexOf(actuel);
  return choix[(k + 1) % choix.length]!;
}

const RESERVE = /^(?:(?:track|piste|pista|faixa|titel|titre|title|audio|untitled|sans titre)\s*\d*|\d+)$/i;

/** A title tag that says nothing: "Track 01", "Piste", "Untitled 3", "07". */
export function titreReserve(titre: string): boolean {
  return RESERVE.test(titre.trim());
}

export const sansExtension = (nom: string): string => {
  const i = nom.lastIndexOf('.');
  return i > 0 ? nom.slice(0, i) : nom;
};

/** The track's title: its title tag unless a placeholder, else the file name without its extension. */
export function titreDe(titre: string | null | undefined, fichier: string): string {
  const t = titre?.trim() ?? '';
  return t !== '' && !titreReserve(t) ? t : sansExtension(fichier);
}

/** The name shown: "artist – title" with both tags, else the file name without its extension. */
export function nomAffiche(titre: string | null | undefined, artiste: string | null | undefined, fichier: string): string {
  const t = titre?.trim() ?? '';
  const a = artiste?.trim() ?? '';
  if (t !== '' && !titreReserve(t) && a !== '') return `${a} – ${t}`;
  return sansExtension(fichier);
}

/** The window's title: "{name} – Ulma", or "Ulma" without a track. */
export const titreFenetre = (nom: string | null): string => (nom ? `${nom} – Ulma` : 'Ulma');

/** One decimal, as the remote state writes seconds. */
export const uneDecimale = (s: number): number => (Number.isFinite(s) ? Math.round(s * 10) / 10 : 0);

// The language machinery without the document: table format, merging of the
// fallback languages, lookups with plural forms and number formatting, the
// choice of a language from the system's preferred list.

/** A plural entry: a text per plural category of the language; "other" is the fallback. */
export type Pluriel = Partial<Record<Intl.LDMLPluralRule, string>>;
export type Texte = string | Pluriel;

/**
 * Every text key: each table adds its keys to this interface (declaration
 * merging) beside itself — the language tables and the further tables of the
 * areas (`ajouterTextes`). A key no table has is a type error.
 */
export interface Textes {}

export type CleTexte = keyof Textes & string;

/**
 * The key of family `prefixe` for a member known only from data (an id of the
 * document, a stored value): the prefix must begin keys of the tables; a
 * member without its text shows as its key, as any missing text does.
 */
export function cleDe<P extends string>(prefixe: Extract<CleTexte, `${P}${string}`> extends never ? never : P, membre: string): CleTexte {
  return `${prefixe}${membre}` as CleTexte;
}

/** One language's table. */
export interface Bloc {
  /** Interface texts by dotted key. */
  ui: Record<string, Texte>;
  /** Table labels by their French text (none in French). */
  lab?: Record<string, string>;
  /** False where lowering a text's first letter would break it. */
  _lcfirst?: boolean;
}

/** A language a block stands for: its code and its own name. */
export interface Source {
  code: string;
  nom: string;
}

/** The current language, made by `composer`. */
export interface Langue {
  code: string;
  ui: Record<string, Texte>;
  lab: Record<string, string>;
  pr: Intl.PluralRules;
  nf: Intl.NumberFormat;
  /** Decimal separator of the language. */
  dec: string;
  /** Lowering the first letter is allowed. */
  lc: boolean;
}

/** A placeholder: a word of letters, digits or underscores between braces. */
export const MARQUE = /\{(\w+)\}/g;

/** The code a requested one stands for: itself when it has a block, else "fr", else the first block's. */
export function codeValide(code: string | null | undefined, codes: readonly string[]): string {
  if (code && codes.includes(code)) return code;
  return codes.includes('fr') ? 'fr' : (codes[0] ?? 'fr');
}

/** Plural rules of a code, English ones when the platform does not support it. */
function regles(code: string): Intl.PluralRules {
  try {
    if (Intl.PluralRules.supportedLocalesOf([code]).length > 0) return new Intl.PluralRules(code);
  } catch {
    // an invalid tag: English rules
  }
  return new Intl.PluralRules('en');
}

function formatNombres(code: string): Intl.NumberFormat {
  try {
    if (Intl.NumberFormat.supportedLocalesOf([code]).length > 0) return new Intl.NumberFormat(code);
  } catch {
    // an invalid tag: English format
  }
  return new Intl.NumberFormat('en');
}

/**
 * The language `code` made current: French texts overlaid by English, overlaid
 * by the language's own (French alone for French); labels: English overlaid by
 * the language's (none for French). `bloc` gives the parsed block of a code or null.
 */
export function composer(code: string, bloc: (code: string) => Bloc | null): Langue {
  const fr = bloc('fr');
  const en = bloc('en');
  const propre = bloc(code);
  const francais = code === 'fr';
  const ui: Record<string, Texte> = francais ? { ...fr?.ui } : { ...fr?.ui, ...en?.ui, ...propre?.ui };
  const lab: Record<string, string> = francais ? {} : { ...en?.lab, ...propre?.lab };
  const nf = formatNombres(code);
  const dec = nf.format(1.5).replace(/\d/g, '') || '.';
  return { code, ui, lab, pr: regles(code), nf, dec, lc: propre?._lcfirst !== false };
}

/**
 * The text of a key: the key itself when the table lacks it; a plural entry
 * takes the category of `n` (0 when `n` is not a number), else "other", else
 * ''. With values, each placeholder takes the value of its name (numbers in the
 * language's format); a placeholder without a value stays as written.
 */
export function traduire(L: Langue, cle: string, valeurs?: Record<string, unknown>): string {
  const entree = L.ui[cle];
  if (entree === undefined) return cle;
  let texte: string;
  if (typeof entree === 'string') texte = entree;
  else {
    const n = valeurs?.['n'];
    const categorie = L.pr.select(typeof n === 'number' && Number.isFinite(n) ? n : 0);
    texte = entree[categorie] ?? entree.other ?? '';
  }
  if (valeurs === undefined) return texte;
  return texte.replace(MARQUE, (marque, nom: string) => {
    const v = valeurs[nom];
    if (v === undefined || v === null) return marque;
    return typeof v === 'number' ? L.nf.format(v) : String(v);
  });
}

/** The translation of a table label given its French text; the label itself without one. */
export function etiquette(L: Langue, label: string): string {
  if (!label) return label;
  return L.lab[label] ?? label;
}

/** The text with its first letter in lower case, unless the language forbids it. */
export function lc1(L: Langue, texte: string): string {
  if (!texte || !L.lc) return texte;
  const premier = String.fromCodePoint(texte.codePointAt(0)!);
  return premier.toLowerCase() + texte.slice(premier.length);
}

/** The text between the quotation marks of the language. */
export function guill(code: string, texte: string): string {
  switch (code) {
    case 'fr':
      return `« ${texte} »`;
    case 'es':
      return `«${texte}»`;
    case 'de':
      return `„${texte}“`;
    case 'ja':
      return `「${texte}」`;
    default:
      return `“${texte}”`;
  }
}

/**
 * The language chosen from the system: for each preferred language in order,
 * then the single preferred one, the first block code equal to it (ignoring
 * case), else equal to its base, else whose own base equals its base. The
 * first entry with a hit decides; without any, "en" (or "fr" without English).
 */
export function langAuto(preferees: readonly string[], preferee: string | undefined, codes: readonly string[]): string {
  const base = (c: string) => c.toLowerCase().split('-')[0] ?? '';
  const entrees = [...preferees, ...(preferee ? [preferee] : [])];
  for (const entree of entrees) {
    // A locale name ("pt_PT.UTF-8@euro") reads as its language tag.
    const x = String(entree)
      .replace(/[.@].*$/, '')
      .toLowerCase()
      .replace(/_/g, '-');
    if (x === '' || x === 'c' || x === 'posix') continue;
    const b = base(x);
    const trouve = codes.find((c) => c.toLowerCase() === x) ?? codes.find((c) => c.toLowerCase() === b) ?? codes.find((c) => base(c) === b);
    if (trouve !== undefined) return trouve;
  }
  return codes.includes('en') ? 'en' : 'fr';
}

/** Placeholder names of a text or of every form of a plural entry, sorted, without repeats. */
export function marques(texte: Texte): string[] {
  const formes = typeof texte === 'string' ? [texte] : Object.values(texte);
  const noms = new Set<string>();
  for (const f of formes) for (const m of (f ?? '').matchAll(MARQUE)) noms.add(m[1]!);
  return [...noms].sort();
}

/**
 * Merges a further table into a block, once, at the block's first load: a key
 * the block lacks is added; a key ending in "+" appends its text to the text of
 * the key without the "+", when that text exists and does not already hold it.
 * The key "lab" holds further table labels ({French: translation}), added to
 * the block's labels where it has none.
 */
export function fusionner(bloc: Bloc, table: Record<string, unknown> | undefined): void {
  if (!table) return;
  for (const [cle, valeur] of Object.entries(table)) {
    if (typeof valeur !== 'string' && (typeof valeur !== 'object' || valeur === null)) continue;
    if (cle === 'lab' && typeof valeur === 'object') {
      const labels: Record<string, string> = {};
      for (const [fr, tr] of Object.entries(valeur as Record<string, unknown>)) if (typeof tr === 'string') labels[fr] = tr;
      bloc.lab = { ...labels, ...bloc.lab };
    } else if (cle.endsWith('+')) {
      const cible = cle.slice(0, -1);
      const actuel = bloc.ui[cible];
      if (typeof actuel === 'string' && typeof valeur === 'string' && !actuel.includes(valeur)) bloc.ui[cible] = actuel + valeur;
    } else if (!(cle in bloc.ui)) {
      bloc.ui[cle] = valeur as Texte;
    }
  }
}

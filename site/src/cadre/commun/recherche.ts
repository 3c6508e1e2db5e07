// The settings search without the browser: the folding of a query, the
// scoring of an entry against its terms, the ranking of the results, and the
// step count of a wheel movement.

/**
 * A text folded for comparison: lower case, accents removed (canonical
 * decomposition, combining marks dropped), typographic apostrophes to "'",
 * minus and en dashes to "-", white space collapsed, trimmed.
 */
export function loNorm(texte: string): string {
  return texte
    .toLowerCase()
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .replace(/[\u2018\u2019\u02bc]/g, "'")
    .replace(/[\u2212\u2013]/g, '-')
    .replace(/\s+/g, ' ')
    .trim();
}

/** Japanese script: hiragana, katakana, CJK ideographs (matched anywhere, not only at word starts). */
const JAPONAIS = /[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff66-\uff9f]/;

/** A folded text with every character outside a-z, 0-9, ' , - and À upwards turned into a blank, led by a blank. */
function mots(texte: string): string {
  return ` ${texte.replace(/[^a-z0-9'\-\u00c0-\uffff]/g, ' ')}`;
}

function trouve(texteMots: string, texte: string, terme: string): boolean {
  if (JAPONAIS.test(terme)) return texte.includes(terme);
  return texteMots.includes(` ${terme}`);
}

/**
 * Score of an entry (folded text and keywords) against folded terms: per term
 * 4 when the text starts with it, 3 when it starts a word of the text, 1 when
 * it starts a word of the keywords; 0 as soon as one term matches nothing.
 */
export function loScore(texte: string, motsCles: string, termes: readonly string[]): number {
  const mt = mots(texte);
  const mk = mots(motsCles);
  let score = 0;
  for (const t of termes) {
    if (!t) continue;
    if (trouve(mt, texte, t)) score += texte.startsWith(t) ? 4 : 3;
    else if (trouve(mk, motsCles, t)) score += 1;
    else return 0;
  }
  return score;
}

/** One entry of the index, in index order. */
export interface EntreeIndex<E> {
  /** Key of its category, position of the category among the visible ones. */
  cat: string;
  posCat: number;
  texte: string;
  motsCles: string;
  /** Null for the entry of the category itself. */
  element: E | null;
}

export interface Resultat<E> extends EntreeIndex<E> {
  score: number;
  pos: number;
}

/** Results cap. */
export const MAX_RESULTATS = 40;

/**
 * The ranked results of a folded query over the index: by score, then
 * category position, then index position; a category entry is dropped when a
 * setting of the same category with the same folded text also matched.
 */
export function classer<E>(index: readonly EntreeIndex<E>[], requete: string): Resultat<E>[] {
  const termes = requete.split(' ').filter(Boolean);
  if (!termes.length) return [];
  const r: Resultat<E>[] = [];
  index.forEach((e, pos) => {
    const score = loScore(loNorm(e.texte), loNorm(e.motsCles), termes);
    if (score > 0) r.push({ ...e, score, pos });
  });
  const reglages = new Set(r.filter((e) => e.element !== null).map((e) => `${e.cat}\n${loNorm(e.texte)}`));
  return r
    .filter((e) => e.element !== null || !reglages.has(`${e.cat}\n${loNorm(e.texte)}`))
    .sort((a, b) => b.score - a.score || a.posCat - b.posCat || a.pos - b.pos)
    .slice(0, MAX_RESULTATS);
}

/** Units of a touchpad movement worth one step. */
export const PAS_MOLETTE = 50;

/**
 * Steps of one wheel movement (positive: raise the value) and the remainder to
 * carry: a notch in line mode or of 50 units or more is one step in its
 * direction; smaller movements (a touchpad) accumulate, 50 units a step.
 */
export function wheelSteps(delta: number, ligne: boolean, reste: number): { pas: number; reste: number } {
  if (delta === 0) return { pas: 0, reste };
  if (ligne || Math.abs(delta) >= PAS_MOLETTE) return { pas: -Math.sign(delta), reste: 0 };
  const cumul = reste + delta;
  const n = Math.trunc(cumul / PAS_MOLETTE);
  return { pas: n === 0 ? 0 : -n, reste: cumul - n * PAS_MOLETTE };
}

/** A slider's value after n steps: moved by n × step, on the step grid, within [min, max]. */
export function valeurCurseur(v: number, n: number, pas: number, min: number, max: number): number {
  const p = pas > 0 ? pas : 1;
  const brut = Math.round((v + n * p) / p) * p;
  return Number(Math.min(max, Math.max(min, brut)).toFixed(6));
}

// The list filter's grammar: required and excluded terms, quoted phrases,
// "*" and "?" patterns. Texts are compared normalised (accents removed, lower case).

/** A test on the searchable text of a record. */
export type Test = (texte: string) => boolean;

export interface Filtre {
  oui: Test[];
  non: Test[];
}

/** Compatibility decomposition, combining accents removed, lower case. */
export function normTexte(t: string): string {
  return t
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase();
}

function test(terme: string): Test | null {
  const t = normTexte(terme);
  if (t === '') return null;
  if (!/[*?]/.test(t)) return (h) => h.includes(t);
  const motif = t
    .replace(/[.+^${}()|[\]\\]/g, '\\$&')
    .replace(/\*/g, '.*')
    .replace(/\?/g, '.');
  const re = new RegExp(motif, 's');
  return (h) => re.test(h);
}

/** The typographic quotes and the minus sign read as their plain forms. */
function unifier(texte: string): string {
  return texte
    .normalize('NFKC')
    .replace(/[\u201c\u201d\u201e\u201f]/g, '"')
    .replace(/\u00ab\s*/g, '"')
    .replace(/\s*\u00bb/g, '"')
    .replace(/(^|\s)\u2212/g, '$1-');
}

/** The positive and negative tests of a filter text. */
export function filtreAnalyse(texte: string): Filtre {
  const s = unifier(texte);
  const oui: Test[] = [];
  const non: Test[] = [];
  const ajouter = (terme: string, exclut: boolean) => {
    const t = test(terme);
    if (t) (exclut ? non : oui).push(t);
  };
  let i = 0;
  while (i < s.length) {
    if (/\s/.test(s[i]!)) {
      i++;
      continue;
    }
    const tiret = s[i] === '-' && s[i + 1] === '"';
    if (s[i] === '"' || tiret) {
      const debut = i + (tiret ? 2 : 1);
      const fin = s.indexOf('"', debut);
      ajouter(s.slice(debut, fin < 0 ? s.length : fin), tiret);
      i = fin < 0 ? s.length : fin + 1;
      continue;
    }
    let j = i;
    while (j < s.length && !/\s/.test(s[j]!)) j++;
    const mot = s.slice(i, j);
    i = j;
    if (mot === '-') continue;
    // "-6dB" is a word; "-128" excludes 128.
    if (mot.length >= 2 && mot[0] === '-' && !/^-\d+[^\d\s]/.test(mot)) ajouter(mot.slice(1), true);
    else ajouter(mot, false);
  }
  return { oui, non };
}

/** True when the text passes every positive test and no negative one. */
export function filtrePasse(f: Filtre, texte: string): boolean {
  return f.oui.every((t) => t(texte)) && !f.non.some((t) => t(texte));
}

/** True when the filter tests nothing. */
export function filtreVide(f: Filtre): boolean {
  return f.oui.length === 0 && f.non.length === 0;
}

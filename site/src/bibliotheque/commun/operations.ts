// The file operations without the DOM: names as the rename field edits them,
// the page's own check of a new name, and the report of a transfer.

import type { BilanTransfert, Traduire, CleTexte } from '../../cadre/commun/index.ts';

/** Characters refused in a name on some systems; typed into the rename field they are removed at once. */
export const INTERDITS = '\\/:*?"<>|';

/** Removes the forbidden and invisible characters; also tells whether any were. */
export function filtrerNom(texte: string): { texte: string; retire: boolean } {
  let sortie = '';
  for (const c of texte) {
    const p = c.codePointAt(0)!;
    if (INTERDITS.includes(c) || p < 32 || (p >= 127 && p <= 159)) continue;
    sortie += c;
  }
  return { texte: sortie, retire: sortie !== texte };
}

/** A name split as the editor shows it: the base up to the last "." (when that is not the first character) and the extension. */
export function baseEtExtension(nom: string): { base: string; ext: string } {
  const i = nom.lastIndexOf('.');
  return i > 0 ? { base: nom.slice(0, i), ext: nom.slice(i + 1) } : { base: nom, ext: '' };
}

/** The typed base, trimmed, without its trailing points and blanks. */
export function nomNettoye(texte: string): string {
  let t = texte.trim();
  for (;;) {
    const u = t.replace(/[.\s]+$/u, '').trim();
    if (u === t) return t;
    t = u;
  }
}

const RESERVES = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/u;

/** The page's own refusal of a cleaned name (a message key and its values), or null. */
export function refusNom(nom: string): { cle: CleTexte; v?: Record<string, unknown> } | null {
  if (nom === '') return { cle: 'ld.ren.vide' };
  const tete = (nom.split('.')[0] ?? '').trim();
  if (RESERVES.test(tete.toLowerCase())) return { cle: 'ld.ren.reserve', v: { name: tete } };
  if ([...nom].length > 200) return { cle: 'ld.ren.long' };
  return null;
}

/** The last component of a path; its folder. */
export const nomDe = (c: string): string => c.slice(c.replace(/\/+$/u, '').lastIndexOf('/') + 1).replace(/\/+$/u, '');
export function dossierDeChemin(c: string): string {
  const s = c.replace(/\/+$/u, '');
  const i = s.lastIndexOf('/');
  return i <= 0 ? '/' : s.slice(0, i);
}

export type Genre = 'copie' | 'deplacement' | 'conversion' | 'conversionDeplacement';

/** The status message of a transfer: the main part, then renamed, replaced, ignored, Trash and errors. */
export function messageTransfert(b: BilanTransfert, genre: Genre, dossier: string, tr: Traduire): string {
  const parts: string[] = [];
  const n = b.faits.length;
  const f = b.faits[0]?.nom ?? '';
  const cle = ({ copie: 'ld.st.doneCopy', deplacement: 'ld.st.doneMove', conversion: 'ld.st.doneConv', conversionDeplacement: 'ld.st.doneConvMove' } as const)[
    genre
  ];
  parts.push(n > 0 ? tr(cle, { n, f, name: nomDe(dossier) }) : tr('ld.st.doneNone', { name: nomDe(dossier) }));
  if (genre === 'copie' || genre === 'deplacement') {
    const renommes = b.faits.filter((x) => nomDe(x.source) !== x.nom);
    if (renommes.length > 0) parts.push(tr('ld.st.renamed', { n: renommes.length, f: renommes[0]!.nom }));
  }
  const remplaces = b.faits.filter((x) => x.remplace).length;
  if (remplaces > 0) parts.push(tr('ld.st.replaced', { n: remplaces }));
  if (b.ignores.length > 0) parts.push(tr('ld.st.ignored', { n: b.ignores.length }));
  if (b.corbeille.length > 0) parts.push(tr('ld.st.corbConv', { n: b.corbeille.length }));
  if (b.erreurs.length > 0) parts.push(tr('ld.st.errs', { n: b.erreurs.length, e: b.erreurs[0]!.erreur }));
  return parts.join(' ');
}

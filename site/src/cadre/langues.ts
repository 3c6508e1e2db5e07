// The interface language of the page: lookups, the choice from the saved
// setting or the system, the translation of the document, the switch while
// the page runs.

import { TABLES } from '../langues/index.ts';
import {
  codeValide,
  composer,
  etiquette,
  fusionner,
  guill as guillDe,
  langAuto as choisir,
  lc1 as lc1De,
  traduire,
  type Bloc,
  type CleTexte,
  type Langue,
} from './commun/langues.ts';

export { cleDe, type CleTexte } from './commun/langues.ts';
import { cfg } from './reglages.ts';

/** Language code to its table and own name, in the order of the tables. */
export const LANG_SRC = new Map(TABLES.map((t) => [t.code, t]));
const CODES = [...LANG_SRC.keys()];

/** Further text tables by language code, merged into a block at its first load. */
const SUPPLEMENTS: Record<string, unknown>[] = [];
const CHARGES = new Map<string, Bloc>();

/**
 * Adds a further table ({code: {key: text}}) merged into each block the first
 * time it is loaded. Feature areas call it while they set themselves up, before
 * the first switch of language.
 */
export function ajouterTextes(parLangue: Record<string, unknown>): void {
  SUPPLEMENTS.push(parLangue);
  // Blocks already loaded (French and English are, from the start) take it too.
  CHARGES.clear();
  I18 = composer(I18.code, langLoad);
}

/** The block of a language with its further tables merged, read once; null without one. */
export function langLoad(code: string): Bloc | null {
  const deja = CHARGES.get(code);
  if (deja) return deja;
  const source = LANG_SRC.get(code);
  if (!source) return null;
  const bloc: Bloc = { ...source.bloc, ui: { ...source.bloc.ui } };
  for (const s of SUPPLEMENTS) {
    const table = s[code];
    if (typeof table === 'object' && table !== null) fusionner(bloc, table as Record<string, unknown>);
  }
  CHARGES.set(code, bloc);
  return bloc;
}

/** The current language. */
export let I18: Langue = composer('fr', langLoad);

/** The interface language's code and decimal separator. */
export const codeLangue = (): string => I18.code;
export const decimaleLangue = (): string => I18.dec;

export function TR(cle: CleTexte, valeurs?: Record<string, unknown>): string {
  return traduire(I18, cle, valeurs);
}

/**
 * The text of a key that DOM-free code computed (its `Texte` records, the
 * translator it is given) or the document's markup names: the key itself when
 * no table has it.
 */
export const traduireLibre = (cle: string, valeurs?: Record<string, unknown>): string => traduire(I18, cle, valeurs);

const texteMarque = (cle: string): string => traduireLibre(cle);

export function TL(label: string): string {
  return etiquette(I18, label);
}

export function lc1(texte: string): string {
  return lc1De(I18, texte);
}

export function guill(texte: string): string {
  return guillDe(I18.code, texte);
}

export function fmtPct(n: number): string {
  return TR('fmt.pct', { n: Math.round(n) });
}

/**
 * The system's preferred languages. The shell may hand the desktop's locale
 * over (`ulmaCoquille.application.langues`); the web view's own list comes next.
 */
function preferees(): { liste: string[]; une: string | undefined } {
  const liste: string[] = [];
  const app = (globalThis.ulmaCoquille as { application?: { langues?: unknown } } | undefined)?.application;
  if (Array.isArray(app?.langues)) for (const l of app.langues) if (typeof l === 'string') liste.push(l);
  const nav = globalThis.navigator;
  if (nav && Array.isArray(nav.languages)) liste.push(...nav.languages);
  return { liste, une: nav?.language };
}

export function langAuto(): string {
  const { liste, une } = preferees();
  return choisir(liste, une, CODES);
}

/** The language the settings ask for: the saved choice when it names a block, else the system's. */
export function langVoulue(): string {
  const choix = cfg['lang'];
  return typeof choix === 'string' && LANG_SRC.has(choix) ? choix : langAuto();
}

export function langSet(code: string): void {
  I18 = composer(codeValide(code, CODES), langLoad);
  document.documentElement.lang = I18.code;
}

/** Replaces the last text node that is not blank, so that child elements stay. */
function poserTexte(e: Element, texte: string): void {
  if (e.childElementCount === 0) {
    e.textContent = texte;
    return;
  }
  const noeuds = [...e.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && (n.nodeValue ?? '').trim() !== '');
  const dernier = noeuds[noeuds.length - 1];
  if (dernier) dernier.nodeValue = texte;
  else e.append(texte);
}

/** Translates the static texts of `scope` and its descendants (the whole document without one). */
export function i18nDom(scope: ParentNode & Node = document): void {
  const tous = (sel: string): Element[] => {
    const liste = [...scope.querySelectorAll(sel)];
    if (scope instanceof Element && scope.matches(sel)) liste.unshift(scope);
    return liste;
  };
  for (const e of tous('[data-i18n]')) poserTexte(e, texteMarque(e.getAttribute('data-i18n')!));
  // Markup of our own tables only (key caps, emphasis); never a text from outside.
  for (const e of tous('[data-i18n-html]')) e.innerHTML = texteMarque(e.getAttribute('data-i18n-html')!);
  for (const e of tous('[data-i18n-title]')) e.setAttribute('title', texteMarque(e.getAttribute('data-i18n-title')!));
  for (const e of tous('[data-i18n-aria]')) e.setAttribute('aria-label', texteMarque(e.getAttribute('data-i18n-aria')!));
  for (const e of tous('[data-i18n-ph]')) e.setAttribute('placeholder', texteMarque(e.getAttribute('data-i18n-ph')!));
}

/** Number formats and collator of the language, rebuilt at each switch. */
export const NF = {
  nf1: new Intl.NumberFormat('fr', { maximumFractionDigits: 1 }),
  nf2: new Intl.NumberFormat('fr', { minimumFractionDigits: 2, maximumFractionDigits: 2, signDisplay: 'always' }),
  coll: new Intl.Collator('fr', { numeric: true, sensitivity: 'base' }),
};

export function formats(code: string): void {
  const sur = (f: () => void, repli: () => void) => {
    try {
      f();
    } catch {
      repli();
    }
  };
  sur(
    () => {
      NF.nf1 = new Intl.NumberFormat(code, { maximumFractionDigits: 1 });
      NF.nf2 = new Intl.NumberFormat(code, { minimumFractionDigits: 2, maximumFractionDigits: 2, signDisplay: 'always' });
    },
    () => {
      NF.nf1 = new Intl.NumberFormat('en', { maximumFractionDigits: 1 });
      NF.nf2 = new Intl.NumberFormat('en', { minimumFractionDigits: 2, maximumFractionDigits: 2, signDisplay: 'always' });
    },
  );
  sur(
    () => {
      NF.coll = new Intl.Collator(code, { numeric: true, sensitivity: 'base' });
    },
    () => {
      NF.coll = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });
    },
  );
}

/** Fills the language list of the settings panel. */
export function renderLangSel(): void {
  const liste = document.getElementById('langSel');
  if (!(liste instanceof HTMLSelectElement)) return;
  const auto = langAuto();
  const options: HTMLOptionElement[] = [];
  const premiere = new Option(TR('set.lang.auto', { name: LANG_SRC.get(auto)?.nom ?? auto }), '');
  options.push(premiere);
  const anglais = new Intl.Collator('en');
  const sources = [...LANG_SRC.values()].sort((a, b) => anglais.compare(a.nom, b.nom));
  for (const s of sources) {
    const o = new Option(s.nom, s.code);
    o.lang = s.code;
    options.push(o);
  }
  liste.replaceChildren(...options);
  const choix = cfg['lang'];
  liste.value = typeof choix === 'string' && LANG_SRC.has(choix) ? choix : '';
}

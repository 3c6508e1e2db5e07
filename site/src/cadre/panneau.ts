// The settings panel's categories and search: a column of categories and a
// search field on the left, one category (or the search results) on the right.
// The sections stay where the section builder made them; a category shows its
// own and hides the others.
//
// Declaring a setting from another area: `declarerSection(categorie, cle, ...contenu)`
// adds the heading `cle` (a text key) and its controls to the panel as one section
// of that category (appended after the category's own sections). A label inside it
// is found by the search through its text; `data-kw` on a label names a text key of
// extra keywords ("lo.kw.xxx": comma-separated words, searched in the interface
// language and in English).

import { loNorm, classer, type EntreeIndex, type Resultat } from './commun/recherche.ts';
import { busCadre } from './evenements.ts';
import { estTab } from './commun/clavier.ts';
import { $, el } from './etat.ts';
import { ajouterTextes, codeLangue, langLoad, TR, traduireLibre, type CleTexte } from './langues.ts';
import { cfg, reglerCfg, saveCfg } from './reglages.ts';
import { sectionsMaintenant } from './tailles.ts';
import { TEXTES_REGLAGES } from './textes_reglages.ts';

ajouterTextes(TEXTES_REGLAGES);

/** Categories in order: key and the keys of the sections they show. */
export const LO_CATS: { cle: string; sections: string[] }[] = [
  { cle: 'lecture', sections: ['set.h.play'] },
  { cle: 'sortie', sections: ['set.out', 'set.jr'] },
  { cle: 'ecoute', sections: ['set.h.ecoute'] },
  { cle: 'viz', sections: ['set.viz'] },
  { cle: 'titre', sections: ['set.h.titre'] },
  { cle: 'liste', sections: ['set.h.list'] },
  { cle: 'apparence', sections: ['set.h.look', 'set.layout'] },
  { cle: 'langue', sections: ['set.lang'] },
  { cle: 'racc', sections: ['lg.h.racc'] },
  { cle: 'midi', sections: ['lg.h.midi'] },
  { cle: 'sf', sections: ['lh.h.sf'] },
  { cle: 'dos', sections: ['li.h.dos'] },
  { cle: 'retours', sections: ['rt.h'] },
  { cle: 'apropos', sections: ['ab.h'] },
];

const PREMIERE = 'lecture';

/** The category state: the built elements and the open category. */
const LO_SET: {
  panneau: HTMLElement | null;
  corps: HTMLElement | null;
  colonne: HTMLElement | null;
  liste: HTMLElement | null;
  champ: HTMLInputElement | null;
  resultats: HTMLElement | null;
  titre: HTMLElement | null;
  boutons: Map<string, HTMLButtonElement>;
  cat: string;
  recherche: boolean;
} = { panneau: null, corps: null, colonne: null, liste: null, champ: null, resultats: null, titre: null, boutons: new Map(), cat: PREMIERE, recherche: false };

/** Flash of a shown setting: its timer. */
const LO = { flash: 0 };

/** Text of a key in the interface language followed by its English text when different. */
export function motsDe(cle: string): string {
  const ici = traduireLibre(cle);
  const en = langLoad('en')?.ui[cle];
  const anglais = typeof en === 'string' ? en : '';
  return anglais && anglais !== ici && codeLangue() !== 'en' ? `${ici}, ${anglais}` : ici;
}

const sectionsDe = (cat: string): HTMLElement[] => {
  const c = LO_CATS.find((x) => x.cle === cat);
  if (!c || !LO_SET.corps) return [];
  const toutes = [...LO_SET.corps.querySelectorAll<HTMLElement>(':scope > .set-sec')];
  return c.sections.flatMap((k) => toutes.filter((s) => s.dataset['k'] === k));
};

/** A section shows when its heading is not hidden and its body has a child that is not hidden. */
function montree(s: HTMLElement): boolean {
  const t = s.querySelector<HTMLElement>(':scope > .set-tete > h3, :scope > .set-tete > .set-h');
  if (t?.hidden) return false;
  const corps = s.querySelector<HTMLElement>(':scope > .set-corps');
  return !!corps && [...corps.children].some((e) => e instanceof HTMLElement && !e.hidden);
}

const visible = (cat: string): boolean => sectionsDe(cat).some(montree);

const nomCat = (cat: string): string => {
  const t = sectionsDe(cat)[0]?.querySelector<HTMLElement>(':scope > .set-tete > h3, :scope > .set-tete > .set-h');
  return t?.textContent?.trim() || cat;
};

const iconeCat = (cat: string): Node | null => sectionsDe(cat)[0]?.querySelector('.set-ico')?.cloneNode(true) ?? null;

/**
 * Adds a section of settings to category `categorie`: heading `cle` (a text key,
 * also the section's key) followed by `contenu`. Returns the section.
 */
export function declarerSection(categorie: string, cle: CleTexte, ...contenu: Node[]): HTMLElement | null {
  const corps = $('#settings .reglages-corps');
  if (!corps) return null;
  const h = el('h3', 'lab set-h', TR(cle));
  h.dataset['i18n'] = cle;
  corps.append(h, ...contenu);
  sectionsMaintenant();
  const c = LO_CATS.find((x) => x.cle === categorie);
  if (c && !c.sections.includes(cle)) c.sections.push(cle);
  if (LO_SET.liste) loReglagesTextes();
  return h.closest<HTMLElement>('.set-sec');
}

/** Names, icons and visibility of the categories. */
export function loReglagesTextes(): void {
  for (const [cat, b] of LO_SET.boutons) {
    const cache = !visible(cat);
    if (b.hidden !== cache) b.hidden = cache;
    const ico = iconeCat(cat);
    b.replaceChildren(...(ico ? [ico] : []), el('span', 'lo-nom', nomCat(cat)));
  }
  if (!visible(LO_SET.cat) && !LO_SET.recherche) {
    loCat(PREMIERE, { garder: false });
    return;
  }
  if (!LO_SET.recherche && LO_SET.titre) LO_SET.titre.textContent = nomCat(LO_SET.cat);
}

export interface OptionsCat {
  cible?: HTMLElement | null;
  focus?: boolean;
  garder?: boolean;
  garderRecherche?: boolean;
}

/** Opens a category (the first for a key that names none). */
export function loCat(cle: string, o: OptionsCat = {}): void {
  const cat = LO_CATS.some((c) => c.cle === cle) ? cle : LO_CATS[0]!.cle;
  if (!o.garderRecherche && LO_SET.champ) LO_SET.champ.value = '';
  LO_SET.recherche = false;
  LO_SET.panneau?.classList.remove('lo-cherche');
  if (o.garder !== false && cfg['setCat'] !== cat) {
    reglerCfg('setCat', cat);
    saveCfg();
  }
  LO_SET.cat = cat;
  const miennes = new Set(sectionsDe(cat));
  let premiere = true;
  for (const s of LO_SET.corps?.querySelectorAll<HTMLElement>(':scope > .set-sec') ?? []) {
    const a = miennes.has(s);
    s.classList.toggle('lo-hors', !a);
    s.classList.toggle('lo-premiere', a && premiere && montree(s));
    if (a && montree(s)) premiere = false;
  }
  for (const [k, b] of LO_SET.boutons) {
    b.setAttribute('aria-selected', String(k === cat));
    b.tabIndex = k === cat ? 0 : -1;
  }
  if (LO_SET.titre) LO_SET.titre.textContent = nomCat(cat);
  if (LO_SET.resultats) LO_SET.resultats.hidden = true;
  const page = LO_SET.corps?.parentElement;
  if (page) page.scrollTop = 0;
  if (o.cible) loMontrer(o.cible, !!o.focus);
}

/** Opens the category holding element e's section; false when it is in none. */
export function loReglagesVers(e: HTMLElement): boolean {
  const k = e.closest<HTMLElement>('.set-sec')?.dataset['k'];
  const c = k ? LO_CATS.find((x) => x.sections.includes(k)) : undefined;
  if (!c) return false;
  if (LO_SET.recherche || c.cle !== LO_SET.cat) loCat(c.cle);
  return true;
}

const LIGNES = '.rk-row, .li-row, .lg-row, .sf-card, ol > li, ul > li, label.chk, .col-row, .upd, .norm-row';

/** Scrolls to a setting's line, flashes it, and focuses it when asked. */
function loMontrer(e: HTMLElement, focus: boolean): void {
  const ligne: HTMLElement[] = [];
  const l = e.closest<HTMLElement>(LIGNES) ?? e;
  ligne.push(l);
  const suivant = l.nextElementSibling;
  if (l.matches('label, .lab, h3') && suivant instanceof HTMLElement && !suivant.matches('label, .lab, h3')) ligne.push(suivant);
  requestAnimationFrame(() => {
    const calme = matchMedia('(prefers-reduced-motion: reduce)').matches;
    ligne[0]!.scrollIntoView({ block: 'center', behavior: calme ? 'auto' : 'smooth' });
    for (const x of ligne) {
      x.classList.remove('lo-flash');
      void x.offsetWidth;
      x.classList.add('lo-flash');
    }
    clearTimeout(LO.flash);
    LO.flash = window.setTimeout(() => {
      for (const x of ligne) x.classList.remove('lo-flash');
    }, 1700);
    if (focus) {
      const f = ligne.flatMap((x) =>
        x.matches('button, input, select, textarea, [tabindex]') ? [x] : [...x.querySelectorAll<HTMLElement>('button, input, select, textarea, [tabindex]')],
      )[0];
      f?.focus();
    }
  });
}

const cache = (e: Element, borne: Element): boolean => {
  for (let n: Element | null = e; n && n !== borne; n = n.parentElement) if (n instanceof HTMLElement && n.hidden) return true;
  return false;
};

/** The index of the visible settings, built afresh for each query. */
function loIndex(): EntreeIndex<HTMLElement>[] {
  const index: EntreeIndex<HTMLElement>[] = [];
  let posCat = 0;
  for (const c of LO_CATS) {
    if (!visible(c.cle)) continue;
    const vus = new Set<string>();
    sectionsDe(c.cle)
      .filter(montree)
      .forEach((s, i) => {
        const t = s.querySelector<HTMLElement>(':scope > .set-tete > h3, :scope > .set-tete > .set-h');
        if (i > 0 && t?.textContent) {
          index.push({ cat: c.cle, posCat, texte: t.textContent.trim(), motsCles: '', element: t });
          vus.add(loNorm(t.textContent));
        }
        const corps = s.querySelector(':scope > .set-corps');
        for (const l of corps?.querySelectorAll<HTMLElement>('label, .lab, .set-kw, .vz-tile, button.lien, [data-kw]') ?? []) {
          if (cache(l, corps!) || l.closest('.lo-resultats')) continue;
          let texte = '';
          if (l.matches('.la-glisseur')) texte = l.firstElementChild?.textContent ?? '';
          else if (l.matches('label.chk')) {
            for (const n of l.childNodes) if (!(n instanceof HTMLInputElement)) texte += n.textContent ?? '';
          } else texte = l.textContent ?? '';
          texte = texte.replace(/\s+/g, ' ').trim();
          if (!texte || texte.length > 90) continue;
          const kw = l.dataset['kw'] ? motsDe(l.dataset['kw']) : '';
          const n = loNorm(texte);
          if (vus.has(n) && !kw) continue;
          vus.add(n);
          index.push({ cat: c.cle, posCat, texte, motsCles: kw, element: l });
        }
      });
    index.push({ cat: c.cle, posCat, texte: nomCat(c.cle), motsCles: motsDe(`lo.kw.${c.cle}`), element: null });
    posCat++;
  }
  return index;
}

function ouvrirResultat(r: Resultat<HTMLElement>, clavier: boolean): void {
  if (r.element) {
    loCat(r.cat, { cible: r.element, focus: clavier });
  } else {
    loCat(r.cat);
    if (clavier) LO_SET.boutons.get(r.cat)?.focus();
  }
}

/** Runs a search; an empty query reopens the current category without saving. */
export function loRecherche(texte: string): void {
  const q = loNorm(texte);
  if (!q) {
    loCat(LO_SET.cat, { garder: false });
    return;
  }
  const res = classer(loIndex(), q);
  LO_SET.recherche = true;
  LO_SET.panneau?.classList.add('lo-cherche');
  for (const b of LO_SET.boutons.values()) b.setAttribute('aria-selected', 'false');
  for (const s of LO_SET.corps?.querySelectorAll<HTMLElement>(':scope > .set-sec') ?? []) s.classList.add('lo-hors');
  if (LO_SET.titre) LO_SET.titre.textContent = res.length ? TR('lo.set.rech.n', { n: res.length }) : TR('lo.set.rech.aucun', { q: texte.trim() });
  const liste = LO_SET.resultats;
  if (!liste) return;
  liste.replaceChildren(
    ...res.map((r) => {
      const b = el('button', 'lo-res');
      b.type = 'button';
      b.dataset['cat'] = r.cat;
      const ico = iconeCat(r.cat);
      if (ico) b.append(ico);
      const txt = el('span', 'lo-res-t');
      txt.append(el('span', 'lo-res-n', r.texte));
      if (r.element) txt.append(el('small', 'lo-res-c', nomCat(r.cat)));
      b.append(txt);
      b.title = r.element ? `${nomCat(r.cat)} › ${r.texte}` : nomCat(r.cat);
      b.addEventListener('click', (e) => ouvrirResultat(r, e.detail === 0));
      b.addEventListener('keydown', (e) => clavierResultats(e, b));
      return b;
    }),
  );
  liste.hidden = false;
}

function clavierResultats(e: KeyboardEvent, b: HTMLButtonElement): void {
  const tous = [...(LO_SET.resultats?.querySelectorAll<HTMLButtonElement>('.lo-res') ?? [])];
  const i = tous.indexOf(b);
  let cible: HTMLElement | undefined;
  if (e.key === 'ArrowDown') cible = tous[i + 1];
  else if (e.key === 'ArrowUp') cible = i === 0 ? (LO_SET.champ ?? undefined) : tous[i - 1];
  else if (e.key === 'Home') cible = tous[0];
  else if (e.key === 'End') cible = tous[tous.length - 1];
  else if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    LO_SET.champ?.focus();
    LO_SET.champ?.select();
    return;
  } else return;
  e.preventDefault();
  e.stopPropagation();
  cible?.focus();
}

function clavierChamp(e: KeyboardEvent): void {
  const c = LO_SET.champ!;
  // Keys never leave the field: no player shortcut fires from it. Ctrl + P, which opened
  // the panel with the focus here, closes it.
  e.stopPropagation();
  if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'p') {
    e.preventDefault();
    if (!e.repeat) toggleSettings(false);
  } else if (e.key === 'Escape') {
    e.preventDefault();
    if (c.value) {
      c.value = '';
      loCat(LO_SET.cat, { garder: false });
    } else toggleSettings(false);
  } else if (e.key === 'ArrowDown') {
    e.preventDefault();
    LO_SET.resultats?.querySelector<HTMLButtonElement>('.lo-res')?.focus();
  } else if (e.key === 'Enter') {
    e.preventDefault();
    LO_SET.resultats?.querySelector<HTMLButtonElement>('.lo-res')?.click();
  }
}

function clavierCategories(e: KeyboardEvent): void {
  const vis = LO_CATS.map((c) => c.cle).filter((k) => !LO_SET.boutons.get(k)?.hidden);
  const i = vis.indexOf(LO_SET.cat);
  let j: number;
  if (e.key === 'ArrowDown' || e.key === 'ArrowRight') j = (i + 1) % vis.length;
  else if (e.key === 'ArrowUp' || e.key === 'ArrowLeft') j = (i - 1 + vis.length) % vis.length;
  else if (e.key === 'Home') j = 0;
  else if (e.key === 'End') j = vis.length - 1;
  else return;
  e.preventDefault();
  e.stopPropagation();
  const k = vis[j];
  if (!k) return;
  loCat(k);
  LO_SET.boutons.get(k)?.focus();
}

let clavierRecent = false;

const panneau = (): HTMLElement | null => LO_SET.panneau ?? $('#settings');

/** The settings panel is shown. */
export const reglagesOuverts = (): boolean => !(panneau()?.hidden ?? true);

/** `n` is inside the settings panel. */
export const dansReglages = (n: Node | null | undefined): boolean => !!n && !!panneau()?.contains(n);

/** Shows or hides the settings panel as it stands, the focus where it is. */
export function montrerReglages(ouvert: boolean): void {
  const p = panneau();
  if (p) p.hidden = !ouvert;
}

/** Opens (true), closes (false) or toggles the settings panel. */
export function toggleSettings(v?: boolean): void {
  const p = panneau();
  if (!p) return;
  const ouvrir = v ?? p.hidden;
  const dedans = p.contains(document.activeElement);
  p.hidden = !ouvrir;
  if (!ouvrir && dedans && clavierRecent) $('#setBtn')?.focus();
  // Opened from the keyboard: the search field, else the first control.
  if (ouvrir && !dedans && clavierRecent) (LO_SET.champ && atteignable(LO_SET.champ) ? LO_SET.champ : atteignables(p)[0])?.focus();
}

const FOCALISABLES = 'button, input, select, textarea, a[href], [tabindex]';

/** The element takes the focus from Tab: shown, enabled and in the tab order. */
function atteignable(e: HTMLElement): boolean {
  return e.tabIndex >= 0 && !(e as HTMLButtonElement).disabled && e.getClientRects().length > 0 && !e.closest('[hidden], [inert]');
}

/** The panel's controls that Tab reaches, in document order. */
const atteignables = (p: HTMLElement): HTMLElement[] => [...p.querySelectorAll<HTMLElement>(FOCALISABLES)].filter(atteignable);

/** Tab and Shift + Tab go round inside the panel: past the last control to the first, and back. */
function tabDansPanneau(e: KeyboardEvent, p: HTMLElement): void {
  if (!estTab(e) || e.ctrlKey || e.altKey || e.metaKey || e.defaultPrevented) return;
  const l = atteignables(p);
  if (l.length === 0) return;
  const i = l.indexOf(document.activeElement as HTMLElement);
  const bord = e.shiftKey ? 0 : l.length - 1;
  if (i >= 0 && i !== bord) return;
  e.preventDefault();
  l[e.shiftKey ? l.length - 1 : 0]!.focus();
}

/** Builds the categories, once, after the sections. */
export function installerPanneau(): void {
  const p = $('#settings');
  const corps = p?.querySelector<HTMLElement>('.reglages-corps');
  if (!p || !corps || LO_SET.panneau) return;
  LO_SET.panneau = p;
  LO_SET.corps = corps;
  p.setAttribute('aria-label', TR('top.settings'));

  // The language group becomes a section of its own, after the layout.
  const lab = corps.querySelector<HTMLElement>(':scope > label[for="langSel"]');
  const sel = $('#langSel');
  if (lab && sel) {
    const g = el('div', 'grp');
    g.id = 'langGrp';
    g.append(lab, sel);
    const h = el('h3', 'lab set-h', TR('set.lang'));
    h.dataset['i18n'] = 'set.lang';
    corps.append(h, g);
  }
  sectionsMaintenant();

  // The column and the page.
  const col = el('nav', 'lo-col');
  const champ = el('input', 'lo-champ');
  champ.type = 'search';
  champ.autocomplete = 'off';
  champ.spellcheck = false;
  champ.id = 'setSearch';
  const liste = el('div', 'lo-cats');
  liste.setAttribute('role', 'tablist');
  liste.setAttribute('aria-orientation', 'vertical');
  const cherche = el('div', 'lo-cherche-b');
  // The magnifier, drawn inside the field's left end.
  const loupe = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  loupe.setAttribute('viewBox', '0 0 24 24');
  loupe.setAttribute('aria-hidden', 'true');
  loupe.classList.add('lo-loupe');
  const verre = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  verre.setAttribute('d', 'M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13zM15.5 15.5L20 20');
  loupe.append(verre);
  cherche.append(loupe, champ);
  col.append(cherche, liste);
  const page = el('div', 'lo-page');
  page.id = 'setPage';
  const titre = el('h2', 'lo-titre');
  const resultats = el('div', 'lo-resultats');
  resultats.hidden = true;
  const corpsLo = el('div', 'lo-corps');
  corps.before(corpsLo);
  page.append(titre, resultats, corps);
  corpsLo.append(col, page);
  Object.assign(LO_SET, { colonne: col, liste, champ, resultats, titre });
  for (const c of LO_CATS) {
    const b = el('button', 'lo-cat');
    b.type = 'button';
    b.setAttribute('role', 'tab');
    b.setAttribute('aria-controls', page.id);
    b.dataset['cat'] = c.cle;
    b.addEventListener('mousedown', (e) => e.preventDefault());
    b.addEventListener('click', () => loCat(c.cle));
    LO_SET.boutons.set(c.cle, b);
    liste.append(b);
  }
  liste.addEventListener('keydown', clavierCategories);
  champ.addEventListener('input', () => loRecherche(champ.value));
  champ.addEventListener('keydown', clavierChamp);
  const textesFixes = () => {
    champ.placeholder = TR('lo.set.rech');
    champ.setAttribute('aria-label', TR('lo.set.rech'));
    champ.title = TR('lo.set.rech.t');
    liste.setAttribute('aria-label', TR('lo.set.cats'));
    p.setAttribute('aria-label', TR('top.settings'));
    const f = $('#setClose');
    if (f) f.title = TR('set.close.t');
  };
  textesFixes();
  loReglagesTextes();
  const sauve = typeof cfg['setCat'] === 'string' ? (cfg['setCat'] as string) : PREMIERE;
  loCat(LO_CATS.some((c) => c.cle === sauve) && visible(sauve) ? sauve : PREMIERE, { garder: false });

  busCadre.sur('langue', () => {
    textesFixes();
    loReglagesTextes();
    if (LO_SET.recherche) loRecherche(champ.value);
  });
  if (typeof MutationObserver === 'function') {
    // A control shown or hidden inside the panel may show or hide a category.
    new MutationObserver((l) => {
      if (l.some((m) => m.target !== p && m.target instanceof Element && !m.target.closest('.lo-col, .lo-resultats'))) loReglagesTextes();
    }).observe(p, { attributes: true, attributeFilter: ['hidden'], subtree: true });
    // Opening: the gear's state, then the areas refresh what the panel shows.
    new MutationObserver(() => {
      $('#setBtn')?.setAttribute('aria-pressed', String(!p.hidden));
      busCadre.emettre(p.hidden ? 'reglagesFermes' : 'reglagesOuverts');
    }).observe(p, { attributes: true, attributeFilter: ['hidden'] });
  }
  $('#setBtn')?.setAttribute('aria-pressed', String(!p.hidden));
  if (typeof ResizeObserver === 'function') {
    // 600 px or less: the categories go above the page as pills.
    new ResizeObserver(() => p.classList.toggle('lo-etroit', p.offsetWidth > 0 && p.offsetWidth <= 600)).observe(p);
  }
  addEventListener('keydown', () => (clavierRecent = true), true);
  p.addEventListener('keydown', (e) => tabDansPanneau(e, p));
  addEventListener(
    'pointerdown',
    (e) => {
      clavierRecent = false;
      const t = e.target;
      if (p.hidden || !(t instanceof Node)) return;
      if (p.contains(t) || $('#setBtn')?.contains(t) || $('#toast')?.contains(t)) return;
      if (t instanceof Element && t.closest('.menu, [role="menu"], dialog')) return;
      toggleSettings(false);
    },
    true,
  );
}

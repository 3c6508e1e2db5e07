// Floating panels and menus resized by handles on their free edges; stored
// sizes under `cfg.tailles`; the settings panel's foldable sections.

import { busCadre } from './evenements.ts';
import { bordsMenu, bornes, origineFixe, tailleClavier, tailleTiree, type Desc, type Marges, type Poignee } from './commun/tailles.ts';
import { capturer, SG, suivreGeste } from './geste.ts';
import { TR } from './langues.ts';
import { cfg, reglerCfg, saveCfg } from './reglages.ts';
import { status } from './statut.ts';

export interface Taille {
  w?: number;
  h?: number;
}

export interface Panneau extends Desc {
  el: HTMLElement;
  cle: string;
  coin: boolean;
  /** Positioned by its opener (left and top): the edge opposite the dragged one stays. */
  place: boolean;
  dims: { w: boolean; h: boolean };
  /** The height is a maximum; the panel keeps its content's height below it. */
  hMax: boolean;
  apres?: () => void;
  poignees: HTMLElement[];
}

type OptionsPanneau = Partial<Omit<Panneau, 'el' | 'cle' | 'poignees' | 'marges' | 'min'>> & { marges?: Partial<Marges>; min?: { w: number; h: number } };

export function tzPanneau(el: HTMLElement, cle: string, o: OptionsPanneau = {}): Panneau {
  const p: Panneau = {
    el,
    cle,
    x: o.x ?? null,
    y: o.y ?? null,
    coin: o.coin ?? true,
    centre: o.centre ?? false,
    place: o.place ?? false,
    dims: o.dims ?? { w: true, h: true },
    marges: { t: 8, r: 8, b: 8, l: 8, ...o.marges },
    min: o.min ?? { w: 200, h: 100 },
    hMax: o.hMax ?? true,
    poignees: [],
  };
  if (o.apres) p.apres = o.apres;
  return p;
}

export function tzLire(cle: string): Taille {
  const t = cfg['tailles'];
  const v = t && typeof t === 'object' ? (t as Record<string, unknown>)[cle] : null;
  if (!v || typeof v !== 'object') return {};
  const r: Taille = {};
  const { w, h } = v as Taille;
  if (typeof w === 'number') r.w = w;
  if (typeof h === 'number') r.h = h;
  return r;
}

export function tzEcrire(cle: string, v: Taille): void {
  const t = { ...((cfg['tailles'] as Record<string, Taille> | null) ?? {}) };
  if (v.w === undefined && v.h === undefined) delete t[cle];
  else t[cle] = v;
  reglerCfg('tailles', Object.keys(t).length ? t : null);
  saveCfg();
}

export function tzAppliquer(p: Panneau, v: Taille): void {
  const s = p.el.style;
  s.width = v.w !== undefined ? `${v.w}px` : '';
  if (p.hMax) {
    s.maxHeight = v.h !== undefined ? `${v.h}px` : '';
    s.height = '';
  } else s.height = v.h !== undefined ? `${v.h}px` : '';
  p.el.classList.toggle('tz-large', v.w !== undefined);
  p.apres?.();
}

const VIVANTS = new Map<HTMLElement, Panneau>();

function rect(e: HTMLElement) {
  return e.getBoundingClientRect();
}

/** Places a panel's handles on its current edges. */
function placer(p: Panneau): void {
  for (const h of p.poignees) {
    const q = h.dataset['q'] as Poignee;
    const s = h.style;
    s.left = s.right = s.top = s.bottom = s.width = s.height = '';
    if (q === 'x') {
      s.top = '10px';
      s.bottom = '10px';
      s.width = '12px';
      if (p.x === 'l') s.left = '-10px';
      else s.right = '-10px';
    } else if (q === 'y') {
      s.left = '10px';
      s.right = '10px';
      s.height = '12px';
      if (p.y === 't') s.top = '-10px';
      else s.bottom = '-10px';
    } else {
      s.width = s.height = '20px';
      if (p.x === 'l') s.left = '-12px';
      else s.right = '-12px';
      if (p.y === 't') s.top = '-12px';
      else s.bottom = '-12px';
    }
  }
}

const CURSEURS: Record<Poignee, string> = { x: 'ew-resize', y: 'ns-resize', coin: 'nwse-resize' };

/** (Re)creates the handles of a panel for its current free edges and registers it. */
export function tzMonter(p: Panneau): void {
  for (const h of p.poignees) h.remove();
  p.poignees = [];
  const faire = (q: Poignee) => {
    const h = document.createElement('div');
    h.className = `tz-poignee tz-${q}`;
    h.dataset['q'] = q;
    h.title = TR('tz.tip');
    if (q !== 'coin') {
      h.tabIndex = 0;
      h.setAttribute('role', 'separator');
      h.setAttribute('aria-orientation', q === 'x' ? 'vertical' : 'horizontal');
      h.setAttribute('aria-label', TR(q === 'x' ? 'tz.w' : 'tz.h'));
    }
    h.style.cursor = q === 'coin' ? ((p.x === 'l') !== (p.y === 't') ? 'nesw-resize' : 'nwse-resize') : CURSEURS[q];
    h.addEventListener('pointerdown', (e) => tirer(p, q, e));
    h.addEventListener('dblclick', () => origine(p, q));
    h.addEventListener('keydown', (e) => clavier(p, q, e));
    p.el.append(h);
    p.poignees.push(h);
  };
  if (p.x && p.dims.w) faire('x');
  if (p.y && p.dims.h) faire('y');
  if (p.x && p.y && p.coin && p.dims.w && p.dims.h) faire('coin');
  placer(p);
  VIVANTS.set(p.el, p);
}

function tirer(p: Panneau, q: Poignee, e: PointerEvent): void {
  if (e.button !== 0 || SG.gest) return;
  e.preventDefault();
  e.stopPropagation();
  const h = e.currentTarget as HTMLElement;
  const r0 = rect(p.el);
  const style0 = p.el.getAttribute('style');
  const classes0 = p.el.className;
  const b = bornes(p, r0, { w: innerWidth, h: innerHeight });
  const x0 = e.clientX;
  const y0 = e.clientY;
  let bouge = false;
  capturer(h, e.pointerId);
  SG.gest = true;
  document.documentElement.style.cursor = getComputedStyle(h).cursor;
  let taille = { w: r0.width, h: r0.height };
  const fin = () => {
    SG.gest = false;
    document.documentElement.style.cursor = '';
    retirer();
  };
  const annuler = () => {
    fin();
    if (!bouge) return;
    if (style0 === null) p.el.removeAttribute('style');
    else p.el.setAttribute('style', style0);
    p.el.className = classes0;
    placer(p);
    status(TR('tz.same'), true);
  };
  const bouger = (ev: PointerEvent) => {
    const dx = ev.clientX - x0;
    const dy = ev.clientY - y0;
    if (!bouge && Math.hypot(dx, dy) < 3) return;
    bouge = true;
    taille = tailleTiree(p, q, { w: r0.width, h: r0.height }, dx, dy, b);
    tzAppliquer(p, { w: taille.w, h: taille.h });
    if (p.place) {
      const o = origineFixe(p, r0, taille.w, taille.h);
      p.el.style.left = `${o.left}px`;
      p.el.style.top = `${o.top}px`;
    }
  };
  const lacher = () => {
    fin();
    if (!bouge) return;
    const v: Taille = { ...tzLire(p.cle) };
    if (q !== 'y') v.w = Math.round(taille.w);
    if (q !== 'x') v.h = p.hMax ? Math.ceil(rect(p.el).height) : Math.round(taille.h);
    tzEcrire(p.cle, v);
    tzAppliquer(p, v);
  };
  const retirer = suivreGeste(h, bouger, lacher, annuler);
}

function origine(p: Panneau, q: Poignee): void {
  const v = { ...tzLire(p.cle) };
  if (q !== 'y') delete v.w;
  if (q !== 'x') delete v.h;
  tzEcrire(p.cle, v);
  tzAppliquer(p, v);
  if (p.place) {
    const r = rect(p.el);
    p.el.style.left = `${Math.max(8, Math.min(r.left, innerWidth - r.width - 8))}px`;
    p.el.style.top = `${Math.max(8, Math.min(r.top, innerHeight - r.height - 8))}px`;
  }
  status(TR('tz.origin'), true);
}

function clavier(p: Panneau, q: Poignee, e: KeyboardEvent): void {
  if (SG.gest || q === 'coin') return;
  const r = rect(p.el);
  const dim = q === 'x' ? 'w' : 'h';
  const n = tailleClavier(p, dim, dim === 'w' ? r.width : r.height, e.key, bornes(p, r, { w: innerWidth, h: innerHeight }));
  if (n === null) return;
  e.preventDefault();
  e.stopPropagation();
  const v = { ...tzLire(p.cle), [dim]: Math.round(n) };
  tzEcrire(p.cle, v);
  tzAppliquer(p, v);
  if (p.place) {
    const o = origineFixe(p, r, dim === 'w' ? n : r.width, dim === 'h' ? n : r.height);
    p.el.style.left = `${o.left}px`;
    p.el.style.top = `${o.top}px`;
  }
}

/** Key of the menu opened by `a`: its id, "bloc" for a grip, "colonnes" in a table header, its class, its tag. */
export function tzCleMenu(a: HTMLElement): string {
  if (a.id) return a.id;
  if (a.closest('[data-grip], [data-wgrip]')) return 'bloc';
  if (a.closest('thead')) return 'colonnes';
  return a.classList[0] ?? a.tagName.toLowerCase();
}

/** Before a menu is placed: its stored size. */
export function tzMenuAvant(m: HTMLElement, ancre: HTMLElement): Panneau {
  const p = tzPanneau(m, `menu:${tzCleMenu(ancre)}`, { place: true, min: { w: 180, h: 96 } });
  tzAppliquer(p, tzLire(p.cle));
  return p;
}

/** After a menu is placed: its free edges from where it ended up, and their handles. */
export function tzMenuApres(p: Panneau, ancre: HTMLElement): void {
  const b = bordsMenu(rect(p.el), rect(ancre));
  p.x = b.x;
  p.y = b.y;
  tzMonter(p);
}

/** Same for the Atelier's popups (fixed height). */
export function tzPopAvant(pop: HTMLElement, ancre: HTMLElement): Panneau {
  const p = tzPanneau(pop, `pop:${tzCleMenu(ancre)}`, { place: true, hMax: false, min: { w: 260, h: 120 } });
  tzAppliquer(p, tzLire(p.cle));
  return p;
}

function replacerTous(): void {
  for (const [el, p] of VIVANTS) {
    if (!el.isConnected) VIVANTS.delete(el);
    else placer(p);
  }
}

/** Icons of the settings sections by heading key (a dot for any other). */
const ICONES_SECTIONS: Record<string, string> = {
  'set.h.play': 'M8 5l11 7-11 7z',
  'set.h.list': 'M4 6h16M4 12h16M4 18h16',
  'set.h.look': 'M12 3a9 9 0 1 0 0 18c1 0 1.5-.8 1.5-1.5 0-1.2-1-1.5-1-2.5s.8-1.5 2-1.5H17a4 4 0 0 0 4-4c0-4.7-4-8.5-9-8.5z',
  'set.viz': 'M3 12h3l2-6 4 12 3-8 2 2h4',
  'set.h.titre': 'M5 6h14M12 6v13M8 19h8',
  'set.layout': 'M3 4h18v16H3zM3 10h18M10 10v10',
  'set.jr': 'M6 3h9l4 4v14H6zM9 12h7M9 16h7',
  'ab.h': 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 11v6M12 7.5v.5',
  'set.out': 'M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 0 1 0 6M18.5 6.5a8 8 0 0 1 0 11',
  'set.h.ecoute': 'M4 14v-2a8 8 0 0 1 16 0v2M4 14h3v6H4zM17 14h3v6h-3z',
  'set.lang': 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM3 12h18M12 3c3 3.5 3 14.5 0 18M12 3c-3 3.5-3 14.5 0 18',
  // A keyboard; a controller's faders; a note; a folder; a speech bubble.
  'lg.h.racc': 'M3 7h18v10H3zM6.5 10.5h1M10 10.5h1M13.5 10.5h1M17 10.5h.5M8 14h8',
  'lg.h.midi': 'M4 5h16v14H4zM8 8v8M12 8v8M16 8v8M6.5 13h3M10.5 10h3M14.5 14h3',
  'lh.h.sf': 'M9 17.5V6l10-2v11.5M9 17.5a2.5 2.5 0 1 1-5 0 2.5 2.5 0 0 1 5 0zM19 15.5a2.5 2.5 0 1 1-5 0 2.5 2.5 0 0 1 5 0z',
  'li.h.dos': 'M3 6.5h6l2 2h10V19H3z',
  'rt.h': 'M4 5h16v11h-9l-5 4v-4H4zM8 9h8M8 12h5',
};

function iconeSection(cle: string): SVGSVGElement {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  svg.classList.add('set-ico');
  const d = ICONES_SECTIONS[cle];
  if (d) {
    const p = document.createElementNS('http://www.w3.org/2000/svg', 'path');
    p.setAttribute('d', d);
    svg.append(p);
  } else {
    const c = document.createElementNS('http://www.w3.org/2000/svg', 'circle');
    c.setAttribute('cx', '12');
    c.setAttribute('cy', '12');
    c.setAttribute('r', '3');
    svg.append(c);
  }
  return svg;
}

const TITRES = ':scope > h3, :scope > .set-h';
/** Folds or unfolds a section as stored in `setFold`. */
const APPLIQUER_SECTION = new WeakMap<HTMLElement, () => void>();

const plies = (): Record<string, boolean> => ({ ...((cfg['setFold'] as Record<string, boolean> | null) ?? {}) });
function stockerPlies(f: Record<string, boolean>): void {
  reglerCfg('setFold', Object.keys(f).length ? f : null);
  saveCfg();
}

/** The section's first group label that repeats its heading is hidden. */
function masquerDoublon(corpsSec: HTMLElement, cle: string): void {
  const premier = corpsSec.firstElementChild;
  const l = premier?.matches('label, .lab') ? premier : premier?.querySelector('label, .lab');
  if (l instanceof HTMLElement && l.dataset['i18n'] === cle) l.hidden = true;
}

/** Turns heading t (index i) and what follows it up to the next heading into a section. */
function faireSection(t: HTMLElement, i: number): void {
  const cle = t.dataset['i18n'] ?? (t.id || `s${i}`);
  if (!t.id) t.id = `setH${i}`;
  const sec = document.createElement('section');
  sec.className = 'set-sec';
  sec.dataset['sec'] = cle;
  sec.dataset['k'] = cle;
  const tete = document.createElement('div');
  tete.className = 'set-tete';
  const bascule = document.createElement('button');
  bascule.type = 'button';
  bascule.className = 'set-bascule';
  bascule.setAttribute('aria-labelledby', t.id);
  const corpsSec = document.createElement('div');
  corpsSec.className = 'set-corps';
  corpsSec.id = `${t.id}B`;
  bascule.setAttribute('aria-controls', corpsSec.id);
  t.before(sec);
  tete.append(iconeSection(cle), t, bascule);
  sec.append(tete, corpsSec);
  for (let n = sec.nextElementSibling; n && !n.matches('h3, .set-h, .set-sec'); n = sec.nextElementSibling) {
    if (n.matches('dialog, .tz-poignee')) break;
    corpsSec.append(n);
  }
  masquerDoublon(corpsSec, cle);
  const applique = () => {
    const plie = !!plies()[cle];
    corpsSec.hidden = plie;
    bascule.setAttribute('aria-expanded', String(!plie));
    bascule.title = TR(plie ? 'set.unfold' : 'set.fold');
    sec.classList.toggle('plie', plie);
  };
  APPLIQUER_SECTION.set(sec, applique);
  bascule.addEventListener('click', () => {
    const f = plies();
    if (f[cle]) delete f[cle];
    else f[cle] = true;
    stockerPlies(f);
    applique();
  });
  applique();
  busCadre.sur('langue', applique);
}

/**
 * Settings sections: every heading and what follows it up to the next one;
 * folded ones stored in `setFold`. A heading added later makes a new section;
 * a control added later after a section enters it.
 */
let construireSections: (() => void) | null = null;

/** Turns the headings added since the last pass into sections now (the observer would do it a little later). */
export function sectionsMaintenant(): void {
  construireSections?.();
}

function sections(corps: HTMLElement): void {
  let n = 0;
  const construire = () => {
    for (const t of corps.querySelectorAll<HTMLElement>(TITRES)) faireSection(t, n++);
    for (const e of [...corps.children]) {
      if (e.matches('.set-sec, h3, .set-h, dialog, .tz-poignee, #langGrp')) continue;
      const avant = e.previousElementSibling;
      const corpsSec = avant?.matches('.set-sec') ? avant.querySelector<HTMLElement>(':scope > .set-corps') : null;
      corpsSec?.append(e);
    }
  };
  construire();
  construireSections = construire;
  if (typeof MutationObserver === 'function') {
    new MutationObserver((l) => {
      if (l.some((m) => m.addedNodes.length > 0)) construire();
    }).observe(corps, { childList: true });
  }
}

/** Makes a setting visible: unfolds (and stores) the folded section holding it. */
export function setSecOuvrir(e: HTMLElement): void {
  const sec = e.closest<HTMLElement>('.set-sec');
  const cle = sec?.dataset['sec'];
  if (!sec || !cle) return;
  const f = plies();
  if (!f[cle]) return;
  delete f[cle];
  stockerPlies(f);
  APPLIQUER_SECTION.get(sec)?.();
}

export function installerTailles(): void {
  const reglages = document.getElementById('settings');
  if (reglages) {
    const p = tzPanneau(reglages, 'reglages', {
      x: 'l',
      y: 'b',
      marges: { t: 54, r: 16, b: 26, l: 16 },
      min: { w: 300, h: 200 },
      apres: () => {
        reglages.style.maxWidth = `${innerWidth - 32}px`;
      },
    });
    tzAppliquer(p, tzLire('reglages'));
    tzMonter(p);
    const corps = reglages.querySelector<HTMLElement>('.reglages-corps');
    if (corps) sections(corps);
  }
  addEventListener('resize', replacerTous);
  if (typeof ResizeObserver === 'function') {
    const o = new ResizeObserver(replacerTous);
    if (reglages) o.observe(reglages);
  }
  busCadre.sur('langue', () => {
    for (const p of VIVANTS.values()) {
      for (const h of p.poignees) {
        h.title = TR('tz.tip');
        const q = h.dataset['q'];
        if (q !== 'coin') h.setAttribute('aria-label', TR(q === 'x' ? 'tz.w' : 'tz.h'));
      }
    }
  });
}

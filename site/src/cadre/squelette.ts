// The skeleton under the panels: each panel of an arrangement lies over its
// place (an empty element) in the rendered tree, so that a change of the
// arrangement rebuilds only empty elements and moves the panels, which never
// leave their box (no panel is laid out again from scratch).

import { BAR, type Arbre } from './commun/disposition.ts';
import { busCadre } from './evenements.ts';

/**
 * Panels never leave their box when the arrangement changes: each is laid
 * over its place (`lay-case`) in an invisible skeleton of the tree, which is
 * all that is rebuilt. Place of a panel and panel of a place.
 */
export const CASES = new WeakMap<HTMLElement, HTMLElement>();
/** The size observer that makes the panels follow their places. */
export const SUIVI: { o: ResizeObserver | null } = { o: null };
const PANNEAUX = new WeakMap<HTMLElement, HTMLElement>();
export const panneauDe = (c: HTMLElement): HTMLElement | undefined => PANNEAUX.get(c);
export const caseDe = (p: HTMLElement): HTMLElement | undefined => CASES.get(p);

/** The place of panel p (key k), made once; `surCache` runs when the panel is hidden or shown. */
export function caseNeuve(p: HTMLElement, k: string, surCache: () => void): HTMLElement {
  let c = CASES.get(p);
  if (!c) {
    c = document.createElement('div');
    c.className = 'lay-case';
    c.dataset['case'] = k;
    CASES.set(p, c);
    PANNEAUX.set(c, p);
    SUIVI.o?.observe(c);
    if (typeof MutationObserver === 'function') {
      new MutationObserver(() => {
        c!.hidden = p.hidden;
        surCache();
      }).observe(p, { attributes: true, attributeFilter: ['hidden'] });
    }
  }
  c.hidden = p.hidden;
  return c;
}

/**
 * Lays every panel of X over its place. Reads first, then writes: the bar's
 * own length (its content's) is copied to its place, unless a drag forces it.
 */
export function placerPanneaux(X: { box: HTMLElement; P: Record<string, HTMLElement> }): void {
  const racine = X.box.firstElementChild;
  if (!(racine instanceof HTMLElement) || !racine.classList.contains('lay-racine')) return;
  const barre = X.P[BAR];
  const cb = barre ? CASES.get(barre) : undefined;
  if (barre && cb && X.box.contains(cb) && cb.dataset['force'] !== '1') {
    const vert = barre.classList.contains('vert');
    const n = vert ? barre.offsetWidth : barre.offsetHeight;
    const dim = vert ? 'width' : 'height';
    if (cb.style[dim] !== `${n}px`) cb.style[dim] = `${n}px`;
  }
  const b = X.box.getBoundingClientRect();
  const places: [HTMLElement, DOMRect, HTMLElement][] = [];
  for (const p of Object.values(X.P)) {
    const c = CASES.get(p);
    if (c && X.box.contains(c)) places.push([p, c.getBoundingClientRect(), c]);
  }
  // Plain properties, not inherited variables: a write restyles the panel, not its content.
  const poser = (s: CSSStyleDeclaration, k: 'left' | 'top' | 'width' | 'height', v: string) => {
    if (s[k] !== v) s[k] = v;
  };
  const bas = { gauche: null as number | null };
  if (places.length > 0) busCadre.emettre('basFenetre', bas);
  // Below the box down to the window's bottom, px: what a panel at the bottom right of `gauche` gains.
  const gain = bas.gauche === null ? 0 : Math.max(0, innerHeight - b.bottom);
  for (const [p, r, c] of places) {
    const s = p.style;
    poser(s, 'left', `${r.left - b.left}px`);
    poser(s, 'top', `${r.top - b.top}px`);
    const libre = p === barre && c.dataset['force'] !== '1' ? (p.classList.contains('vert') ? 'width' : 'height') : null;
    const etire = gain > 0 && libre === null && r.height > 0 && Math.abs(r.bottom - b.bottom) <= 1 && r.left >= bas.gauche!;
    poser(s, 'width', libre === 'width' ? '' : `${r.width}px`);
    poser(s, 'height', libre === 'height' ? '' : `${r.height + (etire ? gain : 0)}px`);
  }
}

/** Not hidden and, for a container, holding a visible non-gutter child. */
export function visEl(e: Element): boolean {
  if (!(e instanceof HTMLElement) || e.hidden) return false;
  if (!e.classList.contains('split')) return true;
  return [...e.children].some((c) => !c.classList.contains('gut') && visEl(c));
}

/** Flex of a place or container: the bar takes its content's length, others their weight. */
export function flexDe(e: HTMLElement, k: Arbre, w: number): void {
  if (k === BAR) {
    e.style.flex = '0 0 auto';
    e.dataset['auto'] = '1';
  } else {
    e.style.flex = `${w > 0 ? w : 1} 1 0px`;
    delete e.dataset['auto'];
  }
}

/** The panels follow their places when the window, a gutter or the bar changes a size. */
export function suivrePlaces(Xs: { box: HTMLElement; P: Record<string, HTMLElement> }[]): void {
  if (typeof ResizeObserver !== 'function') return;
  const o = new ResizeObserver(() => {
    for (const X of Xs) placerPanneaux(X);
  });
  SUIVI.o = o;
  for (const X of Xs) {
    o.observe(X.box);
    for (const p of Object.values(X.P)) {
      const c = CASES.get(p);
      if (c) o.observe(c);
    }
  }
  const barre = Xs[0]?.P[BAR];
  if (barre) o.observe(barre);
}

// The arrangement of the page's panels: the player's and the Atelier's trees
// rendered into nested flexible boxes, panels moved by their grips and title
// bars with a preview of the result, the panel menus, the reset, and the
// small blocks placed into the slots of the playback bar and the header.

import {
  BAR,
  ecartRect,
  ETROIT_PX,
  isLeaf,
  layAtelierDefault,
  layDefault,
  layEtroit,
  layLire,
  layNorm,
  layPlace,
  leavesOf,
  PNL_MIN,
  SLOTS,
  widDef,
  widDeplacer,
  widValide,
  zoneDepot,
  type Arbre,
  type Lieu,
  type Noeud,
  type Placement,
  type Rect,
  type Slot,
  type Zone,
} from './commun/disposition.ts';
import { $, root } from './etat.ts';
import { CASES, caseNeuve, flexDe, placerPanneaux, suivrePlaces, visEl } from './squelette.ts';
import { capturer, SG, suivreGeste } from './geste.ts';
import { applyBarZoom, barFit, barZoom, markGutters } from './gouttieres.ts';
import { APPLIQUER, lSnap, undoOffer } from './historique.ts';
import { lc1, surRelang, TR } from './langues.ts';
import { closeGripMenu, gripMenuFor, openGripMenu, type ItemMenu } from './menu.ts';
import { cfg, saveCfg } from './reglages.ts';
import { renderNpSet } from './nom.ts';
import { applyTitle, setTitlePos } from './scene.ts';
import { status } from './statut.ts';

/** The player's panels by key; other areas add theirs. */
export const PNL: Record<string, HTMLElement> = {};

export interface Disposition {
  id: 'play' | 'make';
  key: 'lay' | 'layC';
  P: Record<string, HTMLElement>;
  box: HTMLElement;
  def: () => Arbre;
  nar: Arbre;
  tree: Arbre | null;
  isNarrow: boolean;
}

const boiteVide = () => document.createElement('div');

export const XP: Disposition = {
  id: 'play',
  key: 'lay',
  P: PNL,
  box: boiteVide(),
  def: () => layDefault({ dock: cfg['dock'], waveHf: cfg['waveHf'], vizWf: cfg['vizWf'], hauteur: innerHeight }),
  nar: layEtroit(false, false),
  tree: null,
  isNarrow: false,
};

export const XS: Disposition = {
  id: 'make',
  key: 'layC',
  P: {},
  box: boiteVide(),
  def: layAtelierDefault,
  nar: layEtroit(true, false),
  tree: null,
  isNarrow: false,
};

export { placerPanneaux, visEl };

export const actX = (): Disposition => (SG.making ? XS : XP);
export const narrow = (): boolean => innerWidth <= ETROIT_PX;

/** The split containers rendered, each with its tree node. */
const NOEUDS = new WeakMap<HTMLElement, Noeud>();
export const noeudDe = (e: HTMLElement): Noeud | undefined => NOEUDS.get(e);

/** The stored tree of X, or its default. */
export function layGet(X: Disposition): Arbre {
  return layLire(cfg[X.key], Object.keys(X.P), X.def);
}

function gouttiere(axe: 'row' | 'col'): HTMLElement {
  const g = document.createElement('div');
  g.className = 'gut';
  g.tabIndex = 0;
  g.setAttribute('role', 'separator');
  g.setAttribute('aria-orientation', axe === 'row' ? 'vertical' : 'horizontal');
  return g;
}

function construire(X: Disposition, n: Arbre): HTMLElement {
  if (isLeaf(n)) {
    const p = X.P[n]!;
    const e = caseNeuve(p, n, () => {
      const Y = p.parentElement === XS.box ? XS : XP;
      markGutters(Y.box);
      placerPanneaux(Y);
    });
    const [w, h] = PNL_MIN[n] ?? [0, 0];
    e.style.minWidth = w ? `${w}px` : '';
    e.style.minHeight = h ? `${h}px` : '';
    if (p.parentElement !== X.box) X.box.append(p);
    p.classList.add('lay-abs');
    return e;
  }
  const d = document.createElement('div');
  d.className = `split ${n.t}`;
  NOEUDS.set(d, n);
  n.c.forEach((c, i) => {
    if (i > 0) d.append(gouttiere(n.t));
    const e = construire(X, c);
    e.dataset['idx'] = String(i);
    flexDe(e, c, n.z[i] ?? 1);
    d.append(e);
  });
  return d;
}

/** The shape of a tree: its nodes and leaves without the weights. */
function forme(n: Arbre): unknown {
  return isLeaf(n) ? n : [n.t, n.c.map(forme)];
}
const FORMES = new WeakMap<Disposition, string>();

/** Same shape as rendered: only the weights change, in place (no panel leaves its container). */
function majPoids(racine: HTMLElement, n: Arbre): void {
  if (isLeaf(n)) return;
  NOEUDS.set(racine, n);
  const enfants = [...racine.children].filter((c): c is HTMLElement => c instanceof HTMLElement && !c.classList.contains('gut'));
  n.c.forEach((c, i) => {
    const e = enfants[i];
    if (!e) return;
    flexDe(e, c, n.z[i] ?? 1);
    majPoids(e, c);
  });
}

const DEFILES = ['#listWrap', '#tree', '#libList', '#layerList', '#propsBody'];

/** Builds arrangement X (the active one by default) into its box. */
export function renderLay(X: Disposition = actX()): void {
  if (!X.box.isConnected) return;
  X.isNarrow = narrow();
  const P = new Set(Object.keys(X.P));
  let t: Arbre;
  if (X.isNarrow) t = layNorm(X.nar, P) ?? layGet(X);
  else t = X.tree = layGet(X);
  if (X.isNarrow) X.tree = t;
  const arbre: Arbre = isLeaf(t) ? { t: 'col', c: [t], z: [1] } : t;
  const sig = JSON.stringify(forme(arbre));
  const actuelle = X.box.firstElementChild;
  const enPlace =
    actuelle instanceof HTMLElement &&
    actuelle.classList.contains('lay-racine') &&
    leavesOf(arbre).every((k) => {
      const p = X.P[k];
      const c = p ? CASES.get(p) : undefined;
      return p?.parentElement === X.box && c !== undefined && actuelle.contains(c);
    });
  if (FORMES.get(X) === sig && enPlace) {
    majPoids(actuelle as HTMLElement, arbre);
  } else {
    // Only the skeleton is rebuilt; a panel that comes from the other box keeps its scroll.
    const defiles = DEFILES.map((s) => [s, $(s)?.scrollTop ?? 0] as const).filter(([, v]) => v > 0);
    const racine = construire(X, arbre);
    racine.classList.add('lay-racine');
    if (actuelle instanceof HTMLElement && actuelle.classList.contains('lay-racine')) actuelle.replaceWith(racine);
    else X.box.prepend(racine);
    const feuilles = new Set(leavesOf(arbre).map((k) => X.P[k]));
    for (const e of [...X.box.children]) if (e instanceof HTMLElement && e.classList.contains('panneau') && !feuilles.has(e)) e.remove();
    FORMES.set(X, sig);
    for (const [s, v] of defiles) {
      const e = $(s);
      if (e && e.scrollTop !== v) e.scrollTop = v;
    }
  }
  const barre = X.P[BAR];
  const cb = barre ? CASES.get(barre) : undefined;
  if (barre) barre.classList.toggle('vert', cb?.parentElement?.classList.contains('row') ?? false);
  if (X === XP) {
    const arbre = PNL['tree'];
    const visible = cfg.showTree !== false;
    if (arbre) {
      arbre.hidden = !visible;
      const c = CASES.get(arbre);
      if (c) c.hidden = !visible;
    }
    root.classList.toggle('no-tree', !visible);
    $('#treeBtn')?.setAttribute('aria-pressed', String(visible));
  }
  markGutters(X.box);
  placerPanneaux(X);
  requestAnimationFrame(() => {
    barFit();
    dispatchEvent(new Event('ulma:lay'));
  });
}

/** Places panel k; refused in a narrow window. */
export function movePanel(X: Disposition, k: string, target: string, side: Lieu, lab: string): void {
  if (X.isNarrow || narrow()) {
    status(TR('lay.narrow'), true);
    return;
  }
  const avant = lSnap();
  cfg[X.key] = layPlace(layGet(X), k, target, side, new Set(Object.keys(X.P)));
  saveCfg();
  renderLay(X);
  status(TR('st.pnlMoved', { p: TR(`pnl.t.${k}`), x: lc1(lab) }), true);
  undoOffer(avant);
}

/** Back to the default arrangement of X. */
export function resetDispo(X: Disposition = actX()): void {
  const avant = lSnap();
  if (X === XP) {
    cfg['lay'] = null;
    cfg['dock'] = 'top';
    cfg['waveHf'] = null;
    cfg['vizWf'] = null;
    cfg.showTree = true;
  } else cfg['layC'] = null;
  cfg['wid'] = null;
  cfg.titlePos = 'bar';
  cfg['barZoom'] = 1;
  saveCfg();
  applyBarZoom(1);
  renderLay(X);
  applyTitle();
  placeWidgets();
  renderNpSet();
  status(TR(X === XP ? 'lay.resetDone' : 'lay.resetDoneC'), true);
  undoOffer(avant);
}

const DOCKS = ['top', 'bottom', 'left', 'right'] as const;
const cap = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** The menu of a panel grip; toggles when it is already open for this anchor. */
export function panelMenu(X: Disposition, k: string, anchor: HTMLElement): void {
  if (gripMenuFor === anchor) {
    closeGripMenu();
    return;
  }
  const items: ItemMenu[] = [{ sep: TR('lay.place', { n: TR(`pnl.n.${k}`) }) }];
  for (const d of DOCKS) items.push({ lab: TR(`dock.${d}`), ico: d, act: () => movePanel(X, k, 'root', d, TR(`dock.${d}`)) });
  const autres = Object.keys(X.P).filter((o) => o !== k && visEl(X.P[o]!));
  if (autres.length) {
    items.push({ sep: TR('lay.swapWith') });
    for (const o of autres) items.push({ lab: cap(TR(`pnl.n.${o}`)), ico: 'swap', act: () => movePanel(X, k, o, 'swap', TR('lay.swapped', { n: TR(`pnl.n.${o}`) })) });
  }
  items.push({ sep: '' });
  if (X === XP && k === 'tree') items.push({ lab: TR('lay.hideTree'), ico: 'hide', act: cacherDossiers });
  items.push({ lab: TR('lay.reset'), ico: 'reset', act: () => resetDispo(X) });
  openGripMenu(anchor, items);
}

function cacherDossiers(): void {
  cfg.showTree = false;
  saveCfg();
  renderLay(XP);
  status(TR('lay.treeHidden'), true);
}

/** The arrangement a panel belongs to. */
function dispoDe(k: string): Disposition {
  return XS.P[k] && (SG.making || !XP.P[k]) ? XS : XP;
}

// Panel drag ------------------------------------------------------------------

/** Bar size measured at drag start, unzoomed: height of a horizontal bar, width of a vertical one. */
const BARM = { h: 74, w: 340 };

/** Places `e` (positioned) over the rectangle `r`, page pixels. */
function poserSur(e: HTMLElement, r: Rect): void {
  Object.assign(e.style, { left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, height: `${r.height}px` });
}

function rectDe(e: Element): Rect {
  const r = e.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

/** The future rectangles of every panel for tree t, laid out unseen at the box's place. */
export function layGhost(X: Disposition, t: Arbre, boite: Rect): Map<string, Rect> {
  const fantome = document.createElement('div');
  fantome.className = 'lay-fantome';
  poserSur(fantome, boite);
  const feuilles = new Map<string, HTMLElement>();
  const z = barZoom();
  const faire = (n: Arbre, axe: 'row' | 'col' | null): HTMLElement => {
    if (isLeaf(n)) {
      const e = document.createElement('div');
      const [w, h] = PNL_MIN[n] ?? [0, 0];
      e.style.minWidth = `${w}px`;
      e.style.minHeight = `${h}px`;
      if (X.P[n]?.hidden) e.hidden = true;
      if (n === BAR) {
        if (axe === 'row') e.style.width = `${BARM.w * z}px`;
        else e.style.height = `${BARM.h * z}px`;
      }
      feuilles.set(n, e);
      return e;
    }
    const d = document.createElement('div');
    d.className = `split ${n.t}`;
    n.c.forEach((c, i) => {
      if (i > 0) {
        const g = document.createElement('div');
        g.className = 'gut';
        d.append(g);
      }
      const e = faire(c, n.t);
      flexDe(e, c, n.z[i] ?? 1);
      d.append(e);
    });
    return d;
  };
  fantome.append(faire(isLeaf(t) ? { t: 'col', c: [t], z: [1] } : t, null));
  document.body.append(fantome);
  // Gutters with a hidden neighbour take no room, as in the page.
  for (const g of fantome.querySelectorAll<HTMLElement>('.gut')) {
    const a = g.previousElementSibling;
    const b = g.nextElementSibling;
    g.hidden = !(a && b && visEl(a) && visEl(b));
  }
  const r = new Map<string, Rect>();
  for (const [k, e] of feuilles) if (!e.hidden) r.set(k, rectDe(e));
  fantome.remove();
  return r;
}

function zoneLabel(z: NonNullable<Zone>): string {
  if (z.target === 'root') return TR(`dock.${z.side}`);
  if (z.side === 'swap') return TR('lay.swap', { n: TR(`pnl.n.${z.target}`) });
  const cle = { left: 'lay.toLeft', right: 'lay.toRight', top: 'lay.above', bottom: 'lay.below' }[z.side];
  return TR(cle, { de: TR(`pnl.de.${z.target}`), n: TR(`pnl.n.${z.target}`) });
}

/** A drag of panel k from a press on `poignee`; a click opens its menu when `menu` is set. */
export function panelDragStart(e: PointerEvent, k: string, poignee: HTMLElement, menu: boolean): void {
  if (e.button !== 0) return;
  const X = dispoDe(k);
  const panneau = X.P[k];
  if (!panneau) return;
  if (!menu && (X.isNarrow || SG.stage)) return;
  e.preventDefault();
  const x0 = e.clientX;
  const y0 = e.clientY;
  capturer(poignee, e.pointerId);
  SG.gest = true;
  let parti = false;
  let zone: Zone = null;
  let boite: Rect = { left: 0, top: 0, width: 0, height: 0 };
  let autres: { k: string; r: Rect }[] = [];
  let voile: HTMLElement | null = null;
  let apercu: HTMLElement | null = null;
  let futurs: HTMLElement[] = [];

  const demarrer = () => {
    parti = true;
    closeGripMenu();
    panneau.classList.add('leve');
    boite = rectDe(X.box);
    const barre = X.P[BAR];
    if (barre && visEl(barre)) {
      const r = rectDe(barre);
      const z = barZoom();
      if (barre.classList.contains('vert')) BARM.w = r.width / z;
      else BARM.h = r.height / z;
    }
    autres = Object.keys(X.P)
      .filter((o) => visEl(X.P[o]!))
      .map((o) => ({ k: o, r: rectDe(X.P[o]!) }));
    voile = document.createElement('div');
    voile.className = 'lay-voile';
    for (const a of autres) {
      if (a.k === k) continue;
      const c = document.createElement('div');
      c.className = 'lay-cible';
      poserSur(c, a.r);
      voile.append(c);
    }
    apercu = document.createElement('div');
    apercu.className = 'lay-apercu';
    apercu.hidden = true;
    voile.append(apercu);
    document.body.append(voile);
    status(TR('lay.drag'));
  };

  const montrer = () => {
    for (const f of futurs) f.remove();
    futurs = [];
    if (!apercu || !voile) return;
    if (!zone) {
      apercu.hidden = true;
      return;
    }
    const lab = zoneLabel(zone);
    let cible: Rect | undefined;
    if (!X.isNarrow) {
      try {
        const t = layPlace(layGet(X), k, zone.target, zone.side, new Set(Object.keys(X.P)));
        const g = layGhost(X, t, boite);
        cible = g.get(k);
        for (const a of autres) {
          if (a.k === k) continue;
          const n = g.get(a.k);
          if (!n || ecartRect(n, a.r) < 40) continue;
          const f = document.createElement('div');
          f.className = 'lay-futur';
          f.textContent = TR(`pnl.t.${a.k}`);
          poserSur(f, n);
          voile.append(f);
          futurs.push(f);
        }
      } catch (err) {
        console.error(err);
      }
    }
    if (!cible) {
      if (zone.target === 'root') {
        const b = boite;
        const f = 0.26;
        cible =
          zone.side === 'top'
            ? { ...b, height: b.height * f }
            : zone.side === 'bottom'
              ? { ...b, top: b.top + b.height * (1 - f), height: b.height * f }
              : zone.side === 'left'
                ? { ...b, width: b.width * f }
                : { ...b, left: b.left + b.width * (1 - f), width: b.width * f };
      } else {
        const r = autres.find((a) => a.k === zone!.target)!.r;
        const s = zone.side;
        cible =
          s === 'swap'
            ? r
            : s === 'left'
              ? { ...r, width: r.width / 2 }
              : s === 'right'
                ? { ...r, left: r.left + r.width / 2, width: r.width / 2 }
                : s === 'top'
                  ? { ...r, height: r.height / 2 }
                  : { ...r, top: r.top + r.height / 2, height: r.height / 2 };
      }
    }
    poserSur(apercu, cible);
    apercu.textContent = lab;
    apercu.hidden = false;
  };

  const fin = () => {
    SG.gest = false;
    panneau.classList.remove('leve');
    voile?.remove();
    retirer();
  };
  const annuler = () => {
    fin();
    if (parti) status(TR('lay.cancel'), true);
  };
  const bouger = (ev: PointerEvent) => {
    if (!parti) {
      if (Math.hypot(ev.clientX - x0, ev.clientY - y0) < 6) return;
      if (X.isNarrow) return;
      demarrer();
    }
    const z = zoneDepot(ev.clientX, ev.clientY, boite, autres, k);
    if (z === undefined) return;
    const avant = zone;
    zone = z;
    if (avant?.target !== z?.target || avant?.side !== z?.side) montrer();
  };
  const lacher = () => {
    fin();
    if (!parti) {
      if (menu) panelMenu(X, k, poignee);
      return;
    }
    if (zone) movePanel(X, k, zone.target, zone.side, zoneLabel(zone));
    else status(TR('lay.nothing'), true);
  };
  const retirer = suivreGeste(poignee, bouger, lacher, annuler, () => parti);
}

const LIEES = new WeakSet<Element>();

/** Binds every grip under root not bound yet. */
export function bindGrips(racine: ParentNode = document): void {
  for (const g of racine.querySelectorAll<HTMLElement>('[data-grip]')) {
    if (LIEES.has(g)) continue;
    LIEES.add(g);
    g.tabIndex = -1;
    const k = g.dataset['grip']!;
    g.addEventListener('pointerdown', (e) => {
      e.stopPropagation();
      panelDragStart(e, k, g, true);
    });
    g.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      panelMenu(dispoDe(k), k, g);
    });
  }
  for (const g of racine.querySelectorAll<HTMLElement>('[data-wgrip]')) {
    if (LIEES.has(g)) continue;
    LIEES.add(g);
    g.tabIndex = -1;
    const k = g.dataset['wgrip']!;
    g.addEventListener('pointerdown', (e) => {
      e.stopPropagation();
      widgetDragStart(e, k, g);
    });
    g.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      widgetMenu(k, g);
    });
  }
}

const PAS_DE_TIRAGE = 'button, input, select, textarea, label, a, [role="slider"], .lz, .bloc, .gut, .tz-poignee';

/** Presses on a title bar or the bar's background drag the panel (no menu on click). */
function tiragesTitres(): void {
  document.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || SG.stage || narrow()) return;
    const t = e.target;
    if (!(t instanceof HTMLElement) || t.closest(PAS_DE_TIRAGE)) return;
    const panneau = t.closest<HTMLElement>('[data-p]');
    if (!panneau) return;
    const k = panneau.dataset['p']!;
    const surTitre = t.closest('.pane-h') !== null && t.closest('.pane-h')!.parentElement === panneau;
    const fondBarre = k === BAR && (t === panneau || t.classList.contains('barre') || t.classList.contains('slot'));
    if (!surTitre && !fondBarre) return;
    panelDragStart(e, k, t, false);
  });
}

// Small blocks ------------------------------------------------------------------

export function widGet(): Placement {
  const v = widValide(cfg['wid']);
  if (v) return v;
  const d = widDef();
  cfg['wid'] = d;
  return d;
}

function slotEl(s: Slot): HTMLElement | null {
  return s === 'head' ? $('.top [data-slot="head"]') : (PNL[BAR]?.querySelector<HTMLElement>(`[data-slot="${s}"]`) ?? null);
}

/** Every small block into its slot in the stored order; the title only while it sits in the bar. */
export function placeWidgets(): void {
  const w = widGet();
  for (const s of SLOTS) {
    const slot = slotEl(s);
    if (!slot) continue;
    for (const k of w[s]) {
      const b = document.querySelector<HTMLElement>(`[data-b="${k}"]`);
      if (!b) continue;
      if (k === 'trk') {
        if (cfg.titlePos === 'above' || cfg.titlePos === 'below') continue;
        b.hidden = cfg.titlePos === 'over';
      }
      slot.append(b);
    }
  }
  requestAnimationFrame(barFit);
}

export function moveWidget(k: string, s: Slot, idx?: number): void {
  const avant = lSnap();
  cfg['wid'] = widDeplacer(widGet(), k, s, idx);
  if (k === 'trk') cfg.titlePos = 'bar';
  saveCfg();
  applyTitle();
  placeWidgets();
  status(TR('st.wgMoved', { w: TR(`wg.t.${k}`), x: lc1(TR(`slot.${s}`)) }), true);
  undoOffer(avant);
}

export function widgetMenu(k: string, anchor: HTMLElement): void {
  if (gripMenuFor === anchor) {
    closeGripMenu();
    return;
  }
  const w = widGet();
  const ici = SLOTS.find((s) => w[s].includes(k));
  const items: ItemMenu[] = [{ sep: TR('lay.place', { n: TR(`wg.n.${k}`) }) }];
  if (!SG.stage) {
    for (const s of SLOTS) items.push({ lab: TR(`slot.${s}`), on: ici === s && (k !== 'trk' || cfg.titlePos === 'bar'), act: () => moveWidget(k, s) });
  }
  if (k === 'trk') {
    for (const p of ['above', 'below', 'over'] as const) {
      items.push({ lab: TR(`tpos.${p}`), on: cfg.titlePos === p, act: () => setTitlePos(p) });
    }
  }
  items.push({ sep: '' }, { lab: TR('lay.reset'), ico: 'reset', act: () => resetDispo(actX()) });
  openGripMenu(anchor, items);
}

/** Drop zones of a small-block drag: the slots, and for the title three strips over the waveform. */
interface ZoneBloc {
  slot?: Slot;
  tpos?: 'above' | 'below' | 'over';
  r: Rect;
  el: HTMLElement;
}

function distanceRect(x: number, y: number, r: Rect): number {
  const dx = Math.max(r.left - x, 0, x - (r.left + r.width));
  const dy = Math.max(r.top - y, 0, y - (r.top + r.height));
  return Math.hypot(dx, dy);
}

/** Index in slot `el` where a block dropped at (x, y) goes: by the line nearest vertically, then by centres left of the pointer. */
function indexDansSlot(el: HTMLElement, k: string, x: number, y: number): { idx: number; repere: Rect | null } {
  const enfants = [...el.children].filter((c): c is HTMLElement => c instanceof HTMLElement && c.dataset['b'] !== k && !c.hidden && c.dataset['b'] !== undefined);
  if (enfants.length === 0) return { idx: 0, repere: null };
  const lignes: { els: HTMLElement[]; r: Rect[]; debut: number }[] = [];
  enfants.forEach((c, i) => {
    const r = rectDe(c);
    const l = lignes.find((li) => Math.min(li.r[0]!.top + li.r[0]!.height, r.top + r.height) - Math.max(li.r[0]!.top, r.top) > 2);
    if (l) {
      l.els.push(c);
      l.r.push(r);
    } else lignes.push({ els: [c], r: [r], debut: i });
  });
  let best = lignes[0]!;
  let dBest = Infinity;
  for (const l of lignes) {
    const r = l.r[0]!;
    const d = y < r.top ? r.top - y : y > r.top + r.height ? y - r.top - r.height : 0;
    if (d < dBest) {
      dBest = d;
      best = l;
    }
  }
  const avant = best.r.filter((r) => r.left + r.width / 2 < x).length;
  const cible = best.r[avant];
  const h = Math.max(16, (cible ?? best.r[best.r.length - 1]!).height - 4);
  const ref = cible ?? best.r[best.r.length - 1]!;
  const left = cible ? cible.left - 6 : ref.left + ref.width + 4;
  return { idx: best.debut + avant, repere: { left, top: ref.top + 2, width: 3, height: h } };
}

/** A drag of small block k from its grip; a click opens its menu. */
function widgetDragStart(e: PointerEvent, k: string, poignee: HTMLElement): void {
  if (e.button !== 0) return;
  e.preventDefault();
  const x0 = e.clientX;
  const y0 = e.clientY;
  capturer(poignee, e.pointerId);
  SG.gest = true;
  let parti = false;
  let zones: ZoneBloc[] = [];
  let choix: { z: ZoneBloc; idx: number } | null = null;
  let voile: HTMLElement | null = null;
  let repere: HTMLElement | null = null;
  const bloc = document.querySelector<HTMLElement>(`[data-b="${k}"]`);
  const demarrer = () => {
    parti = true;
    closeGripMenu();
    for (const s of SLOTS) {
      const el = slotEl(s);
      if (el) el.classList.toggle('slot-vide', ![...el.children].some((c) => c instanceof HTMLElement && !c.hidden));
    }
    bloc?.classList.add('leve');
    if (!SG.stage) {
      for (const s of SLOTS) {
        const el = slotEl(s);
        if (!el || !visEl(el)) continue;
        const r = rectDe(el);
        if (r.width > 0 && r.height > 0) zones.push({ slot: s, r, el });
      }
    }
    const onde = $('#wave');
    if (k === 'trk' && onde && visEl(onde)) {
      const r = rectDe(onde);
      const hh = Math.min(110, Math.max(36, r.height * 0.28));
      zones.push({ tpos: 'above', r: { ...r, height: hh }, el: onde });
      zones.push({ tpos: 'below', r: { ...r, top: r.top + r.height - hh, height: hh }, el: onde });
      zones.push({ tpos: 'over', r: { ...r, top: r.top + hh + 6, height: Math.max(30, r.height - 2 * hh - 12) }, el: onde });
    }
    voile = document.createElement('div');
    voile.className = 'lay-voile';
    for (const z of zones) {
      const c = document.createElement('div');
      c.className = 'lay-cible bloc-cible';
      poserSur(c, z.r);
      if (z.tpos) c.textContent = TR(`tpos.${z.tpos}`);
      voile.append(c);
    }
    repere = document.createElement('div');
    repere.className = 'bloc-repere';
    repere.hidden = true;
    voile.append(repere);
    document.body.append(voile);
    status(TR('lay.wdrag'));
  };
  const fin = () => {
    SG.gest = false;
    bloc?.classList.remove('leve');
    for (const s of SLOTS) slotEl(s)?.classList.remove('slot-vide');
    voile?.remove();
    retirer();
  };
  const annuler = () => {
    fin();
    if (parti) status(TR('lay.cancel'), true);
  };
  const bouger = (ev: PointerEvent) => {
    if (!parti) {
      if (Math.hypot(ev.clientX - x0, ev.clientY - y0) < 6) return;
      demarrer();
    }
    let best: ZoneBloc | null = null;
    let d = Infinity;
    for (const z of zones) {
      const dz = distanceRect(ev.clientX, ev.clientY, z.r);
      if (dz < d) {
        d = dz;
        best = z;
      }
    }
    choix = null;
    voile?.querySelectorAll('.bloc-cible').forEach((c, i) => c.classList.toggle('allume', zones[i] === best && d <= 70));
    if (repere) repere.hidden = true;
    if (!best || d > 70) return;
    if (best.slot) {
      const r = indexDansSlot(best.el, k, ev.clientX, ev.clientY);
      choix = { z: best, idx: r.idx };
      if (repere && r.repere) {
        Object.assign(repere.style, { left: `${r.repere.left}px`, top: `${r.repere.top}px`, width: '3px', height: `${r.repere.height}px` });
        repere.hidden = false;
      }
    } else choix = { z: best, idx: 0 };
  };
  const lacher = () => {
    fin();
    if (!parti) {
      widgetMenu(k, poignee);
      return;
    }
    if (!choix) status(TR('lay.wnothing'), true);
    else if (choix.z.slot) moveWidget(k, choix.z.slot, choix.idx);
    else if (choix.z.tpos) setTitlePos(choix.z.tpos);
  };
  const retirer = suivreGeste(poignee, bouger, lacher, annuler, () => parti);
}

// Set-up ------------------------------------------------------------------------

function grip(k: string): HTMLButtonElement {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'grip';
  b.dataset['grip'] = k;
  b.textContent = '⠿';
  b.setAttribute('aria-haspopup', 'menu');
  b.dataset['i18nAria'] = 'lay.grip';
  b.dataset['i18nTitle'] = 'lay.grip';
  return b;
}

function wgrip(k: string): HTMLElement {
  const g = document.createElement('span');
  g.className = 'wgrip';
  g.dataset['wgrip'] = k;
  g.textContent = '⋮';
  g.setAttribute('role', 'button');
  g.dataset['i18nAria'] = 'lay.wgrip';
  g.dataset['i18nTitle'] = 'lay.wgrip';
  return g;
}

export function installerDisposition(): void {
  const lay = $('#lay');
  const studio = $('#studio');
  if (lay) XP.box = lay;
  if (studio) XS.box = studio;
  for (const p of document.querySelectorAll<HTMLElement>('#lay > [data-p]')) PNL[p.dataset['p']!] = p;
  if (PNL[BAR]) XS.P[BAR] = PNL[BAR];

  for (const k of ['tree', 'list']) PNL[k]?.querySelector('.pane-h')?.prepend(grip(k));
  const dock = $('#dockBtn');
  if (dock) {
    dock.hidden = false;
    dock.dataset['grip'] = 'viz';
    dock.textContent = '⠿';
    dock.classList.add('grip-viz');
    dock.dataset['i18nAria'] = 'lay.grip';
    dock.dataset['i18nTitle'] = 'lay.grip';
  }
  PNL[BAR]?.prepend(grip(BAR));
  for (const b of document.querySelectorAll<HTMLElement>('[data-b]')) {
    const k = b.dataset['b']!;
    if (k === 'trk') $('#trkHandle')?.replaceWith(wgrip(k));
    else b.prepend(wgrip(k));
  }
  $('#trkBox')?.querySelector('.wgrip')?.setAttribute('id', 'trkHandle');

  bindGrips(document);
  tiragesTitres();
  placeWidgets();
  renderLay(XP);
  suivrePlaces([XP, XS]);

  const corps = $('#settings .reglages-corps');
  if (corps && !$('#resetDispo')) {
    const h = document.createElement('h3');
    h.className = 'lab set-h';
    h.dataset['i18n'] = 'set.layout';
    h.textContent = TR('set.layout');
    const b = document.createElement('button');
    b.type = 'button';
    b.id = 'resetDispo';
    b.className = 'btn';
    b.dataset['i18n'] = 'set.resetDispo';
    b.textContent = TR('set.resetDispo');
    b.addEventListener('click', () => resetDispo(actX()));
    corps.append(h, b);
  }

  $('#dockHdr')?.addEventListener('click', (e) => {
    const b = e.currentTarget as HTMLElement;
    panelMenu(XP, 'viz', b);
  });
  let etroit = narrow();
  addEventListener('resize', () => {
    placerPanneaux(actX());
    if (narrow() === etroit) return;
    etroit = narrow();
    renderLay(actX());
  });
  surRelang(() => renderLay(actX()));
  APPLIQUER.push((cles) => {
    if (['lay', 'layC', 'dock', 'showTree', 'waveHf', 'vizWf'].some((k) => cles.has(k))) renderLay(actX());
    if (cles.has('wid')) placeWidgets();
  });
}

/** Leaves of the rendered tree of X (for the tests and the other areas). */
export const feuillesRendues = (X: Disposition): string[] => (X.tree ? leavesOf(X.tree) : []);

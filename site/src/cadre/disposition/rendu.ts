// The arrangements of the page's panels and their rendering: the player's and
// the Atelier's trees built into nested flexible boxes, the panel menus and
// the reset, the small blocks in the slots of the playback bar and the
// header, the track title's place and scale, and the bar's zoom and fitting.

import {
  type Arbre,
  avecMeta,
  BAR,
  ETROIT_PX,
  isLeaf,
  layAtelierDefault,
  layDefault,
  layEtroit,
  layLire,
  layNorm,
  layPlace,
  leavesOf,
  type Lieu,
  type Noeud,
  type Placement,
  PNL_MIN,
  type Rect,
  type Slot,
  SLOTS,
  widDef,
  widDeplacer,
  widValide,
} from '../commun/disposition.ts';
import { barRangs, barZoomLu, deborde, lireBorne, pas, TS_STEPS } from '../commun/gouttieres.ts';
import { $, root } from '../etat.ts';
import { busCadre } from '../evenements.ts';
import { SG } from '../geste.ts';
import { lSnap, undoOffer } from '../historique.ts';
import { cleDe, fmtPct, i18nDom, lc1, TR } from '../langues.ts';
import { closeGripMenu, gripMenuFor, type ItemMenu, openGripMenu } from '../menu.ts';
import { cfg, reglerCfg, saveCfg } from '../reglages.ts';
import { caseNeuve, CASES, flexDe, placerPanneaux, visEl } from '../squelette.ts';
import { status } from '../statut.ts';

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
  def: () => {
    const d = layDefault({ dock: cfg['dock'], waveHf: cfg['waveHf'], vizWf: cfg['vizWf'], hauteur: innerHeight });
    return cfg['showMeta'] === true ? (avecMeta(d) as Arbre) : d;
  },
  nar: layEtroit(false, true),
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

/** Lays the panels of the arrangement in use over their places again (what reaches the window's bottom may have changed). */
export const replacerPanneaux = (): void => placerPanneaux(actX());

export const actX = (): Disposition => (SG.making ? XS : XP);
export const narrow = (): boolean => innerWidth <= ETROIT_PX;

/** The split containers rendered, each with its tree node. */
const NOEUDS = new WeakMap<HTMLElement, Noeud>();
export const noeudDe = (e: HTMLElement): Noeud | undefined => NOEUDS.get(e);

/** The panels of X laid out now: the metadata panel only while it is shown. */
function clesDe(X: Disposition): string[] {
  return Object.keys(X.P).filter((k) => k !== 'meta' || cfg['showMeta'] === true);
}

/** The stored tree of X, or its default. */
export function layGet(X: Disposition): Arbre {
  const keys = clesDe(X);
  return layLire(X === XP && keys.includes('meta') ? avecMeta(cfg[X.key]) : cfg[X.key], keys, X.def);
}

export const TPOS = ['bar', 'above', 'below', 'over'] as const;
type Tpos = (typeof TPOS)[number];

export function titlePos(): Tpos {
  return (TPOS as readonly unknown[]).includes(cfg.titlePos) ? (cfg.titlePos as Tpos) : 'bar';
}

const echelleTitre = () => lireBorne(cfg.titleScale, 0.5, 3);

export function barZoom(): number {
  return barZoomLu(cfg['barZoom']);
}

/** The bar's CSS zoom (on its content; the panel wraps it), removed at 1. */
export function applyBarZoom(z: number = barZoom()): void {
  const b = PNL[BAR]?.querySelector<HTMLElement>('.barre');
  if (!b) return;
  b.style.zoom = Math.abs(z - 1) <= 0.001 ? '' : z.toFixed(3);
}

let serre = false;

/** Lays the bar out in one column (vertical), three rows, one row, one tightened row or two rows. */
export function barFit(): void {
  const p = PNL[BAR];
  const b = p?.querySelector<HTMLElement>('.barre');
  if (!p || !b || !visEl(p)) return;
  const vertical = p.classList.contains('vert');
  const w = p.clientWidth / barZoom();
  const tient = (r: 'un' | 'serre') => {
    b.dataset['rangs'] = r;
    if (deborde(b.scrollWidth, b.clientWidth)) return false;
    return [...b.querySelectorAll<HTMLElement>(':scope > .slot')].every((s) => !deborde(s.scrollWidth, s.clientWidth));
  };
  const r = barRangs(vertical, w, tient);
  b.dataset['rangs'] = r;
  const s = r === 'serre';
  if (s !== serre) {
    serre = s;
    requestAnimationFrame(() => dispatchEvent(new Event('ulma:spec')));
  }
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
      busCadre.emettre('dispositionRendue', Y.box);
      placerPanneaux(Y);
    });
    const [w, h] = PNL_MIN[n] ?? [0, 0];
    e.style.minWidth = w ? `${w}px` : '';
    e.style.minHeight = h ? `${h}px` : '';
    if (p.parentElement !== X.box) {
      const horsPage = !p.isConnected;
      X.box.append(p);
      // A panel kept out of the page missed the language switches made meanwhile.
      if (horsPage) i18nDom(p);
    }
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
  const P = new Set(clesDe(X));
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
  busCadre.emettre('dispositionRendue', X.box);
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
  reglerCfg(X.key, layPlace(layGet(X), k, target, side, new Set(Object.keys(X.P))));
  saveCfg();
  renderLay(X);
  status(TR('st.pnlMoved', { p: TR(cleDe('pnl.t.', k)), x: lc1(lab) }), true);
  undoOffer(avant);
}

/** Back to the default arrangement of X. */
export function resetDispo(X: Disposition = actX()): void {
  const avant = lSnap();
  if (X === XP) {
    reglerCfg('lay', null);
    reglerCfg('dock', 'top');
    reglerCfg('waveHf', null);
    reglerCfg('vizWf', null);
    reglerCfg('showTree', true);
  } else reglerCfg('layC', null);
  reglerCfg('wid', null);
  reglerCfg('titlePos', 'bar');
  reglerCfg('barZoom', 1);
  saveCfg();
  applyBarZoom(1);
  renderLay(X);
  applyTitle();
  placeWidgets();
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
  const items: ItemMenu[] = [{ sep: TR('lay.place', { n: TR(cleDe('pnl.n.', k)) }) }];
  for (const d of DOCKS) items.push({ lab: TR(`dock.${d}`), ico: d, act: () => movePanel(X, k, 'root', d, TR(`dock.${d}`)) });
  const autres = Object.keys(X.P).filter((o) => o !== k && visEl(X.P[o]!));
  if (autres.length) {
    items.push({ sep: TR('lay.swapWith') });
    for (const o of autres)
      items.push({ lab: cap(TR(cleDe('pnl.n.', o))), ico: 'swap', act: () => movePanel(X, k, o, 'swap', TR('lay.swapped', { n: TR(cleDe('pnl.n.', o)) })) });
  }
  items.push({ sep: '' });
  if (X === XP && k === 'tree') items.push({ lab: TR('lay.hideTree'), ico: 'hide', act: cacherDossiers });
  items.push({ lab: TR('lay.reset'), ico: 'reset', act: () => resetDispo(X) });
  openGripMenu(anchor, items);
}

function cacherDossiers(): void {
  reglerCfg('showTree', false);
  saveCfg();
  renderLay(XP);
  status(TR('lay.treeHidden'), true);
}

/** The arrangement a panel belongs to. */
export function dispoDe(k: string): Disposition {
  return XS.P[k] && (SG.making || !XP.P[k]) ? XS : XP;
}

// Small blocks ------------------------------------------------------------------

export function widGet(): Placement {
  const v = widValide(cfg['wid']);
  if (v) return v;
  const d = widDef();
  reglerCfg('wid', d);
  return d;
}

export function slotEl(s: Slot): HTMLElement | null {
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
  reglerCfg('wid', widDeplacer(widGet(), k, s, idx));
  if (k === 'trk') reglerCfg('titlePos', 'bar');
  saveCfg();
  applyTitle();
  placeWidgets();
  status(TR('st.wgMoved', { w: TR(cleDe('wg.t.', k)), x: lc1(TR(`slot.${s}`)) }), true);
  undoOffer(avant);
}

export function widgetMenu(k: string, anchor: HTMLElement): void {
  if (gripMenuFor === anchor) {
    closeGripMenu();
    return;
  }
  const w = widGet();
  const ici = SLOTS.find((s) => w[s].includes(k));
  const items: ItemMenu[] = [{ sep: TR('lay.place', { n: TR(cleDe('wg.n.', k)) }) }];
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

/** Moves the title box into its band or slot, shows the bands it needs, sets the scale. */
export function applyTitle(): void {
  const p = titlePos();
  const boite = $('#trkBox');
  const haut = $('#tbanTop');
  const bas = $('#tbanBot');
  if (boite && haut && bas) {
    if (p === 'above') haut.append(boite);
    else if (p === 'below') bas.append(boite);
    else placeWidgets();
    boite.hidden = p === 'over';
    haut.hidden = p !== 'above';
    bas.hidden = p !== 'below';
  }
  root.style.setProperty('--title-scale', String(echelleTitre()));
  busCadre.emettre('titrePlace', echelleTitre());
  const lay = document.getElementById('lay');
  if (lay) busCadre.emettre('dispositionRendue', lay);
  requestAnimationFrame(() => dispatchEvent(new Event('ulma:lay')));
}

export function setTitlePos(k: Tpos): void {
  const avant = lSnap();
  reglerCfg('titlePos', k);
  if (k === 'over' && cfg.npShow === 'never') reglerCfg('npShow', 'stage');
  saveCfg();
  applyTitle();
  closeGripMenu();
  status(TR('st.titlePos', { x: lc1(TR(`tpos.${k}`)) }), true);
  undoOffer(avant);
}

export function titleZoom(d: number): void {
  reglerCfg('titleScale', pas(TS_STEPS, echelleTitre(), d));
  saveCfg();
  applyTitle();
  const p = fmtPct(cfg.titleScale * 100);
  status(TR(titlePos() === 'bar' && cfg.titleScale > 1.5 ? 'st.titleZoomMax' : 'st.titleZoom', { p }), true);
}

/** Places `e` (positioned) over the rectangle `r`, page pixels. */
export function poserSur(e: HTMLElement, r: Rect): void {
  Object.assign(e.style, { left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, height: `${r.height}px` });
}

export function rectDe(e: Element): Rect {
  const r = e.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

/** Leaves of the rendered tree of X (for the tests and the other areas). */
export const feuillesRendues = (X: Disposition): string[] => (X.tree ? leavesOf(X.tree) : []);

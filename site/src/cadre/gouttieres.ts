// The gutters between panels: dragged, they resize the panels on both sides
// (pushing the next ones once a panel is at its minimum), or zoom the
// playback bar, or scale a title band; double click gives the default split;
// arrows move them by 16 px. Also the bar's zoom, its lock and its fitting.

import { busCadre } from './evenements.ts';
import { BAR, partageDefaut, PNL_MIN, type Noeud } from './commun/disposition.ts';
import { changeBande } from './commun/nom.ts';
import {
  arrondiZoom,
  barRangs,
  distribuer,
  zoomPlusProche,
  zoomSousTaille,
  zoomSuivant,
  ZOOMS_BARRE,
  type Element as Item,
  type Mesure,
} from './commun/gouttieres.ts';
import {
  actX,
  applyBarZoom,
  applyTitle,
  barFit,
  barZoom,
  noeudDe,
  placerPanneaux,
  PNL,
  renderLay,
  visEl,
  XP,
  XS,
  type Disposition,
} from './disposition/rendu.ts';
import { $ } from './etat.ts';
import { capturer, SG, suivreGeste } from './geste.ts';
import { lCommit, lSnap, undoBtn } from './historique.ts';
import { fmtPct, TR } from './langues.ts';
import { cfg, reglerCfg, saveCfg } from './reglages.ts';
import { status } from './statut.ts';

// Every layout pass marks the gutters of the box it laid out.
busCadre.sur('dispositionRendue', (box) => markGutters(box));

const GUT = 8;

/** Size of an element along an axis. */
const long = (e: HTMLElement, axe: 'row' | 'col') => {
  const r = e.getBoundingClientRect();
  return axe === 'row' ? r.width : r.height;
};

/** Key of a panel or of its place in the skeleton. */
const cleDe = (e: HTMLElement): string | null => e.dataset['case'] ?? e.dataset['p'] ?? null;

/** A title band displayed at the gutter side of the visualisation. */
function bandeDe(e: HTMLElement, cote: 'haut' | 'bas'): HTMLElement | null {
  if (SG.stage || cleDe(e) !== 'viz') return null;
  const b = $(cote === 'haut' ? '#tbanTop' : '#tbanBot');
  return b && !b.hidden && b.childElementCount > 0 ? b : null;
}

/** Minimum length of an element along the axis. */
function minAlong(e: HTMLElement, axe: 'row' | 'col'): number {
  const k = cleDe(e);
  if (k === BAR) {
    const vert = PNL[BAR]?.classList.contains('vert') === true;
    const propre = (axe === 'col') !== vert;
    const s = long(e, axe);
    return propre ? s : Math.min(s, 300);
  }
  if (k) {
    const m = PNL_MIN[k];
    let v = m ? m[axe === 'row' ? 0 : 1] : 40;
    if (k === 'viz' && axe === 'col') {
      const b = bandeDe(e, 'haut') ?? bandeDe(e, 'bas');
      if (b) v = Math.max(v, b.getBoundingClientRect().height + 8 + 40);
    }
    return v;
  }
  if (e.classList.contains('split')) {
    const enfants = [...e.children].filter((c): c is HTMLElement => c instanceof HTMLElement && !c.classList.contains('gut') && visEl(c));
    const meme = e.classList.contains(axe);
    const mins = enfants.map((c) => minAlong(c, axe));
    return meme ? mins.reduce((a, b) => a + b, 0) + GUT * Math.max(0, enfants.length - 1) : Math.max(0, ...mins);
  }
  return 40;
}

const resizable = (e: HTMLElement) => cleDe(e) !== BAR && (cleDe(e) !== null || e.classList.contains('split'));

interface Voisins {
  box: HTMLElement;
  noeud: Noeud;
  axe: 'row' | 'col';
  enfants: HTMLElement[];
  up: HTMLElement[];
  dn: HTMLElement[];
}

function voisins(g: HTMLElement): Voisins | null {
  const box = g.parentElement;
  const noeud = box ? noeudDe(box) : undefined;
  if (!box || !noeud) return null;
  const enfants = [...box.children].filter((c): c is HTMLElement => c instanceof HTMLElement && !c.classList.contains('gut'));
  const i = [...box.children].indexOf(g);
  const up = enfants.filter((c) => [...box.children].indexOf(c) < i && visEl(c)).reverse();
  const dn = enfants.filter((c) => [...box.children].indexOf(c) > i && visEl(c));
  return { box, noeud, axe: noeud.t, enfants, up, dn };
}

type Role = 'title' | 'bar' | 'share';

function gutRole(v: Voisins): { role: Role; fixe: boolean } {
  const u = v.up[0];
  const d = v.dn[0];
  if (!u || !d) return { role: 'share', fixe: true };
  const bande = v.axe === 'col' && (bandeDe(u, 'bas') !== null || bandeDe(d, 'haut') !== null);
  const estBarre = (e: HTMLElement | undefined) => e !== undefined && cleDe(e) === BAR;
  const barreSeule = (cote: HTMLElement[]) => estBarre(cote[0]) && !cote.slice(1).some(resizable);
  let role: Role = 'share';
  if (bande && !barreSeule(v.up) && !barreSeule(v.dn)) role = 'title';
  else if ((estBarre(u) || estBarre(d)) && cfg['barLock'] !== true) role = 'bar';
  const cote = (l: HTMLElement[]) => l.length > 0 && (estBarre(l[0]) || l.some(resizable));
  return { role, fixe: !(cote(v.up) && cote(v.dn)) };
}

/** The gutters between a title band and the waveform: shown with their band, never in stage mode. */
function marquerBandes(): void {
  for (const [g, b] of [
    [$('#gutBandeHaut'), $('#tbanTop')],
    [$('#gutBandeBas'), $('#tbanBot')],
  ] as const) {
    if (!g || !b) continue;
    g.hidden = b.hidden;
    g.title = TR('gut.title');
  }
}

/** Probe of a title band: pixels per unit of title scale at scale t0, and the band's room. */
function sonderBande(b: HTMLElement, t0: number): { k: number; lo: number; hi: number } {
  const h0 = b.getBoundingClientRect().height;
  const t = t0 + 0.25 <= 3 ? t0 + 0.25 : t0 - 0.25;
  document.documentElement.style.setProperty('--title-scale', String(t));
  const h1 = b.getBoundingClientRect().height;
  document.documentElement.style.setProperty('--title-scale', String(t0));
  const d = Math.abs(h1 - h0);
  const k = d > 0.5 ? d / 0.25 : 44;
  return { k, lo: -(t0 - 0.5) * k, hi: (3 - t0) * k };
}

/** A drag on the gutter between a band and the waveform changes only the title scale. */
function tirerBande(g: HTMLElement, haut: boolean, e: PointerEvent): void {
  const b = $(haut ? '#tbanTop' : '#tbanBot');
  const w = $('#wave');
  if (e.button !== 0 || SG.gest || SG.stage || !b || !w || b.hidden) return;
  e.preventDefault();
  const avant = lSnap();
  const t0 = typeof cfg.titleScale === 'number' ? cfg.titleScale : 1;
  const sonde = sonderBande(b, t0);
  const vague = w.getBoundingClientRect().height;
  const y0 = e.clientY;
  const x0 = e.clientX;
  let bouge = false;
  let t = t0;
  capturer(g, e.pointerId);
  SG.gest = true;
  document.documentElement.classList.add('tire-v');
  const poser = (v: number) => {
    t = v;
    reglerCfg('titleScale', v);
    document.documentElement.style.setProperty('--title-scale', String(v));
  };
  const fin = () => {
    SG.gest = false;
    document.documentElement.classList.remove('tire-v');
    retirer();
  };
  const annuler = () => {
    fin();
    const change = Math.abs(t - t0) >= 0.005;
    poser(t0);
    if (bouge && change) status(TR('gut.titleSame'), true);
  };
  const bouger = (ev: PointerEvent) => {
    if (!bouge && Math.hypot(ev.clientX - x0, ev.clientY - y0) < 3) return;
    bouge = true;
    const d = changeBande(ev.clientY - y0, haut, sonde.lo, sonde.hi, vague);
    poser(Math.min(3, Math.max(0.5, t0 + d / sonde.k)));
  };
  const lacher = () => {
    fin();
    if (Math.abs(t - t0) < 0.005) {
      poser(t0);
      return;
    }
    reglerCfg('titleScale', Math.round(t * 100) / 100);
    saveCfg();
    applyTitle();
    enregistrer(avant, TR('gut.titleScale', { p: fmtPct(cfg.titleScale * 100) }));
  };
  const retirer = suivreGeste(g, bouger, lacher, annuler);
}

function gouttieresBandes(): void {
  const w = $('#wave');
  if (!w) return;
  for (const haut of [true, false]) {
    const g = document.createElement('div');
    g.id = haut ? 'gutBandeHaut' : 'gutBandeBas';
    g.className = 'gut-b';
    g.hidden = true;
    g.addEventListener('pointerdown', (e) => tirerBande(g, haut, e));
    g.addEventListener('dblclick', () => {
      if (SG.gest || cfg.titleScale === 1) return;
      const avant = lSnap();
      reglerCfg('titleScale', 1);
      saveCfg();
      applyTitle();
      enregistrer(avant, TR('gut.titleScale', { p: fmtPct(100) }));
    });
    if (haut) w.before(g);
    else w.after(g);
  }
}

/** Hides useless gutters, marks fixed ones, sets the tooltips by role. */
export function markGutters(box: HTMLElement): void {
  marquerBandes();
  for (const g of box.querySelectorAll<HTMLElement>('.gut')) {
    const a = g.previousElementSibling;
    const b = g.nextElementSibling;
    let precede = false;
    for (let e = a; e; e = e.previousElementSibling) if (!e.classList.contains('gut') && visEl(e)) precede = true;
    g.hidden = !(precede && b && visEl(b));
  }
  for (const g of box.querySelectorAll<HTMLElement>('.gut')) {
    if (g.hidden) continue;
    const v = voisins(g);
    if (!v) continue;
    const { role, fixe } = gutRole(v);
    g.classList.toggle('fixe', fixe);
    g.dataset['role'] = role;
    g.tabIndex = fixe ? -1 : 0;
    g.title = fixe ? '' : TR(role === 'title' ? 'gut.title' : role === 'bar' ? 'gut.bar' : 'gut.split');
  }
}

/**
 * The bar's size along the axis at each of the 29 table zooms (restores the
 * zoom). The bar is measured out of the flow, fixed at its place with its
 * cross size, a spacer holding its room: only the bar is laid out again at
 * each step, not the panels around it.
 */
export function mesurerBarre(axe: 'row' | 'col'): Mesure[] {
  const p = PNL[BAR]!;
  const b = p.querySelector<HTMLElement>('.barre');
  if (b && axe === 'col' && !p.classList.contains('vert')) return tableHorizontale(p, b);
  const z0 = barZoom();
  const r = p.getBoundingClientRect();
  // Its place in the skeleton keeps its room.
  const style0 = p.getAttribute('style');
  Object.assign(p.style, { position: 'fixed', left: `${r.left}px`, top: `${r.top}px`, visibility: 'hidden' });
  if (axe === 'row') p.style.height = `${r.height}px`;
  else p.style.width = `${r.width}px`;
  const table: Mesure[] = [];
  try {
    for (const z of ZOOMS_BARRE) {
      applyBarZoom(z);
      reglerCfg('barZoom', z);
      barFit();
      const m = p.getBoundingClientRect();
      table.push({ z, px: axe === 'row' ? m.width : m.height });
    }
  } finally {
    if (style0 === null) p.removeAttribute('style');
    else p.setAttribute('style', style0);
    reglerCfg('barZoom', z0);
    applyBarZoom(z0);
    barFit();
  }
  return table;
}

/**
 * The same table for a horizontal bar from one measurement per row layout:
 * at zoom z the bar's unzoomed width is W / z, which picks the layout (as
 * `barFit` would), and its height is z times that layout's unzoomed height.
 */
function tableHorizontale(p: HTMLElement, b: HTMLElement): Mesure[] {
  const W = p.clientWidth;
  const z0 = barZoom();
  const rangs0 = b.dataset['rangs'];
  const largeur0 = b.style.width;
  const r = p.getBoundingClientRect();
  const bord = r.height - b.getBoundingClientRect().height;
  // Out of the flow while measuring (its place keeps its room): only the bar is laid out again.
  const style0 = p.getAttribute('style');
  Object.assign(p.style, { position: 'fixed', left: `${r.left}px`, top: `${r.top}px`, width: `${r.width}px`, visibility: 'hidden' });
  applyBarZoom(1);
  const hauteur: Record<string, number> = {};
  const besoin: Record<string, number> = {};
  const modes: string[] = [];
  try {
    // The widths one row needs, then the height of each layout the table uses.
    b.style.width = 'min-content';
    for (const m of ['un', 'serre'] as const) {
      b.dataset['rangs'] = m;
      besoin[m] = b.getBoundingClientRect().width;
    }
    b.style.width = '';
    for (const z of ZOOMS_BARRE) {
      const w = W / z;
      const r = barRangs(false, w, (m) => besoin[m]! <= w + 1);
      modes.push(r);
      if (hauteur[r] !== undefined) continue;
      b.dataset['rangs'] = r;
      hauteur[r] = b.getBoundingClientRect().height;
    }
  } finally {
    b.style.width = largeur0;
    if (rangs0 === undefined) delete b.dataset['rangs'];
    else b.dataset['rangs'] = rangs0;
    if (style0 === null) p.removeAttribute('style');
    else p.setAttribute('style', style0);
    applyBarZoom(z0);
  }
  return ZOOMS_BARRE.map((z, i) => ({ z, px: z * hauteur[modes[i]!]! + bord }));
}

/** One gutter gesture: built at the press, moved by offsets, then committed or restored. */
class Glissement {
  readonly v: Voisins;
  readonly X: Disposition;
  readonly role: Role;
  readonly avant = lSnap();
  readonly z0: number[];
  readonly flex0: string[];
  readonly taille = new Map<HTMLElement, number>();
  readonly items = new Map<HTMLElement, Item>();
  table: Mesure[] | null = null;
  barre: HTMLElement | null = null;
  readonly bz0 = barZoom();
  readonly ts0 = typeof cfg.titleScale === 'number' ? cfg.titleScale : 1;
  k = 44;
  f = 1;
  T = 0;
  D = 0;
  bandeTouchee = false;

  constructor(v: Voisins, role: Role) {
    this.v = v;
    this.role = role;
    this.X = v.box.closest('#studio') ? XS : XP;
    this.z0 = [...v.noeud.z];
    this.flex0 = v.enfants.map((e) => e.style.flex);
    for (const e of [...v.up, ...v.dn]) this.taille.set(e, long(e, v.axe));
    const proche = [v.up[0], v.dn[0]];
    for (const e of [...v.up, ...v.dn]) {
      const s = this.taille.get(e)!;
      let it: Item;
      if (cleDe(e) === BAR) {
        if (role === 'bar' && proche.includes(e)) {
          this.barre = e;
          this.table = mesurerBarre(v.axe);
          const px = this.table.map((m) => m.px);
          it = { lo: Math.min(0, Math.min(...px) - s), hi: Math.max(0, Math.max(...px) - s) };
        } else it = { lo: 0, hi: 0 };
      } else it = { lo: Math.min(0, minAlong(e, v.axe) - s), hi: Infinity };
      if (role === 'title' && proche.includes(e) && cleDe(e) === 'viz') {
        const b = bandeDe(e, e === v.up[0] ? 'bas' : 'haut');
        if (b) it.bande = this.sonder(b);
      }
      this.items.set(e, it);
    }
    const res = [...v.up, ...v.dn].filter(resizable);
    const sTaille = res.reduce((a, e) => a + this.taille.get(e)!, 0);
    const sPoids = res.reduce((a, e) => a + (v.noeud.z[Number(e.dataset['idx'])] ?? 0), 0);
    this.f = sTaille > 0 && sPoids > 0 ? sTaille / sPoids : 1;
  }

  /** Pixels per unit of title scale, and the band's room. */
  sonder(b: HTMLElement): { lo: number; hi: number } {
    const h0 = b.getBoundingClientRect().height;
    const t = this.ts0 + 0.25 <= 3 ? this.ts0 + 0.25 : this.ts0 - 0.25;
    document.documentElement.style.setProperty('--title-scale', String(t));
    const h1 = b.getBoundingClientRect().height;
    document.documentElement.style.setProperty('--title-scale', String(this.ts0));
    const d = Math.abs(h1 - h0);
    this.k = d > 0.5 ? d / 0.25 : 44;
    this.bandeTouchee = true;
    return { lo: -(this.ts0 - 0.5) * this.k, hi: (3 - this.ts0) * this.k };
  }

  bouger(D: number): void {
    const v = this.v;
    const r = distribuer(
      D,
      v.up.map((e) => this.items.get(e)!),
      v.dn.map((e) => this.items.get(e)!),
    );
    this.D = r.D;
    const parts = new Map<HTMLElement, number>();
    let bande = 0;
    v.up.forEach((e, i) => {
      parts.set(e, r.up[i]!.el);
      bande += r.up[i]!.bande;
    });
    v.dn.forEach((e, i) => {
      parts.set(e, r.dn[i]!.el);
      bande += r.dn[i]!.bande;
    });
    if (this.bandeTouchee) {
      const t = Math.min(3, Math.max(0.5, this.ts0 + bande / this.k));
      reglerCfg('titleScale', t);
      document.documentElement.style.setProperty('--title-scale', String(t));
    }
    v.enfants.forEach((e, i) => {
      const idx = Number(e.dataset['idx'] ?? i);
      if (cleDe(e) === BAR) return;
      const s = this.taille.get(e);
      const w = s === undefined ? (this.z0[idx] ?? 1) * this.f : Math.max(1, s + (parts.get(e) ?? 0));
      v.noeud.z[idx] = w;
      e.style.flex = `${w} 1 0px`;
    });
    if (this.barre && this.table) {
      const part = parts.get(this.barre) ?? 0;
      const dim = v.axe === 'row' ? 'width' : 'height';
      if (Math.abs(part) < 0.5) {
        this.barre.style[dim] = '';
        delete this.barre.dataset['force'];
        this.T = this.taille.get(this.barre)!;
        reglerCfg('barZoom', this.bz0);
        applyBarZoom(this.bz0);
      } else {
        this.T = this.taille.get(this.barre)! + part;
        const m = zoomSousTaille(this.table, this.T);
        reglerCfg('barZoom', m.z);
        applyBarZoom(m.z);
        barFit();
        this.barre.dataset['force'] = '1';
        this.barre.style[dim] = `${this.T}px`;
      }
    }
    placerPanneaux(this.X);
  }

  restaurer(): void {
    const v = this.v;
    v.noeud.z.splice(0, v.noeud.z.length, ...this.z0);
    v.enfants.forEach((e, i) => (e.style.flex = this.flex0[i] ?? ''));
    if (this.barre) {
      this.barre.style.width = this.barre.style.height = '';
      delete this.barre.dataset['force'];
      reglerCfg('barZoom', this.bz0);
      applyBarZoom(this.bz0);
      barFit();
    }
    reglerCfg('titleScale', this.ts0);
    document.documentElement.style.setProperty('--title-scale', String(this.ts0));
    placerPanneaux(this.X);
  }

  /** Stores the result; the message recorded in the history with undo offered. */
  valider(): void {
    if (Math.abs(this.D) < 0.5) {
      this.restaurer();
      return;
    }
    let message = TR('gut.sizes');
    if (this.barre && this.table) {
      this.barre.style.width = this.barre.style.height = '';
      delete this.barre.dataset['force'];
      const z = arrondiZoom(zoomPlusProche(this.table, this.T).z);
      reglerCfg('barZoom', z);
      if (z !== this.bz0) message = TR('gut.barZoom', { p: fmtPct(z * 100) });
    }
    if (this.bandeTouchee) {
      reglerCfg('titleScale', Math.round(cfg.titleScale * 100) / 100);
      if (cfg.titleScale !== this.ts0) message = TR('gut.titleScale', { p: fmtPct(cfg.titleScale * 100) });
    }
    if (!this.X.isNarrow && this.X.tree) reglerCfg(this.X.key, JSON.parse(JSON.stringify(this.X.tree)) as unknown);
    saveCfg();
    applyBarZoom();
    barFit();
    if (this.bandeTouchee) applyTitle();
    placerPanneaux(this.X);
    requestAnimationFrame(() => dispatchEvent(new Event('ulma:lay')));
    status(message, true);
    if (lCommit(this.avant, message)) undoBtn(false);
  }
}

function tirer(g: HTMLElement, e: PointerEvent): void {
  if (e.button !== 0 || SG.gest || g.classList.contains('fixe')) return;
  const v = voisins(g);
  if (!v) return;
  e.preventDefault();
  const G = new Glissement(v, (g.dataset['role'] as Role) ?? 'share');
  const p0 = v.axe === 'row' ? e.clientX : e.clientY;
  const x0 = e.clientX;
  const y0 = e.clientY;
  let bouge = false;
  capturer(g, e.pointerId);
  SG.gest = true;
  document.documentElement.classList.add(v.axe === 'row' ? 'tire-h' : 'tire-v');
  const fin = () => {
    SG.gest = false;
    document.documentElement.classList.remove('tire-h', 'tire-v');
    retirer();
  };
  const annuler = () => {
    fin();
    G.restaurer();
    if (bouge) status(TR('tz.same'), true);
  };
  const bouger = (ev: PointerEvent) => {
    if (!bouge && Math.hypot(ev.clientX - x0, ev.clientY - y0) < 3) return;
    bouge = true;
    G.bouger((v.axe === 'row' ? ev.clientX : ev.clientY) - p0);
  };
  const lacher = () => {
    fin();
    if (bouge) G.valider();
    else G.restaurer();
  };
  const retirer = suivreGeste(g, bouger, lacher, annuler);
}

function enregistrer(avant: ReturnType<typeof lSnap>, message: string): void {
  status(message, true);
  if (lCommit(avant, message)) undoBtn(false);
}

function doubleClic(g: HTMLElement): void {
  if (g.classList.contains('fixe') || SG.gest) return;
  const v = voisins(g);
  if (!v) return;
  const X = v.box.closest('#studio') ? XS : XP;
  const role = g.dataset['role'];
  const avant = lSnap();
  if (role === 'title' && cfg.titleScale !== 1) {
    reglerCfg('titleScale', 1);
    saveCfg();
    applyTitle();
    enregistrer(avant, TR('gut.titleScale', { p: fmtPct(100) }));
    return;
  }
  if (role === 'bar' && barZoom() !== 1) {
    reglerCfg('barZoom', 1);
    saveCfg();
    applyBarZoom(1);
    barFit();
    enregistrer(avant, TR('gut.barZoom', { p: fmtPct(100) }));
    return;
  }
  const a = v.up.find(resizable);
  const b = v.dn.find(resizable);
  if (!a || !b || X.isNarrow) return;
  const ia = Number(a.dataset['idx']);
  const ib = Number(b.dataset['idx']);
  const ws = (v.noeud.z[ia] ?? 1) + (v.noeud.z[ib] ?? 1);
  const [wa, wb] = partageDefaut(v.axe, cleDe(a), cleDe(b), ws);
  v.noeud.z[ia] = wa;
  v.noeud.z[ib] = wb;
  reglerCfg(X.key, JSON.parse(JSON.stringify(X.tree)) as unknown);
  saveCfg();
  renderLay(X);
  enregistrer(avant, TR('gut.default'));
}

function clavier(g: HTMLElement, e: KeyboardEvent): void {
  if (g.classList.contains('fixe') || SG.gest) return;
  const v = voisins(g);
  if (!v) return;
  const touches = v.axe === 'row' ? ['ArrowLeft', 'ArrowRight'] : ['ArrowUp', 'ArrowDown'];
  const i = touches.indexOf(e.key);
  if (i < 0) return;
  e.preventDefault();
  const sens = i === 0 ? -1 : 1;
  if (g.dataset['role'] === 'bar') {
    const barreAvant = v.up[0] && cleDe(v.up[0]) === BAR;
    const grandir = barreAvant ? sens > 0 : sens < 0;
    const table = mesurerBarre(v.axe);
    const z = barZoom();
    const px = long(PNL[BAR]!, v.axe);
    const m = zoomSuivant(table, z, px, grandir ? 1 : -1);
    if (m) {
      const avant = lSnap();
      reglerCfg('barZoom', arrondiZoom(m.z));
      saveCfg();
      applyBarZoom();
      barFit();
      enregistrer(avant, TR('gut.barZoom', { p: fmtPct(barZoom() * 100) }));
      return;
    }
  }
  const G = new Glissement(v, g.dataset['role'] === 'title' ? 'title' : 'share');
  G.bouger(sens * 16);
  G.valider();
  g.focus();
}

/** The padlock of the bar: the gutters beside it then resize panels instead of zooming it. */
function verrou(): void {
  const p = PNL[BAR];
  if (!p) return;
  const b = document.createElement('button');
  b.type = 'button';
  b.id = 'barLock';
  b.className = 'ib sm verrou';
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  const trace = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  svg.append(trace);
  b.append(svg);
  const maj = () => {
    const on = cfg['barLock'] === true;
    trace.setAttribute('d', on ? 'M6 11h12v9H6zM8 11V8a4 4 0 0 1 8 0v3' : 'M6 11h12v9H6zM8 11V8a4 4 0 0 1 7.5-2');
    b.setAttribute('aria-pressed', String(on));
    b.title = TR(on ? 'bar.unlock' : 'bar.lock');
    b.setAttribute('aria-label', b.title);
  };
  b.addEventListener('pointerdown', (e) => e.stopPropagation());
  b.addEventListener('click', () => {
    reglerCfg('barLock', cfg['barLock'] !== true);
    saveCfg();
    maj();
    markGutters(XP.box);
    markGutters(XS.box);
    status(TR(cfg['barLock'] ? 'bar.locked' : 'bar.unlocked'), true);
  });
  maj();
  busCadre.sur('langue', maj);
  p.append(b);
}

export function installerGouttieres(): void {
  for (const box of [XP.box, XS.box]) {
    box.addEventListener('pointerdown', (e) => {
      const g = e.target instanceof HTMLElement ? e.target.closest<HTMLElement>('.gut') : null;
      if (g && box.contains(g)) tirer(g, e);
    });
    box.addEventListener('dblclick', (e) => {
      const g = e.target instanceof HTMLElement ? e.target.closest<HTMLElement>('.gut') : null;
      if (g) doubleClic(g);
    });
    box.addEventListener('keydown', (e) => {
      const g = e.target instanceof HTMLElement && e.target.classList.contains('gut') ? e.target : null;
      if (g) clavier(g, e);
    });
  }
  verrou();
  gouttieresBandes();
  applyBarZoom();
  const barre = PNL[BAR];
  if (barre && typeof ResizeObserver === 'function') new ResizeObserver(() => barFit()).observe(barre);
  busCadre.sur('langue', () => markGutters(actX().box));
  busCadre.sur('reglagesRemis', (cles) => {
    applyBarZoom();
    barFit();
    if (cles.has('titleScale')) applyTitle();
  });
}

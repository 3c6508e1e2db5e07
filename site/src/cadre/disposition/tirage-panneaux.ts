// Dragging a panel by its grip, its title bar or the bar's background, with a
// preview of the arrangement that a drop would give.

import { type Arbre, BAR, ecartRect, isLeaf, layPlace, PNL_MIN, type Rect, type Zone, zoneDepot } from '../commun/disposition.ts';
import { capturer, SG, suivreGeste } from '../geste.ts';
import { cleDe, TR } from '../langues.ts';
import { closeGripMenu } from '../menu.ts';
import { flexDe, visEl } from '../squelette.ts';
import { status } from '../statut.ts';
import { barZoom, dispoDe, layGet, movePanel, narrow, panelMenu, poserSur, rectDe, type Disposition } from './rendu.ts';

// Panel drag ------------------------------------------------------------------

/** Bar size measured at drag start, unzoomed: height of a horizontal bar, width of a vertical one. */
const BARM = { h: 74, w: 340 };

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
  if (z.target === 'root') return TR(cleDe('dock.', z.side));
  if (z.side === 'swap') return TR('lay.swap', { n: TR(cleDe('pnl.n.', z.target)) });
  const cle = ({ left: 'lay.toLeft', right: 'lay.toRight', top: 'lay.above', bottom: 'lay.below' } as const)[z.side];
  return TR(cle, { de: TR(cleDe('pnl.de.', z.target)), n: TR(cleDe('pnl.n.', z.target)) });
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
          f.textContent = TR(cleDe('pnl.t.', a.k));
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

const PAS_DE_TIRAGE = 'button, input, select, textarea, label, a, [role="slider"], .lz, .bloc, .gut, .tz-poignee';

/** Presses on a title bar or the bar's background drag the panel (no menu on click). */
export function tiragesTitres(): void {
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

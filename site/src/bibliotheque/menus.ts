// The library's menus (rows, tree folders, target folders, the queue) opened at the
// pointer: the first line under it, upwards and mirrored when there is no room below,
// scrolled with an arrow when there is room on neither side.

import { openGripMenu, type ItemMenu } from '../cadre/index.ts';
import { miroirMenu, placeMenuPointeur } from './commun/menus.ts';

/** Scrolling by the arrow: 7 px every 16 ms while it is hovered. */
const PAS_FLECHE = 7;
const PERIODE_FLECHE = 16;
/** A pointer click this soon (ms) after a menu opened at the pointer ends the press that opened it. */
const CLIC_AVALE_MS = 350;

function fleche(m: HTMLElement, haut: boolean): void {
  const f = document.createElement('div');
  f.className = `mfleche ${haut ? 'haut' : 'bas'}`;
  f.setAttribute('aria-hidden', 'true');
  f.textContent = haut ? '▲' : '▼';
  let minuteur = 0;
  const arreter = (): void => window.clearInterval(minuteur);
  f.addEventListener('pointerenter', () => {
    arreter();
    minuteur = window.setInterval(() => {
      if (!m.isConnected) return arreter();
      m.scrollTop += haut ? -PAS_FLECHE : PAS_FLECHE;
    }, PERIODE_FLECHE);
  });
  f.addEventListener('pointerleave', arreter);
  if (haut) m.prepend(f);
  else m.append(f);
}

/**
 * Opens `items` at `point` (a pointer's position); without one (opened from the
 * keyboard) under `ancre`. The enabled line nearest the pointer takes the focus.
 */
export function ldMenu(ancre: HTMLElement, items: readonly ItemMenu[], cls = '', point: { x: number; y: number } | null = null): HTMLElement {
  let m = openGripMenu(ancre, items, cls);
  if (!point) return m;
  const p = placeMenuPointeur(point.x, point.y, m.offsetWidth, m.offsetHeight, { w: innerWidth, h: innerHeight });
  if (p.haut)
    m = openGripMenu(
      ancre,
      miroirMenu(
        items,
        (it) => 'sep' in it,
        (it) => ('sep' in it ? it.sep : ''),
        () => ({ sep: '' }),
      ),
      cls,
    );
  m.style.left = `${p.left}px`;
  m.style.top = `${p.top}px`;
  // Swallowed: a mouse's left click (detail > 0) within the delay; the keyboard's clicks (detail 0) go through.
  const ouvert = performance.now();
  m.addEventListener(
    'click',
    (e) => {
      if (e.button !== 0 || e.detail === 0 || performance.now() - ouvert >= CLIC_AVALE_MS) return;
      e.preventDefault();
      e.stopPropagation();
    },
    true,
  );
  if (p.hauteur !== null) {
    m.style.maxHeight = `${p.hauteur}px`;
    m.style.overflowY = 'auto';
    fleche(m, p.haut);
    if (p.haut) m.scrollTop = m.scrollHeight;
  }
  let proche: HTMLButtonElement | null = null;
  let ecart = Infinity;
  for (const b of m.querySelectorAll<HTMLButtonElement>('button.mitem:not(:disabled)')) {
    const r = b.getBoundingClientRect();
    const d = Math.abs((r.top + r.bottom) / 2 - point.y);
    if (d < ecart) {
      ecart = d;
      proche = b;
    }
  }
  proche?.focus({ preventScroll: true });
  return m;
}

// The page's one popup menu: headings, ready-made rows and buttons (plain,
// radio, checkbox), an optional search box, placed under its anchor, closed
// by a press outside or Escape, driven by the arrow keys.

import { norm } from './commun/format.ts';
import { placeMenu } from './commun/tailles.ts';
import { placerBulle } from './statut.ts';
import { tzMenuApres, tzMenuAvant } from './tailles.ts';

export type ItemMenu =
  | { sep: string }
  | { node: HTMLElement }
  | {
      lab: string;
      act: () => void;
      /** A 16 × 16 icon by name (see ICONES_MENU). */
      ico?: string;
      on?: boolean;
      chk?: boolean;
      sw?: string[];
      thumb?: (img: HTMLImageElement) => void;
      dis?: boolean;
      titre?: string;
    };

export interface OptionsMenu {
  /** Placeholder of a search box. */
  search?: string;
}

const SVG = 'http://www.w3.org/2000/svg';
/** Our own 16 × 16 paths. */
export const ICONES_MENU: Record<string, string> = {
  top: 'M2 2h12v4H2z M2 8h12v6H2z',
  bottom: 'M2 2h12v6H2z M2 10h12v4H2z',
  left: 'M2 2h4v12H2z M8 2h6v12H8z',
  right: 'M2 2h6v12H2z M10 2h4v12h-4z',
  swap: 'M3 5h9l-2-2M13 11H4l2 2',
  hide: 'M2 8s2-4 6-4 6 4 6 4-2 4-6 4-6-4-6-4zM3 3l10 10',
  reset: 'M3 8a5 5 0 1 0 1.5-3.5M3 2v3h3',
  slot: 'M2 6h12v4H2z',
};

function svgIcone(nom: string): SVGSVGElement {
  const s = document.createElementNS(SVG, 'svg');
  s.setAttribute('viewBox', '0 0 16 16');
  s.setAttribute('aria-hidden', 'true');
  s.classList.add('mico');
  const p = document.createElementNS(SVG, 'path');
  p.setAttribute('d', ICONES_MENU[nom] ?? 'M6 8h4');
  s.append(p);
  return s;
}

let menu: HTMLElement | null = null;
/** The anchor of the open menu. */
export let gripMenuFor: HTMLElement | null = null;

export function menuOuvert(): HTMLElement | null {
  return menu;
}

export function closeGripMenu(rendreFocus = false): void {
  if (!menu) return;
  menu.remove();
  menu = null;
  const a = gripMenuFor;
  gripMenuFor = null;
  a?.setAttribute('aria-expanded', 'false');
  if (rendreFocus) a?.focus();
  placerBulle();
}

const boutons = (m: HTMLElement) => [...m.querySelectorAll<HTMLButtonElement>('button.mitem')].filter((b) => !b.hidden && !b.disabled);

function filtrer(m: HTMLElement, q: string): void {
  const cle = norm(q.trim());
  let titre: HTMLElement | null = null;
  let visible = false;
  const fermer = () => {
    if (titre) titre.hidden = !visible && cle !== '';
  };
  for (const e of [...m.querySelectorAll<HTMLElement>('.mitem, .msep')]) {
    if (e.classList.contains('msep')) {
      fermer();
      titre = e;
      visible = false;
      continue;
    }
    const ok = cle === '' || norm(e.textContent ?? '').includes(cle);
    e.hidden = !ok;
    if (ok) visible = true;
  }
  fermer();
}

/** Opens the menu of `items` under `anchor`; any open menu closes first. */
export function openGripMenu(anchor: HTMLElement, items: readonly ItemMenu[], cls = '', opt: OptionsMenu = {}): HTMLElement {
  closeGripMenu();
  const m = document.createElement('div');
  m.id = 'gripMenu';
  m.className = `menu gripmenu ${cls}`.trim();
  m.setAttribute('role', 'menu');
  let recherche: HTMLInputElement | null = null;
  if (opt.search !== undefined) {
    recherche = document.createElement('input');
    recherche.type = 'search';
    recherche.className = 'msearch';
    recherche.placeholder = opt.search;
    recherche.setAttribute('aria-label', opt.search);
    const champ = recherche;
    champ.addEventListener('input', () => filtrer(m, champ.value));
    champ.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        boutons(m)[0]?.click();
      }
      if (e.key !== 'Escape' && e.key !== 'ArrowUp' && e.key !== 'ArrowDown') e.stopPropagation();
    });
    m.append(champ);
  }
  for (const it of items) {
    if ('sep' in it) {
      const h = document.createElement('div');
      h.className = it.sep ? 'msep' : 'msep regle';
      h.textContent = it.sep;
      if (!it.sep) h.setAttribute('role', 'separator');
      m.append(h);
    } else if ('node' in it) {
      m.append(it.node);
    } else {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'mitem';
      const role = it.on !== undefined ? 'menuitemradio' : it.chk !== undefined ? 'menuitemcheckbox' : 'menuitem';
      b.setAttribute('role', role);
      if (it.on !== undefined) b.setAttribute('aria-checked', String(it.on));
      if (it.chk !== undefined) b.setAttribute('aria-checked', String(it.chk));
      if (it.dis) b.disabled = true;
      if (it.titre) b.title = it.titre;
      if (it.sw) {
        const sw = document.createElement('span');
        sw.className = 'msw';
        for (const c of it.sw) {
          const p = document.createElement('i');
          p.style.background = c;
          sw.append(p);
        }
        b.append(sw);
      } else if (it.thumb) {
        const img = document.createElement('img');
        img.className = 'mthumb';
        img.alt = '';
        it.thumb(img);
        b.append(img);
      } else if (it.chk !== undefined) {
        const c = document.createElement('span');
        c.className = 'mchk';
        c.textContent = it.chk ? '✓' : '';
        b.append(c);
      } else if (it.on !== undefined) {
        const c = document.createElement('span');
        c.className = 'mradio';
        b.append(c);
      } else if (it.ico) {
        b.append(svgIcone(it.ico));
      }
      const t = document.createElement('span');
      t.className = 'mlab';
      t.textContent = it.lab;
      b.append(t);
      const act = it.act;
      b.addEventListener('click', () => {
        closeGripMenu();
        act();
      });
      m.append(b);
    }
  }
  m.addEventListener('pointerdown', (e) => e.stopPropagation());
  m.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      closeGripMenu(true);
      return;
    }
    if (!['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(e.key)) return;
    if (e.target === recherche && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) return;
    if (e.target instanceof HTMLElement && e.target.classList.contains('tz-poignee')) return;
    e.preventDefault();
    const liste = boutons(m);
    if (liste.length === 0) return;
    const i = liste.indexOf(document.activeElement as HTMLButtonElement);
    const sens = e.key === 'ArrowUp' || e.key === 'ArrowLeft' ? -1 : 1;
    liste[(i + sens + liste.length) % liste.length]?.focus();
  });
  document.body.append(m);
  menu = m;
  gripMenuFor = anchor;
  const desc = tzMenuAvant(m, anchor);
  const ar = anchor.getBoundingClientRect();
  const { left, top } = placeMenu(ar, m.offsetWidth, m.offsetHeight, { w: innerWidth, h: innerHeight });
  m.style.left = `${left}px`;
  m.style.top = `${top}px`;
  tzMenuApres(desc, anchor);
  anchor.setAttribute('aria-expanded', 'true');
  const coche = m.querySelector<HTMLButtonElement>('button.mitem[aria-checked="true"]');
  (recherche ?? coche ?? boutons(m)[0])?.focus();
  placerBulle();
  return m;
}

export function installerMenu(): void {
  document.addEventListener(
    'pointerdown',
    (e) => {
      if (!menu) return;
      const t = e.target;
      if (t instanceof Node && (menu.contains(t) || gripMenuFor?.contains(t))) return;
      closeGripMenu();
    },
    true,
  );
}

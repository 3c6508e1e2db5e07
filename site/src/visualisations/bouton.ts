// The visualisation button of the bar (its icon over a mini spectrum) and the
// chooser menu: a grid of tiles with thumbnails painted by the views
// themselves, the level meter switch and the automatic change rule.

import { $, cfg, cleDe, decimaleLangue, el, TR } from '../cadre/index.ts';
import { aChange, creerEmpreinte, hauteursMini, N_MINI } from './commun/index.ts';
import { A, COL, MUS } from './etat.ts';
import { requestDraw, surDessin } from './boucle.ts';
import { AVL, cycleViz, listeVues, nomViz, setAutoViz, setMeter, setViz, surChangement } from './registre.ts';
import { REGISTRE } from './vues/liste.ts';
import { peindreVignette, trameDemo, VIGNETTE } from './vues/vignette.ts';

/** The icon of an id of no view (a creation). */
const ICONE_AUTRE = '<path d="M12 3l2.5 5.5L20 9l-4 4 1 6-5-3-5 3 1-6-4-4 5.5-.5z"/>';

/** Thumbnails (PNG data addresses), painted once from the views themselves. */
const VIZ_TH = new Map<string, string>();

/** The icon of visualisation `id` as inline SVG markup. */
export const iconeViz = (id: string): string => svgIcone(id);

const svgIcone = (id: string): string =>
  `<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">${REGISTRE.vue(id)?.icone || ICONE_AUTRE}</svg>`;

export function updateVizButton(): void {
  const boite = $('#vizBox');
  const ico = $('#vizIco');
  if (!boite || !ico) return;
  ico.innerHTML = svgIcone(cfg.viz);
  const nom = nomViz(cfg.viz);
  boite.title = TR('viz.btn.titre', { name: nom });
  boite.setAttribute('aria-label', TR('viz.btn.aria', { name: nom }));
  boite.setAttribute('role', 'button');
  boite.tabIndex = 0;
}

/** What the mini spectrum shows; a step that would draw the same bars draws nothing. */
const SPEC = { vu: creerEmpreinte(N_MINI), h: new Int32Array(N_MINI) };

/** Sizes the mini spectrum to its box × the pixel ratio (at most 2). */
export function sizeSpec(): void {
  const cv = $<HTMLCanvasElement>('#spec');
  if (!cv) return;
  const r = cv.getBoundingClientRect();
  const d = Math.min(globalThis.devicePixelRatio || 1, 2);
  cv.width = Math.max(1, Math.round(r.width * d));
  cv.height = Math.max(1, Math.round(r.height * d));
  // Setting the size cleared the canvas.
  SPEC.vu.valide = false;
}

/** The button's 32 bars from the mini spectrum. */
export function drawSpec(): void {
  const cv = $<HTMLCanvasElement>('#spec');
  const c = cv?.getContext('2d');
  if (!cv || !c) return;
  const { width: w, height: h } = cv;
  const hauteurs = hauteursMini(A.mini, h, SPEC.h);
  if (!aChange(SPEC.vu, w, h, `${COL.wa} ${COL.wb}`, hauteurs)) return;
  c.clearRect(0, 0, w, h);
  const g = c.createLinearGradient(0, 0, w, 0);
  g.addColorStop(0, COL.wa);
  g.addColorStop(1, COL.wb);
  c.fillStyle = g;
  const bw = Math.max(1, Math.round(w / N_MINI) - 1);
  for (let i = 0; i < N_MINI; i++) {
    const bh = hauteurs[i]!;
    if (bh > 0) c.fillRect(Math.round((i * w) / N_MINI), h - bh, bw, bh);
  }
}

/** Paints every view that has a thumbnail once, and keeps it as a PNG. */
function vignettes(): void {
  if (VIZ_TH.size > 0) return;
  const cv = document.createElement('canvas');
  cv.width = VIGNETTE.w;
  cv.height = VIGNETTE.h;
  const c = cv.getContext('2d');
  if (!c) return;
  const demo = trameDemo();
  for (const v of REGISTRE.vues) {
    if (!v.vignette) continue;
    c.save();
    try {
      peindreVignette(c, v, VIGNETTE, COL, demo, MUS, decimaleLangue());
      VIZ_TH.set(v.id, cv.toDataURL('image/png'));
    } catch (e) {
      console.warn(`[Ulma] vignette « ${v.id} » :`, e);
    } finally {
      c.restore();
    }
  }
}

const M = { ouvert: null as HTMLElement | null, regles: false };

/**
 * The ordering controls the menu's grid receives (set by the settings list, which owns the
 * order): `grille` the tiles, `rouvrir` opens the menu again keeping the focus on `cible`.
 */
export const MONTER_MENU = { f: (_grille: HTMLElement, _rouvrir: (cible: string | null) => void): void => {} };

/** The menu is open (the frame may have hidden it, as the stage mode does). */
const menuOuvertViz = (): boolean => !!M.ouvert && !M.ouvert.hidden;

function fermerMenu(): void {
  if (M.ouvert) {
    M.ouvert.hidden = true;
    M.ouvert.replaceChildren();
  }
  M.ouvert = null;
  document.removeEventListener('pointerdown', dehors, true);
  document.removeEventListener('keydown', echap, true);
}

function dehors(e: Event): void {
  const t = e.target as Node;
  if (M.ouvert?.contains(t) || $('#vizBox')?.contains(t)) return;
  fermerMenu();
}

function echap(e: KeyboardEvent): void {
  if (e.key === 'Escape') {
    e.stopPropagation();
    fermerMenu();
    $('#vizBox')?.focus();
  }
}

/** Fills `box` with one tile per visualisation; `menu` gives radio semantics, else pressed ones. */
export function vizTiles(box: HTMLElement, menu: boolean, choisi: (id: string) => void): void {
  box.replaceChildren();
  for (const v of listeVues()) {
    const b = el('button', 'viz-tuile');
    const label = v.nom;
    b.type = 'button';
    b.dataset['id'] = v.id;
    b.title = label;
    if (menu) {
      b.setAttribute('role', 'menuitemradio');
      b.setAttribute('aria-checked', String(v.id === cfg.viz));
    } else b.setAttribute('aria-pressed', String(v.id === cfg.viz));
    const th = VIZ_TH.get(v.id);
    if (th) {
      const img = el('img');
      img.src = th;
      img.alt = '';
      img.width = 96;
      img.height = 54;
      b.append(img);
    } else {
      const s = el('span', 'viz-ico');
      s.innerHTML = svgIcone(v.id);
      b.append(s);
    }
    b.append(el('span', 'viz-nom', label));
    b.addEventListener('click', () => choisi(v.id));
    box.append(b);
  }
}

function ouvrirMenu(focusRegles = false, cible: string | null = null): void {
  fermerMenu();
  vignettes();
  const boite = $('#vizBox');
  if (!boite) return;
  const m = $('#vizMenu');
  if (!m) return;
  m.className = 'menu viz-menu';
  m.setAttribute('role', 'menu');
  const grille = el('div', 'viz-grille');
  vizTiles(grille, true, (id) => {
    setViz(id);
    fermerMenu();
  });
  m.append(grille);
  MONTER_MENU.f(grille, (c) => ouvrirMenu(false, c));
  const ligne = (texte: string, valeur: string | null, f: () => void, role = 'menuitem'): HTMLButtonElement => {
    const b = el('button', 'viz-ligne');
    b.type = 'button';
    b.setAttribute('role', role);
    b.append(el('span', '', texte));
    if (valeur !== null) b.append(el('span', 'viz-val', valeur));
    b.addEventListener('click', f);
    m.append(b);
    return b;
  };
  const vu = ligne(
    TR('viz.menu.meter'),
    null,
    () => {
      setMeter(!cfg.meter);
      requestDraw();
      ouvrirMenu();
    },
    'menuitemcheckbox',
  );
  vu.setAttribute('aria-checked', String(cfg.meter));
  vu.classList.add('viz-switch');
  const regle = ligne(TR('viz.menu.auto'), TR(cleDe('viz.av.', cfg.autoViz)), () => {
    M.regles = !M.regles;
    ouvrirMenu(true);
  });
  regle.title = TR('viz.menu.autoT');
  regle.setAttribute('aria-expanded', String(M.regles));
  if (M.regles) {
    for (const r of AVL) {
      const b = ligne(
        TR(`viz.av.${r}`),
        null,
        () => {
          setAutoViz(r);
          M.regles = false;
          ouvrirMenu(true);
        },
        'menuitemradio',
      );
      b.classList.add('viz-regle');
      b.setAttribute('aria-checked', String(cfg.autoViz === r));
    }
  }
  m.append(el('div', 'viz-aide', TR('viz.menu.hint')));
  m.hidden = false;
  M.ouvert = m;
  m.style.top = '0px';
  m.style.left = '0px';
  const rb = boite.getBoundingClientRect();
  const rm = m.getBoundingClientRect();
  let top = rb.top - 8 - rm.height;
  if (top < 8) top = Math.min(innerHeight - 8 - rm.height, rb.bottom + 8);
  const left = Math.max(8, Math.min(innerWidth - 8 - rm.width, rb.right - rm.width));
  m.style.top = `${Math.max(8, top)}px`;
  m.style.left = `${left}px`;
  document.addEventListener('pointerdown', dehors, true);
  document.addEventListener('keydown', echap, true);
  const voulu = cible ? m.querySelector<HTMLElement>(`[data-id="${CSS.escape(cible)}"], [data-vk="${CSS.escape(cible)}"]`) : null;
  const repli = m.querySelector<HTMLElement>('[aria-checked="true"].viz-tuile') ?? m.querySelector<HTMLElement>('button');
  const focus = voulu ?? (focusRegles ? regle : repli);
  focus?.focus();
}

export function installerBouton(): void {
  const boite = $('#vizBox');
  if (!boite) return;
  M.regles = false;
  let roue = 0;
  boite.addEventListener('click', () => (menuOuvertViz() ? fermerMenu() : ouvrirMenu()));
  boite.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      if (menuOuvertViz()) fermerMenu();
      else ouvrirMenu();
    }
  });
  boite.addEventListener('mousedown', (e) => {
    if (e.button === 1) e.preventDefault();
  });
  boite.addEventListener('auxclick', (e) => {
    if (e.button !== 1) return;
    e.preventDefault();
    setViz('wave');
  });
  boite.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    fermerMenu();
    cycleViz(e.altKey ? -1 : 1);
  });
  boite.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      const t = performance.now();
      if (t - roue < 140 || e.deltaY === 0) return;
      roue = t;
      cycleViz(e.deltaY > 0 ? 1 : -1);
    },
    { passive: false },
  );
  surChangement(() => {
    updateVizButton();
    if (M.ouvert) for (const b of M.ouvert.querySelectorAll<HTMLElement>('.viz-tuile')) b.setAttribute('aria-checked', String(b.dataset['id'] === cfg.viz));
  });
  surDessin(drawSpec);
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(() => (sizeSpec(), drawSpec())).observe(boite);
  sizeSpec();
  updateVizButton();
}

// Setting the arrangement up: the grips of the panels and blocks, the first
// rendering, and what redraws it (resize, language, settings set back).

import { BAR } from '../commun/disposition.ts';
import { $ } from '../etat.ts';
import { SG } from '../geste.ts';
import { busCadre } from '../evenements.ts';
import { cleDe, TR } from '../langues.ts';
import { placerPanneaux, suivrePlaces } from '../squelette.ts';
import { actX, dispoDe, narrow, panelMenu, placeWidgets, PNL, renderLay, resetDispo, visEl, widgetMenu, XP, XS } from './rendu.ts';
import { panelDragStart, tiragesTitres } from './tirage-panneaux.ts';
import { widgetDragStart } from './tirage-blocs.ts';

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

const cap = (t: string): string => t.charAt(0).toUpperCase() + t.slice(1);

/**
 * The layout section of the settings: one button per shown panel of the
 * arrangement in use and per block of the bar, each opening its grip's menu.
 */
function boutonsDisposition(): void {
  const boite = $('#layBoutons');
  if (!boite) return;
  const X = actX();
  const bouton = (texte: string, cle: string, ouvrir: (b: HTMLButtonElement) => void): HTMLButtonElement => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'btn';
    b.dataset['lay'] = cle;
    b.setAttribute('aria-haspopup', 'menu');
    b.textContent = texte;
    b.addEventListener('click', () => ouvrir(b));
    return b;
  };
  const panneaux = Object.keys(X.P).filter((k) => visEl(X.P[k]!));
  const blocs = [...document.querySelectorAll<HTMLElement>('[data-b]')].map((b) => b.dataset['b']!).filter((k) => k !== 'trk' || !SG.stage);
  boite.replaceChildren(
    ...panneaux.map((k) => bouton(cap(TR(cleDe('pnl.n.', k))), `p:${k}`, (b) => panelMenu(X, k, b))),
    ...blocs.map((k) => bouton(TR(cleDe('wg.t.', k)), `b:${k}`, (b) => widgetMenu(k, b))),
  );
}

/**
 * A panel of the Atelier's tab, by key (its heading `.pane-h` gets the layout grip): the
 * tab's arrangement places it. Called by the Atelier while it sets itself up.
 */
export function ajouterPanneauAtelier(k: string, panneau: HTMLElement): void {
  panneau.classList.add('panneau');
  panneau.dataset['p'] = k;
  XS.P[k] = panneau;
  panneau.querySelector('.pane-h')?.prepend(grip(k));
  bindGrips(panneau);
  if (SG.making) renderLay(XS);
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
    const boutons = document.createElement('div');
    boutons.id = 'layBoutons';
    boutons.className = 'lay-boutons';
    corps.append(h, boutons, b);
    busCadre.sur('reglagesOuverts', boutonsDisposition);
    busCadre.sur('langue', boutonsDisposition);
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
  busCadre.sur('langue', () => renderLay(actX()));
  busCadre.sur('reglagesRemis', (cles) => {
    if ((['lay', 'layC', 'dock', 'showTree', 'waveHf', 'vizWf'] as const).some((k) => cles.has(k))) renderLay(actX());
    if (cles.has('wid')) placeWidgets();
  });
}

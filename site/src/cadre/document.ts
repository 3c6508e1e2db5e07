// Page-wide behaviour of the document: the native build's marks, focus rings
// for the keyboard only, the drop overlay, the header's buttons.

import { ACCEPT_AUDIO } from './commun/format.ts';
import { LUEUR_NIVEAUX, lueurDue } from './commun/lueur.ts';
import { $, root } from './etat.ts';
import { TR } from './langues.ts';
import { choisirLangue } from './relang.ts';
import { NATIVE, version } from './pont.ts';
import { actX, renderLay, XP } from './disposition/rendu.ts';
import { SG } from './geste.ts';
import { cfg, reglerCfg, saveCfg } from './reglages.ts';
import { toggleStage } from './scene.ts';
import { closeGripMenu } from './menu.ts';
import { busCadre } from './evenements.ts';
import { status } from './statut.ts';
import { toggleSettings } from './panneau.ts';

const MODIFICATEURS = new Set(['Control', 'Shift', 'Alt', 'AltGraph', 'Meta']);

/** Native build: a class on the root and no context menu outside text fields and lists. */
function marquerNatif(): void {
  if (!NATIVE) return;
  root.classList.add('native');
  document.addEventListener('contextmenu', (e) => {
    const cible = e.target;
    if (cible instanceof Element && cible.closest('input, textarea, select')) return;
    e.preventDefault();
  });
}

/** After a pointer press the rings hide until a key that is not a modifier. */
function anneaux(): void {
  document.addEventListener('pointerdown', () => root.classList.add('souris'), true);
  document.addEventListener(
    'keydown',
    (e) => {
      if (!MODIFICATEURS.has(e.key)) root.classList.remove('souris');
    },
    true,
  );
}

/** Elements a mouse press leaves the focus where it is on, so that Space keeps playing and pausing. */
const SANS_FOCUS = 'button, [role="button"], th, .gut';
/** Places where a press focuses as usual: the menus and the fields. */
const AVEC_FOCUS = '#vizMenu, .menu, [role="menu"], input, textarea, select, [contenteditable="true"]';

/** Whether a mouse press on `t` keeps the focus where it is. */
export function pressionSansFocus(t: EventTarget | null): boolean {
  if (!(t instanceof Element)) return false;
  return t.closest(SANS_FOCUS) !== null && t.closest(AVEC_FOCUS) === null;
}

/** A press on a button keeps the focus; a checkbox gives it back as soon as it changes. */
function reglesFocus(): void {
  document.addEventListener(
    'mousedown',
    (e) => {
      if (e.button === 0 && pressionSansFocus(e.target)) e.preventDefault();
    },
    true,
  );
  // A click on its label focuses the box after the change: a focus that soon follows is given back too.
  let changee: { boite: HTMLInputElement; jusqua: number } | null = null;
  document.addEventListener('change', (e) => {
    const t = e.target;
    if (!(t instanceof HTMLInputElement) || t.type !== 'checkbox') return;
    // A box whose change moves the focus itself (to a confirmation) keeps it to itself.
    if (t.dataset['focusPropre'] !== undefined) return;
    changee = { boite: t, jusqua: performance.now() + 500 };
    if (document.activeElement === t) t.blur();
  });
  document.addEventListener('focusin', (e) => {
    if (!changee || e.target !== changee.boite) return;
    const { boite, jusqua } = changee;
    changee = null;
    if (performance.now() <= jusqua) boite.blur();
  });
}

/** The overlay shown while files are dragged over the window. */
function survolDepot(): void {
  const voile = $('#drop');
  if (!voile) return;
  let profondeur = 0;
  const fichiers = (e: DragEvent) => [...(e.dataTransfer?.types ?? [])].includes('Files');
  document.addEventListener('dragenter', (e) => {
    if (!fichiers(e)) return;
    profondeur++;
    voile.hidden = false;
  });
  document.addEventListener('dragover', (e) => {
    if (fichiers(e)) e.preventDefault();
  });
  const fin = () => {
    profondeur = 0;
    voile.hidden = true;
  };
  document.addEventListener('dragleave', (e) => {
    if (!fichiers(e)) return;
    profondeur = Math.max(0, profondeur - 1);
    if (profondeur === 0) voile.hidden = true;
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    fin();
  });
  document.addEventListener('dragend', fin);
}

/** Copies "Version {v}" to the clipboard. */
async function copierVersion(): Promise<void> {
  const v = await version();
  try {
    await navigator.clipboard.writeText(TR('st.version', { v }));
    status(TR('st.versionCopied', { v }), true);
  } catch {
    status(TR('st.clipRefused'), true);
  }
}

function boutons(): void {
  // Browser mode reads files through the hidden input of the header; the library
  // opens folders (the browser's folder picker, or the hidden folder input).
  const fichiers = $<HTMLInputElement>('#fileInput');
  if (fichiers) fichiers.accept = ACCEPT_AUDIO;
  if (!NATIVE) $('#addFiles')?.addEventListener('click', () => fichiers?.click());
  const panneau = $('#settings');
  $('#setBtn')?.addEventListener('click', () => toggleSettings());
  $('#setClose')?.addEventListener('click', () => toggleSettings(false));
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && panneau && !panneau.hidden) toggleSettings(false);
    const ctrl = (e.ctrlKey || e.metaKey) && !e.altKey;
    // Ctrl + P opens or closes the settings; the web view never prints.
    if (ctrl && !e.shiftKey && e.key.toLowerCase() === 'p') {
      e.preventDefault();
      if (!e.repeat && !SG.gest && panneau) toggleSettings();
    }
    if (ctrl && e.shiftKey && e.key === 'F1') {
      e.preventDefault();
      if (!e.repeat) void copierVersion();
    }
  });
  const langue = $<HTMLSelectElement>('#langSel');
  langue?.addEventListener('change', () => choisirLangue(langue.value));

  // The folders column: shown or hidden by the layout (not recorded in the history).
  const arbre = $('#treeBtn');
  arbre?.addEventListener('click', () => {
    reglerCfg('showTree', cfg.showTree === false);
    saveCfg();
    renderLay(XP);
  });

  // The two tabs: the player's panels or the Atelier's studio, one shown at a time; stage mode ends on leaving the player.
  const onglets = [$('#tabPlay'), $('#tabMake')];
  for (const o of onglets) {
    o?.addEventListener('click', () => {
      const atelier = o?.id === 'tabMake';
      // The Atelier already shown: nothing happens.
      if (atelier && SG.making) return;
      for (const p of onglets) p?.setAttribute('aria-selected', String(p === o));
      // Heard while the tab still shows what it shows (the Atelier measures the player's panel).
      busCadre.emettre('onglet', { atelier });
      if (atelier) {
        closeGripMenu();
        for (const id of ['#settings', '#vizMenu']) {
          const e = $(id);
          if (e) e.hidden = true;
        }
      }
      if (atelier && SG.stage) toggleStage(false);
      SG.making = atelier;
      const lay = $('#lay');
      const studio = $('#studio');
      if (lay) lay.hidden = atelier;
      if (studio) studio.hidden = !atelier;
      renderLay(actX());
    });
  }
}

/** Raw storage key (no "ulma:" prefix): the visualisation chooser was clicked once. */
const CLE_DECOUVERTE = 'ulma.vizDecouverte';

/**
 * The first-run glow: `active` while the window animates anyway (the panel draws
 * a playing track), `bouge` while it pulses, `depuis` the time of its last level.
 * Its levels are taken at the drawing loop's steps (`lueurPas`), so that a change
 * shares the rendering update of that step's drawing (each change of the glow
 * costs the web view a repaint of the window). An idle window shows the still ring.
 */
const LUEUR = { boite: null as HTMLElement | null, pas: 0, active: false, bouge: false, depuis: 0 };

function lueurSuivre(): void {
  const b = LUEUR.boite;
  const bouge = !!b && LUEUR.active && !matchMedia('(prefers-reduced-motion: reduce)').matches;
  if (bouge && !LUEUR.bouge) LUEUR.depuis = performance.now();
  LUEUR.bouge = bouge;
  if (b && !bouge) delete b.dataset['lueur'];
}

/** The glow pulses while `oui` (the panel animates a playing track) and holds still otherwise. */
export function lueurEnMouvement(oui: boolean): void {
  if (LUEUR.active === oui) return;
  LUEUR.active = oui;
  lueurSuivre();
}

/**
 * A step of the drawing loop at `t` (performance.now() ms); `libre`: the step changes
 * pixels anyway. A pulsing glow takes its next level when `lueurDue` says.
 */
export function lueurPas(t: number, libre: boolean): void {
  if (!LUEUR.bouge || !LUEUR.boite || !lueurDue(t - LUEUR.depuis, libre)) return;
  LUEUR.depuis = t;
  LUEUR.pas = (LUEUR.pas + 1) % LUEUR_NIVEAUX.length;
  LUEUR.boite.dataset['lueur'] = LUEUR_NIVEAUX[LUEUR.pas];
}

/** The first-run glow of the visualisation chooser, until its first click or right-click. */
export function lueurDecouverte(): void {
  const boite = $('#vizBox');
  if (!boite) return;
  try {
    if (localStorage.getItem(CLE_DECOUVERTE) === '1') return;
  } catch {
    return;
  }
  boite.classList.add('decouverte');
  LUEUR.boite = boite;
  lueurSuivre();
  const fini = () => {
    LUEUR.boite = null;
    lueurSuivre();
    boite.classList.remove('decouverte');
    delete boite.dataset['lueur'];
    try {
      localStorage.setItem(CLE_DECOUVERTE, '1');
    } catch {
      // storage refused: the glow comes back next time
    }
  };
  boite.addEventListener('click', fini, { once: true });
  boite.addEventListener('contextmenu', fini, { once: true });
}

export function installerDocument(): void {
  marquerNatif();
  anneaux();
  reglesFocus();
  survolDepot();
  boutons();
}

/** Shows the player's tab (as a click on it does). */
export function ongletLecteur(): void {
  $('#tabPlay')?.click();
}

// The Atelier tab's keys, taken before the page's other handlers while the tab
// is shown, no drag or gesture runs and the focus is not in a text field: undo
// and redo, copy, paste, duplicate and delete of the selected layer, H to show
// or hide it, Escape to end the drawing mode. Cmd counts as Ctrl; with Alt the
// Ctrl keys do nothing.

import { menuOuvert, SG } from '../../cadre/index.ts';
import { ancreBulle } from './bulle.ts';
import { basculerVisible, coller, copier, dupliquer, presseCalques, supprimer } from './calques.ts';
import { deplacementEnCours } from './dessin.ts';
import { LIENS } from './liens.ts';

/** A text field, a text area, a drop-down (a value field being typed in is a text box). */
function dansSaisie(t: EventTarget | null): boolean {
  if (!(t instanceof HTMLElement)) return false;
  if (t.isContentEditable || t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement) return true;
  return t instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'range', 'color'].includes(t.type);
}

/** A value field has the focus (its Delete restores its default). */
const dansChampValeur = (t: EventTarget | null): boolean => t instanceof Element && !!t.closest('.cv-num');

const texteChoisi = (): boolean => (getSelection()?.toString() ?? '') !== '';

/** The selected layer's id, or null with the background selected. */
function choisi(): string | null {
  const at = LIENS.at;
  const c = at?.courante();
  const sel = at?.ST.sel;
  return c && sel && c.layers.some((l) => l.id === sel) ? sel : null;
}

function touche(e: KeyboardEvent): void {
  if (!SG.making || SG.gest || e.defaultPrevented || deplacementEnCours()) return;
  const at = LIENS.at;
  if (!at || dansSaisie(e.target)) return;
  const ctrl = e.ctrlKey || e.metaKey;
  const k = e.key.toLowerCase();
  let fait = true;
  if (ctrl) {
    if (e.altKey) return;
    if (k === 'z' && !e.shiftKey) {
      at.annuler();
      LIENS.rendre();
    } else if (k === 'y' || (k === 'z' && e.shiftKey)) {
      at.retablir();
      LIENS.rendre();
    } else if (k === 'c' && !e.shiftKey) {
      const id = choisi();
      if (!id || texteChoisi()) return;
      copier(id);
    } else if (k === 'v' && !e.shiftKey) {
      if (!presseCalques() || !at.courante()) return;
      coller();
    } else if (k === 'd' && !e.shiftKey) {
      const id = choisi();
      if (id) dupliquer(id);
    } else fait = false;
  } else if (e.key === 'Delete' && !e.altKey && !e.shiftKey) {
    const id = choisi();
    if (!id || dansChampValeur(e.target)) return;
    supprimer(id);
  } else if (k === 'h' && !e.altKey && !e.shiftKey) {
    const id = choisi();
    if (!id || dansChampValeur(e.target)) return;
    if (!e.repeat) basculerVisible(id, true);
  } else if (e.key === 'Escape') {
    if (!LIENS.dessinEnCours() || menuOuvert() || ancreBulle()) return;
    LIENS.dessinFin();
  } else fait = false;
  if (!fait) return;
  e.preventDefault();
  e.stopImmediatePropagation();
}

/** On the window, in the capture phase: before the document's handlers. */
export function installerRaccourcis(): void {
  addEventListener('keydown', touche, true);
}

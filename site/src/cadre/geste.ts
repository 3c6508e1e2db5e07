// The frame's own state: a drag in progress, the Atelier tab shown, stage
// mode and its full-screen requests; and the pointer-gesture helpers.

export const SG = {
  /** A drag of a panel, gutter, handle or name is in progress: redrawing shortcuts and undo keys wait. */
  gest: false,
  /** The Atelier tab is shown. */
  making: false,
  stage: false,
  /** Stage mode kept inside the window. */
  sceneFenetre: false,
  /** Full screen requested. */
  plein: false,
  /** Full screen obtained through the page's own interface. */
  pleinPage: false,
  /** The Atelier entered stage mode through its own button. */
  sceneAtelier: false,
  /** The last press was in the folder tree (zoom keys go to the tree). */
  clicArbre: false,
};

/** The next context menu is swallowed once (after a drag cancelled by the right button). */
let mangerMenu = false;
export function eatMenu(): void {
  mangerMenu = true;
}
document.addEventListener(
  'contextmenu',
  (e) => {
    if (!mangerMenu) return;
    mangerMenu = false;
    e.preventDefault();
    e.stopImmediatePropagation();
  },
  true,
);
document.addEventListener(
  'pointerdown',
  (e) => {
    if (e.button !== 2) mangerMenu = false;
  },
  true,
);

/** Text fields keep their keys. */
export function dansChamp(t: EventTarget | null): boolean {
  if (!(t instanceof HTMLElement)) return false;
  if (t.isContentEditable || t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement) return true;
  if (t.closest('[role="listbox"]')) return true;
  return t instanceof HTMLInputElement && !['color', 'checkbox', 'range', 'radio', 'button'].includes(t.type);
}

/** Captures the pointer; a pointer that is no longer active (released meanwhile) is not captured. */
export function capturer(e: Element, id: number): void {
  try {
    e.setPointerCapture(id);
  } catch {
    // the gesture goes on with the events the element receives
  }
}

/**
 * Follows one pointer gesture on `e`: moves, the release, and its cancellation: a
 * cancelled pointer, a lost capture, and while `annulable` holds, Escape (which the
 * gesture then takes for itself) or the right button pressed (its context menu is
 * swallowed). Gives the function that stops following it.
 */
export function suivreGeste(
  e: Element,
  bouger: (ev: PointerEvent) => void,
  lacher: (ev: PointerEvent) => void,
  annuler: () => void,
  annulable: boolean | (() => boolean) = true,
): () => void {
  const prend = typeof annulable === 'function' ? annulable : () => annulable;
  const deplace = ((ev: PointerEvent) => {
    if (ev.buttons & 2 && prend()) {
      eatMenu();
      annuler();
      return;
    }
    bouger(ev);
  }) as EventListener;
  const relache = lacher as EventListener;
  const touche = (ev: KeyboardEvent) => {
    if (ev.key !== 'Escape' || !prend()) return;
    ev.preventDefault();
    ev.stopPropagation();
    annuler();
  };
  e.addEventListener('pointermove', deplace);
  e.addEventListener('pointerup', relache);
  e.addEventListener('pointercancel', annuler);
  e.addEventListener('lostpointercapture', annuler);
  if (annulable !== false) addEventListener('keydown', touche, true);
  return () => {
    e.removeEventListener('pointermove', deplace);
    e.removeEventListener('pointerup', relache);
    e.removeEventListener('pointercancel', annuler);
    e.removeEventListener('lostpointercapture', annuler);
    if (annulable !== false) removeEventListener('keydown', touche, true);
  };
}

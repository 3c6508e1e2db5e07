// The page-wide wheel: a gesture (notches less than 350 ms apart) adjusts the
// value field or the enabled range slider under the pointer where it began, or
// scrolls; a gesture keeps its target until it ends, so a scroll passing over a
// slider never moves it and a slider keeps moving when the pointer leaves it. A
// notch taken by a more specific handler (registered before, on its element)
// gives the gesture away until it ends.

import { valeurCurseur, wheelSteps } from './commun/recherche.ts';

/** Longest pause between two notches of one gesture, in ms. */
export const PAUSE_GESTE = 350;

/** Target of the gesture under way: a slider, a value field, scrolling, or taken elsewhere. */
type Cible = { genre: 'curseur'; el: HTMLInputElement } | { genre: 'champ'; el: Element; pas: PasMolette } | { genre: 'defiler' } | { genre: 'ailleurs' };

/** A field's wheel operation: n notches (positive: up), with the event for its modifier keys. */
export type PasMolette = (n: number, e: WheelEvent) => void;

/** Elements whose wheel operation the gestures call (the Atelier's value fields). */
const CHAMPS = new WeakMap<Element, PasMolette>();

/** Gives the wheel gestures that begin over `el` to its operation. */
export function molettePour(el: Element, pas: PasMolette): void {
  CHAMPS.set(el, pas);
}

function champSous(e: WheelEvent): { el: Element; pas: PasMolette } | null {
  for (let x = e.target instanceof Element ? e.target : null; x; x = x.parentElement) {
    const pas = CHAMPS.get(x);
    if (pas) return { el: x, pas };
  }
  return null;
}

/** The wheel gesture: its target, the time of its last notch (ms) and the touchpad remainder. */
const LO_MOLETTE: { cible: Cible | null; dernier: number; reste: number } = { cible: null, dernier: -Infinity, reste: 0 };

function curseurSous(e: WheelEvent): HTMLInputElement | null {
  const t = e.target instanceof Element ? e.target.closest('input[type="range"]') : null;
  return t instanceof HTMLInputElement && !t.disabled ? t : null;
}

/** Moves a slider by n steps as a drag would: its input and change events fire when the value changes. */
function bougerCurseur(c: HTMLInputElement, n: number): void {
  const num = (s: string, d: number): number => (s === '' || !Number.isFinite(Number(s)) ? d : Number(s));
  const pas = c.step === 'any' ? 1 : num(c.step, 1);
  const v = valeurCurseur(num(c.value, 0), n, pas, num(c.min, 0), num(c.max, 100));
  if (v === Number(c.value)) return;
  c.value = String(v);
  c.dispatchEvent(new Event('input', { bubbles: true }));
  c.dispatchEvent(new Event('change', { bubbles: true }));
}

function molette(e: WheelEvent): void {
  const g = LO_MOLETTE;
  if (e.timeStamp - g.dernier >= PAUSE_GESTE) {
    const champ = e.defaultPrevented ? null : champSous(e);
    const c = curseurSous(e);
    g.cible = e.defaultPrevented ? { genre: 'ailleurs' } : champ ? { genre: 'champ', ...champ } : c ? { genre: 'curseur', el: c } : { genre: 'defiler' };
    g.reste = 0;
  } else if (e.defaultPrevented) {
    g.cible = { genre: 'ailleurs' };
  }
  g.dernier = e.timeStamp;
  const cible = g.cible;
  if (cible?.genre !== 'curseur' && cible?.genre !== 'champ') return;
  if (!cible.el.isConnected) {
    g.cible = { genre: 'ailleurs' };
    return;
  }
  e.preventDefault();
  const delta = e.deltaY !== 0 ? e.deltaY : e.shiftKey ? e.deltaX : 0;
  const r = wheelSteps(delta, e.deltaMode === WheelEvent.DOM_DELTA_LINE, g.reste);
  g.reste = r.reste;
  if (r.pas === 0) return;
  if (cible.genre === 'champ') cible.pas(r.pas, e);
  else bougerCurseur(cible.el, r.pas);
}

/** Listens on the document once, after the specific handlers on their elements (bubbling). */
export function installerMolette(): void {
  document.addEventListener('wheel', molette, { passive: false });
}

// The Atelier's bubbles (help, share code, import): one at a time, above their
// button when there is room (8 px apart), else below, kept 8 px inside the
// window; a press outside or Escape closes them.

import { el } from '../../cadre/index.ts';

let bulle: { b: HTMLElement; ancre: HTMLElement } | null = null;

export function fermerBulle(): void {
  bulle?.b.remove();
  bulle = null;
  document.removeEventListener('pointerdown', dehors, true);
  document.removeEventListener('keydown', echap, true);
}

/** The open bubble's button, or null. */
export const ancreBulle = (): HTMLElement | null => bulle?.ancre ?? null;

function dehors(e: Event): void {
  const t = e.target as Node;
  // The bubble's own button toggles it on its click.
  if (bulle?.b.contains(t) || bulle?.ancre.contains(t)) return;
  fermerBulle();
}

function echap(e: KeyboardEvent): void {
  if (e.key !== 'Escape') return;
  e.stopPropagation();
  e.preventDefault();
  fermerBulle();
}

/** A bubble above `ancre` when there is room (8 px apart), else below, kept 8 px inside the window. */
export function ouvrirBulle(ancre: HTMLElement, contenu: HTMLElement[], classe = ''): HTMLElement {
  fermerBulle();
  const b = el('div', `cr-bulle ${classe}`.trim());
  b.setAttribute('role', 'dialog');
  b.append(...contenu);
  document.body.append(b);
  const ra = ancre.getBoundingClientRect();
  const rb = b.getBoundingClientRect();
  const haut = ra.top - 8 - rb.height;
  const top = haut >= 8 ? haut : Math.min(innerHeight - 8 - rb.height, ra.bottom + 8);
  b.style.top = `${Math.max(8, top)}px`;
  b.style.left = `${Math.max(8, Math.min(innerWidth - 8 - rb.width, ra.left))}px`;
  bulle = { b, ancre };
  document.addEventListener('pointerdown', dehors, true);
  document.addEventListener('keydown', echap, true);
  return b;
}

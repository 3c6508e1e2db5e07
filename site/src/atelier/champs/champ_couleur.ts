// The colour field of the Atelier's settings: a swatch that opens the system
// colour picker and a box for the colour's code. Picking is a live change,
// closing the picker ends the gesture; a typed code counts on Enter or on
// leaving the box, and an unreadable one (or Escape) puts the colour back.

import { el, TR } from '../../cadre/index.ts';
import { CODE_COULEUR_MAX, lireCouleur } from '../commun/index.ts';

export interface ChampCouleur {
  el: HTMLElement;
  /** Shows the colour the getter gives now. */
  rafraichir(): void;
}

export function colorField(get: () => string, set: (v: string, final: boolean) => void, title?: string): ChampCouleur {
  const racine = el('span', 'cv-coul');
  const pastille = el('input', 'cv-coul-pastille');
  pastille.type = 'color';
  pastille.title = title ?? TR('field.colour');
  const code = el('input', 'cv-coul-code');
  code.type = 'text';
  code.maxLength = CODE_COULEUR_MAX;
  code.spellcheck = false;
  code.title = TR('field.code');
  code.setAttribute('aria-label', code.title);
  racine.append(pastille, code);

  function rafraichir(): void {
    const v = lireCouleur(get()) ?? '#000000';
    pastille.value = v;
    code.value = v;
  }

  pastille.addEventListener('input', () => {
    set(pastille.value, false);
    code.value = pastille.value;
  });
  pastille.addEventListener('change', () => {
    set(pastille.value, true);
    rafraichir();
  });

  function valider(): void {
    const v = lireCouleur(code.value);
    if (v && v !== get()) set(v, true);
    rafraichir();
  }
  code.addEventListener('change', valider);
  code.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      valider();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      rafraichir();
    }
  });

  rafraichir();
  return { el: racine, rafraichir };
}

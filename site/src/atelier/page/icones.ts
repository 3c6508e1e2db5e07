// The Atelier's small icons and icon buttons, drawn from our own paths.

import { el, TR, type CleTexte } from '../../cadre/index.ts';

const SVG = 'http://www.w3.org/2000/svg';

/** An inline icon of path `d` (24 × 24), with an optional class. */
export function icone(d: string, classe = ''): SVGSVGElement {
  const s = document.createElementNS(SVG, 'svg');
  s.setAttribute('viewBox', '0 0 24 24');
  s.setAttribute('aria-hidden', 'true');
  if (classe) s.classList.add(classe);
  const p = document.createElementNS(SVG, 'path');
  p.setAttribute('d', d);
  s.append(p);
  return s;
}

/** A button with its tooltip, an optional icon and an optional text; its texts follow a change of the interface's language. */
export function bouton(classe: string, titre: CleTexte, ico: string | null, texte?: CleTexte): HTMLButtonElement {
  const b = el('button', classe);
  b.type = 'button';
  b.title = TR(titre);
  b.setAttribute('aria-label', TR(titre));
  b.dataset['i18nTitle'] = titre;
  b.dataset['i18nAria'] = titre;
  if (ico) b.append(icone(ico));
  if (texte) {
    const t = el('span', '', TR(texte));
    t.dataset['i18n'] = texte;
    b.append(t);
  }
  return b;
}

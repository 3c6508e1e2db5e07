// The preview panel's toolbar: the creation's name field, palettes and
// variant, undo and redo, the preview's format, the large view, the help
// bubble and "use in the player"; and the overlays of the preview: the
// drawing badge, the hit indicator and the demonstration badge.

import { el, TR, type CleTexte } from '../../cadre/index.ts';
import { NOM_MAX, type Creation } from '../commun/index.ts';
import { ancreBulle, fermerBulle, ouvrirBulle } from './bulle.ts';
import { bouton } from './icones.ts';
import { LIENS } from './liens.ts';

const ICONES = {
  undo: 'M9 14L4 9l5-5M4 9h10a6 6 0 0 1 0 12h-3',
  redo: 'M15 14l5-5-5-5M20 9H10a6 6 0 0 0 0 12h3',
  fmt: 'M3 6h18v12H3zM7 10v4M17 10v4',
  big: 'M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5',
  help: 'M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM9.5 9a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6V14M12 17.5h.01',
};

const B = {
  nom: null as HTMLInputElement | null,
  boutons: {} as Record<'pal' | 'var' | 'undo' | 'redo' | 'fmt' | 'big' | 'help' | 'use', HTMLButtonElement>,
  badgeDessin: null as HTMLElement | null,
  /** The name as it was when the field took the focus. */
  nomAvant: '',
};

const courante = (): Creation | null => LIENS.at?.courante() ?? null;

/** The toolbar's states: the name, the undo and redo buttons, the controls that need a creation. */
export function majBarre(): void {
  const c = courante();
  const at = LIENS.at;
  const champ = B.nom;
  if (champ) {
    champ.disabled = !c;
    if (document.activeElement !== champ) champ.value = c?.name ?? '';
  }
  const b = B.boutons;
  if (!b.undo) return;
  for (const k of ['pal', 'var', 'big', 'use'] as const) b[k].disabled = !c;
  b.undo.disabled = !at?.peutAnnuler();
  b.redo.disabled = !c || !at?.peutRetablir();
}

/** Puts the focus in the name field with its text selected (the creations list's double-click, "Renommer"). */
export function focusNom(): void {
  const champ = B.nom;
  if (!champ || champ.disabled) return;
  champ.focus();
  champ.select();
}

function champNom(): HTMLInputElement {
  const champ = el('input', 'cr-nom-champ');
  champ.type = 'text';
  champ.id = 'crName';
  champ.maxLength = NOM_MAX;
  champ.spellcheck = false;
  champ.title = TR('cb.name.t');
  champ.dataset['i18nTitle'] = 'cb.name.t';
  champ.dataset['i18nAria'] = 'cb.name.t';
  champ.setAttribute('aria-label', TR('cb.name.t'));
  champ.addEventListener('focus', () => {
    B.nomAvant = courante()?.name ?? '';
  });
  champ.addEventListener('input', () => {
    const c = courante();
    if (!c) return;
    c.name = champ.value.trim() || TR('cr.untitled');
    // Live, without an undo step; the list shows the new name.
    LIENS.at?.changer(false);
    const e = document.querySelector(`#libList [data-id="${CSS.escape(c.id)}"] .cr-nom`);
    if (e) e.textContent = c.name;
  });
  champ.addEventListener('blur', () => {
    const c = courante();
    if (!c) return;
    champ.value = c.name;
    // One undo step; the list already shows the name (a redraw here would break a drag the press starts).
    if (c.name !== B.nomAvant) LIENS.at?.changer(true);
  });
  champ.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    champ.blur();
  });
  return champ;
}

/** The help bubble: three headed lists. */
function aide(ancre: HTMLElement): void {
  const liste = (h: CleTexte, lignes: CleTexte[]): HTMLElement[] => {
    const ul = el('ul', 'cr-aide-l');
    for (const k of lignes) ul.append(el('li', '', TR(k)));
    return [el('div', 'cr-bulle-h', TR(h)), ul];
  };
  ouvrirBulle(
    ancre,
    [
      ...liste('ah.h.fields', ['ah.f1', 'ah.f2', 'ah.f3', 'ah.f4', 'ah.f5', 'ah.f6', 'ah.f7']),
      ...liste('ah.h.layers', ['ah.l1', 'ah.l2', 'ah.l3', 'ah.l4', 'ah.l5', 'ah.l6', 'ah.l7', 'ah.l8']),
      ...liste('ah.h.creations', ['ah.c1', 'ah.c2', 'ah.c3', 'ah.c4', 'ah.c5', 'ah.c6', 'ah.c7']),
    ],
    'cr-aide',
  );
}

// ---- the overlays ----

/** The drawing badge shows while drawing. */
export function badgeDessin(oui: boolean): void {
  if (B.badgeDessin && B.badgeDessin.hidden === oui) B.badgeDessin.hidden = !oui;
}

/** Builds the toolbar in the preview's heading `tete` (before `fin`, kept last) and the overlays in `zone`. */
export function installerBarre(tete: HTMLElement, zone: HTMLElement, fin: HTMLElement[]): void {
  B.nom = champNom();
  const b = {
    pal: bouton('btn sm cr-pal', 'cb.pal', null, 'cb.pal'),
    var: bouton('btn sm cr-var', 'cb.var', null, 'cb.var'),
    undo: bouton('ib sm cr-undo', 'cb.undo', ICONES.undo),
    redo: bouton('ib sm cr-redo', 'cb.redo', ICONES.redo),
    fmt: bouton('ib sm cr-fmt', 'cb.fmt.t', ICONES.fmt),
    big: bouton('ib sm cr-big', 'cb.big', ICONES.big),
    help: bouton('ib sm cr-help', 'cb.help', ICONES.help),
    use: bouton('btn sm primary cr-use', 'cb.use.t', null, 'cb.use'),
  };
  b.fmt.setAttribute('aria-label', TR('cb.fmt'));
  b.fmt.dataset['i18nAria'] = 'cb.fmt';
  B.boutons = b;
  b.pal.addEventListener('click', () => LIENS.palettes(b.pal));
  b.var.addEventListener('click', () => LIENS.variante());
  b.undo.addEventListener('click', () => {
    LIENS.at?.annuler();
    LIENS.rendre();
  });
  b.redo.addEventListener('click', () => {
    LIENS.at?.retablir();
    LIENS.rendre();
  });
  b.fmt.addEventListener('click', () => LIENS.formats(b.fmt));
  b.big.addEventListener('click', () => LIENS.voirEnGrand());
  b.help.addEventListener('click', () => (ancreBulle() === b.help ? fermerBulle() : aide(b.help)));
  b.use.addEventListener('click', () => LIENS.utiliser());
  const outils = el('div', 'cr-outils');
  outils.append(b.pal, b.var, b.undo, b.redo, b.fmt, b.big, b.help, b.use, ...fin);
  tete.append(B.nom, outils);

  const badge = el('div', 'cr-badge cr-badge-dessin', TR('cb.draw'));
  badge.id = 'crDrawBadge';
  badge.dataset['i18n'] = 'cb.draw';
  badge.hidden = true;
  const coup = el('div', 'cr-coup');
  coup.id = 'crHit';
  coup.title = TR('cb.hit.t');
  coup.dataset['i18nTitle'] = 'cb.hit.t';
  const point = el('span', 'cr-coup-point');
  point.style.opacity = '0.15';
  const tempo = el('span', 'cr-coup-texte');
  coup.append(point, tempo);
  const demo = el('div', 'cr-badge cr-badge-demo', TR('cb.demo'));
  demo.id = 'crDemo';
  demo.dataset['i18n'] = 'cb.demo';
  demo.hidden = true;
  Object.assign(B, { badgeDessin: badge });
  zone.append(badge, coup, demo);
  majBarre();
}

// The Atelier's generators on the page: the template menu ("Nouvelle"), the
// palette menu, the variant, and the dice and reset of the settings panel.
// Every change goes through the collection's change path (saved, one undo
// step), then the tab is drawn again.

import { closeGripMenu, openGripMenu, status, TL, TR, type CleTexte } from '../../cadre/index.ts';
import {
  calqueParDefaut,
  creaPalette,
  creaVariant,
  CV_TPL,
  cvFix,
  cvRandomize,
  cvSurprise,
  desSection,
  fondParDefaut,
  modeleDe,
  PALETTES,
  SECTIONS_DES,
  TPL_CAT,
  typeCalque,
  type Calque,
  type Creation,
  type Palette,
  type SectionDes,
  type Template,
} from '../commun/index.ts';
import { thumbsLater, type TacheVignette } from '../rendu/index.ts';
import { LIENS } from './liens.ts';
import './generateurs.css';

/** The French names of the sections that have dice. */
const NOMS_SECTIONS: Readonly<Record<SectionDes, string>> = {
  shape: 'Forme',
  pos: 'Position et mouvement',
  rep: 'Copies en série',
  echo: 'Échos dans le temps',
  col: 'Couleur et lumière',
  trail: 'Traînée',
  cam: 'Caméra',
};

/** The tooltip of a section's dice. */
export const titreDesSection = (section: SectionDes): string => TR('gen.des.t', { name: TL(NOMS_SECTIONS[section]) });

const dire = (cle: CleTexte, v?: Record<string, unknown>): void => status(TR(cle, v), true);

/** The creation a template makes, named in the interface language. */
export const modeleCree = (t: Template) => modeleDe(t, TL, TR('cr.mine'));

/** The edited creation, changed by `fn`; then saved with an undo step and drawn again. False without a creation. */
function changer(fn: (c: Creation) => boolean | void): boolean {
  const at = LIENS.at;
  const c = at?.courante();
  if (!at || !c) return false;
  if (fn(c) === false) return false;
  at.changer();
  LIENS.rendre();
  return true;
}

const nomCalque = (L: Calque): string => (typeof L['name'] === 'string' && L['name'] ? L['name'] : TL(typeCalque(L.type)?.lab ?? L.type));

const calqueChoisi = (c: Creation): Calque | null => c.layers.find((L) => L.id === LIENS.at?.ST.sel) ?? null;

// ---- the template menu ----

function creer(modele: Parameters<NonNullable<typeof LIENS.at>['nouvelle']>[0]): void {
  const at = LIENS.at;
  if (!at) return;
  at.nouvelle(modele);
  LIENS.rendre();
}

/** A 1 × 1 black GIF. */
const EN_ATTENTE = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

/** A template's entry: its thumbnail (made later) and its label. */
function entree(t: Template, i: number, taches: TacheVignette[]): HTMLButtonElement {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'mitem';
  b.setAttribute('role', 'menuitem');
  const img = document.createElement('img');
  img.className = 'mthumb';
  img.alt = '';
  img.width = 64;
  img.height = 36;
  // A dark pixel until the thumbnail is made (an image without a source shows a frame).
  img.src = EN_ATTENTE;
  const lab = document.createElement('span');
  lab.className = 'mlab';
  lab.textContent = TL(t.label);
  b.append(img, lab);
  b.addEventListener('click', () => {
    closeGripMenu();
    creer(modeleCree(t));
  });
  taches.push({ img, cle: `tpl:${t.label}`, crea: { id: `tpl${i}`, name: t.label, ...t.maker() } });
  return b;
}

function menuModeles(ancre: HTMLElement): void {
  const taches: TacheVignette[] = [];
  const colonnes = document.createElement('div');
  colonnes.className = 'cv-tpl-cols';
  for (const g of TPL_CAT) {
    const groupe = document.createElement('div');
    groupe.className = 'cv-tpl-groupe';
    const h = document.createElement('div');
    h.className = 'msep';
    h.textContent = TL(g.lab);
    groupe.append(h, ...g.templates.map((t) => entree(t, CV_TPL.indexOf(t), taches)));
    colonnes.append(groupe);
  }
  openGripMenu(
    ancre,
    [{ lab: TR('gen.surprise'), act: () => creer({ nom: TR('gen.surprise.nom'), ...cvSurprise() }) }, { sep: '' }, { node: colonnes }],
    'cv-modeles',
    { search: TR('gen.search') },
  );
  thumbsLater(taches);
}

// ---- palettes, variant, dice, reset ----

function appliquerPalette(p: Palette): void {
  if (changer((c) => creaPalette(c, p))) dire('gen.st.pal', { name: TL(p[0]) });
}

function menuPalettes(ancre: HTMLElement): void {
  openGripMenu(
    ancre,
    [{ sep: TR('gen.pal.h') }, ...PALETTES.map((p) => ({ lab: TL(p[0]), sw: [p[2], ...p[3]], act: () => appliquerPalette(p) }))],
    'cv-palettes',
  );
}

function variante(): void {
  if (changer((c) => creaVariant(c))) dire('gen.st.var');
}

function desCalque(id: string): void {
  let nom = '';
  const ok = changer((c) => {
    const L = c.layers.find((x) => x.id === id);
    if (!L) return false;
    cvRandomize(L);
    nom = nomCalque(L);
  });
  if (ok) dire('gen.st.des', { name: nom });
}

function desSelection(): void {
  const c = LIENS.at?.courante();
  if (!c) return;
  const L = calqueChoisi(c);
  if (L) return desCalque(L.id);
  const ok = changer((c) => {
    const s = cvSurprise();
    c.bg = s.bg;
    c.fx = s.fx;
  });
  if (ok) dire('gen.st.desFond');
}

function retablirSelection(): void {
  const ok = changer((c) => {
    const L = calqueChoisi(c);
    if (!L) return fondParDefaut(c);
    c.layers[c.layers.indexOf(L)] = calqueParDefaut(L);
  });
  if (ok) dire('gen.st.reset');
}

function desDeSection(section: string): void {
  if (!(SECTIONS_DES as readonly string[]).includes(section)) return;
  const s = section as SectionDes;
  if (changer((c) => desSection(s, c, calqueChoisi(c)))) dire('gen.st.sec', { name: TL(NOMS_SECTIONS[s]) });
}

declare global {
  /** The templates for the end-to-end tests: their labels, and a fresh repaired build of one. */
  var __ulmaModeles: { labels(): string[]; creation(i: number): Creation | null } | undefined;
}

export function installerGenerateurs(): void {
  LIENS.modeles = menuModeles;
  LIENS.palettes = menuPalettes;
  LIENS.variante = variante;
  LIENS.desSelection = desSelection;
  LIENS.retablirSelection = retablirSelection;
  LIENS.desSection = desDeSection;
  LIENS.desCalque = desCalque;
  globalThis.__ulmaModeles = {
    labels: () => CV_TPL.map((t) => t.label),
    creation: (i) => {
      const t = CV_TPL[i];
      return t ? cvFix({ id: `tpl${i}`, name: t.label, ...t.maker() }, TR('cr.untitled')) : null;
    },
  };
}

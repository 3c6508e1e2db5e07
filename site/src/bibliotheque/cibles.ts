// The "Dossiers cibles" section under the tree: folders that receive copies,
// moves or WAV conversions of the selected or dragged files, each with its own
// format and conflict policy; reorderable and removable through the layout
// undo history. A drag of list rows onto a tree folder moves them there (Ctrl
// copies).

import type { Conflit } from '../cadre/commun/index.ts';
import {
  $,
  appel,
  busCadre,
  cfg,
  decimaleLangue,
  el,
  LKEYS,
  lSnap,
  NATIVE,
  reglerCfg,
  saveCfg,
  SG,
  status,
  TR,
  undoOffer,
  type ItemMenu,
} from '../cadre/index.ts';
import { selIds } from './choix.ts';
import { nomDe } from './commun/operations.ts';
import { SL, glisserEnCoursOuLache, type Noeud } from './etat.ts';
import { nav, nodeName } from './modele.ts';
import { busBibliotheque } from './evenements.ts';
import { isFav, loadNode } from './dossiers.ts';
import { ldAllerDossier, ldColler, ldEnPresse, ldMontrer, ldTransferer } from './operations.ts';
import { ldMenu } from './menus.ts';
import { renderTree, retirerRacine } from './arbre.ts';
import { basculerCibles, ciblesOuvertes, depotSur, hauteurCibles, pasDefilement, SurvolDepot, type Dessous, type Touches } from './commun/depot.ts';
import { lkRangee } from './rangee.ts';

export interface Cible {
  chemin: string;
  nom: string;
  wav: boolean;
  freq: number;
  bits: number;
  mono: boolean;
  conflit: Conflit;
}

const FREQS = [44100, 48000, 88200, 96000];
const BITS = [16, 24, 32];
export const LD_CONFLITS: Conflit[] = ['renommer', 'remplacer', 'ignorer'];

/** Online state by exact path, as last read. */
const etat = new Map<string, boolean>();

/** The stored targets, read leniently: entries without a path are dropped. */
function cibles(): Cible[] {
  const v = cfg['ldCibles'];
  if (!Array.isArray(v)) return [];
  return v
    .filter(
      (c): c is Record<string, unknown> =>
        typeof c === 'object' && c !== null && typeof (c as { chemin?: unknown }).chemin === 'string' && (c as { chemin: string }).chemin !== '',
    )
    .map((c) => ({
      chemin: c['chemin'] as string,
      nom: typeof c['nom'] === 'string' && c['nom'] ? (c['nom'] as string) : nomDe(c['chemin'] as string),
      wav: c['wav'] === true,
      freq: FREQS.includes(c['freq'] as number) ? (c['freq'] as number) : 48000,
      bits: BITS.includes(c['bits'] as number) ? (c['bits'] as number) : 24,
      mono: c['mono'] === true,
      conflit: LD_CONFLITS.includes(c['conflit'] as Conflit) ? (c['conflit'] as Conflit) : 'renommer',
    }));
}

/** Writes the list through the undo history; `message` is the status and the entry's label, `titre` the undo button's tooltip. */
function ecrire(liste: Cible[], message: string, titre?: string): void {
  const avant = lSnap();
  reglerCfg('ldCibles', liste);
  saveCfg();
  status(message, true);
  undoOffer(avant, titre);
  dessiner();
}

/** Folded and empty, the section opened by its header stays open for this time only (not stored). */
let pourCetteFois = false;
const ouverte = (): boolean => ciblesOuvertes({ sauve: cfg['ldcOuvert'] !== false, pourCetteFois });

/** A rate in kHz with the interface language's decimal sign. */
const khz = (f: number): string => String(f / 1000).replace('.', decimaleLangue());

function format(c: Cible): string {
  if (!c.wav) return TR('ldc.asis');
  const f = khz(c.freq);
  return TR('ldc.wavFmt', { f, b: c.bits === 32 ? TR('ldc.b32') : TR('ldc.bits', { n: c.bits }), c: TR(c.mono ? 'ldc.mono' : 'ldc.stereo') });
}

export async function ldcEtats(): Promise<void> {
  const liste = cibles();
  if (!NATIVE || liste.length === 0) return;
  let change = false;
  try {
    const r = await appel('fichiers_dossiers_etat', { chemins: liste.map((c) => c.chemin) });
    liste.forEach((c, i) => {
      const enLigne = r[i] === true;
      if (etat.get(c.chemin) !== enLigne) change = true;
      etat.set(c.chemin, enLigne);
    });
  } catch {
    return;
  }
  if (change) dessiner();
}

/** States are read every 5 s while the section is unfolded and on screen and the page visible; no timer otherwise. */
export const LDC_ETATS_MS = 5000;
let minuteurEtats = 0;
let sectionVue = false;

function armerEtats(): void {
  const doit = NATIVE && ouverte() && sectionVue && document.visibilityState === 'visible' && cibles().length > 0;
  if (doit && minuteurEtats === 0) minuteurEtats = window.setInterval(() => void ldcEtats(), LDC_ETATS_MS);
  else if (!doit && minuteurEtats !== 0) {
    clearInterval(minuteurEtats);
    minuteurEtats = 0;
  }
}

export function ldcAjouter(chemin: string, nom?: string): void {
  const liste = cibles();
  if (liste.some((c) => c.chemin === chemin)) {
    status(TR('ldc.st.deja', { name: nomDe(chemin) }), true);
    const ligne = [...document.querySelectorAll<HTMLElement>('#cibles .cible-ligne')].find((l) => l.dataset['chemin'] === chemin);
    if (ligne) {
      ligne.classList.remove('lk-flash');
      void ligne.offsetWidth;
      ligne.classList.add('lk-flash');
      window.setTimeout(() => ligne.classList.remove('lk-flash'), 900);
    }
    return;
  }
  const c: Cible = { chemin, nom: nom || nomDe(chemin), wav: false, freq: 48000, bits: 24, mono: false, conflit: 'renommer' };
  etat.set(chemin, true);
  ecrire([...liste, c], TR('ldc.st.add', { name: c.nom }));
}

export function ldcRetirer(chemin: string): void {
  const liste = cibles();
  const c = liste.find((x) => x.chemin === chemin);
  if (!c) return;
  ecrire(
    liste.filter((x) => x !== c),
    TR('ldc.st.rm', { name: c.nom }),
    TR('ldc.undo.rm', { name: c.nom }),
  );
}

function regler(chemin: string, change: Partial<Cible>): void {
  const liste = cibles().map((c) => (c.chemin === chemin ? { ...c, ...change } : c));
  const c = liste.find((x) => x.chemin === chemin);
  if (c) ecrire(liste, TR('ldc.st.regle', { name: c.nom, f: format(c) }));
  popRemplir();
}

/** Sends files to a target, checked online first; Shift (or `deplacer`) moves. */
export async function ldVersCible(c: Cible, chemins: readonly string[], deplacer: boolean): Promise<void> {
  if (!NATIVE) {
    status(TR('ld.st.exe'), true);
    return;
  }
  if (chemins.length === 0) {
    status(TR('ld.st.rienChoisi'), true);
    return;
  }
  let enLigne = false;
  try {
    enLigne = (await appel('fichiers_dossiers_etat', { chemins: [c.chemin] }))[0] === true;
  } catch {
    enLigne = false;
  }
  etat.set(c.chemin, enLigne);
  if (!enLigne) {
    dessiner();
    status(TR('ldc.st.off', { name: c.nom, path: c.chemin }), true);
    return;
  }
  await ldTransferer(chemins, c.chemin, { deplacer, conflit: c.conflit, wav: c.wav ? { freq: c.freq, bits: c.bits, mono: c.mono, vitesse: 1 } : null });
}

const choisis = (): string[] =>
  selIds()
    .map((id) => SL.files.get(id)?.path ?? '')
    .filter(Boolean);

function menuCible(c: Cible, ancre: HTMLElement, point: { x: number; y: number } | null = null): void {
  const off = etat.get(c.chemin) === false;
  const rien = choisis().length === 0;
  const items: ItemMenu[] = [
    { lab: TR('ldc.m.copySel'), act: () => void ldVersCible(c, choisis(), false), dis: rien || off },
    { lab: TR('ldc.m.moveSel'), act: () => void ldVersCible(c, choisis(), true), dis: rien || off },
    { lab: TR('ldc.m.open'), act: () => void ouvrir(c) },
    { lab: TR('ldc.m.set'), act: () => popOuvrir(c.chemin, ancre) },
    { sep: '' },
    { lab: TR('ldc.m.rm'), titre: TR('ld.k.del'), act: () => ldcRetirer(c.chemin) },
  ];
  ldMenu(ancre, items, 'menu-cible', point);
}

// ---- the settings popover ----------------------------------------------------

const POP = { el: null as HTMLElement | null, chemin: '', pour: null as HTMLElement | null };

function popFermer(rendre = false): void {
  if (!POP.el) return;
  POP.el.remove();
  POP.el = null;
  removeEventListener('pointerdown', popDehors, true);
  removeEventListener('keydown', popEchap, true);
  if (rendre) boutonOptions(POP.chemin)?.focus();
  POP.pour = null;
}
function popDehors(e: Event): void {
  const t = e.target instanceof Element ? e.target : null;
  if (POP.el && !POP.el.contains(t) && !t?.closest('.cible-opt')) popFermer();
}
function popEchap(e: KeyboardEvent): void {
  if (e.key !== 'Escape') return;
  e.preventDefault();
  e.stopPropagation();
  popFermer(true);
}

const boutonOptions = (chemin: string): HTMLElement | null =>
  [...document.querySelectorAll<HTMLElement>('#cibles .cible-ligne')].find((l) => l.dataset['chemin'] === chemin)?.querySelector<HTMLElement>('.cible-opt') ??
  null;

function popRemplir(): void {
  const pop = POP.el;
  const c = cibles().find((x) => x.chemin === POP.chemin);
  if (!pop) return;
  if (!c) return popFermer();
  const focus = document.activeElement instanceof HTMLElement && pop.contains(document.activeElement) ? document.activeElement.dataset['v'] : undefined;
  const rangee = (titre: string, choix: [string, string, boolean, Partial<Cible>][]): HTMLElement => {
    const r = el('div', 'ldc-rangee');
    r.setAttribute('role', 'group');
    r.setAttribute('aria-label', titre);
    for (const [cle, texte, actif, change] of choix) {
      const b = el('button', '', texte);
      b.type = 'button';
      b.dataset['v'] = cle;
      b.setAttribute('aria-pressed', String(actif));
      b.addEventListener('click', () => {
        if (!actif) regler(c.chemin, change);
      });
      r.append(b);
    }
    return r;
  };
  const tete = el('div', 'ldc-pop-tete');
  const fermer = el('button', 'ib sm', '×');
  fermer.type = 'button';
  fermer.title = TR('ldc.close');
  fermer.setAttribute('aria-label', TR('ldc.close'));
  fermer.addEventListener('click', () => popFermer(true));
  tete.append(el('strong', '', TR('ldc.pop', { name: c.nom })), fermer);
  const parts: HTMLElement[] = [
    tete,
    el('div', 'ldc-h', TR('ldc.h.fmt')),
    rangee(TR('ldc.h.fmt'), [
      ['asis', TR('ldc.asis'), !c.wav, { wav: false }],
      ['wav', TR('ldc.wav'), c.wav, { wav: true }],
    ]),
  ];
  if (c.wav)
    parts.push(
      rangee(
        'kHz',
        FREQS.map((f) => [`f${f}`, `${khz(f)} kHz`, c.freq === f, { freq: f }]),
      ),
      rangee(
        TR('ldc.bits', { n: '' }).trim(),
        BITS.map((b) => [`b${b}`, b === 32 ? TR('ldc.b32') : TR('ldc.bits', { n: b }), c.bits === b, { bits: b }]),
      ),
      el('div', 'ldc-h', TR('ldc.h.canaux')),
      rangee(TR('ldc.h.canaux'), [
        ['stereo', TR('ldc.stereo'), !c.mono, { mono: false }],
        ['mono', TR('ldc.mono'), c.mono, { mono: true }],
      ]),
    );
  const retirer = el('button', 'ldc-retirer', TR('ldc.m.rm'));
  retirer.type = 'button';
  retirer.title = TR('ldc.rm.t');
  retirer.addEventListener('click', () => {
    popFermer();
    ldcRetirer(c.chemin);
  });
  parts.push(
    el('div', 'ldc-h', TR('ldc.h.conflit')),
    rangee(
      TR('ldc.h.conflit'),
      LD_CONFLITS.map((k) => [k, TR(`ldc.c.${k}`), c.conflit === k, { conflit: k }]),
    ),
    el('p', 'ldc-note', TR(c.wav ? 'ldc.note.wav' : 'ldc.note')),
    retirer,
  );
  pop.replaceChildren(...parts);
  if (focus) pop.querySelector<HTMLElement>(`[data-v="${focus}"]`)?.focus();
}

function popPlacer(): void {
  const pop = POP.el;
  const pour = POP.pour?.isConnected ? POP.pour : boutonOptions(POP.chemin);
  if (!pop || !pour) return;
  const r = pour.getBoundingClientRect();
  const h = pop.offsetHeight;
  const l = pop.offsetWidth;
  pop.style.left = `${Math.max(8, Math.min(innerWidth - l - 8, r.right + 6))}px`;
  pop.style.top = `${Math.max(8, Math.min(innerHeight - h - 8, r.top))}px`;
}

function popOuvrir(chemin: string, pour: HTMLElement): void {
  const meme = POP.el && POP.chemin === chemin;
  popFermer();
  if (meme) return;
  const pop = el('div', 'ldc-pop');
  pop.id = 'ciblePop';
  pop.setAttribute('role', 'dialog');
  POP.el = pop;
  POP.chemin = chemin;
  POP.pour = pour;
  popRemplir();
  pop.setAttribute('aria-label', pop.querySelector('strong')?.textContent ?? '');
  document.body.append(pop);
  popPlacer();
  addEventListener('pointerdown', popDehors, true);
  addEventListener('keydown', popEchap, true);
  pop.querySelector<HTMLElement>('button[aria-pressed="true"]')?.focus();
}

async function ouvrir(c: Cible): Promise<void> {
  if (etat.get(c.chemin) === false) {
    status(TR('ldc.st.off', { name: c.nom, path: c.chemin }), true);
    void ldcEtats();
    return;
  }
  await ldAllerDossier(c.chemin);
}

let section: HTMLElement | null = null;

function dessiner(): void {
  const panneau = $('#tree')?.parentElement;
  if (!panneau) return;
  if (!section) {
    section = el('div', 'cibles-section');
    section.id = 'cibles';
    panneau.append(section);
    new IntersectionObserver((entrees) => {
      sectionVue = entrees.some((e) => e.isIntersecting);
      armerEtats();
    }).observe(section);
  }
  const liste = cibles();
  const ouvert = ouverte();
  const tete = el('div', 'cibles-tete');
  const plier = el('button', 'ib sm', ouvert ? '▾' : '▸');
  plier.type = 'button';
  plier.title = TR('ldc.tog.t');
  plier.setAttribute('aria-expanded', String(ouvert));
  plier.addEventListener('click', () => {
    const p = basculerCibles({ sauve: cfg['ldcOuvert'] !== false, pourCetteFois }, liste.length === 0);
    pourCetteFois = p.pourCetteFois;
    if (p.sauver) {
      reglerCfg('ldcOuvert', p.sauve);
      saveCfg();
    }
    dessiner();
    if (ouverte()) void ldcEtats();
  });
  const plus = el('button', 'ib sm', '+');
  plus.type = 'button';
  plus.title = TR('ldc.add.t');
  plus.setAttribute('aria-label', TR('ldc.add'));
  plus.addEventListener('click', () => {
    const n = SL.curNode;
    if (!NATIVE) status(TR('ld.st.exe'), true);
    else if (!n?.native || !n.path) status(TR('ldc.st.addRien'), true);
    else ldcAjouter(n.path, n.name);
  });
  tete.append(plier, el('strong', '', TR('ldc.title')), plus);
  const corps = el('div', 'cibles-liste');
  corps.hidden = !ouvert;
  const h = cfg['ldcH'];
  if (typeof h === 'number') {
    corps.style.height = `${hauteurCibles(h, panneau.clientHeight)}px`;
    corps.style.maxHeight = 'none';
  }
  if (liste.length === 0) {
    const v = el('div', 'cibles-vide', TR('lq.ldc.court'));
    v.title = TR(NATIVE ? 'ldc.vide' : 'ldc.vide0');
    corps.append(v);
  }
  for (const c of liste) {
    const off = etat.get(c.chemin) === false;
    const e = el('div', `cible-ligne${off ? ' hors' : ''}`);
    e.dataset['cle'] = c.chemin;
    e.dataset['chemin'] = c.chemin;
    e.tabIndex = 0;
    e.title = TR(off ? 'ldc.off.t' : 'ldc.it.t', { path: c.chemin });
    const texte = el('span', 'cible-texte');
    texte.append(el('b', '', c.nom), el('small', '', off ? TR('ldc.off') : `${format(c)} · ${TR(`ldc.c.${c.conflit}`)}`));
    e.append(el('span', 'cible-ico'), texte);
    e.addEventListener('click', (ev) => {
      if ((ev.target as Element).closest('.act')) return;
      void ouvrir(c);
    });
    e.addEventListener('contextmenu', (ev) => {
      ev.preventDefault();
      menuCible(c, e, { x: ev.clientX, y: ev.clientY });
    });
    e.addEventListener('keydown', (ev) => {
      if (ev.key === 'ContextMenu' || (ev.key === 'F10' && ev.shiftKey)) {
        ev.preventDefault();
        menuCible(c, e);
      } else if (ev.key === 'Enter') void ouvrir(c);
    });
    corps.append(e);
  }
  const bord = el('div', 'cibles-rz');
  bord.title = TR('ldc.rz.t');
  bord.setAttribute('aria-hidden', 'true');
  bord.hidden = !ouvert;
  bord.addEventListener('pointerdown', (ev) => tirerHauteur(ev, corps, panneau));
  bord.addEventListener('dblclick', () => {
    reglerCfg('ldcH', null);
    saveCfg();
    corps.style.height = '';
    corps.style.maxHeight = '';
  });
  section.replaceChildren(bord, tete, corps);
  lkRangee(corps, {
    nom: (cle) => liste.find((c) => c.chemin === cle)?.nom ?? '',
    deplacer: (cle, place) => {
      const l = cibles();
      const i = l.findIndex((c) => c.chemin === cle);
      if (i < 0) return;
      const [c] = l.splice(i, 1);
      l.splice(place, 0, c!);
      ecrire(l, TR('ldc.st.deplace', { name: c!.nom }));
    },
    retirer: ldcRetirer,
    titreX: () => TR('ldc.rm.t'),
  });
  for (const ligne of corps.querySelectorAll<HTMLElement>('.cible-ligne')) {
    const chemin = ligne.dataset['chemin'] ?? '';
    const b = el('button', 'ib xs cible-opt act', '…');
    b.type = 'button';
    b.title = TR('ldc.opt.t');
    b.setAttribute('aria-label', TR('ldc.opt'));
    b.setAttribute('aria-haspopup', 'dialog');
    b.addEventListener('click', (ev) => {
      ev.stopPropagation();
      popOuvrir(chemin, b);
    });
    ligne.append(b);
  }
  if (POP.el) {
    popRemplir();
    popPlacer();
  }
  armerEtats();
}

/** The list's height dragged by the section's top edge; Escape puts back the height it had. */
function tirerHauteur(ev: PointerEvent, corps: HTMLElement, panneau: HTMLElement): void {
  if (ev.button !== 0 || corps.hidden) return;
  ev.preventDefault();
  const y0 = ev.clientY;
  const h0 = corps.offsetHeight;
  const avant = { height: corps.style.height, maxHeight: corps.style.maxHeight };
  let h = h0;
  SG.gest = true;
  const bouge = (m: PointerEvent): void => {
    h = hauteurCibles(h0 + y0 - m.clientY, panneau.clientHeight);
    corps.style.height = `${h}px`;
    corps.style.maxHeight = 'none';
  };
  const fin = (): void => {
    SG.gest = false;
    removeEventListener('pointermove', bouge);
    removeEventListener('pointerup', lacher);
    removeEventListener('pointercancel', annuler);
    removeEventListener('keydown', echap, true);
  };
  const lacher = (): void => {
    fin();
    if (h === h0 && !avant.height) return;
    reglerCfg('ldcH', h);
    saveCfg();
  };
  const annuler = (): void => {
    fin();
    corps.style.height = avant.height;
    corps.style.maxHeight = avant.maxHeight;
  };
  const echap = (k: KeyboardEvent): void => {
    if (k.key !== 'Escape') return;
    k.preventDefault();
    k.stopPropagation();
    annuler();
  };
  addEventListener('pointermove', bouge);
  addEventListener('pointerup', lacher);
  addEventListener('pointercancel', annuler);
  addEventListener('keydown', echap, true);
}

// ---- drops of list rows ----------------------------------------------------

interface SousDepot {
  dessous: Dessous;
  /** The folder that receives the drop, and the target when it is one. */
  dossier: string;
  cible: Cible | null;
  /** The hovered row, marked while the drag is over it. */
  ligne: HTMLElement | null;
  /** A closed tree folder that opens when hovered long enough. */
  ferme: Noeud | null;
}

/** What a drag of list files has under the pointer, or null where no label shows. */
function sousDepot(e: DragEvent): SousDepot | null {
  if (!(e.type === 'drop' ? glisserEnCoursOuLache() : SL.dragOut) || SL.dragChemins.length === 0) return null;
  const t = e.target instanceof Element ? e.target : null;
  const ligne = t?.closest<HTMLElement>('.cible-ligne') ?? null;
  if (ligne) {
    const c = cibles().find((x) => x.chemin === ligne.dataset['chemin']);
    if (c) {
      const dessous: Dessous = { genre: 'cible', nom: c.nom, enLigne: etat.get(c.chemin) !== false, format: c.wav ? format(c) : null };
      return { dessous, dossier: c.chemin, cible: c, ligne, ferme: null };
    }
  }
  if (t?.closest('#cibles')) return { dessous: { genre: 'zone', vide: cibles().length === 0 }, dossier: '', cible: null, ligne: null, ferme: null };
  const d = dossierDeLigne(t);
  if (!d) return null;
  const { n } = d;
  const ferme = !n.open && (n.dirs.length > 0 || !n.loaded) ? n : null;
  return { dessous: { genre: 'dossier', nom: nodeName(n) }, dossier: n.path, cible: null, ligne: d.ligne, ferme };
}

/** The modifier keys of a drag event: the shell's reading once it told one (the view does not always see them). */
const touchesDe = (e: DragEvent): Touches => SL.dragTouches ?? { ctrl: e.ctrlKey, shift: e.shiftKey };

let etiquetteDepot: HTMLElement | null = null;
let ligneDepot: HTMLElement | null = null;

function marquerDepot(ligne: HTMLElement | null): void {
  if (ligne === ligneDepot) return;
  ligneDepot?.classList.remove('depot');
  ligneDepot = ligne;
  ligne?.classList.add('depot');
}

const survolDepot = new SurvolDepot<string>(
  (id) => void ouvrirSurvole(id),
  () => {
    etiquetteDepot?.remove();
    etiquetteDepot = null;
    marquerDepot(null);
    defiler(0);
  },
  (f, ms) => window.setTimeout(f, ms),
  (m) => clearTimeout(m as number),
  () => SL.dragOut && dansPanneau,
);
/** The last drag event over the pane was not a leave: the pointer is still over it. */
let dansPanneau = false;

/**
 * The tree's scrolling near its edges during a drag: a step at once, then every 50 ms while
 * the pointer stays in the edge zone (held still, the view sends no drag-over event).
 */
const DEFILE = { pas: 0, minuteur: 0 };
function defiler(pas: number): void {
  DEFILE.pas = pas;
  if (pas === 0 || !SL.dragOut) {
    clearInterval(DEFILE.minuteur);
    DEFILE.minuteur = 0;
    return;
  }
  if (DEFILE.minuteur !== 0) return;
  const pousser = (): void => {
    const arbre = $('#tree');
    if (!arbre || !SL.dragOut || !dansPanneau) return defiler(0);
    arbre.scrollTop += DEFILE.pas;
  };
  pousser();
  if (DEFILE.pas !== 0) DEFILE.minuteur = window.setInterval(pousser, 50);
}

/** A closed folder hovered during a drag opens, listed first when it was not yet. */
async function ouvrirSurvole(id: string): Promise<void> {
  const n = SL.nodes.get(id);
  if (!n || n.open) return;
  if (n.native && !n.loaded) {
    document.getElementById(`tn-${n.id}`)?.classList.add('occupe');
    await loadNode(n);
  }
  if (!SL.dragOut) return renderTree();
  n.open = true;
  renderTree();
}

function installerDepots(): void {
  const panneau = $('#tree')?.parentElement;
  const arbre = $('#tree');
  if (!panneau || !arbre) return;
  // The view sends a drag-enter event, not a drag-over one, when the pointer reaches another
  // element, and then the leave of the element it left: the pointer left the pane only when
  // the element it leaves is the one it entered last.
  let entre: EventTarget | null = null;
  panneau.addEventListener('dragleave', (e) => {
    if (e.target === entre) dansPanneau = false;
  });
  const survol = (e: DragEvent): void => {
    if (e.type === 'dragenter') entre = e.target;
    if (!SL.dragOut) return;
    dansPanneau = true;
    const r = arbre.getBoundingClientRect();
    defiler(e.clientX >= r.left && e.clientX <= r.right ? pasDefilement(e.clientY, r.top, r.bottom) : 0);
    const d = sousDepot(e);
    survolDepot.survoler(d?.ferme?.id ?? null);
    if (!d) {
      dernier = null;
      etiquetteDepot?.remove();
      etiquetteDepot = null;
      marquerDepot(null);
      return;
    }
    const effet = etiqueter(d, touchesDe(e), e.clientX, e.clientY);
    e.stopPropagation();
    if (effet !== 'none') e.preventDefault();
    // The shell offers its drags as a copy only (another program must never move the files),
    // and the view refuses a drop whose effect the drag does not offer: the move is the
    // page's own, done by the drop below.
    if (e.dataTransfer) e.dataTransfer.dropEffect = effet === 'none' ? 'none' : 'copy';
  };
  /** The label of a drop on `d` beside the pointer, and the folder's mark; the drop's effect. */
  let dernier: { d: SousDepot; x: number; y: number } | null = null;
  const etiqueter = (d: SousDepot, touches: Touches, x: number, y: number): 'copy' | 'move' | 'none' => {
    dernier = { d, x, y };
    const depot = depotSur(d.dessous, touches, TR);
    if (!etiquetteDepot) {
      etiquetteDepot = el('div', 'ldc-etiquette');
      etiquetteDepot.id = 'depotEtiquette';
      document.body.append(etiquetteDepot);
    }
    etiquetteDepot.textContent = depot.texte;
    etiquetteDepot.classList.toggle('refus', depot.effet === 'none');
    // Beside the desktop's drag icon, which hangs from the pointer, and inside the window.
    etiquetteDepot.style.left = `${Math.max(8, Math.min(innerWidth - etiquetteDepot.offsetWidth - 8, x + 34))}px`;
    etiquetteDepot.style.top = `${Math.max(8, Math.min(innerHeight - etiquetteDepot.offsetHeight - 8, y + 8))}px`;
    marquerDepot(depot.effet !== 'none' ? d.ligne : null);
    return depot.effet;
  };
  // A key pressed or let go with the pointer held still: the label follows at once.
  busBibliotheque.sur('glisserTouches', (touches) => {
    if (SL.dragOut && etiquetteDepot && dernier) etiqueter(dernier.d, touches, dernier.x, dernier.y);
  });
  panneau.addEventListener('dragenter', survol);
  panneau.addEventListener('dragover', survol);
  /** The drop on `d` with these keys held; false when nothing can be dropped there. */
  const deposer = (d: SousDepot, touches: Touches): boolean => {
    if (!d.dossier || (d.cible && etat.get(d.cible.chemin) === false)) return false;
    const chemins = [...SL.dragChemins];
    SL.dragOut = false;
    SL.dragFinAt = 0;
    busBibliotheque.emettre('glisserSortie', false);
    if (d.cible) void ldVersCible(d.cible, chemins, touches.shift);
    else void ldTransferer(chemins, d.dossier, { deplacer: !touches.ctrl, conflit: 'renommer', wav: null });
    return true;
  };
  panneau.addEventListener('drop', (e) => {
    const d = sousDepot(e);
    survolDepot.terminer();
    if (!d || !deposer(d, touchesDe(e))) return;
    e.preventDefault();
    e.stopPropagation();
  });
  // Dropped on this window over the pane, and the view sent no drop event within 600 ms (it
  // sometimes loses one): the drop is made where the drag last was, with the keys last held.
  busBibliotheque.sur('glisserDepose', () => {
    const la = dansPanneau ? dernier : null;
    const touches = SL.dragTouches;
    if (!la) return;
    window.setTimeout(() => {
      if (SL.dragOut || SL.dragFinAt === 0) return;
      deposer(la.d, touches ?? { ctrl: false, shift: false });
    }, 600);
  });
  busBibliotheque.sur('glisserSortie', (oui) => {
    if (!oui) survolDepot.terminer();
  });
}

// ---- a tree folder dragged onto the section, and the tree folder's menu --------

/** The native folder of a tree row that can become a target, or null. */
function dossierDeLigne(cible: EventTarget | null): { n: Noeud; ligne: HTMLElement } | null {
  const ligne = cible instanceof Element ? cible.closest<HTMLElement>('#tree .noeud') : null;
  const n = ligne ? SL.nodes.get(ligne.dataset['id'] ?? '') : undefined;
  return ligne && n?.native && n.path && !nav(n).locked ? { n, ligne } : null;
}

const surSection = (x: number, y: number): boolean => !!section && !!document.elementFromPoint(x, y)?.closest('#cibles');

/** A press on a tree folder that moves 7 px becomes a drag; released on the section it adds the folder. */
function glisserDossier(ev: PointerEvent): void {
  if (ev.button !== 0 || SG.gest || !NATIVE || (ev.target instanceof Element && ev.target.closest('button, .act'))) return;
  const d = dossierDeLigne(ev.target);
  if (!d) return;
  const { n } = d;
  const x0 = ev.clientX;
  const y0 = ev.clientY;
  let etiquette: HTMLElement | null = null;
  const bouge = (m: PointerEvent): void => {
    if (!etiquette && Math.hypot(m.clientX - x0, m.clientY - y0) < 7) return;
    if (!etiquette) {
      SG.gest = true;
      etiquette = el('div', 'ldc-etiquette');
      document.body.append(etiquette);
    }
    const dessus = surSection(m.clientX, m.clientY);
    etiquette.textContent = dessus ? TR('ldc.drop.add', { name: nodeName(n) }) : nodeName(n);
    etiquette.style.left = `${m.clientX + 14}px`;
    etiquette.style.top = `${m.clientY + 10}px`;
    section?.classList.toggle('survol', dessus);
  };
  const fin = (m: PointerEvent | null): void => {
    removeEventListener('pointermove', bouge);
    removeEventListener('pointerup', lacher);
    removeEventListener('pointercancel', perdu);
    removeEventListener('keydown', echap, true);
    removeEventListener('blur', perdu);
    if (!etiquette) return;
    etiquette.remove();
    SG.gest = false;
    section?.classList.remove('survol');
    // The click that follows the release must not open the folder.
    const avaler = (c: MouseEvent): void => {
      c.stopPropagation();
      c.preventDefault();
    };
    addEventListener('click', avaler, { capture: true, once: true });
    window.setTimeout(() => removeEventListener('click', avaler, true), 0);
    if (m === null) status(TR('st.gestCancel'), true);
    else if (surSection(m.clientX, m.clientY)) ldcAjouter(n.path, n.name);
  };
  const lacher = (m: PointerEvent): void => fin(m);
  const perdu = (): void => {
    etiquette?.remove();
    etiquette = null;
    SG.gest = false;
    section?.classList.remove('survol');
    fin(null);
  };
  const echap = (k: KeyboardEvent): void => {
    if (k.key !== 'Escape' || !etiquette) return;
    k.preventDefault();
    k.stopPropagation();
    fin(null);
  };
  addEventListener('pointermove', bouge);
  addEventListener('pointerup', lacher);
  addEventListener('pointercancel', perdu);
  addEventListener('keydown', echap, true);
  addEventListener('blur', perdu);
}

function menuDossier(n: Noeud, ancre: HTMLElement, point: { x: number; y: number } | null = null): void {
  const deja = cibles().some((c) => c.chemin === n.path);
  const copies = ldEnPresse();
  const items: ItemMenu[] = [
    { lab: TR('ld.t.open'), act: () => busBibliotheque.emettre('ouvrir', n) },
    { lab: TR('ld.show'), act: () => void ldMontrer(n.path) },
    { sep: '' },
    { lab: TR(isFav(n.path) ? 'fav.off0' : 'fav.on0'), act: () => busBibliotheque.emettre('basculerFavori', n) },
    { lab: TR(deja ? 'ldc.m.deja' : 'ldc.m.add'), dis: deja, act: () => ldcAjouter(n.path, n.name) },
    copies > 0
      ? { lab: TR('ld.t.paste', { n: copies, name: nodeName(n) }), titre: 'Ctrl + V', act: () => void ldColler(n.path) }
      : { lab: TR('ld.t.paste0'), titre: 'Ctrl + V', dis: true, act: () => undefined },
  ];
  if (!n.parent && n.native) items.push({ sep: '' }, { lab: TR('lk.retirer', { name: nodeName(n) }), titre: TR('ld.k.del'), act: () => retirerRacine(n) });
  ldMenu(ancre, items, '', point);
}

function installerMenuArbre(): void {
  const arbre = $('#tree');
  if (!arbre || !NATIVE) return;
  arbre.addEventListener('pointerdown', glisserDossier);
  arbre.addEventListener('contextmenu', (ev) => {
    const d = dossierDeLigne(ev.target);
    if (!d) return;
    ev.preventDefault();
    SL.treeAct = d.n.id;
    menuDossier(d.n, d.ligne, { x: ev.clientX, y: ev.clientY });
  });
  arbre.addEventListener('keydown', (ev) => {
    if (!(ev.key === 'ContextMenu' || (ev.key === 'F10' && ev.shiftKey))) return;
    const ligne = SL.treeAct ? document.getElementById(`tn-${SL.treeAct}`) : null;
    const d = dossierDeLigne(ligne);
    if (!d) return;
    ev.preventDefault();
    menuDossier(d.n, d.ligne);
  });
}

export function installerCibles(): void {
  installerMenuArbre();
  if (!LKEYS.includes('ldCibles')) LKEYS.push('ldCibles');
  dessiner();
  installerDepots();
  void ldcEtats();
  addEventListener('focus', () => void ldcEtats());
  document.addEventListener('visibilitychange', () => {
    armerEtats();
    if (document.visibilityState === 'visible') void ldcEtats();
  });
  busCadre.sur('langue', dessiner);
  busCadre.sur('reglagesRemis', (cles) => {
    if (cles.has('ldCibles')) dessiner();
  });
}

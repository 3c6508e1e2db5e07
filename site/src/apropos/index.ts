// The About section of the settings and its dialog: the version, the fonts, the
// libraries the program is built from, the built-in sound bank and the licence texts.
// The list is made at build time from the linked program; the shell serves it beside
// the page. The update block: the update page, and the opt-in to the back end's daily
// check (it connects only when ticked, or when the user sends a report), and the corner card that proposes the
// opt-in once and announces a new version.

import { ajouterTextes, appel, busCadre, cfg, declarerSection, el, NATIVE, reglerCfg, saveCfg, status, texteErreur, TR, version } from '../cadre/index.ts';
import './apropos.css';
import { TEXTES_APROPOS } from './textes.ts';

interface Entree {
  n: string;
  v?: string;
  l?: string;
  c?: string;
  a?: string;
  /** Debian package ("npm" for the page's packages). */
  p?: string;
  /** The library files of the package the program loads. */
  f?: string[];
}
interface Donnees {
  sons: Entree[];
  fonts: Entree[];
  crates: Entree[];
  /** Full licence texts by identifier. */
  texts: Record<string, string>;
}

const VIDE: Donnees = { sons: [], fonts: [], crates: [], texts: {} };

/** Read once; empty lists when it cannot be read. */
let donnees: Promise<Donnees> | null = null;
function lireDonnees(): Promise<Donnees> {
  donnees ??= fetch('ulma://localhost/apropos.json')
    .then((r): Promise<Partial<Donnees>> | Partial<Donnees> => (r.ok ? (r.json() as Promise<Partial<Donnees>>) : {}))
    .then((d) => ({ sons: d.sons ?? [], fonts: d.fonts ?? [], crates: d.crates ?? [], texts: d.texts ?? {} }))
    .catch(() => VIDE);
  return donnees;
}

const AP: { dialogue: HTMLDialogElement | null; version: string } = { dialogue: null, version: '' };

function ligne(gras: string, ...reste: (string | undefined)[]): HTMLElement {
  const li = el('li');
  li.append(el('b', '', gras));
  const [v, ...attenues] = reste;
  if (v) li.append(` ${v}`);
  const t = attenues.filter((x): x is string => !!x);
  if (t.length) li.append(' ', el('span', 'muted', t.join(' · ')));
  return li;
}

function section(titre: string, ...contenu: HTMLElement[]): HTMLElement {
  const s = el('section', 'ab-sec');
  s.append(el('h3', '', titre), ...contenu);
  return s;
}

/** A build that is not the product's own says so under the top lines; otherwise nothing. */
async function identite(haut: HTMLElement): Promise<void> {
  let id;
  try {
    id = await appel('ulma_identite');
  } catch {
    return;
  }
  if (!id?.identifiant || id.ulma !== false) return;
  haut.append(el('p', 'mono', TR('ab.id', { id: id.identifiant })), el('p', 'ab-danger', TR('ab.id.non')));
}

async function ouvrirApropos(): Promise<void> {
  const d = NATIVE ? await lireDonnees() : VIDE;
  if (NATIVE && !AP.version) AP.version = await version();
  let dlg = AP.dialogue;
  if (!dlg) {
    dlg = el('dialog', 'ab-dlg') as HTMLDialogElement;
    dlg.id = 'aboutDlg';
    // A click on the backdrop (outside the dialog's box) closes it.
    dlg.addEventListener('click', (e) => {
      const r = dlg!.getBoundingClientRect();
      if (e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) dlg!.close();
    });
    // Keys pressed in it never reach the player.
    dlg.addEventListener('keydown', (e) => e.stopPropagation());
    document.body.append(dlg);
    AP.dialogue = dlg;
  }
  const corps = el('div', 'ab-corps');
  const haut = el('div', 'ab-haut');
  haut.append(el('p', 'mono', TR('ab.version', { v: AP.version || '1.5.3' })), el('p', '', TR('ab.by')));
  corps.append(haut, el('p', 'muted', TR('ab.offline', { maj: TR('lo.maj.auto'), envoyer: TR('rt.envoyer'), retours: TR('rt.h') })));
  const polices = el('ul', 'ab-liste');
  polices.append(...d.fonts.map((f) => ligne(f.n, '', f.c, f.l)));
  corps.append(section(TR('ab.fonts'), polices));
  const libs = el('ul', 'ab-liste ab-libs');
  libs.id = 'aboutLibs';
  libs.append(
    ...d.crates.map((c) => {
      // Debian's: the licence, the package and its files; npm's: the licence and the authors.
      const li = ligne(c.n, c.v, c.l, c.p !== 'npm' ? c.p : c.a);
      if (c.f?.length) {
        // The files on one line, whole in the tooltip.
        const f = el('div', 'ab-fichiers', c.f.join(', '));
        f.title = f.textContent ?? '';
        li.append(f);
        li.dataset['fichiers'] = c.f.join(' ');
      }
      return li;
    }),
  );
  corps.append(
    section(TR('ab.libs'), el('p', 'muted', TR('ab.libs.n', { n: d.crates.length })), libs, el('p', 'muted', TR('ab.mpl')), el('p', 'muted', TR('ab.webview'))),
  );
  if (d.sons.length) {
    const sons = el('ul', 'ab-liste');
    sons.append(...d.sons.map((s) => ligne(s.n, s.v, s.c, s.l)));
    corps.append(section(TR('ab.sons'), sons));
  }
  const textes = Object.entries(d.texts);
  if (textes.length) {
    const blocs = textes.map(([id, texte]) => {
      const b = el('details', 'ab-texte');
      b.append(el('summary', '', id), el('pre', 'ab-pre', texte));
      return b;
    });
    const liste = el('div', 'ab-textes');
    liste.id = 'aboutTexts';
    liste.append(...blocs);
    corps.append(section(TR('ab.texts'), el('p', 'muted', TR('ab.texts.note')), liste));
  }
  // A heading with the close button at its right, the body that scrolls, and the button again at the foot.
  const tete = el('header', 'ab-tete');
  const titre = el('h2', '', TR('ab.open'));
  titre.id = 'aboutTitre';
  const croix = el('button', 'ab-x', '×');
  croix.type = 'button';
  croix.title = TR('ab.close');
  croix.setAttribute('aria-label', croix.title);
  croix.addEventListener('click', () => dlg.close());
  tete.append(titre, croix);
  const pied = el('footer', 'ab-pied');
  const fermer = el('button', 'btn primary', TR('ab.close'));
  fermer.type = 'button';
  fermer.id = 'aboutFermer';
  fermer.addEventListener('click', () => dlg.close());
  pied.append(fermer);
  dlg.setAttribute('aria-labelledby', titre.id);
  dlg.replaceChildren(tete, corps, pied);
  if (NATIVE) void identite(haut);
  if (!dlg.open) dlg.showModal();
  corps.scrollTop = 0;
}

// ---- update block -----------------------------------------------------------

/** The last check's result: the newer version announced, and whether it found none newer. */
const MAJ: { dispo: string | null; ajour: boolean; ligne: HTMLElement | null; etat: HTMLElement | null; cases: HTMLInputElement[] } = {
  dispo: null,
  ajour: false,
  ligne: null,
  etat: null,
  cases: [],
};

const majAuto = (): boolean => cfg['majAuto'] === true;

function majTextes(): void {
  if (MAJ.ligne) MAJ.ligne.textContent = TR('ab.version', { v: AP.version || '1.5.3' });
  const e = MAJ.etat;
  if (!e) return;
  const texte = !majAuto() ? '' : MAJ.dispo ? TR('lo.maj.dispo', { v: MAJ.dispo }) : MAJ.ajour ? TR('lo.maj.ajour') : '';
  e.textContent = texte;
  e.hidden = texte === '';
  e.classList.toggle('accent', majAuto() && MAJ.dispo !== null);
  for (const c of MAJ.cases) c.checked = majAuto();
}

/** Opens the maker's update page in the browser (the back end opens it). */
export async function loMajPage(): Promise<void> {
  const v = AP.version || (await version());
  if (!NATIVE) return;
  try {
    await appel('maj_page', { version: v });
    status(TR('lo.maj.st.page'), true);
  } catch (e) {
    status(TR('lo.maj.st.err', { e: texteErreur(e) }), true);
  }
}

/** Asks the back end's check (at most one real check a day) when the user opted in; silent on failure. */
export async function loMajVerifier(): Promise<void> {
  if (!NATIVE || !majAuto()) return;
  let r;
  try {
    r = await appel('maj_verifier', { version: AP.version || (await version()) });
  } catch {
    return;
  }
  if (!majAuto() || !r) return;
  MAJ.dispo = r.disponible ?? null;
  MAJ.ajour = MAJ.dispo === null && r.lue === true;
  majTextes();
  if (MAJ.dispo !== null && MAJ.dispo !== cfg['majVue']) loBandeau('dispo');
}

// ---- corner card ------------------------------------------------------------

type TypeCarte = 'prop' | 'dispo';
/** The one card showing, and its type. */
const CARTE: { el: HTMLElement | null; type: TypeCarte | null } = { el: null, type: null };

function bouton(classe: string, texte: string, action: () => void): HTMLButtonElement {
  const b = el('button', classe, texte);
  b.type = 'button';
  b.addEventListener('click', action);
  return b;
}

/** Shows the corner card of a type, replacing the one showing; with no type, removes it. */
export function loBandeau(type?: TypeCarte): void {
  CARTE.el?.remove();
  CARTE.el = null;
  CARTE.type = null;
  if (!type || (type === 'dispo' && MAJ.dispo === null)) return;
  const c = el('div', `lo-carte lo-carte-${type}`);
  c.id = 'majCarte';
  c.setAttribute('role', 'status');
  const fermer = bouton('lo-carte-x', '×', () => {
    if (type === 'dispo') {
      // Dismissed: the card comes back only for a later version.
      reglerCfg('majVue', MAJ.dispo);
      saveCfg();
    }
    loBandeau();
  });
  fermer.id = 'majCarteX';
  fermer.title = TR(type === 'dispo' ? 'lo.maj.masquer' : 'ab.close');
  fermer.setAttribute('aria-label', fermer.title);
  const actions = el('div', 'lo-carte-actions');
  if (type === 'prop') {
    const question = TR('lo.maj.prop.q', { reglages: TR('set.title'), apropos: TR('ab.h') });
    // A small window gets one band with the short question, the long one as its tooltip.
    const bande = innerWidth <= 1180 || innerHeight <= 760;
    c.classList.toggle('lo-carte-bande', bande);
    if (bande) {
      c.title = question;
      c.append(el('span', 'lo-carte-titre', TR('lo.maj.court')));
    } else {
      c.append(el('div', 'lo-carte-titre', TR('lo.maj.prop.t')), el('div', 'lo-carte-texte', question));
    }
    const oui = bouton('btn primary', TR('lo.maj.oui'), () => {
      loBandeau();
      loMajRegler(true, true);
    });
    oui.id = 'majOui';
    const non = bouton('btn', TR('lo.maj.non'), () => {
      loBandeau();
      if (majAuto()) loMajRegler(false, false);
    });
    non.id = 'majNon';
    actions.append(oui, non);
  } else {
    c.append(el('div', 'lo-carte-titre', TR('lo.maj.dispo', { v: MAJ.dispo ?? '' })));
    const voir = bouton('btn primary', TR('lo.maj.voir'), () => void loMajPage());
    voir.id = 'majVoir';
    actions.append(voir);
  }
  c.append(actions, fermer);
  c.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    fermer.click();
  });
  document.body.append(c);
  CARTE.el = c;
  CARTE.type = type;
}

/**
 * Start-up of the update display: only the product's own build proposes and checks.
 * The proposal shows once per profile, 1.2 s after start-up; the check runs 2.5 s after
 * when opted in.
 */
async function demarrerMaj(): Promise<void> {
  let id;
  try {
    id = await appel('ulma_identite');
  } catch {
    return;
  }
  if (!id?.ulma) return;
  if (cfg['majProposee'] !== true) {
    reglerCfg('majProposee', true);
    saveCfg();
    window.setTimeout(() => CARTE.type ?? loBandeau('prop'), 1200);
  }
  window.setTimeout(() => void loMajVerifier(), 2500);
}

/** Sets the opt-in; turning it on checks at once, turning it off forgets the last result. */
export function loMajRegler(on: boolean, dire: boolean): void {
  reglerCfg('majAuto', on);
  saveCfg();
  if (!on) {
    MAJ.dispo = null;
    MAJ.ajour = false;
    if (CARTE.type === 'dispo') loBandeau();
  }
  majTextes();
  if (dire) status(TR(on ? 'lo.maj.st.on' : 'lo.maj.st.off'), true);
  if (on) void loMajVerifier();
}

function blocMaj(): HTMLElement {
  const g = el('div', 'grp ab-maj');
  const ligne = el('div', 'reg-ligne');
  MAJ.ligne = el('span', 'mono', TR('ab.version', { v: '1.5.3' }));
  MAJ.etat = el('span', 'ab-maj-etat');
  MAJ.etat.id = 'majEtat';
  MAJ.etat.setAttribute('aria-live', 'polite');
  MAJ.etat.hidden = true;
  ligne.append(MAJ.ligne, ' ', MAJ.etat);
  const b = el('button', 'btn', TR('lo.maj.btn'));
  b.id = 'majPage';
  b.title = TR('lo.maj.btn.t');
  b.dataset['i18n'] = 'lo.maj.btn';
  b.dataset['i18nTitle'] = 'lo.maj.btn.t';
  b.addEventListener('click', () => void loMajPage());
  g.append(ligne, b);
  if (NATIVE) {
    const l = el('label', 'chk');
    const c = el('input');
    c.type = 'checkbox';
    c.id = 'majAuto';
    c.checked = majAuto();
    c.addEventListener('change', () => loMajRegler(c.checked, true));
    MAJ.cases.push(c);
    const t = el('span', '', TR('lo.maj.auto'));
    t.dataset['i18n'] = 'lo.maj.auto';
    const note = el('div', 'note', TR('lo.maj.auto.d'));
    note.dataset['i18n'] = 'lo.maj.auto.d';
    l.append(c, ' ', t);
    g.append(l, note);
  }
  return g;
}

/** The About section of the settings: the update block and the button that opens the dialog. */
export function installerApropos(): void {
  ajouterTextes(TEXTES_APROPOS);
  const g = el('div', 'grp');
  const b = el('button', 'btn', TR('ab.open'));
  b.id = 'aboutOpen';
  b.title = TR('ab.open.t');
  b.dataset['i18n'] = 'ab.open';
  b.addEventListener('click', () => void ouvrirApropos());
  g.append(b);
  declarerSection('apropos', 'ab.h', blocMaj(), g);
  busCadre.sur('langue', () => {
    majTextes();
    if (CARTE.type) loBandeau(CARTE.type);
  });
  // Ctrl + F1 opens the dialog (with Shift it copies the version instead).
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'F1' || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
    e.preventDefault();
    if (!e.repeat) void ouvrirApropos();
  });
  if (NATIVE) {
    void version().then((x) => {
      AP.version = x;
      majTextes();
    });
    // The back end keeps the pace of one real check a day; the page asks at start-up.
    void demarrerMaj();
  }
}

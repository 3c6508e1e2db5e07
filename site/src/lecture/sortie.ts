// The output device and mode from the page: what is sent to the engine at
// start, a choice of device, the open device as the states report it, and the
// output menu beside the volume.

import { demander, busLecture } from './evenements.ts';
import {
  $,
  appel,
  busCadre,
  cfg,
  declarerSection,
  el,
  estTab,
  NATIVE,
  reglerCfg,
  saveCfg,
  status,
  texteErreur,
  TR,
  reglagesOuverts,
  montrerReglages,
} from '../cadre/index.ts';
import './sortie.css';
import {
  entreesSortie,
  ligneEtatSortie,
  modesProposes,
  pasMenu,
  placerMenuSortie,
  texteChoix,
  texteMode,
  vueSortie,
  type ListeSorties,
  type Texte,
} from './commun/sortie.ts';
import { audio } from './lecteur.ts';

/** The output name the engine reports as open (null before the first report). */
let actuelle: string | null = null;

const tr = (t: Texte): string => TR(t.cle, t.valeurs);
const modeAsio = (): boolean => cfg.modeSortie === 'asio';
const texteOuNull = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
/** The configured device of the mode in force. */
const voulue = (): string | null => texteOuNull(modeAsio() ? cfg.sortieAsio : cfg.sortie);
/** The page has the engine adapter (the engine may still play a given file through the element). */
const avecMoteur = (): boolean => audio.secours !== undefined || audio.isNative;

/** At start: the output mode (back to shared when the engine refuses it), then the configured device. */
export function natDepartSortie(): void {
  const mode = texteOuNull(cfg.modeSortie) ?? 'partage';
  const suite = (): void => {
    appel('moteur_choisir_sortie', { nom: voulue() }).catch(() => {});
  };
  if (mode === 'partage') {
    suite();
    return;
  }
  appel('moteur_mode', { mode })
    .catch(() => {
      reglerCfg('modeSortie', 'partage');
      saveCfg();
    })
    .finally(suite);
}

/** Chooses the output device `nom` (null: the system's default). */
export async function choisirSortie(nom: string | null): Promise<void> {
  if (!avecMoteur()) {
    if (nom === null) return;
    reglerCfg('sortie', nom);
    reglerCfg('moteur', 'natif');
    saveCfg();
    status(TR('so.active', { name: nom }));
    location.reload();
    return;
  }
  if (modeAsio()) reglerCfg('sortieAsio', nom);
  else reglerCfg('sortie', nom);
  saveCfg();
  try {
    const r = await appel('moteur_choisir_sortie', { nom });
    if (r?.actuelle) actuelle = r.actuelle;
    status(tr(texteChoix(nom, r)));
  } catch (e) {
    status(TR('so.err', { e: texteErreur(e) }));
  }
  busLecture.emettre('sortiesChangees');
  loSortieTitre();
}

/** Every engine state: notes a change of the open device and says so. */
export function sortieVue(e: { sortie?: string | null; repli?: boolean }): void {
  const v = vueSortie(actuelle, e.sortie, e.repli === true, voulue());
  if (!v) return;
  actuelle = v.montree;
  if (v.texte) status(tr(v.texte));
  busLecture.emettre('sortiesChangees');
  loSortieTitre();
}

/** The name the output button shows. */
export function loSortieNom(): string {
  const natif = audio.isNative;
  return (natif && actuelle) || (natif && voulue()) || TR('so.defaut');
}

let bouton: HTMLButtonElement | null = null;
let menu: HTMLElement | null = null;
let demande = 0;

export function loSortieTitre(): void {
  if (!bouton) return;
  const t = TR('so.titre', { nom: loSortieNom() });
  bouton.title = t;
  bouton.setAttribute('aria-label', t);
}

/** The list is open: the pointer pressed it and it has not been left or changed since. */
let listeOuverte = false;

/**
 * Fills the settings' device list from the engine's outputs (the configured one
 * selected), the state line and the mode selector. Not while the list is open:
 * its options would change under the pointer.
 */
async function remplirReglages(): Promise<void> {
  const sel = $<HTMLSelectElement>('#sortieSel');
  if (!sel || listeOuverte) return;
  let r: ListeSorties | null = null;
  try {
    r = await appel('moteur_sorties');
  } catch {
    r = null;
  }
  if (listeOuverte) return;
  const options = entreesSortie(r, voulue(), audio.isNative, modeAsio()).map((x) => {
    const o = el('option', undefined, tr(x.texte));
    o.value = x.nom ?? '';
    o.selected = x.coche;
    return o;
  });
  sel.replaceChildren(...options);
  const ligne = $('#sortieEtat');
  if (ligne) ligne.textContent = ligneEtatSortie(audio.isNative, r, voulue()).map(tr).join(' ');
  const modes = modesProposes(r);
  const grp = $('#sortieModeGrp');
  const msel = $<HTMLSelectElement>('#sortieMode');
  if (grp && msel) {
    grp.hidden = !audio.isNative || modes.length < 2;
    const actuel = modeAsio() ? 'asio' : 'partage';
    msel.replaceChildren(
      ...modes.map((m) => {
        const o = el('option', undefined, m.id === 'partage' || m.id === 'asio' ? TR(`so.mode.${m.id}`) : m.nom);
        o.value = m.id;
        o.selected = m.id === actuel;
        return o;
      }),
    );
  }
}

/** Applies the output mode `mode`: the engine's mode, stored, then the chosen device again. */
async function choisirMode(mode: string): Promise<void> {
  try {
    const r = await appel('moteur_mode', { mode });
    reglerCfg('modeSortie', mode);
    saveCfg();
    await appel('moteur_choisir_sortie', { nom: voulue() }).catch(() => null);
    status(tr(texteMode(r?.mode ?? mode, null)));
  } catch (e) {
    status(tr(texteMode(mode, texteErreur(e))));
  }
  busLecture.emettre('sortiesChangees');
}

/**
 * The engine switch: a change does not apply at once, since the page loads again with the
 * other engine; a confirmation under its note asks first. Confirmed, the choice is the
 * user's own and the page reloads; cancelled (or Escape), the switch is as it was.
 */
function interrupteurMoteur(): HTMLElement {
  const boite = el('div', 'lo-moteur');
  const l = el('label', 'chk');
  const c = el('input');
  c.type = 'checkbox';
  c.id = 'moteurNatif';
  c.dataset['focusPropre'] = '';
  c.checked = cfg.moteur === 'natif';
  const t = el('span', undefined, TR('so.natif'));
  t.dataset['i18n'] = 'so.natif';
  l.append(c, t);
  const note = el('div', 'note', TR('so.natif.note'));
  note.dataset['i18n'] = 'so.natif.note';
  const conf = el('div', 'lo-relance');
  conf.id = 'moteurRelance';
  conf.setAttribute('role', 'alert');
  conf.hidden = true;
  const texte = el('p', undefined, TR('so.relance'));
  texte.dataset['i18n'] = 'so.relance';
  const oui = el('button', 'btn sm', TR('so.relancer'));
  oui.type = 'button';
  oui.id = 'moteurRelancer';
  oui.dataset['i18n'] = 'so.relancer';
  const non = el('button', 'btn sm', TR('so.relance.non'));
  non.type = 'button';
  non.id = 'moteurAnnuler';
  non.dataset['i18n'] = 'so.relance.non';
  conf.append(texte, oui, non);
  const annuler = (): void => {
    conf.hidden = true;
    c.checked = cfg.moteur === 'natif';
    c.focus();
  };
  c.addEventListener('change', () => {
    if (c.checked === (cfg.moteur === 'natif')) {
      conf.hidden = true;
      return;
    }
    conf.hidden = false;
    oui.focus();
  });
  oui.addEventListener('click', () => {
    reglerCfg('moteur', c.checked ? 'natif' : 'edge');
    reglerCfg('moteurChoisi', true);
    saveCfg();
    location.reload();
  });
  non.addEventListener('click', annuler);
  conf.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    annuler();
  });
  boite.append(l, note, conf);
  return boite;
}

/** The output group of the settings: the device list, its state line and the mode (inside the program only). */
function sortieReglages(): void {
  if ($('#sortieGrp')) return;
  const g = el('div', 'grp');
  g.id = 'sortieGrp';
  const lab = el('label', 'lab', TR('set.out.dev'));
  lab.htmlFor = 'sortieSel';
  lab.dataset['i18n'] = 'set.out.dev';
  lab.dataset['kw'] = 'lo.kw.sortieSel';
  const sel = el('select');
  sel.id = 'sortieSel';
  sel.addEventListener('change', () => {
    listeOuverte = false;
    void choisirSortie(sel.value === '' ? null : sel.value);
  });
  sel.addEventListener('pointerdown', () => (listeOuverte = true));
  sel.addEventListener('blur', () => (listeOuverte = false));
  const ligne = el('p', 'lo-sortie-etat');
  ligne.id = 'sortieEtat';
  ligne.setAttribute('aria-live', 'polite');
  const mg = el('div', 'lo-sortie-mode');
  mg.id = 'sortieModeGrp';
  mg.hidden = true;
  const mlab = el('label', 'lab', TR('set.out.mode'));
  mlab.htmlFor = 'sortieMode';
  mlab.dataset['i18n'] = 'set.out.mode';
  const msel = el('select');
  msel.id = 'sortieMode';
  msel.addEventListener('change', () => void choisirMode(msel.value));
  mg.append(mlab, msel);
  g.append(lab, sel, ligne, mg, interrupteurMoteur());
  g.addEventListener('pointerenter', () => void remplirReglages());
  declarerSection('sortie', 'set.out', g);
  busCadre.sur('reglagesOuverts', () => void remplirReglages());
  busCadre.sur('langue', () => {
    if (reglagesOuverts()) void remplirReglages();
  });
  busLecture.sur('sortiesChangees', () => {
    if (reglagesOuverts()) void remplirReglages();
  });
}

/** Puts the output button after the volume control and the menu in the document (inside the program only). */
export function loSortieMonter(): void {
  if (!NATIVE || bouton) return;
  sortieReglages();
  const vol = $('#vol');
  if (!vol) return;
  const b = el('button', 'ib sm');
  b.type = 'button';
  b.id = 'sortieBtn';
  b.setAttribute('aria-haspopup', 'menu');
  b.setAttribute('aria-expanded', 'false');
  b.innerHTML =
    '<svg viewBox="0 0 24 24" aria-hidden="true"><rect x="6" y="3" width="12" height="18" rx="2" /><circle cx="12" cy="14" r="3.5" /><circle cx="12" cy="7.5" r="1" /></svg>';
  b.addEventListener('click', () => {
    if (menu && !menu.hidden) loSortieFermer(false);
    else void loSortieOuvrir();
  });
  vol.after(b);
  bouton = b;

  const m = el('div', 'menu gripmenu lo-sortie');
  m.id = 'sortieMenu';
  m.setAttribute('role', 'menu');
  m.hidden = true;
  m.style.position = 'fixed';
  m.addEventListener('pointerdown', (e) => e.stopPropagation());
  m.addEventListener('keydown', clavier);
  document.body.append(m);
  menu = m;

  document.addEventListener('pointerdown', (e) => {
    if (menu && !menu.hidden && e.target instanceof Node && !bouton?.contains(e.target)) loSortieFermer(false);
  });
  addEventListener('resize', () => loSortieFermer(false));
  busCadre.sur('langue', loSortieTitre);
  loSortieTitre();
}

const items = (): HTMLButtonElement[] => (menu ? [...menu.querySelectorAll<HTMLButtonElement>('button.mitem, button.mlien')] : []);

function clavier(e: KeyboardEvent): void {
  if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    loSortieFermer(true);
    return;
  }
  if (estTab(e)) {
    loSortieFermer(false);
    return;
  }
  const liste = items();
  const i = pasMenu(e.key, liste.indexOf(document.activeElement as HTMLButtonElement), liste.length);
  if (i === null) return;
  e.preventDefault();
  e.stopPropagation();
  liste[i]?.focus();
}

export function loSortieFermer(focus: boolean): void {
  if (!menu || menu.hidden) return;
  menu.hidden = true;
  demande++;
  bouton?.setAttribute('aria-expanded', 'false');
  if (focus) bouton?.focus();
}

export function loSortiePlacer(): void {
  if (!menu || !bouton || menu.hidden) return;
  const r = bouton.getBoundingClientRect();
  const { left, top } = placerMenuSortie(r, menu.offsetWidth, menu.offsetHeight, innerWidth, innerHeight);
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
}

function titreMenu(): HTMLElement {
  return el('div', 'msep', TR('so.menu'));
}

/** Opens the menu: a waiting line first, then the devices the engine lists. */
export async function loSortieOuvrir(): Promise<void> {
  if (!menu || !bouton) return;
  const m = menu;
  const n = ++demande;
  m.replaceChildren(titreMenu(), el('div', 'mvide', TR('so.recherche')));
  m.hidden = false;
  bouton.setAttribute('aria-expanded', 'true');
  loSortiePlacer();
  m.tabIndex = -1;
  m.focus();
  let r: ListeSorties | null = null;
  try {
    r = await appel('moteur_sorties');
  } catch {
    r = null;
  }
  if (n !== demande || m.hidden) return;
  const natif = audio.isNative;
  const conf = voulue();
  const entrees = entreesSortie(r, conf, natif, modeAsio());
  const enfants: HTMLElement[] = [titreMenu()];
  if (!entrees.some((x) => x.nom !== null)) enfants.push(el('div', 'mvide', TR('so.aucune')));
  for (const x of entrees) {
    const b = el('button', 'mitem');
    b.type = 'button';
    b.setAttribute('role', 'menuitemradio');
    b.setAttribute('aria-checked', String(x.coche));
    b.append(el('span', 'mradio'));
    const lab = el('span', 'mlab', tr(x.texte));
    if (x.sous) lab.append(el('small', 'msous', x.sous));
    b.append(lab);
    b.addEventListener('click', () => {
      loSortieFermer(true);
      if (natif && x.coche) return;
      void choisirSortie(x.nom);
    });
    enfants.push(b);
  }
  const pied = el('button', 'mlien', TR('so.reglages'));
  pied.type = 'button';
  pied.setAttribute('role', 'menuitem');
  pied.addEventListener('click', () => {
    loSortieFermer(false);
    if (!demander('ouvrirReglagesSortie', { pris: false }).pris) montrerReglages(true);
  });
  enfants.push(pied);
  m.replaceChildren(...enfants);
  loSortiePlacer();
  (m.querySelector<HTMLButtonElement>('button.mitem[aria-checked="true"]') ?? items()[0])?.focus();
}

// The Atelier's layers panel: the list of the edited creation's layers (the
// first in front) and its last row for the background and effects; showing,
// solo, copy and paste (the clipboard stays across creations), duplicate,
// delete, rename, add (the add menu with the types' thumbnails), the row's
// context menu, and reordering by dragging a row or by the grip's arrow keys.

import { busCadre, capturer, closeGripMenu, el, openGripMenu, SG, status, TL, TR, type ItemMenu } from '../../cadre/index.ts';
import { dessinCalque } from '../calques/index.ts';
import {
  ajouterCalque,
  basculerSolo,
  BG_DEF,
  calqueCache,
  cibleOrdre,
  collerCalque,
  cvLayer,
  deplacerCalque,
  dupliquerCalque,
  FAMILLES_CALQUES,
  FX_DEF,
  NOM_MAX,
  nomCalque,
  renommerCalque,
  supprimerCalque,
  tagsCalque,
  traitCoeur,
  typeCalque,
  vitesseDefilement,
  type Calque,
  type Creation,
} from '../commun/index.ts';
import { thumbsLater, type TacheVignette } from '../rendu/index.ts';
import { majBarre } from './barre.ts';
import { icone } from './icones.ts';
import { LIENS } from './liens.ts';

/** Travel before a row is lifted, px. */
const SEUIL_GLISSER = 4;

const CL = {
  liste: null as HTMLElement | null,
  ajouter: null as HTMLButtonElement | null,
  /** The copied layer, as it was when copied. */
  clip: null as Calque | null,
  /** A row is pressed or dragged: the list waits (a new row would lose the pointer), and is redrawn after when asked meanwhile. */
  tenu: false,
  enAttente: false,
};

const OEIL = 'M2 12s4-7 10-7 10 7 10 7-4 7-10 7-10-7-10-7zM12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z';
const ICONES = {
  oeil: OEIL,
  ferme: 'M2 12s4-7 10-7 10 7 10 7-4 7-10 7-10-7-10-7zM4 4l16 16',
  solo: `${OEIL}M12 1v3M12 20v3`,
  dup: 'M9 9h10v11H9zM15 9V4H5v11h4',
  del: 'M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13',
  grip: 'M9 6h.01M15 6h.01M9 12h.01M15 12h.01M9 18h.01M15 18h.01',
  plus: 'M12 5v14M5 12h14',
};

const courante = (): Creation | null => LIENS.at?.courante() ?? null;
const nom = (L: Calque): string => nomCalque(L, TL);
const calque = (id: string): Calque | null => courante()?.layers.find((l) => l.id === id) ?? null;

/** The copied layer, or null. */
export const presseCalques = (): Calque | null => CL.clip;

/** After an edit: saved (with an undo step unless `hist` is false), the list and the settings redrawn. */
function apres(hist = true): void {
  LIENS.at?.changer(hist);
  LIENS.rendreCalques();
  LIENS.rendreReglages();
}

// ---- operations ----

/** Makes a layer (or "bg") the selected one; the drawing mode ends on another layer. */
export function choisirCalque(id: string): void {
  const at = LIENS.at;
  if (!at) return;
  const dessin = LIENS.dessinEnCours();
  if (dessin && dessin !== id) LIENS.dessinFin();
  at.ST.sel = id;
  LIENS.rendreCalques();
  LIENS.rendreReglages();
}

/** The eye: shown ↔ hidden; `touche`: by the H key (with its status). */
export function basculerVisible(id: string, touche = false): void {
  const L = calque(id);
  if (!L) return;
  L['on'] = L['on'] === false;
  apres();
  if (touche) status(TR(L['on'] ? 'cl.st.shown' : 'cl.st.hidden', { name: nom(L) }), true);
}

export function solo(id: string): void {
  const c = courante();
  const L = calque(id);
  if (!c || !L) return;
  const oui = basculerSolo(c, id);
  apres();
  status(oui ? TR('cl.st.solo', { name: nom(L) }) : TR('cl.st.soloOff'), true);
}

export function copier(id: string): void {
  const L = calque(id);
  if (!L) return;
  CL.clip = JSON.parse(JSON.stringify(L)) as Calque;
  status(TR('cl.st.copied', { name: nom(L) }), true);
}

export function coller(): void {
  const at = LIENS.at;
  const c = courante();
  if (!at || !c || !CL.clip) return;
  const L = collerCalque(c, CL.clip, at.ST.sel);
  at.ST.sel = L.id;
  apres();
  status(TR('cl.st.pasted', { name: nom(L) }), true);
}

export function dupliquer(id: string): void {
  const at = LIENS.at;
  const c = courante();
  const L = c && dupliquerCalque(c, id);
  if (!at || !L) return;
  at.ST.sel = L.id;
  apres();
}

export function supprimer(id: string): void {
  const at = LIENS.at;
  const c = courante();
  if (!at || !c) return;
  if (LIENS.dessinEnCours() === id) LIENS.dessinFin(true);
  const L = supprimerCalque(c, id);
  if (!L) return;
  at.ST.sel = 'bg';
  apres();
  status(TR('cl.st.del', { name: nom(L) }), true);
}

/** A new layer of `type` at the front, or just in front of `avant`; selected; a drawing layer starts the drawing mode. */
export function layerAdd(type: string, avant: string | null = null): void {
  const at = LIENS.at;
  const c = courante();
  if (!at || !c || !typeCalque(type)) return;
  const L = ajouterCalque(c, type, avant);
  at.ST.sel = L.id;
  apres();
  status(TR(avant ? 'cl.st.add' : 'cl.st.addFront', { name: nom(L) }), true);
  if (type === 'draw') LIENS.dessinDebut(L.id);
}

/** The inline name box of a row: Enter or leaving accepts, Escape cancels. */
function renommer(id: string): void {
  const L = calque(id);
  const ligne = CL.liste?.querySelector<HTMLElement>(`.cl-ligne[data-id="${CSS.escape(id)}"]`);
  const place = ligne?.querySelector<HTMLElement>('.cl-nom');
  if (!L || !place) return;
  const champ = el('input', 'cl-nom-champ');
  champ.type = 'text';
  champ.maxLength = NOM_MAX;
  champ.value = nom(L);
  champ.spellcheck = false;
  champ.setAttribute('aria-label', TR('cl.m.rename'));
  let fini = false;
  const finir = (garder: boolean) => {
    if (fini) return;
    fini = true;
    if (garder) {
      const avant = L['name'];
      renommerCalque(L, champ.value, TL(typeCalque(L.type)?.lab ?? L.type));
      if (L['name'] !== avant) {
        apres();
        return;
      }
    }
    LIENS.rendreCalques();
  };
  champ.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      finir(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      finir(false);
    }
  });
  champ.addEventListener('blur', () => finir(true));
  for (const t of ['pointerdown', 'click', 'dblclick'] as const) champ.addEventListener(t, (e) => e.stopPropagation());
  place.replaceWith(champ);
  champ.focus();
  champ.select();
}

// ---- the add menu ----

/** A one-layer creation on a solid #05070b background, for a type's thumbnail. */
export function creationType(type: string): Creation {
  const L = cvLayer(type, type === 'draw' ? { strokes: [traitCoeur()] } : {});
  const layers = type === 'clone' ? [L, cvLayer('ring')] : [L];
  return { id: `type${type}`, name: type, bg: { ...BG_DEF, mode: 'solid', c1: '#05070b', c2: '#05070b' }, fx: { ...FX_DEF }, layers };
}

function couleurIcone(): string {
  return getComputedStyle(document.documentElement).getPropertyValue('--text').trim() || '#d8dee9';
}

function iconeType(type: string, couleur: string): HTMLCanvasElement {
  const s = 18;
  const dpr = Math.min(2, globalThis.devicePixelRatio || 1);
  const cv = el('canvas', 'cl-ico');
  cv.width = cv.height = Math.round(s * dpr);
  const ctx = cv.getContext('2d');
  if (ctx) {
    ctx.scale(dpr, dpr);
    ctx.lineWidth = 1.5;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    try {
      dessinCalque(type)?.ico(ctx, s, couleur);
    } catch (e) {
      console.warn('[Ulma] icône :', type, e);
    }
  }
  return cv;
}

/** The add menu (`layerAddMenu`): the families as headings, each type with its icon, label and thumbnail; a search field. */
export function layerAddMenu(ancre: HTMLElement, avant: string | null = null): void {
  if (!courante()) return;
  const items: ItemMenu[] = [];
  const vignettes: TacheVignette[] = [];
  const couleur = couleurIcone();
  for (const f of FAMILLES_CALQUES) {
    items.push({ sep: TL(f.lab) });
    for (const type of f.types) {
      const d = typeCalque(type);
      if (!d) continue;
      const b = el('button', 'mitem cl-type');
      b.type = 'button';
      b.setAttribute('role', 'menuitem');
      b.dataset['type'] = type;
      const img = el('img', 'cl-vign');
      img.alt = '';
      // The player's visualisations have no thumbnail.
      if (type !== 'ulma') vignettes.push({ img, crea: creationType(type), cle: `type:${type}` });
      else img.classList.add('vide');
      const tete = el('span', 'cl-type-tete');
      tete.append(iconeType(type, couleur), el('span', 'mlab', TL(d.lab)));
      b.append(img, tete);
      b.addEventListener('click', () => {
        closeGripMenu();
        layerAdd(type, avant);
      });
      items.push({ node: b });
    }
  }
  openGripMenu(ancre, items, `cl-ajout ${innerWidth >= 1000 ? 'cl-col3' : 'cl-col2'}`, { search: TR('cl.search') });
  thumbsLater(vignettes);
}

/** The row's context menu (`layerMenu`). */
export function layerMenu(ancre: HTMLElement, id: string): void {
  const L = calque(id);
  if (!L) return;
  const items: ItemMenu[] = [
    { lab: TR('cl.m.rename'), act: () => renommer(id) },
    { lab: TR('cl.m.dup'), act: () => dupliquer(id) },
    { lab: TR('cl.m.copy'), act: () => copier(id) },
  ];
  const clip = CL.clip;
  if (clip) items.push({ lab: TR('cl.m.paste', { name: nom(clip) }), act: coller });
  items.push(
    { lab: TR(L['solo'] === true ? 'cl.m.soloOff' : 'cl.m.solo'), act: () => solo(id) },
    { lab: TR('cl.m.random'), act: () => LIENS.desCalque(id) },
    { sep: TR('cl.m.addH') },
    { lab: TR('cl.m.other'), act: () => layerAddMenu(ancre, id) },
    { sep: '' },
    { lab: TR('cl.m.del'), act: () => supprimer(id) },
  );
  openGripMenu(ancre, items, 'cl-menu');
}

// ---- reordering ----

/**
 * Swallows the next `type` event (the click that follows a drag's release, in the same task;
 * the context menu that follows a right button pressed during a drag), for `ms` at most.
 */
function avaler(type: 'click' | 'contextmenu', ms: number): void {
  const manger = (e: Event) => {
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  addEventListener(type, manger, { capture: true, once: true });
  setTimeout(() => removeEventListener(type, manger, { capture: true }), ms);
}

/** Reorders by dragging a row (`layerDrag`): by its grip, or by the row itself off its buttons. */
function layerDrag(e: PointerEvent, ligne: HTMLElement, id: string): void {
  const liste = CL.liste;
  if (e.button !== 0 || !liste || SG.gest) return;
  const t = e.target instanceof Element ? e.target : null;
  if (!t?.closest('.cl-grip') && t?.closest('button, input, textarea, select')) return;
  const x0 = e.clientX;
  const y0 = e.clientY;
  let y = y0;
  let leve = false;
  let cible = 0;
  let marque: HTMLElement | null = null;
  let image = 0;
  let avant = 0;
  capturer(ligne, e.pointerId);
  CL.tenu = true;

  const autres = (): HTMLElement[] => [...liste.querySelectorAll<HTMLElement>('.cl-ligne[data-id]:not(.cl-fond)')].filter((r) => r !== ligne);
  const placer = () => {
    const rows = autres();
    cible = cibleOrdre(
      rows.map((r) => {
        const b = r.getBoundingClientRect();
        return b.top + b.height / 2;
      }),
      y,
    );
    const lr = liste.getBoundingClientRect();
    const ref = rows[cible];
    const bord = ref ? ref.getBoundingClientRect().top : (rows[rows.length - 1] ?? ligne).getBoundingClientRect().bottom;
    if (marque) marque.style.top = `${bord - lr.top + liste.scrollTop - 1}px`;
  };
  const defiler = (now: number) => {
    image = 0;
    const r = liste.getBoundingClientRect();
    const haut = y - r.top;
    const bas = r.bottom - y;
    const v = haut < bas ? -vitesseDefilement(Math.max(0, haut)) : vitesseDefilement(Math.max(0, bas));
    if (v === 0) {
      avant = 0;
      return;
    }
    const dt = avant ? Math.min(0.1, (now - avant) / 1000) : 1 / 60;
    avant = now;
    liste.scrollTop += v * dt;
    placer();
    image = requestAnimationFrame(defiler);
  };
  const finir = () => {
    ligne.removeEventListener('pointermove', bouger);
    ligne.removeEventListener('pointerup', lacher);
    ligne.removeEventListener('pointercancel', perdu);
    ligne.removeEventListener('lostpointercapture', perdu);
    removeEventListener('keydown', touche, true);
    removeEventListener('contextmenu', menu, true);
    if (image) cancelAnimationFrame(image);
    marque?.remove();
    ligne.classList.remove('leve');
    document.documentElement.classList.remove('cl-glisse');
    if (leve) SG.gest = false;
    CL.tenu = false;
    if (CL.enAttente) {
      CL.enAttente = false;
      renderLayers();
    }
  };
  const annuler = () => {
    const etait = leve;
    finir();
    if (etait) {
      status(TR('cl.st.order'), true);
      avaler('click', 0);
    }
  };
  function bouger(ev: PointerEvent): void {
    if (ev.buttons & 2) {
      avaler('contextmenu', 1000);
      annuler();
      return;
    }
    y = ev.clientY;
    if (!leve) {
      if (Math.abs(ev.clientX - x0) < SEUIL_GLISSER && Math.abs(ev.clientY - y0) < SEUIL_GLISSER) return;
      leve = true;
      SG.gest = true;
      ligne.classList.add('leve');
      document.documentElement.classList.add('cl-glisse');
      marque = el('div', 'cl-marque');
      liste!.append(marque);
    }
    placer();
    if (!image) image = requestAnimationFrame(defiler);
  }
  function lacher(): void {
    const etait = leve;
    finir();
    if (!etait) return;
    avaler('click', 0);
    const c = courante();
    const de = c ? c.layers.findIndex((l) => l.id === id) : -1;
    if (c && deplacerCalque(c, de, cible)) apres();
    else LIENS.rendreCalques();
  }
  function perdu(): void {
    finir();
  }
  function touche(ev: KeyboardEvent): void {
    if (ev.key !== 'Escape' || !leve) return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    annuler();
  }
  function menu(ev: Event): void {
    if (!leve) return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    annuler();
  }
  ligne.addEventListener('pointermove', bouger);
  ligne.addEventListener('pointerup', lacher);
  ligne.addEventListener('pointercancel', perdu);
  ligne.addEventListener('lostpointercapture', perdu);
  addEventListener('keydown', touche, true);
  addEventListener('contextmenu', menu, true);
}

/** Up and Down on a focused grip move the layer by one place; the focus stays on its grip. */
function gripClavier(e: KeyboardEvent, id: string): void {
  if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
  if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
  e.preventDefault();
  e.stopPropagation();
  const c = courante();
  if (!c) return;
  const i = c.layers.findIndex((l) => l.id === id);
  const j = i + (e.key === 'ArrowUp' ? -1 : 1);
  if (i < 0 || j < 0 || j >= c.layers.length) return;
  deplacerCalque(c, i, j);
  apres();
  CL.liste?.querySelector<HTMLElement>(`.cl-ligne[data-id="${CSS.escape(id)}"] .cl-grip`)?.focus();
}

// ---- the list ----

function bouton(classe: string, titre: string, ico: string, faire: (e: MouseEvent) => void): HTMLButtonElement {
  const b = el('button', `ib sm ${classe}`);
  b.type = 'button';
  b.title = titre;
  b.setAttribute('aria-label', titre);
  b.tabIndex = -1;
  b.append(icone(ico));
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    faire(e);
  });
  return b;
}

function ligneCalque(c: Creation, L: Calque, sel: string, couleur: string): HTMLElement {
  const id = L.id;
  const r = el('div', 'cl-ligne');
  r.setAttribute('role', 'option');
  r.dataset['id'] = id;
  r.title = TR('cl.row.t');
  const courant = id === sel;
  r.setAttribute('aria-selected', String(courant));
  r.tabIndex = courant ? 0 : -1;
  const cache = calqueCache(c, L);
  const estSolo = L['solo'] === true;
  r.classList.toggle('cache', cache);
  r.classList.toggle('solo', estSolo);
  r.classList.toggle('courant', courant);

  const grip = el('span', 'cl-grip');
  grip.tabIndex = 0;
  grip.setAttribute('role', 'button');
  grip.title = TR('cl.grip.t');
  grip.setAttribute('aria-label', TR('cl.grip.t'));
  grip.append(icone(ICONES.grip));
  grip.addEventListener('keydown', (e) => gripClavier(e, id));

  const montre = L['on'] !== false;
  const oeil = bouton(
    `cl-oeil${estSolo ? ' solo' : montre ? '' : ' ferme'}`,
    TR(montre ? 'cl.eye.hide' : 'cl.eye.show'),
    estSolo ? ICONES.solo : montre ? ICONES.oeil : ICONES.ferme,
    (e) => (e.altKey ? solo(id) : basculerVisible(id)),
  );
  oeil.setAttribute('aria-pressed', String(!montre));

  const tags = tagsCalque(L, TL).join(' · ');
  r.append(grip, oeil, iconeType(L.type, couleur), el('span', 'cl-nom', nom(L)), el('span', 'cl-tags', tags));
  r.append(
    bouton('cl-dup', TR('cl.dup.t'), ICONES.dup, () => dupliquer(id)),
    bouton('cl-del', TR('cl.del.t'), ICONES.del, () => supprimer(id)),
  );
  r.addEventListener('pointerdown', (e) => layerDrag(e, r, id));
  r.addEventListener('click', () => choisirCalque(id));
  r.addEventListener('dblclick', (e) => {
    if (e.target instanceof Element && e.target.closest('button')) return;
    renommer(id);
  });
  r.addEventListener('keydown', (e) => {
    if (e.target !== r || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    choisirCalque(id);
  });
  r.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    if (LIENS.at?.ST.sel !== id) choisirCalque(id);
    const ancre = CL.liste?.querySelector<HTMLElement>(`.cl-ligne[data-id="${CSS.escape(id)}"]`) ?? r;
    layerMenu(ancre, id);
  });
  return r;
}

function ligneFond(sel: string): HTMLElement {
  const r = el('div', 'cl-ligne cl-fond');
  r.setAttribute('role', 'option');
  r.dataset['id'] = 'bg';
  const courant = sel === 'bg';
  r.setAttribute('aria-selected', String(courant));
  r.tabIndex = courant ? 0 : -1;
  r.classList.toggle('courant', courant);
  r.append(el('span', 'cl-nom', TR('cl.bg')));
  r.addEventListener('click', () => choisirCalque('bg'));
  r.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    choisirCalque('bg');
  });
  return r;
}

/** Draws the layer list (`renderLayers`). */
export function renderLayers(): void {
  const liste = CL.liste;
  // A name being typed in a row keeps its box until it is accepted or cancelled.
  if (!liste || liste.querySelector('.cl-nom-champ:focus')) return;
  if (CL.tenu) {
    CL.enAttente = true;
    return;
  }
  const at = LIENS.at;
  const c = courante();
  const sel = at?.ST.sel ?? 'bg';
  const focus = document.activeElement;
  const avaitFocus = focus instanceof HTMLElement && liste.contains(focus) && !(focus instanceof HTMLInputElement);
  const couleur = couleurIcone();
  const rows = c ? [...c.layers.map((L) => ligneCalque(c, L, sel, couleur)), ligneFond(sel)] : [];
  const marque = liste.querySelector('.cl-marque');
  liste.replaceChildren(...rows, ...(marque ? [marque] : []));
  if (CL.ajouter) CL.ajouter.disabled = !c;
  if (avaitFocus) liste.querySelector<HTMLElement>('.cl-ligne[aria-selected="true"]')?.focus();
  majBarre();
}

/** Builds the panel's heading button and list in `p` (the panel) under `tete` (its heading). */
export function installerCalques(p: HTMLElement, tete: HTMLElement): void {
  const ajouter = el('button', 'btn sm cl-ajouter');
  ajouter.type = 'button';
  ajouter.title = TR('cl.add.t');
  ajouter.dataset['i18nTitle'] = 'cl.add.t';
  const lab = el('span', '', TR('cl.add'));
  lab.dataset['i18n'] = 'cl.add';
  ajouter.append(icone(ICONES.plus), lab);
  ajouter.addEventListener('click', () => layerAddMenu(ajouter));
  tete.append(ajouter);
  const liste = el('div', 'defile cl-liste');
  liste.id = 'layList';
  liste.setAttribute('role', 'listbox');
  liste.setAttribute('aria-label', TR('cl.list'));
  liste.dataset['i18nAria'] = 'cl.list';
  p.append(liste);
  CL.liste = liste;
  CL.ajouter = ajouter;
  LIENS.rendreCalques = renderLayers;
  busCadre.sur('langue', renderLayers);
}

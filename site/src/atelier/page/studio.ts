// The Atelier tab's creations: the panel "Mes créations" (the list and its
// buttons: new, duplicate, share, import, delete) and the preview of the edited
// creation. The collection itself (creations.ts) owns the list; this side gives
// it the storage, the status line, the timers and the player, and draws.
// The preview runs only while the tab is shown and the window visible.

import {
  $,
  ajouterPanneauAtelier,
  bulleBouton,
  busCadre,
  cfg,
  copierPressePapier,
  ecrireStockage,
  el,
  openGripMenu,
  SG,
  status,
  store,
  TR,
  type CleTexte,
} from '../../cadre/index.ts';
import { audio } from '../../lecture/index.ts';
import { chargerCreations, creerAtelier, CV_TPL, entreesRegistre, IMAGES_IMPORT, type Atelier, type Creation, type Reencodeur } from '../commun/index.ts';
import { installerGenerateurs, modeleCree } from './generateurs.ts';
import { inscrireCreations, lecteurCreations } from './lecteur.ts';
import { bouton } from './icones.ts';
import { LIENS } from './liens.ts';
import { ancreBulle, fermerBulle, ouvrirBulle } from './bulle.ts';
import { focusNom, installerBarre, majBarre } from './barre.ts';
import { installerCalques } from './calques.ts';
import { installerDessin, majApercu } from './dessin.ts';
import { installerRaccourcis } from './raccourcis.ts';
import { boutonExport } from '../export/index.ts';
import { cacheCadre, cvRenderFit, cvState, pasCrea, sonDuLecteur, thumbsLater, type EtatRendu, type TacheVignette } from '../rendu/index.ts';
import { lectureParImage, pasLecteurAttendu, trameLecteur } from '../../visualisations/index.ts';
import { boiteApercu, choisirFormat, formatCourant, installerFormats } from './formats.ts';
import { installerOnglet } from './onglet.ts';
import { installerReglages, suivreReglages } from './reglages.ts';
import { demoMontre, installerTemoins, temoins } from './temoins.ts';

/** Largest side of an imported image once re-encoded, px. */
const IMAGE_COTE_MAX = 640;

/**
 * An imported image drawn through a canvas and written again as PNG: only a PNG, JPEG
 * or GIF data URL is read; whatever else it held is not kept.
 */
export const reencoder: Reencodeur = (url) =>
  new Promise((fin) => {
    const m = /^data:image\/([a-z]+);base64,/.exec(url);
    if (!m || !(IMAGES_IMPORT as readonly string[]).includes(m[1]!)) return fin(null);
    const img = new Image();
    img.onload = () => {
      const k = Math.min(1, IMAGE_COTE_MAX / Math.max(img.naturalWidth, img.naturalHeight, 1));
      const cv = Object.assign(document.createElement('canvas'), {
        width: Math.max(1, Math.round(img.naturalWidth * k)),
        height: Math.max(1, Math.round(img.naturalHeight * k)),
      });
      const c = cv.getContext('2d');
      if (!c || !img.naturalWidth) return fin(null);
      c.drawImage(img, 0, 0, cv.width, cv.height);
      try {
        fin(cv.toDataURL('image/png'));
      } catch {
        fin(null);
      }
    };
    img.onerror = () => fin(null);
    img.src = url;
  });

const ICONES = {
  dup: 'M9 9h10v11H9zM15 9V4H5v11h4',
  share: 'M18 8a3 3 0 1 0-2.8-4M6 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM18 22a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM8.6 13.5l6.8 4M15.4 6.5l-6.8 4',
  imp: 'M12 4v11M7 10l5 5 5-5M5 20h14',
  del: 'M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13',
};

/** The Atelier's page state: the collection, the panels' elements, the preview's render state and frame request. */
const P = {
  at: null as Atelier | null,
  liste: null as HTMLElement | null,
  vide: null as HTMLElement | null,
  cv: null as HTMLCanvasElement | null,
  boutons: {} as Record<'dup' | 'share' | 'imp' | 'del', HTMLButtonElement>,
  etat: cvState() as EtatRendu,
  etatDe: '',
  cache: cacheCadre(),
  /** The preview's next frame (or the task that asks for it): 0 for none. */
  image: 0,
  dpr: 1,
};

const courante = (): Creation | null => P.at?.courante() ?? null;

/** The creations' list, the name over the preview, the buttons' states. */
function rendre(): void {
  const at = P.at;
  if (!at || !P.liste) return;
  const { ST } = at;
  const vignettes: TacheVignette[] = [];
  const items = ST.crea.map((c) => {
    const e = el('div', 'cr-entree');
    e.setAttribute('role', 'option');
    e.tabIndex = c.id === ST.cur ? 0 : -1;
    e.dataset['id'] = c.id;
    e.title = TR('cr.item.t');
    e.setAttribute('aria-selected', String(c.id === ST.cur));
    const img = el('img', 'cr-vign');
    img.alt = '';
    // Any change gives a new key: the length of its text and its undo index.
    vignettes.push({ img, crea: c, cle: `c:${c.id}:${JSON.stringify(c).length}:${ST.hist.get(c.id)?.i ?? -1}` });
    e.append(img, el('span', 'cr-nom', c.name));
    if (cfg.viz === `u:${c.id}`) e.append(el('span', 'cr-lecteur', TR('cr.inPlayer')));
    e.addEventListener('click', () => ouvrir(c.id));
    e.addEventListener('dblclick', () => focusNom());
    e.addEventListener('contextmenu', (ev) => {
      ev.preventDefault();
      if (ST.cur !== c.id) ouvrir(c.id);
      menuCreation(c.id);
    });
    e.addEventListener('keydown', (ev) => {
      if (ev.key !== 'Enter' && ev.key !== ' ') return;
      ev.preventDefault();
      ouvrir(c.id);
    });
    return e;
  });
  P.liste.replaceChildren(...items);
  // Only while the list shows: the player's tab computes no thumbnail (entering the tab draws the list again).
  if (SG.making) thumbsLater(vignettes);
  LIENS.rendreCalques();
  LIENS.rendreReglages();
  const c = courante();
  if (P.vide) P.vide.hidden = !!c;
  for (const k of ['dup', 'share', 'del'] as const) P.boutons[k].disabled = !c;
  const armee = !!c && ST.armee?.id === c.id;
  const del = P.boutons.del;
  del.classList.toggle('armee', armee);
  del.title = armee && c ? TR('cr.del.t', { name: c.name }) : TR('cr.del.b');
  majBarre();
  majApercu();
  relancer();
}

/** The context menu of a creations list entry (the entry is selected first). */
function menuCreation(id: string): void {
  const ancre = P.liste?.querySelector<HTMLElement>(`[data-id="${CSS.escape(id)}"]`);
  if (!ancre) return;
  openGripMenu(ancre, [
    { lab: TR('cr.m.rename'), act: focusNom },
    {
      lab: TR('cr.m.dup'),
      act: () => {
        P.at?.dupliquer(id);
        rendre();
      },
    },
    { lab: TR('cr.m.share'), act: () => void partager() },
    { lab: TR('cr.m.use'), act: () => LIENS.utiliser() },
    { sep: '' },
    {
      lab: TR('cr.m.del'),
      act: () => {
        P.at?.supprimer(id, true);
        rendre();
      },
    },
  ]);
}

function ouvrir(id: string): void {
  P.at?.selectionner(id, 'bg');
  rendre();
  P.liste?.querySelector<HTMLElement>(`[data-id="${CSS.escape(id)}"]`)?.focus();
}

// ---- the preview ----

/** The preview is on screen: the Atelier's tab shows, the window is visible and the canvas laid out. */
function apercuMontre(): boolean {
  const cv = P.cv;
  return SG.making && !document.hidden && !!cv && cv.isConnected && cv.getClientRects().length > 0;
}

/** `studioResize` on the preview's area: the canvas is the format's box, centred, in pixels of the ratio. */
function dimensionner(): void {
  const cv = P.cv;
  if (!cv?.parentElement) return;
  const r = cv.parentElement.getBoundingClientRect();
  const b = boiteApercu(r.width, r.height);
  P.dpr = b.dpr;
  Object.assign(cv.style, { left: `${b.x}px`, top: `${b.y}px`, width: `${b.w}px`, height: `${b.h}px` });
  if (cv.width !== b.pw) cv.width = b.pw;
  if (cv.height !== b.ph) cv.height = b.ph;
}

/** Paints one frame; false when there is no creation (the canvas is then filled once). */
function peindre(now: number): boolean {
  const cv = P.cv;
  const c = courante();
  const ctx = cv?.getContext('2d');
  if (!cv || !ctx) return false;
  if (!c) {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
    ctx.fillStyle = '#05070b';
    ctx.fillRect(0, 0, cv.width, cv.height);
    demoMontre(false);
    return false;
  }
  // Another creation is edited (or another format): a fresh render state.
  if (P.etatDe !== c.id) {
    P.etat = cvState();
    P.cache = cacheCadre();
    P.etatDe = c.id;
  }
  const live = lecteurJoue() && trameLecteur.live;
  const F = pasCrea(c, live, now, live ? sonDuLecteur(audio.currentTime || 0, Number.isFinite(audio.duration) ? audio.duration : 0) : null, true);
  cvRenderFit(ctx, cv.width, cv.height, c, F, P.etat, P.dpr, P.cache);
  temoins(now, F.kick, F.per, live);
  suivreReglages(F);
  return true;
}

/** A track plays. */
const lecteurJoue = (): boolean => !audio.paused && !audio.ended;

/**
 * One step of the preview per display frame while it shows, after the player's step of
 * the same frame (which reads that frame's analysis): when that step is due but has not
 * run yet, this frame is given up and the next one asked for after it.
 */
function studioLoop(now: number): void {
  P.image = 0;
  const montre = apercuMontre();
  // While the preview shows, the player's loop steps at every frame (it reads the analysis the preview draws from).
  lectureParImage(montre && !!courante());
  if (!montre) return;
  if (pasLecteurAttendu(now)) {
    P.image = window.setTimeout(() => {
      P.image = apercuMontre() ? requestAnimationFrame(studioLoop) : 0;
      // Gone from the screen meanwhile: the player's loop goes back to its own pace.
      if (!P.image) lectureParImage(false);
    }, 0);
    return;
  }
  let encore = true;
  try {
    encore = peindre(now);
  } catch (e) {
    console.warn('[Ulma] aperçu :', e);
  }
  if (encore) P.image = requestAnimationFrame(studioLoop);
  else lectureParImage(false);
}

/** Starts the preview's frames when it shows and none is asked for yet. */
function relancer(): void {
  if (!P.image && apercuMontre()) P.image = requestAnimationFrame(studioLoop);
}

// ---- bubbles: the share code when the clipboard refuses it, the import field ----

async function partager(): Promise<void> {
  const c = courante();
  const r = c && P.at?.partager(c.id);
  if (!r) return;
  if (await copierPressePapier(r.code)) {
    status(r.message, true);
    return;
  }
  const champ = el('textarea', 'cr-code');
  champ.readOnly = true;
  champ.value = r.code;
  ouvrirBulle(P.boutons.share, [el('div', 'cr-bulle-h', TR('cr.share.h')), el('div', 'cr-bulle-d', TR('cr.share.d')), champ]);
  champ.focus();
  champ.select();
}

function importer(): void {
  const champ = el('input', 'cr-champ');
  champ.type = 'text';
  champ.placeholder = TR('cr.imp.ph');
  champ.setAttribute('aria-label', TR('cr.imp.ph'));
  champ.spellcheck = false;
  const ok = el('button', 'btn primary', TR('cr.imp.btn'));
  ok.type = 'button';
  const message = el('div', 'cr-bulle-err');
  message.setAttribute('role', 'alert');
  message.hidden = true;
  const lancer = async () => {
    const at = P.at;
    if (!at) return;
    const r = await at.importer(champ.value, reencoder);
    if (r.ok) {
      fermerBulle();
      rendre();
      return;
    }
    message.textContent = r.message;
    message.hidden = false;
    champ.focus();
  };
  ok.addEventListener('click', () => void lancer());
  champ.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void lancer();
    }
  });
  const ligne = el('div', 'cr-bulle-ligne');
  ligne.append(champ, ok);
  ouvrirBulle(P.boutons.imp, [ligne, message]);
  champ.focus();
}

// ---- set-up ----

/** The layout grips' tooltips, by panel. */
const GRIPS: Record<string, CleTexte> = { lib: 'pg.lib', prev: 'pg.prev', layers: 'pg.layers', props: 'pg.props' };

function panneau(k: string, titre: CleTexte): { p: HTMLElement; tete: HTMLElement } {
  const p = el('section');
  const tete = el('div', 'pane-h');
  const t = el('span', 'cr-titre', TR(titre));
  t.dataset['i18n'] = titre;
  tete.append(t);
  p.append(tete);
  $('#studio')?.append(p);
  ajouterPanneauAtelier(k, p);
  // The layout grip says which panel it moves.
  const g = tete.querySelector<HTMLElement>('.grip');
  const cle = GRIPS[k];
  if (g && cle) {
    g.dataset['i18nTitle'] = cle;
    g.title = TR(cle);
  }
  return { p, tete };
}

function dire(message: string, action?: { lab: string; titre: string; faire: () => void }): void {
  status(message, true);
  if (!action) return;
  const b = el('button', 'btn sm', action.lab);
  b.type = 'button';
  b.title = action.titre;
  b.addEventListener('click', () => {
    action.faire();
    rendre();
  });
  bulleBouton(b);
}

export function installerStudio(): void {
  const sansNom = TR('cr.untitled');
  const liste = chargerCreations(store.get<unknown>('creations', []), sansNom);
  const trouver = (id: string): Creation | null => P.at?.ST.crea.find((c) => c.id === id) ?? null;
  P.at = creerAtelier(
    {
      tr: (cle, v) => TR(cle as CleTexte, v),
      ecrire: (l) => ecrireStockage('creations', l),
      dire,
      plusTard: (f, ms) => {
        const t = window.setTimeout(() => {
          f();
          rendre();
        }, ms);
        return () => window.clearTimeout(t);
      },
      registre: (entrees) => inscrireCreations(entrees, trouver),
      redessiner: rendre,
      lecteur: lecteurCreations,
    },
    liste,
  );
  if (liste[0]) P.at.selectionner(liste[0].id);
  // Every change keeps the toolbar's undo and redo buttons up to date.
  const changer = P.at.changer;
  P.at.changer = (hist?: boolean) => {
    changer(hist);
    majBarre();
  };
  LIENS.at = P.at;
  LIENS.apercu = () => P.cv;
  LIENS.rendre = rendre;
  LIENS.nouveauRendu = () => {
    P.etatDe = '';
  };
  inscrireCreations(entreesRegistre(liste, sansNom), trouver);
  installerGenerateurs();

  const lib = panneau('lib', 'pnl.t.lib');
  P.liste = el('div', 'defile cr-liste');
  P.liste.id = 'libList';
  P.liste.setAttribute('role', 'listbox');
  P.liste.setAttribute('aria-label', TR('pnl.t.lib'));
  const pied = el('div', 'cr-pied');
  const nouvelle = bouton('btn sm cr-nouvelle', 'cr.new', null, 'cr.new');
  nouvelle.setAttribute('aria-haspopup', 'menu');
  nouvelle.addEventListener('click', () => LIENS.modeles(nouvelle));
  P.boutons = {
    dup: bouton('ib sm', 'cr.dup.t', ICONES.dup),
    share: bouton('ib sm', 'cr.share.t', ICONES.share),
    imp: bouton('ib sm', 'cr.imp.t', ICONES.imp),
    del: bouton('ib sm cr-suppr', 'cr.del.b', ICONES.del),
  };
  P.boutons.dup.addEventListener('click', () => {
    const c = courante();
    if (c) P.at?.dupliquer(c.id);
    rendre();
  });
  P.boutons.share.addEventListener('click', () => void partager());
  P.boutons.imp.addEventListener('click', () => (ancreBulle() === P.boutons.imp ? fermerBulle() : importer()));
  P.boutons.del.addEventListener('click', () => {
    const c = courante();
    if (c) P.at?.supprimer(c.id);
    rendre();
  });
  pied.append(nouvelle, P.boutons.dup, P.boutons.share, P.boutons.imp, P.boutons.del);
  lib.p.append(P.liste, pied);

  const prev = panneau('prev', 'pnl.t.prev');
  const zone = el('div', 'cr-apercu');
  P.cv = el('canvas');
  P.cv.id = 'crPrev';
  P.vide = el('div', 'cr-vide');
  const [vh, vd] = [el('strong', '', TR('cr.empty.h')), el('span', '', TR('cr.empty.d'))];
  vh.dataset['i18n'] = 'cr.empty.h';
  vd.dataset['i18n'] = 'cr.empty.d';
  P.vide.append(vh, vd);
  zone.append(P.cv, P.vide);
  prev.p.append(zone);
  // The export's format follows the preview's (vertical, square) unless one is chosen.
  installerBarre(prev.tete, zone, [boutonExport(courante, formatCourant)]);
  installerDessin(zone);
  // The hit indicator and the demonstration badge the toolbar built, moved by the loop.
  installerTemoins(zone);

  const couches = panneau('layers', 'pnl.t.layers');
  installerCalques(couches.p, couches.tete);
  installerRaccourcis();
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(dimensionner).observe(zone);
  installerFormats(dimensionner);

  const props = panneau('props', 'pnl.t.props');
  installerReglages(props.p, props.tete);
  installerOnglet(fermerBulle);

  busCadre.sur('dispositionRendue', () => {
    // Opening the tab with no creation makes one, silently.
    if (SG.making && P.at && P.at.ST.crea.length === 0) P.at.nouvelle(modeleCree(CV_TPL[0]!), true);
    if (SG.making) rendre();
    else {
      fermerBulle();
      LIENS.dessinFin(true);
      lectureParImage(false);
    }
    dimensionner();
    relancer();
  });
  busCadre.sur('langue', rendre);
  busCadre.sur('reglage', ({ cle }) => {
    if (cle === 'viz') rendre();
  });
  document.addEventListener('visibilitychange', () => {
    // A hidden window has no display frames: the player's loop goes back to its own pace.
    if (document.hidden) lectureParImage(false);
    relancer();
  });
  rendre();
  installerEssais();
}

declare global {
  /** What the end-to-end tests read of the Atelier (through execute-script), and the format they choose. */
  var __ulmaAtelier:
    { etat: () => Record<string, unknown>; format: (k: string) => void; selection: (sel: string) => void; voirEnGrand: () => void } | undefined;
}

/**
 * The preview's pixels, for the end-to-end tests: the count of lit pixels (any channel
 * above 24), their mean colour, the pixels where red, green or blue clearly dominates,
 * a 16 × 9 grid of mean brightness, and a hash of all the pixels.
 */
function pixelsApercu(): { n: number; rgb: number[]; rouge: number; vert: number; bleu: number; grille: number[]; empreinte: string } | null {
  const cv = P.cv;
  const d = cv?.getContext('2d')?.getImageData(0, 0, cv.width, cv.height);
  if (!cv || !d) return null;
  let n = 0;
  const nette = [0, 0, 0];
  const rgb = new Float64Array(3);
  const grille = new Float64Array(16 * 9);
  const compte = new Float64Array(16 * 9);
  for (let y = 0; y < d.height; y++)
    for (let x = 0; x < d.width; x++) {
      const i = (y * d.width + x) * 4;
      const [r, g, b] = [d.data[i]!, d.data[i + 1]!, d.data[i + 2]!];
      const k = Math.floor((y * 9) / d.height) * 16 + Math.floor((x * 16) / d.width);
      grille[k] = grille[k]! + (r + g + b) / 3;
      compte[k] = compte[k]! + 1;
      if (Math.max(r, g, b) > 24) {
        n++;
        rgb[0] = rgb[0]! + r;
        rgb[1] = rgb[1]! + g;
        rgb[2] = rgb[2]! + b;
        const v = [r, g, b];
        for (let j = 0; j < 3; j++) if (v[j]! > 100 && v.every((o, q) => q === j || v[j]! > 2 * o)) nette[j] = nette[j]! + 1;
      }
    }
  let empreinte = 0x811c9dc5;
  for (let i = 0; i < d.data.length; i++) empreinte = Math.imul(empreinte ^ d.data[i]!, 0x01000193) >>> 0;
  const [rouge, vert, bleu] = nette as [number, number, number];
  return {
    n,
    rouge,
    vert,
    bleu,
    empreinte: empreinte.toString(16),
    rgb: [...rgb].map((v) => (n ? v / n : 0)),
    grille: [...grille].map((v, k) => v / Math.max(1, compte[k]!)),
  };
}

/** The preview canvas's box inside its area (CSS px) and its pixels. */
function boiteCanvas(): { x: number; y: number; w: number; h: number; aw: number; ah: number; pw: number; ph: number } | null {
  const cv = P.cv;
  const z = cv?.parentElement?.getBoundingClientRect();
  const r = cv?.getBoundingClientRect();
  if (!cv || !z || !r) return null;
  return { x: r.left - z.left, y: r.top - z.top, w: r.width, h: r.height, aw: z.width, ah: z.height, pw: cv.width, ph: cv.height };
}

function installerEssais(): void {
  globalThis.__ulmaAtelier = {
    etat: () => ({
      creations: P.at?.ST.crea.map((c) => ({ id: c.id, name: c.name, layers: c.layers.length })) ?? [],
      cur: P.at?.ST.cur ?? null,
      sel: P.at?.ST.sel ?? null,
      dessin: LIENS.dessinEnCours(),
      creation: courante() ? (JSON.parse(JSON.stringify(courante())) as unknown) : null,
      anime: P.image !== 0,
      apercu: pixelsApercu(),
      format: formatCourant(),
      boite: boiteCanvas(),
    }),
    format: choisirFormat,
    voirEnGrand: () => LIENS.voirEnGrand(),
    selection: (sel) => {
      if (!P.at) return;
      P.at.ST.sel = sel;
      rendre();
    },
  };
}

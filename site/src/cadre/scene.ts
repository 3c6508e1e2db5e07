// What the player shows around its panels: where the track title sits and
// its scale, the list and tree zooms, stage mode with the window's full
// screen (the page's own as fallback), and the remembered window size.

import { busCadre } from './evenements.ts';
import { crans, LZ_STEPS, pas, lireBorne } from './commun/gouttieres.ts';
import { $, root } from './etat.ts';
import { dansChamp, SG } from './geste.ts';
import { fmtPct, TR } from './langues.ts';
import { applyTitle, titleZoom } from './disposition/rendu.ts';
import { applyNp, renderNpSet } from './nom.ts';
import { closeGripMenu } from './menu.ts';
import { appel, NATIVE } from './pont.ts';
import { cfg, reglerCfg, saveCfg, store } from './reglages.ts';
import { bulleHide, status } from './statut.ts';

// List and tree zoom ----------------------------------------------------------------

export function applyList(): void {
  const z = lireBorne(cfg.listZoom, 0.5, 3);
  const table = $('#listTable');
  if (table) table.style.zoom = z === 1 ? '' : String(z);
  const align = ['left', 'center', 'right'].includes(cfg.listAlign) ? cfg.listAlign : 'left';
  table?.style.setProperty('--list-align', align);
  const pct = $('#lzPct');
  if (pct) pct.textContent = fmtPct(z * 100);
  for (const b of document.querySelectorAll<HTMLElement>('#lzBar [data-align]')) b.setAttribute('aria-pressed', String(b.dataset['align'] === align));
}

export function listZoom(d: number): void {
  reglerCfg('listZoom', pas(LZ_STEPS, lireBorne(cfg.listZoom, 0.5, 3), d));
  saveCfg();
  applyList();
  document.querySelector('#rows tr[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  status(TR('st.listZoom', { p: fmtPct(cfg.listZoom * 100) }), true);
}

function applyTree(): void {
  const z = lireBorne(cfg['treeZoom'], 0.5, 3);
  const t = $('#tree');
  if (t) t.style.zoom = z === 1 ? '' : String(z);
}

export function lqTreeZoom(d: number): void {
  reglerCfg('treeZoom', pas(LZ_STEPS, lireBorne(cfg['treeZoom'], 0.5, 3), d));
  saveCfg();
  applyTree();
  status(TR('st.treeZoom', { p: fmtPct((cfg['treeZoom'] as number) * 100) }), true);
}

function barreZoomListe(): void {
  const barre = $('#lzBar');
  if (!barre) return;
  const bouton = (texte: string, cle: string, f: () => void, align?: string) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'ib sm';
    b.textContent = texte;
    b.dataset['i18nAria'] = cle;
    b.dataset['i18nTitle'] = cle;
    if (align) b.dataset['align'] = align;
    b.addEventListener('click', f);
    return b;
  };
  const pct = $('#lzPct');
  barre.replaceChildren(
    bouton('−', 'lz.out', () => listZoom(-1)),
    pct ?? document.createElement('span'),
    bouton('+', 'lz.in', () => listZoom(1)),
    ...(['left', 'center', 'right'] as const).map((a) =>
      bouton(
        a === 'left' ? '⇤' : a === 'center' ? '↔' : '⇥',
        `lz.${a}`,
        () => {
          reglerCfg('listAlign', a);
          saveCfg();
          applyList();
        },
        a,
      ),
    ),
  );
  pct?.addEventListener('click', () => listZoom(0));
  barre.hidden = false;
}

// Stage mode ------------------------------------------------------------------------

let repos = 0;

function reveil(): void {
  root.classList.remove('repos');
  clearTimeout(repos);
  if (SG.stage) repos = window.setTimeout(() => root.classList.add('repos'), 2500);
}

/** Full screen of the window, or of the page when the back end cannot. */
export async function pleinEcran(on: boolean): Promise<void> {
  if (on === SG.plein) return;
  SG.plein = on;
  if (NATIVE) {
    try {
      const r = await appel('fenetre_plein_ecran', { plein: on });
      if (r === null || r === undefined || r === true) {
        SG.pleinPage = false;
        return;
      }
    } catch {
      // an older back end or an error: the page's own full screen
    }
  }
  pleinPage(on);
}

function pleinPage(on: boolean): void {
  SG.pleinPage = on;
  try {
    if (on) {
      document.documentElement.requestFullscreen?.().catch(() => {
        SG.pleinPage = false;
      });
    } else if (document.fullscreenElement) void document.exitFullscreen().catch(() => {});
  } catch {
    SG.pleinPage = false;
  }
}

/** Stage mode on, off, or toggled; `fenetre`: kept inside the window. */
export function toggleStage(on?: boolean, fenetre = false): void {
  const voulu = on ?? !SG.stage;
  if (voulu && SG.making) $('#tabPlay')?.click();
  if (voulu && !SG.stage) SG.sceneFenetre = fenetre;
  SG.stage = voulu;
  root.classList.toggle('stage', voulu);
  if (voulu) bulleHide();
  void pleinEcran(SG.stage && !SG.sceneFenetre);
  if (!voulu) {
    SG.sceneFenetre = false;
    if (SG.sceneAtelier) {
      SG.sceneAtelier = false;
      $('#tabMake')?.click();
    }
  }
  $('#stageBtn')?.setAttribute('aria-pressed', String(voulu));
  applyNp();
  closeGripMenu();
  const reglages = $('#settings');
  if (reglages) reglages.hidden = true;
  const menuViz = $('#vizMenu');
  if (menuViz) menuViz.hidden = true;
  reveil();
  requestAnimationFrame(() => dispatchEvent(new Event('ulma:lay')));
}

function touchesScene(e: KeyboardEvent): void {
  if (e.defaultPrevented || SG.gest) return;
  if (e.key === 'F11' && !e.ctrlKey && !e.altKey && !e.metaKey) {
    e.preventDefault();
    toggleStage(undefined, e.shiftKey && !SG.stage);
    return;
  }
  if (dansChamp(e.target) || e.ctrlKey || e.altKey || e.metaKey) return;
  const t = e.target;
  if (t instanceof HTMLElement && t.closest('#gripMenu, [role="dialog"]:not(#settings)')) return;
  if ((e.key === 'f' || e.key === 'F') && !e.repeat) {
    e.preventDefault();
    toggleStage(undefined, e.shiftKey && !SG.stage);
  } else if (e.key === 'Escape' && SG.stage) {
    e.preventDefault();
    toggleStage(false);
  }
}

// Window size ----------------------------------------------------------------------

interface Fenetre {
  w?: number;
  h?: number;
  max?: boolean;
}

async function tailleFenetre(): Promise<void> {
  if (!NATIVE) return;
  const f = store.get<Fenetre | null>('fenetre', null) ?? {};
  try {
    await appel('fenetre_taille', {
      largeur: typeof f.w === 'number' ? f.w : null,
      hauteur: typeof f.h === 'number' ? f.h : null,
      maximise: f.max === true,
    });
  } catch {
    // the window keeps the size the back end chose
  }
  const debut = performance.now();
  let attente = 0;
  addEventListener('resize', () => {
    if (performance.now() - debut < 1500) return;
    clearTimeout(attente);
    attente = window.setTimeout(() => {
      const max = innerWidth >= screen.availWidth - 24 && innerHeight >= screen.availHeight - 80;
      const avant = store.get<Fenetre | null>('fenetre', null) ?? {};
      store.set('fenetre', max ? { ...avant, max: true } : { w: innerWidth, h: innerHeight, max: false });
    }, 600);
  });
}

export function installerScene(): void {
  const bouton = $('#stageBtn');
  if (bouton) {
    bouton.hidden = false;
    // Four corners pushed out: our own drawing, the fonts of a desktop may lack the symbol.
    bouton.innerHTML = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5" /></svg>';
    bouton.dataset['i18nTitle'] = 'stage.t';
    bouton.dataset['i18nAria'] = 'stage.t';
    bouton.setAttribute('aria-pressed', 'false');
    bouton.addEventListener('click', (e) => toggleStage(undefined, e.shiftKey && !SG.stage));
  }
  document.addEventListener('keydown', touchesScene);
  document.addEventListener('pointermove', () => {
    if (SG.stage) reveil();
  });
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && SG.pleinPage) {
      SG.pleinPage = false;
      SG.plein = false;
      if (SG.stage) toggleStage(false);
    }
  });
  // Ctrl + wheel over the list or the tree, Ctrl + "+", "-", "0".
  let reste = 0;
  document.addEventListener(
    'wheel',
    (e) => {
      if (!e.ctrlKey) return;
      const t = e.target instanceof Element ? e.target : null;
      const arbre = t?.closest('#tree');
      const liste = t?.closest('#listWrap');
      const titre = t?.closest('#trkBox');
      if (!arbre && !liste && !titre) return;
      e.preventDefault();
      const c = crans(e.deltaY, e.deltaMode === 1, reste);
      reste = c.reste;
      if (c.n === 0) return;
      if (arbre) lqTreeZoom(Math.sign(c.n));
      else if (liste) listZoom(Math.sign(c.n));
      else titleZoom(Math.sign(c.n));
    },
    { passive: false },
  );
  document.addEventListener(
    'pointerdown',
    (e) => {
      SG.clicArbre = e.target instanceof Element && e.target.closest('#tree') !== null;
    },
    true,
  );
  document.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || dansChamp(e.target) || SG.gest) return;
    const d = e.key === '+' || e.key === '=' ? 1 : e.key === '-' || e.key === '_' ? -1 : e.key === '0' ? 0 : null;
    if (d === null) return;
    e.preventDefault();
    if (SG.clicArbre) lqTreeZoom(d);
    else listZoom(d);
  });
  barreZoomListe();
  applyTitle();
  applyList();
  applyTree();
  busCadre.sur('langue', applyList);
  busCadre.sur('reglagesRemis', (cles) => {
    if ((['titlePos', 'wid', 'titleScale', 'npShow'] as const).some((k) => cles.has(k))) applyTitle();
    if (cles.has('titlePos') || cles.has('npShow')) renderNpSet();
  });
  void tailleFenetre();
}

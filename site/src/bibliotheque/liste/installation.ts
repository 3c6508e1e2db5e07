// The list's header gestures (sort, widths, order, hidden columns), its zoom,
// and its set-up.

import { $, cfg, el, openGripMenu, reglerCfg, saveCfg, status, TR, traduireLibre } from '../../cadre/index.ts';
import { COL_IND, COL_MAX, colDef, colDeplacer, colMin, colOrdre, largeurTiree, zoomPas } from '../commun/colonnes.ts';
import { TAG_COLS, triSuivant } from '../commun/tri.ts';
import { recursifActif } from '../dossiers.ts';
import { SL } from '../etat.ts';
import { busBibliotheque } from '../evenements.ts';
import { rec } from '../modele.ts';
import { colsMaj, entete, fixees, largeurs } from './colonnes.ts';
import { lvOuTout, lvWindow, planifierFenetre, revealId } from './fenetre.ts';
import { sousDossier } from './lignes.ts';
import { refreshList } from './rendu.ts';
import { colsOff, colW, ENTETES, LV, table, wrap, zoomListe } from './vue.ts';

/** Applies the list zoom and keeps the selected row in view. */
export function appliquerZoom(): void {
  const z = zoomListe();
  const t = table();
  if (t) t.style.setProperty('zoom', String(z));
  const p = $('#lzPct');
  if (p) p.textContent = `${Math.round(z * 100)} %`;
}

export function listZoom(d: number): void {
  reglerCfg('listZoom', zoomPas(cfg['listZoom'], d));
  saveCfg();
  appliquerZoom();
  if (LV.on) lvWindow(true);
  if (SL.selId) revealId(SL.selId);
  status(TR('st.listZoom', { p: Math.round(zoomListe() * 100) }), true);
}

function figer(): void {
  if (fixees()) return;
  const w: Record<string, number> = { ...colW() };
  const z = zoomListe();
  for (const th of table()?.tHead?.querySelectorAll<HTMLElement>('th') ?? []) {
    const k = th.dataset['k']!;
    w[k] = Math.round((th.getBoundingClientRect().width / z - (k === 'name' ? COL_IND : 0)) * 10) / 10;
  }
  reglerCfg('colW', w);
  largeurs();
}

function ajuster(k: string): void {
  if (k === 'note') return poserLargeur(k, 104);
  const ctx = document.createElement('canvas').getContext('2d');
  const th = table()?.tHead?.querySelector<HTMLElement>(`th[data-k="${k}"]`);
  if (!ctx || !th) return;
  const mesure = (e: Element, texte: string) => {
    const s = getComputedStyle(e);
    ctx.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    const t = s.textTransform === 'uppercase' ? texte.toUpperCase() : texte;
    const esp = parseFloat(s.letterSpacing) || 0;
    return ctx.measureText(t).width + esp * t.length + (parseFloat(s.paddingLeft) || 0) + (parseFloat(s.paddingRight) || 0);
  };
  let m = mesure(th, `${traduireLibre(ENTETES[k] ?? k)} ▲`);
  for (const tr of SL.rowEls.values()) {
    const td = tr.querySelector(`.c-${k}`);
    if (!td) continue;
    const f = SL.files.get(tr.dataset['id'] ?? '');
    const texte = k === 'name' && f ? `${f.name}${sousDossier(rec(f)) ? '   ' + sousDossier(rec(f)) : ''}` : (td.textContent ?? '');
    m = Math.max(m, mesure(td, texte) - (k === 'name' ? 0 : 0));
  }
  figer();
  poserLargeur(k, Math.ceil(m + 6));
}

function poserLargeur(k: string, l: number): void {
  reglerCfg('colW', { ...colW(), [k]: Math.round(Math.min(COL_MAX, Math.max(colMin(k), l))) });
  saveCfg();
  largeurs();
  if (LV.on) lvWindow(true);
}

let colBouge = false;

function installerEntete(): void {
  const t = table();
  if (!t) return;
  t.addEventListener('pointerdown', (e) => {
    const th = e.target instanceof Element ? e.target.closest<HTMLElement>('thead th') : null;
    if (!th || e.button !== 0) return;
    const grip = (e.target as Element).closest('.grip');
    const k = th.dataset['k']!;
    const x0 = e.clientX;
    colBouge = false;
    if (grip) {
      e.preventDefault();
      figer();
      const depart = Math.max(colMin(k), colW()[k] ?? colDef(k));
      const bouge = (m: PointerEvent) => {
        reglerCfg('colW', { ...colW(), [k]: largeurTiree(k, depart, m.clientX - x0, zoomListe()) });
        largeurs();
      };
      const fin = () => {
        removeEventListener('pointermove', bouge);
        colBouge = true;
        poserLargeur(k, colW()[k] ?? depart);
      };
      addEventListener('pointermove', bouge);
      addEventListener('pointerup', fin, { once: true });
      return;
    }
    let marque: HTMLElement | null = null;
    let place: { cible: string; apres: boolean } | null = null;
    const bouge = (m: PointerEvent) => {
      if (!marque && Math.abs(m.clientX - x0) < 6) return;
      colBouge = true;
      marque ??= document.body.appendChild(el('div', 'col-marque'));
      const ths = [...(t.tHead?.querySelectorAll<HTMLElement>('th') ?? [])];
      let cible = ths[ths.length - 1]!;
      let apres = true;
      for (const c of ths) {
        const r = c.getBoundingClientRect();
        if (m.clientX < r.right) {
          cible = c;
          apres = m.clientX >= r.left + r.width / 2;
          break;
        }
      }
      const r = cible.getBoundingClientRect();
      Object.assign(marque.style, { left: `${apres ? r.right : r.left}px`, top: `${r.top}px`, height: `${r.height}px` });
      place = { cible: cible.dataset['k']!, apres };
    };
    const fin = () => {
      removeEventListener('pointermove', bouge);
      marque?.remove();
      if (place) {
        reglerCfg('colOrder', colDeplacer(colOrdre(cfg['colOrder']), k, place.cible, place.apres));
        saveCfg();
        colsMaj();
        lvOuTout();
      }
    };
    addEventListener('pointermove', bouge);
    addEventListener('pointerup', fin, { once: true });
  });
  t.addEventListener('click', (e) => {
    const th = e.target instanceof Element ? e.target.closest<HTMLElement>('thead th') : null;
    if (!th || (e.target as Element).closest('.grip')) return;
    if (colBouge) {
      colBouge = false;
      return;
    }
    SL.sort = triSuivant(SL.sort, th.dataset['k']!);
    refreshList();
  });
  t.addEventListener('dblclick', (e) => {
    const grip = e.target instanceof Element ? e.target.closest('thead .grip') : null;
    const th = grip?.closest<HTMLElement>('th');
    if (th) ajuster(th.dataset['k']!);
  });
  t.addEventListener('contextmenu', (e) => {
    const th = e.target instanceof Element ? e.target.closest<HTMLElement>('thead th') : null;
    if (!th) return;
    e.preventDefault();
    const off = colsOff();
    const basculer = (k: string) => {
      const o = colsOff();
      reglerCfg('colsOff', o.includes(k) ? o.filter((x) => x !== k) : [...o, k]);
      saveCfg();
      colsMaj();
      lvOuTout();
    };
    openGripMenu(th, [
      ...(busBibliotheque.ecoute('celluleNote') ? [{ lab: TR('list.col.noteMenu'), chk: true, on: !off.includes('note'), act: () => basculer('note') }] : []),
      { sep: TR('list.cols.tags') },
      ...TAG_COLS.map((k) => ({ lab: TR(ENTETES[k]!), chk: true, on: !off.includes(k), act: () => basculer(k) })),
      { sep: '' },
      {
        lab: TR('list.cols.reset'),
        act: () => {
          reglerCfg('colOrder', null);
          reglerCfg('colW', {});
          saveCfg();
          colsMaj();
          largeurs();
          lvOuTout();
        },
      },
    ]);
  });
}

export function installerListe(): void {
  busBibliotheque.sur('profondLu', (n) => {
    if (SL.curNode === n && recursifActif()) refreshList();
  });
  entete();
  appliquerZoom();
  installerEntete();
  const w = wrap();
  w?.addEventListener('scroll', planifierFenetre, { passive: true });
  new ResizeObserver(planifierFenetre).observe(w ?? document.body);
  w?.addEventListener(
    'wheel',
    (e) => {
      if (!e.ctrlKey || e.shiftKey || e.altKey) return;
      e.preventDefault();
      listZoom(e.deltaY < 0 ? 1 : -1);
    },
    { passive: false },
  );
  document.fonts?.addEventListener?.('loadingdone', () => {
    if (LV.on) {
      LV.n = -1;
      lvWindow(true);
    }
  });
  let minuteur = 0;
  const filtre = $<HTMLInputElement>('#filter');
  // Taken before the frame's own listener: the filter applies 80 ms after the last keystroke.
  filtre?.addEventListener(
    'input',
    (e) => {
      e.stopImmediatePropagation();
      clearTimeout(minuteur);
      minuteur = window.setTimeout(() => {
        SL.filter = filtre.value;
        refreshList();
      }, 80);
    },
    true,
  );
}

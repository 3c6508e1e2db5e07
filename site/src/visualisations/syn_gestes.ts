// Turning the Synapses network by hand: a round handle (a globe) in the panel's corner
// beside the palette button, shown while Synapses is stepped (hidden 700 ms after its last
// step, checked every 300 ms only while shown). Dragging the handle (beyond 3 px), or
// dragging on the image with the right or middle button (beyond 4 px), turns the network:
// yaw about the screen's vertical, then pitch about its horizontal. A click on the handle,
// Enter or Space bring back the starting view. The view is kept in `cfg.svVue` (nine
// numbers, five decimals). The left button stays the player's (seek, A-B loop).

import { $, busCadre, cfg, reglerCfg, saveCfg, TR } from '../cadre/index.ts';
import { etatVivant, requestDraw } from './boucle.ts';
import { W } from './etat.ts';
import { LIEN_SYN, SYN, VUE_DEPART } from './vues/syn.ts';

const CACHE_MS = 700;
const VERIF_MS = 300;

/** Nine finite numbers, else none. */
function vueValide(x: unknown): number[] | null {
  return Array.isArray(x) && x.length === 9 && x.every((v) => typeof v === 'number' && Number.isFinite(v)) ? (x as number[]) : null;
}

/** Rows made orthonormal again (Gram–Schmidt on the first two, the third their cross product). */
export function orthonormer(m: number[]): number[] {
  const a = m.slice(0, 3);
  const b = m.slice(3, 6);
  const n = (v: number[]): number[] => {
    const l = Math.hypot(v[0]!, v[1]!, v[2]!) || 1;
    return v.map((x) => x / l);
  };
  const x = n(a);
  const d = b[0]! * x[0]! + b[1]! * x[1]! + b[2]! * x[2]!;
  const y = n([b[0]! - d * x[0]!, b[1]! - d * x[1]!, b[2]! - d * x[2]!]);
  const z = [x[1]! * y[2]! - x[2]! * y[1]!, x[2]! * y[0]! - x[0]! * y[2]!, x[0]! * y[1]! - x[1]! * y[0]!];
  return [...x, ...y, ...z];
}

/** The view turned by a yaw about the screen's vertical, then a pitch about its horizontal (radians). */
export function tourner(m: readonly number[], lacet: number, tangage: number): number[] {
  const mul = (p: readonly number[], q: readonly number[]): number[] => {
    const r = new Array<number>(9).fill(0);
    for (let i = 0; i < 3; i++) for (let j = 0; j < 3; j++) for (let k = 0; k < 3; k++) r[i * 3 + j]! += p[i * 3 + k]! * q[k * 3 + j]!;
    return r;
  };
  const cy = Math.cos(lacet);
  const sy = Math.sin(lacet);
  const cp = Math.cos(tangage);
  const sp = Math.sin(tangage);
  const Y = [cy, 0, sy, 0, 1, 0, -sy, 0, cy];
  const X = [1, 0, 0, 0, cp, -sp, 0, sp, cp];
  return orthonormer(mul(X, mul(Y, m)));
}

let vue: number[] = [...VUE_DEPART];
let bouton: HTMLButtonElement | null = null;
let dernier = 0;
let verif = 0;
/** Until then, the right or middle button's own action is left out (a drag just turned the network). */
let sansClic = 0;

let minuteurGarde = 0;

/** Shows view `m`; it is kept (the settings written) at once when `garder`, else 250 ms after the last move. */
function appliquer(m: number[], garder: boolean): void {
  vue = m;
  LIEN_SYN.vue = m;
  const e = etatVivant(SYN);
  if (e) e.M.set(m);
  requestDraw();
  clearTimeout(minuteurGarde);
  if (garder) garderVue();
  else minuteurGarde = window.setTimeout(garderVue, 250);
}

function garderVue(): void {
  minuteurGarde = 0;
  reglerCfg(
    'svVue',
    vue.map((v) => Math.round(v * 1e5) / 1e5),
  );
  saveCfg();
}

function montrer(): void {
  dernier = performance.now();
  if (!bouton || !bouton.hidden) return;
  bouton.hidden = false;
  bouton.title = TR('syn.poignee');
  bouton.setAttribute('aria-label', bouton.title);
  if (!verif)
    verif = window.setInterval(() => {
      if (performance.now() - dernier < CACHE_MS && cfg.viz === 'syn') return;
      if (bouton) bouton.hidden = true;
      clearInterval(verif);
      verif = 0;
    }, VERIF_MS);
}

/** Radians per CSS pixel of drag. */
const parPixel = (): number => (2 * Math.PI) / Math.max(600, W.w / (W.dpr || 1));

/** A drag from a press: turns once beyond `seuil` px; `fin(bouge)` when released. */
function suivre(e: PointerEvent, cible: HTMLElement, seuil: number, fin: (bouge: boolean) => void): void {
  const x0 = e.clientX;
  const y0 = e.clientY;
  let px = x0;
  let py = y0;
  let bouge = false;
  const id = e.pointerId;
  cible.setPointerCapture?.(id);
  const deplacer = (m: PointerEvent): void => {
    if (m.pointerId !== id) return;
    if (!bouge && Math.hypot(m.clientX - x0, m.clientY - y0) <= seuil) return;
    bouge = true;
    const k = parPixel();
    appliquer(tourner(vue, (m.clientX - px) * k, (m.clientY - py) * k), false);
    px = m.clientX;
    py = m.clientY;
  };
  const lacher = (m: PointerEvent): void => {
    if (m.pointerId !== id) return;
    cible.removeEventListener('pointermove', deplacer);
    cible.removeEventListener('pointerup', lacher);
    cible.removeEventListener('pointercancel', lacher);
    cible.removeEventListener('lostpointercapture', lacher);
    if (bouge) appliquer(vue, true);
    fin(bouge);
  };
  cible.addEventListener('pointermove', deplacer);
  cible.addEventListener('pointerup', lacher);
  cible.addEventListener('pointercancel', lacher);
  cible.addEventListener('lostpointercapture', lacher);
}

const GLOBE =
  '<svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round"><circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18"/></svg>';

export function installerGestesSyn(): void {
  const zone = $('#wave');
  if (!zone) return;
  const stockee = vueValide(cfg.svVue);
  if (stockee) vue = orthonormer(stockee);
  LIEN_SYN.vue = vue;
  LIEN_SYN.pas = montrer;
  const b = document.createElement('button');
  b.id = 'synVue';
  b.type = 'button';
  b.className = 'ib sm';
  b.hidden = true;
  b.innerHTML = GLOBE;
  zone.appendChild(b);
  bouton = b;
  let glisse = false;
  b.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    glisse = false;
    suivre(e, b, 3, (bouge) => (glisse = bouge));
  });
  // A click (or Enter, Space) without a drag: the starting view.
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    if (glisse) {
      glisse = false;
      return;
    }
    appliquer([...VUE_DEPART], true);
  });
  zone.addEventListener(
    'pointerdown',
    (e) => {
      if ((e.button !== 1 && e.button !== 2) || cfg.viz !== 'syn') return;
      if (e.target instanceof Element && e.target.closest('button, #np')) return;
      suivre(e, zone, 4, (bouge) => {
        if (bouge) sansClic = performance.now() + CACHE_MS;
      });
    },
    true,
  );
  zone.addEventListener(
    'contextmenu',
    (e) => {
      if (performance.now() < sansClic) {
        e.preventDefault();
        e.stopPropagation();
      }
    },
    true,
  );
  zone.addEventListener(
    'auxclick',
    (e) => {
      if (performance.now() < sansClic) {
        e.preventDefault();
        e.stopPropagation();
      }
    },
    true,
  );
  busCadre.sur('langue', () => {
    if (bouton && !bouton.hidden) bouton.title = TR('syn.poignee');
  });
}

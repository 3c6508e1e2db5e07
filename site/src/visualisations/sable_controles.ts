// Sable's controls over the panel, beside the stage button: which bands of the sound
// reach the vibrator, the two crossovers between them, the original settings, and the
// plate's shape on a panel that is not too wide. They show while Sable is on screen with a
// track (for 2.6 s when they appear, again when the pointer moves over the panel) and
// hide 700 ms after its last step; nothing runs while they are hidden and nothing moves.
// Events inside them do not reach the panel (no seek, no tooltip).

import './reglages_sable.ts';
import { $, cfg, el, reglerCfg, saveCfg, TR } from '../cadre/index.ts';
import { SAB_F1, SAB_F2, SAB_TOUT } from './vues/sable.ts';

/** A crossover's text: whole hertz below 1 kHz, else kHz with one decimal. */
export function texteFreq(f: number, dec = ','): string {
  return f < 1000 ? `${Math.round(f)} Hz` : `${(f / 1000).toFixed(1).replace('.', dec)} kHz`;
}

/** The band buttons' rule: "Tout" sets 7; from 7 a band button enables that band alone; otherwise it toggles its band; none left means 7. */
export function basculerBande(bandes: number, bande: number): number {
  if (bande === SAB_TOUT) return SAB_TOUT;
  if (bandes === SAB_TOUT) return bande;
  const r = bandes ^ bande;
  return r === 0 ? SAB_TOUT : r;
}

/** The low crossover moved to f: rounded to 1 Hz within 40 Hz .. min(800 Hz, half the high one). */
export const borneF1 = (f: number, f2: number): number => Math.round(Math.min(Math.min(800, f2 / 2), Math.max(40, f)));
/** The high crossover moved to f: rounded to 10 Hz within max(1 kHz, twice the low one) .. 12 kHz. */
export const borneF2 = (f: number, f1: number): number => Math.min(12000, Math.max(Math.ceil(Math.max(1000, 2 * f1) / 10) * 10, Math.round(f / 10) * 10));

const valeurs = (): { bandes: number; f1: number; f2: number; plaque: string } => ({
  bandes: cfg.sabBandes ?? SAB_TOUT,
  f1: cfg.sabF1 ?? SAB_F1,
  f2: cfg.sabF2 ?? SAB_F2,
  plaque: cfg.sabPlaque ?? 'large',
});

let boite: HTMLDivElement | null = null;
let masquer = 0;
let dernierPas = 0;
let redessiner: () => void = () => {};

function ecrire(bandes: number, f1: number, f2: number, plaque?: 'large' | 'carree'): void {
  reglerCfg('sabBandes', bandes);
  reglerCfg('sabF1', f1);
  reglerCfg('sabF2', f2);
  if (plaque) reglerCfg('sabPlaque', plaque);
  saveCfg();
  majControles();
  redessiner();
}

function poignee(n: 1 | 2): HTMLDivElement {
  const p = el('div', 'sab-sep');
  p.tabIndex = 0;
  p.setAttribute('role', 'slider');
  p.dataset['n'] = String(n);
  let x0 = 0;
  let f0 = 0;
  const regler = (f: number): void => {
    const v = valeurs();
    if (n === 1) ecrire(v.bandes, borneF1(f, v.f2), v.f2);
    else ecrire(v.bandes, v.f1, borneF2(f, v.f1));
    montrerBulle(p, texteFreq(n === 1 ? valeurs().f1 : valeurs().f2));
  };
  p.addEventListener('pointerdown', (e) => {
    p.setPointerCapture(e.pointerId);
    x0 = e.clientX;
    f0 = n === 1 ? valeurs().f1 : valeurs().f2;
  });
  p.addEventListener('pointermove', (e) => {
    if (!p.hasPointerCapture(e.pointerId)) return;
    // 40 px per octave.
    regler(f0 * 2 ** ((e.clientX - x0) / 40));
  });
  p.addEventListener('dblclick', () => regler(n === 1 ? SAB_F1 : SAB_F2));
  p.addEventListener('keydown', (e) => {
    const f = n === 1 ? valeurs().f1 : valeurs().f2;
    const pas = e.shiftKey ? 1 / 2 : 1 / 6;
    const octaves = { ArrowRight: pas, ArrowUp: pas, ArrowLeft: -pas, ArrowDown: -pas, PageUp: 1, PageDown: -1 }[e.key];
    if (octaves !== undefined) regler(f * 2 ** octaves);
    else if (e.key === 'Home') regler(n === 1 ? SAB_F1 : SAB_F2);
    else return;
    e.preventDefault();
  });
  return p;
}

function montrerBulle(p: HTMLElement, texte: string): void {
  let b = p.querySelector<HTMLElement>('.sab-bulle');
  if (!b) p.append((b = el('span', 'sab-bulle')));
  b.textContent = texte;
}

function construire(): HTMLDivElement {
  const b = el('div', 'sab-ctl');
  b.hidden = true;
  const bouton = (id: string, bande: number): HTMLButtonElement => {
    const x = el('button', 'btn sm sab-b');
    x.type = 'button';
    x.dataset['b'] = id;
    x.addEventListener('click', () => {
      const v = valeurs();
      ecrire(basculerBande(v.bandes, bande), v.f1, v.f2);
    });
    return x;
  };
  b.append(bouton('tout', SAB_TOUT), bouton('graves', 1), poignee(1), bouton('mediums', 2), poignee(2), bouton('aigus', 4));
  const raz = el('button', 'btn sm sab-raz');
  raz.type = 'button';
  raz.addEventListener('click', () => ecrire(SAB_TOUT, SAB_F1, SAB_F2));
  const large = el('button', 'btn sm sab-p');
  large.type = 'button';
  large.dataset['p'] = 'large';
  large.addEventListener('click', () => ecrire(valeurs().bandes, valeurs().f1, valeurs().f2, 'large'));
  const carree = el('button', 'btn sm sab-p');
  carree.type = 'button';
  carree.dataset['p'] = 'carree';
  carree.addEventListener('click', () => ecrire(valeurs().bandes, valeurs().f1, valeurs().f2, 'carree'));
  b.append(raz, large, carree);
  // Nothing inside reaches the panel.
  for (const t of ['pointerdown', 'pointermove', 'pointerup', 'click', 'dblclick', 'wheel', 'mousemove', 'mousedown', 'contextmenu'])
    b.addEventListener(t, (e) => e.stopPropagation());
  b.addEventListener('pointerenter', () => window.clearTimeout(masquer));
  return b;
}

/** Texts, pressed states and titles from the settings. */
function majControles(): void {
  if (!boite) return;
  const v = valeurs();
  const a = texteFreq(v.f1);
  const bb = texteFreq(v.f2);
  for (const x of boite.querySelectorAll<HTMLButtonElement>('.sab-b')) {
    const id = x.dataset['b'] as 'tout' | 'graves' | 'mediums' | 'aigus';
    const bande = { tout: SAB_TOUT, graves: 1, mediums: 2, aigus: 4 }[id];
    x.textContent = TR(`sab.${id}`);
    x.title = TR(`sab.${id}.t`, { a, b: bb });
    x.setAttribute('aria-pressed', String(bande === SAB_TOUT ? v.bandes === SAB_TOUT : v.bandes !== SAB_TOUT && (v.bandes & bande) !== 0));
  }
  for (const p of boite.querySelectorAll<HTMLElement>('.sab-sep')) {
    const n = p.dataset['n'] === '1' ? 1 : 2;
    const f = n === 1 ? v.f1 : v.f2;
    const nom = TR(n === 1 ? 'sab.f1' : 'sab.f2');
    p.setAttribute('aria-label', nom);
    p.setAttribute('aria-valuenow', String(f));
    p.setAttribute('aria-valuetext', texteFreq(f));
    p.setAttribute('aria-valuemin', String(n === 1 ? 40 : Math.max(1000, 2 * v.f1)));
    p.setAttribute('aria-valuemax', String(n === 1 ? Math.min(800, v.f2 / 2) : 12000));
    p.title = TR('sab.f.t', { n: nom, f: texteFreq(f), d: texteFreq(n === 1 ? SAB_F1 : SAB_F2) });
  }
  const raz = boite.querySelector<HTMLButtonElement>('.sab-raz')!;
  raz.textContent = TR('sab.raz');
  raz.title = TR('sab.raz.t', { a: texteFreq(SAB_F1), b: texteFreq(SAB_F2) });
  raz.disabled = v.bandes === SAB_TOUT && v.f1 === SAB_F1 && v.f2 === SAB_F2;
  const cv = $<HTMLCanvasElement>('#waveCanvas');
  const etroit = !!cv && cv.clientHeight > 0 && cv.clientWidth / cv.clientHeight <= 2.2;
  for (const x of boite.querySelectorAll<HTMLButtonElement>('.sab-p')) {
    const p = x.dataset['p'] as 'large' | 'carree';
    x.hidden = !etroit;
    x.textContent = TR(p === 'large' ? 'sab.large' : 'sab.carree');
    x.setAttribute('aria-pressed', String(v.plaque === p));
  }
}

/** Shows the controls for 2.6 s (and as long as the pointer stays on them). */
function montrer(): void {
  if (!boite) return;
  if (boite.hidden) {
    majControles();
    boite.hidden = false;
  }
  window.clearTimeout(masquer);
  masquer = window.setTimeout(() => {
    if (boite && !boite.matches(':hover') && !boite.contains(document.activeElement)) boite.hidden = true;
  }, 2600);
}

/**
 * Called after each drawing of the panel: shows the controls when Sable is on screen with
 * a track (`pas` tells a step of the playing track was drawn), hides them otherwise.
 */
export function suivreControlesSable(surEcran: boolean, piste: boolean, pas: boolean): void {
  if (!boite) return;
  const maintenant = performance.now();
  if (pas) dernierPas = maintenant;
  const actif = surEcran && (piste || maintenant - dernierPas < 700);
  if (!actif) {
    // Sable left the panel: the controls appear again the next time it comes.
    if (!surEcran && boite.dataset['vu'] !== '') boite.dataset['vu'] = '';
    if (!boite.hidden) {
      window.clearTimeout(masquer);
      boite.hidden = true;
    }
    return;
  }
  if (boite.hidden && boite.dataset['vu'] !== '1') {
    boite.dataset['vu'] = '1';
    montrer();
  }
}

/** Puts the controls into the panel; `redraw` asks for a drawing after a change. */
export function installerControlesSable(redraw: () => void): void {
  const zone = $('#wave');
  if (!zone || boite) return;
  redessiner = redraw;
  boite = construire();
  zone.append(boite);
  zone.addEventListener('pointermove', () => {
    if (cfg.viz === 'sable' && boite?.dataset['vu'] === '1') montrer();
  });
}

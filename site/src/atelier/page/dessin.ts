// The preview's pointer: the drawing mode records hand-drawn strokes on a
// drawing layer (`drawStart`, `drawStop`, `drawBind`); otherwise a drag moves
// the selected layer, the wheel scales it and Shift + wheel turns it.

import { capturer, SG, status, TL, TR } from '../../cadre/index.ts';
import { molVisu } from '../../visualisations/index.ts';
import {
  angleMolette,
  debutTrait,
  decalageDeplace,
  echelleMolette,
  finTrait,
  nomCalque,
  prolongerTrait,
  SEUIL_DEPLACEMENT,
  TRAITS_MAX,
  type Calque,
  type TraitEnCours,
} from '../commun/index.ts';
import { badgeDessin } from './barre.ts';
import { LIENS } from './liens.ts';

/** Time after the last wheel notch before its undo step is recorded, ms. */
const PAUSE_MOLETTE = 450;

const D = {
  zone: null as HTMLElement | null,
  /** The layer being drawn on, and the stroke under way with the array the layer holds. */
  id: null as string | null,
  trait: null as { t: TraitEnCours; l: number[]; L: Calque } | null,
  /** The move under way. */
  mv: null as { L: Calque; x0: number; y0: number; ox0: number; oy0: number; w: number; h: number; bouge: boolean; fin: () => void } | null,
  molette: 0,
};

const courante = () => LIENS.at?.courante() ?? null;
const calqueChoisi = (): Calque | null => {
  const at = LIENS.at;
  const c = courante();
  return (at && c?.layers.find((l) => l.id === at.ST.sel)) || null;
};
const num = (v: unknown, d: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : d);

/** The preview's tooltip and cursor state follow the mode and the selection. */
export function majApercu(): void {
  const cv = LIENS.apercu();
  const zone = D.zone;
  if (!cv || !zone) return;
  // The layer drawn on went away (undone, another creation) or is no longer selected: the drawing mode ends.
  if (D.id && (LIENS.at?.ST.sel !== D.id || !courante()?.layers.some((l) => l.id === D.id))) {
    drawStop(true);
    return;
  }
  const L = D.id ? null : calqueChoisi();
  const titre = L ? TR('cd.move.t', { name: nomCalque(L, TL) }) : '';
  if (cv.title !== titre) cv.title = titre;
  zone.classList.toggle('cl-dessin', !!D.id);
  zone.classList.toggle('cl-deplace', !!L);
}

export function drawStart(id: string): void {
  const L = courante()?.layers.find((l) => l.id === id);
  if (!L || L.type !== 'draw') return;
  annulerDeplacement(false);
  const at = LIENS.at;
  if (at && at.ST.sel !== id) {
    at.ST.sel = id;
    LIENS.rendreCalques();
  }
  D.id = id;
  badgeDessin(true);
  majApercu();
  LIENS.rendreReglages();
  status(TR('cd.st.start'), true);
}

export function drawStop(_quiet = false): void {
  if (!D.id) return;
  finirTrait();
  D.id = null;
  badgeDessin(false);
  majApercu();
  LIENS.rendreReglages();
}

/** Canvas position of a pointer event, and the canvas size. */
function position(cv: HTMLCanvasElement, e: { clientX: number; clientY: number }): { X: number; Y: number; w: number; h: number } {
  const r = cv.getBoundingClientRect();
  const w = cv.width;
  const h = cv.height;
  return { X: ((e.clientX - r.left) * w) / Math.max(1, r.width), Y: ((e.clientY - r.top) * h) / Math.max(1, r.height), w, h };
}

function ancre(L: Calque): [number, number] {
  return [num(L['x'], 0.5), num(L['y'], 0.5)];
}

/** Ends the stroke under way: a single point becomes a dot; one undo step per stroke. */
function finirTrait(): void {
  const tr = D.trait;
  if (!tr) return;
  D.trait = null;
  const strokes = tr.L['strokes'] as number[][];
  const i = strokes.indexOf(tr.l);
  const fini = finTrait(tr.t);
  if (i >= 0) strokes[i] = fini;
  LIENS.at?.changer(true);
  LIENS.rendreReglages();
}

/** The drawing mode's pointer on the preview canvas (`drawBind`). */
function drawBind(cv: HTMLCanvasElement, e: PointerEvent): void {
  const L = courante()?.layers.find((l) => l.id === D.id);
  if (!L) {
    drawStop(true);
    return;
  }
  e.preventDefault();
  capturer(cv, e.pointerId);
  const p = position(cv, e);
  const [x, y] = ancre(L);
  const t = debutTrait(p.X, p.Y, p.w, p.h, x, y);
  if (!Array.isArray(L['strokes'])) L['strokes'] = [];
  const strokes = L['strokes'] as number[][];
  if (strokes.length >= TRAITS_MAX) strokes.shift();
  // The layer holds the stroke while it grows, so that the preview draws it.
  strokes.push(t.pts);
  D.trait = { t, l: t.pts, L };
  const bouger = (ev: PointerEvent) => {
    if (!D.trait) return;
    const evs = typeof ev.getCoalescedEvents === 'function' ? ev.getCoalescedEvents() : [];
    for (const q of evs.length ? evs : [ev]) {
      const r = position(cv, q);
      prolongerTrait(D.trait.t, r.X, r.Y, r.w, r.h, x, y);
    }
  };
  const fin = () => {
    cv.removeEventListener('pointermove', bouger);
    cv.removeEventListener('pointerup', fin);
    cv.removeEventListener('pointercancel', fin);
    cv.removeEventListener('lostpointercapture', fin);
    finirTrait();
  };
  cv.addEventListener('pointermove', bouger);
  cv.addEventListener('pointerup', fin);
  cv.addEventListener('pointercancel', fin);
  cv.addEventListener('lostpointercapture', fin);
}

// ---- moving the selected layer ----

/** Puts the move's starting offsets back (saved without an undo step); `dire`: with its status. */
function annulerDeplacement(dire: boolean): void {
  const m = D.mv;
  if (!m) return;
  m.fin();
  D.mv = null;
  SG.gest = false;
  if (m.bouge) {
    m.L['ox'] = m.ox0;
    m.L['oy'] = m.oy0;
    LIENS.at?.changer(false);
    LIENS.rendreReglages();
  }
  if (dire) status(TR('cd.st.moveCancel'), true);
}

function deplacer(cv: HTMLCanvasElement, e: PointerEvent, L: Calque): void {
  e.preventDefault();
  capturer(cv, e.pointerId);
  const r = cv.getBoundingClientRect();
  const bouger = (ev: PointerEvent) => {
    const m = D.mv;
    if (!m) return;
    const dx = ev.clientX - m.x0;
    const dy = ev.clientY - m.y0;
    if (!m.bouge) {
      if (Math.hypot(dx, dy) < SEUIL_DEPLACEMENT) return;
      m.bouge = true;
      SG.gest = true;
    }
    const o = decalageDeplace(m.ox0, m.oy0, dx, dy, m.w, m.h, ev.shiftKey, ev.ctrlKey || ev.metaKey);
    L['ox'] = o.ox;
    L['oy'] = o.oy;
  };
  const lacher = () => {
    const m = D.mv;
    if (!m) return;
    m.fin();
    D.mv = null;
    SG.gest = false;
    if (!m.bouge) return;
    LIENS.at?.changer(true);
    LIENS.rendreReglages();
    status(TR('cd.st.moved'), true);
  };
  const touche = (ev: KeyboardEvent) => {
    if (ev.key !== 'Escape' || !D.mv) return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    annulerDeplacement(true);
  };
  const fin = () => {
    cv.removeEventListener('pointermove', bouger);
    cv.removeEventListener('pointerup', lacher);
    cv.removeEventListener('pointercancel', lacher);
    cv.removeEventListener('lostpointercapture', lacher);
    removeEventListener('keydown', touche, true);
  };
  D.mv = { L, x0: e.clientX, y0: e.clientY, ox0: num(L['ox'], 0), oy0: num(L['oy'], 0), w: r.width, h: r.height, bouge: false, fin };
  cv.addEventListener('pointermove', bouger);
  cv.addEventListener('pointerup', lacher);
  cv.addEventListener('pointercancel', lacher);
  cv.addEventListener('lostpointercapture', lacher);
  addEventListener('keydown', touche, true);
}

/** A move on the preview is under way. */
export const deplacementEnCours = (): boolean => !!D.mv;

function molette(e: WheelEvent): void {
  const L = D.id || e.altKey ? null : calqueChoisi();
  if (!L) {
    molVisu(e, false);
    return;
  }
  if (e.ctrlKey) return;
  e.preventDefault();
  const delta = e.deltaY !== 0 ? e.deltaY : e.deltaX;
  const n = -Math.sign(delta);
  if (n === 0) return;
  if (e.shiftKey) L['angle'] = angleMolette(num(L['angle'], 0), n);
  else L['scale'] = echelleMolette(num(L['scale'], 1), n);
  LIENS.at?.changer(false);
  clearTimeout(D.molette);
  D.molette = window.setTimeout(() => {
    D.molette = 0;
    LIENS.at?.changer(true);
    LIENS.rendreReglages();
  }, PAUSE_MOLETTE);
}

/** Listens on the preview canvas (inside `zone`). */
export function installerDessin(zone: HTMLElement): void {
  D.zone = zone;
  const cv = LIENS.apercu();
  if (!cv) return;
  cv.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || !courante()) return;
    if (D.id) {
      drawBind(cv, e);
      return;
    }
    const L = calqueChoisi();
    if (L && !D.mv) deplacer(cv, e, L);
  });
  cv.addEventListener('wheel', molette, { passive: false });
  LIENS.dessinDebut = drawStart;
  LIENS.dessinFin = drawStop;
  LIENS.dessinEnCours = () => D.id;
  majApercu();
}

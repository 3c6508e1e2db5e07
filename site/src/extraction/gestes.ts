// The waveform's editing gestures, which take precedence over the panel's on
// the `wave` view: drawing and adjusting the selection, markers (R, drag,
// right click), cuts (Alt + click), slice badges, zoom and scroll by wheel,
// the scroll thumb; and the track change that brings the markers back.

import { $, bulleBouton, dansChamp, cfg, SG, status, store, TR } from '../cadre/index.ts';
import { extension, fmtTime } from '../cadre/commun/index.ts';
import { clavierActif, type Fichier } from '../bibliotheque/index.ts';
import { audio, busLecture, lecture, LH_MIDI, poserRegion, regionAB, seek, surNouveauLecteur, toggle } from '../lecture/index.ts';
import { panneauViz as W, rebuildWave, requestDraw, showHud, wheelSteps } from '../visualisations/index.ts';
import {
  basculerCoupe,
  bornerCoupe,
  cleLb,
  defiler,
  ecrireLb,
  etiquette,
  LB_BORD,
  LB_HAUT,
  LB_LIGNE,
  lireLb,
  montrer,
  poserRepere,
  repereVoisin,
  selRetenue,
  suiteTranche,
  texteZoom,
  tranches,
  versReperes,
  VZ_PAS,
  zoomer,
  type Fenetre,
} from './commun/index.ts';
import { LB, oublierPics } from './etat.ts';
import { loadPeaks } from './pics.ts';
import { badge, duree, LB_CODES, lbT, lbVue, lbX, lettreTranche, lireClavier, pouce } from './vague.ts';

/** A press and release closer than this (CSS px) is a click. */
const CLIC_PX = 8;
/** The play head moves once the pointer went this far (CSS px), and is grabbed this close to it. */
const TETE_PX = 2;
const TETE_PRISE = 7;
/** Shortest interval between two seeks while the play head is dragged (ms). */
const TETE_MS = 70;

/** Changes of the view or of the markers: the bars hear them. */
const ecouteurs: (() => void)[] = [];
export function surChangementLb(f: () => void): void {
  ecouteurs.push(f);
}
function changer(base: boolean): void {
  if (base) rebuildWave();
  else requestDraw();
  for (const f of ecouteurs) f();
}

/** The provisional selection while one is drawn or dragged; the player's region otherwise. */
let prov: Fenetre | null = null;
export const selection = (): Fenetre | null => prov ?? regionAB();

/** Stores the current track's markers and cuts at once. */
export function lbSauver(): void {
  if (!LB.key) return;
  store.set('lb', ecrireLb(store.get<unknown>('lb', {}), LB.key, LB.r, LB.c, Date.now()));
}

/** The new track's markers and cuts from the store; gesture, zoom and detailed peaks dropped. */
export function lbEtat(f: Fichier | null): void {
  LB.g = null;
  prov = null;
  LB.z = null;
  LB.det = null;
  LB.detNon = false;
  LB.jeu = null;
  LB.act = -1;
  LB.rec = f;
  LB.key = f ? cleLb(f.path, f.name, f.size ?? 0) : '';
  const m = f ? lireLb(store.get<unknown>('lb', {}), LB.key) : { r: [], c: [] };
  LB.r = m.r;
  LB.c = m.c;
  void loadPeaks(f);
  changer(true);
}

/** A selection applied as the loop: longer than 0.02 s it loops and the head goes to its start when outside it; shorter, the previous comes back. */
export function appliquerSel(nouvelle: Fenetre | null, avant: Fenetre | null): void {
  const s = selRetenue(nouvelle, avant);
  poserRegion(s);
  if (s && s !== avant && (audio.currentTime < s.a || audio.currentTime > s.b)) seek(s.a);
  changer(false);
}

function lecture0(t: number): void {
  seek(t);
  if (audio.paused) toggle();
}

/** Plays slice `i` once (pauses at its end), or with `boucler` makes it the looping selection. */
export function lbJouer(i: number, boucler: boolean): void {
  const tr = tranches(LB.c, duree())[i];
  if (!tr) return;
  if (boucler) {
    LB.jeu = null;
    appliquerSel({ a: tr[0], b: tr[1] }, regionAB());
    lecture0(tr[0]);
    return;
  }
  LB.jeu = { i, a: tr[0], b: tr[1], t: performance.now(), fin: false };
  lecture0(tr[0]);
  changer(false);
}

/**
 * Watches a slice played once (`suiteTranche`): pauses at its end − 4 ms and holds the watch,
 * so that the A-B loop stays off, until the pause's fade has ended.
 * Called on every position tick, every frame and every pause, so the pause comes within a frame of the end.
 */
export function surveillerTranche(): void {
  const j = LB.jeu;
  if (!j) return;
  const quoi = suiteTranche(j, audio.currentTime, performance.now(), audio.paused);
  if (quoi === 'fin') {
    LB.jeu = null;
    changer(false);
  } else if (quoi === 'pause') {
    j.fin = true;
    if (!audio.paused) toggle();
    else LB.jeu = null;
  }
}

type Cible =
  | { quoi: 'pouce' }
  | { quoi: 'repere'; i: number }
  | { quoi: 'bord'; bord: 'a' | 'b'; onglet: boolean }
  | { quoi: 'badge'; i: number }
  | { quoi: 'coupe'; i: number }
  | { quoi: 'tete' }
  | { quoi: 'dedans' }
  | { quoi: 'vide' };

/** What lies under the CSS point (x, y) of the waveform. */
export function lbCible(x: number, y: number): Cible {
  const d = W.dpr;
  const xd = x * d;
  const yd = y * d;
  if (yd >= W.lanesH) return LB.z ? { quoi: 'pouce' } : { quoi: 'vide' };
  const s = selection();
  if (yd < LB_HAUT * d) {
    for (let i = LB.r.length - 1; i >= 0; i--) {
      const xm = lbX(LB.r[i]!);
      if (xd >= xm - 3 * d && xd <= xm + 19 * d) return { quoi: 'repere', i };
    }
    if (s) {
      if (xd >= lbX(s.a) && xd <= lbX(s.a) + 14 * d) return { quoi: 'bord', bord: 'a', onglet: true };
      if (xd <= lbX(s.b) && xd >= lbX(s.b) - 14 * d) return { quoi: 'bord', bord: 'b', onglet: true };
    }
  }
  const tr = tranches(LB.c, duree());
  for (let i = 0; i < tr.length; i++) {
    const b = badge(tr[i]![0], tr[i]![1]);
    if (xd >= b.x && xd <= b.x + b.w && yd >= b.y && yd <= b.y + b.h) return { quoi: 'badge', i };
  }
  if (s) {
    const xh = lbX(audio.currentTime || 0);
    for (const bord of ['a', 'b'] as const) {
      const xe = lbX(s[bord]);
      if (Math.abs(xd - xe) <= LB_BORD * d && !(Math.abs(xh - xd) <= 7 * d && Math.abs(xe - xd) > 3 * d)) return { quoi: 'bord', bord, onglet: false };
    }
  }
  for (let i = 0; i < LB.r.length; i++) if (Math.abs(xd - lbX(LB.r[i]!)) <= LB_LIGNE * d) return { quoi: 'repere', i };
  for (let i = 0; i < LB.c.length; i++) if (Math.abs(xd - lbX(LB.c[i]!)) <= LB_LIGNE * d) return { quoi: 'coupe', i };
  if (Math.abs(xd - lbX(audio.currentTime || 0)) <= TETE_PRISE * d) return { quoi: 'tete' };
  if (s && xd > lbX(s.a) && xd < lbX(s.b)) return { quoi: 'dedans' };
  return { quoi: 'vide' };
}

const CURSEURS: Record<Cible['quoi'], string> = {
  pouce: 'grab',
  repere: 'ew-resize',
  bord: 'ew-resize',
  badge: 'pointer',
  coupe: 'ew-resize',
  tete: 'ew-resize',
  dedans: 'grab',
  vide: 'default',
};

const actifVague = (): boolean => cfg.viz === 'wave' && lecture.current !== null && duree() > 0;

/** Seconds of `px` CSS pixels in the shown window. */
const secondes = (px: number): number => ((lbVue().b - lbVue().a) * px * W.dpr) / Math.max(1, W.w);

function pose(e: PointerEvent, zone: HTMLElement): { x: number; y: number; t: number } {
  const r = zone.getBoundingClientRect();
  const x = e.clientX - r.left;
  return { x, y: e.clientY - r.top, t: lbT(x * W.dpr) };
}

/** The zoom window set by a gesture: the view does not follow the head for `ms`. */
function poserZoom(z: Fenetre | null, ms: number): void {
  LB.z = z;
  LB.suivreT = performance.now() + ms;
  changer(true);
}

/** Zooms by `n` notches (positive: out) around time `t`. */
export function lbZoomer(n: number, t: number): void {
  const m = Math.max(-4, Math.min(4, n));
  poserZoom(zoomer(LB.z, duree(), t, 1.3 ** m), 1200);
  showHud(texteZoom(duree(), LB.z));
}

/** The middle button drags a zoomed view; the browser's own middle-click scrolling never starts. */
function appuyerMilieu(e: PointerEvent, zone: HTMLElement): void {
  e.preventDefault();
  if (!LB.z || LB.g) return;
  e.stopImmediatePropagation();
  LB.gx = e.clientX;
  LB.gBouge = false;
  LB.g = { quoi: 'vue', z0: LB.z };
  SG.gest = true;
  zone.setPointerCapture?.(e.pointerId);
}

function appuyer(e: PointerEvent, zone: HTMLElement): void {
  if (e.button === 1 && actifVague() && !(e.target as HTMLElement).closest('button, #np, .lbc')) return appuyerMilieu(e, zone);
  if (e.button !== 0 || !actifVague() || (e.target as HTMLElement).closest('button, #np, .lbc')) return;
  e.stopImmediatePropagation();
  const p = pose(e, zone);
  const d = duree();
  if (e.altKey) {
    const r = basculerCoupe(LB.c, p.t, d, secondes(6));
    if (r.quoi === 'max') status(TR('lb.st.max'), true);
    if (r.quoi === 'posee' || r.quoi === 'retiree') {
      LB.c = r.c;
      lbSauver();
      changer(false);
    }
    return;
  }
  const c = lbCible(p.x, p.y);
  const s = selection();
  LB.gx = e.clientX;
  LB.gBouge = false;
  if (c.quoi === 'pouce') {
    const th = pouce();
    const xd = p.x * W.dpr;
    if (th && (xd < th.x || xd > th.x + th.w)) poserZoom(montrer(LB.z!, d, (xd / W.w) * d, 0.5), 3000);
    LB.g = { quoi: 'pouce', decal: 0 };
  } else if (c.quoi === 'repere') LB.g = { quoi: 'repere', i: c.i, decal: p.t - LB.r[c.i]! };
  else if (c.quoi === 'coupe') LB.g = { quoi: 'coupe', i: c.i, decal: p.t - LB.c[c.i]! };
  else if (c.quoi === 'bord' && s) LB.g = { quoi: 'bord', bord: c.bord, avant: regionAB(), decal: p.t - s[c.bord] };
  else if (c.quoi === 'dedans' && s) LB.g = { quoi: 'dedans', avant: s, decal: p.t - s.a };
  else if (c.quoi === 'tete') LB.g = { quoi: 'tete', t0: audio.currentTime || 0, at: 0, t: audio.currentTime || 0, minuterie: 0 };
  else if (c.quoi === 'badge') {
    LB.g = { quoi: 'clic', t: p.t };
    LB.gBouge = true;
    lbJouer(c.i, e.shiftKey);
    return;
  } else LB.g = { quoi: 'sel', depart: p.t, avant: regionAB() };
  SG.gest = true;
  zone.setPointerCapture?.(e.pointerId);
}

function bouger(e: PointerEvent, zone: HTMLElement): void {
  const p = pose(e, zone);
  if (cfg.viz === 'wave' && lecture.current && !(e.target as HTMLElement).closest('button, #np, .lbc')) {
    LB.hoverX = p.x;
    if (!LB.g) zone.style.cursor = e.altKey ? 'copy' : CURSEURS[lbCible(p.x, p.y).quoi];
    const tip = $('#waveTip');
    if (tip && duree() > 0) {
      tip.textContent = LB.g ? etiquette(p.t, lbVue().b - lbVue().a < 3 ? 3 : 1) : bulle(p.x, p.y);
      tip.hidden = false;
      tip.style.left = `${Math.min(zone.clientWidth - 40, Math.max(40, p.x))}px`;
    }
    requestDraw();
  } else if (cfg.viz === 'wave') cacherBulle(zone);
  const g = LB.g;
  if (!g) return;
  // A right button pressed during the gesture abandons it (no second pointerdown comes).
  if (e.button === 2) return lbAbandon(true);
  // The middle button let go without its release reaching the page (some builds of the web view never send it).
  if (g.quoi === 'vue' && !(e.buttons & 4)) return finVue();
  if (!LB.gBouge && Math.abs(e.clientX - LB.gx) <= (g.quoi === 'tete' ? TETE_PX : CLIC_PX)) return;
  LB.gBouge = true;
  const d = duree();
  if (g.quoi === 'vue') {
    // The track follows the pointer: dragging to the left shows what comes later.
    const dt = ((LB.gx - e.clientX) * W.dpr * (g.z0.b - g.z0.a)) / Math.max(1, W.w);
    poserZoom(defiler(g.z0, d, dt), 2500);
    return;
  }
  // Dragging near a view edge scrolls it by 3 % a move.
  if (LB.z && g.quoi !== 'pouce') {
    const marge = 14 * W.dpr;
    const xd = p.x * W.dpr;
    const dt = xd < marge ? -0.03 : xd > W.w - marge ? 0.03 : 0;
    if (dt) poserZoom(defiler(LB.z, d, dt * (LB.z.b - LB.z.a)), 2500);
  }
  const t = Math.min(d, Math.max(0, p.t));
  switch (g.quoi) {
    case 'sel':
      prov = { a: Math.min(g.depart, t), b: Math.max(g.depart, t) };
      break;
    case 'bord': {
      const s = selection()!;
      const v = Math.min(d, Math.max(0, t - g.decal));
      const a = g.bord === 'a' ? v : s.a;
      const b = g.bord === 'b' ? v : s.b;
      prov = { a: Math.min(a, b), b: Math.max(a, b) };
      if (a > b) g.bord = g.bord === 'a' ? 'b' : 'a';
      break;
    }
    case 'dedans': {
      const w = g.avant.b - g.avant.a;
      const a = Math.min(d - w, Math.max(0, p.t - g.decal));
      prov = { a, b: a + w };
      break;
    }
    case 'repere':
      LB.r[g.i] = Math.min(d, Math.max(0, p.t - g.decal));
      break;
    case 'coupe':
      LB.c[g.i] = bornerCoupe(LB.c, g.i, p.t - g.decal, d);
      break;
    case 'tete': {
      // A live preview: the head seeks where the pointer is, at most every 70 ms; a move held back is sought when its turn comes.
      g.t = t;
      const attente = g.at + TETE_MS - performance.now();
      if (attente <= 0) {
        g.at = performance.now();
        seek(t);
      } else if (!g.minuterie)
        g.minuterie = window.setTimeout(() => {
          g.minuterie = 0;
          if (LB.g !== g) return;
          g.at = performance.now();
          seek(g.t);
        }, attente);
      break;
    }
    case 'pouce':
      if (LB.z) poserZoom(montrer(LB.z, d, (Math.min(W.w, Math.max(0, p.x * W.dpr)) / W.w) * d, 0.5), 3000);
      return;
    case 'clic':
      return;
  }
  changer(false);
}

/** Ends a drag of the view with the middle button; the window stays where it was dragged. */
function finVue(): void {
  if (LB.g?.quoi !== 'vue') return;
  LB.g = null;
  SG.gest = false;
  changer(false);
}

function relacher(e: PointerEvent, zone: HTMLElement): void {
  const g = LB.g;
  if (!g) return;
  LB.g = null;
  SG.gest = false;
  if (g.quoi === 'tete') clearTimeout(g.minuterie);
  const nouvelle = prov;
  prov = null;
  const p = pose(e, zone);
  switch (g.quoi) {
    case 'sel':
      if (LB.gBouge) appliquerSel(nouvelle, g.avant);
      else lecture0(p.t);
      break;
    case 'bord':
      if (LB.gBouge) appliquerSel(nouvelle, g.avant);
      else seek(selection()?.[g.bord] ?? p.t);
      break;
    case 'dedans':
      if (LB.gBouge) appliquerSel(nouvelle, g.avant);
      else seek(p.t);
      break;
    case 'repere': {
      const t = LB.r[g.i]!;
      if (LB.gBouge) {
        LB.r.sort((x, y) => x - y);
        LB.act = LB.r.indexOf(t);
        lbSauver();
      } else {
        LB.act = g.i;
        lecture0(t);
      }
      break;
    }
    case 'coupe':
      if (LB.gBouge) lbSauver();
      else lecture0(LB.c[g.i]!);
      break;
    case 'tete':
      lecture0(Math.min(duree(), Math.max(0, p.t)));
      break;
    default:
      break;
  }
  changer(false);
}

/**
 * Abandons the gesture in progress: the provisional selection is dropped, a dragged play
 * head goes back where it was at the press and a dragged view to its window then;
 * `dire` says so ("Geste annulé.").
 */
function lbAbandon(dire: boolean): void {
  const g = LB.g;
  if (!g) return;
  LB.g = null;
  SG.gest = false;
  prov = null;
  if (g.quoi === 'tete') clearTimeout(g.minuterie);
  if (g.quoi === 'tete' && LB.gBouge) seek(g.t0);
  if (g.quoi === 'vue') poserZoom(g.z0, 2500);
  if (dire) status(TR('st.gestCancel'), true);
  changer(false);
}

function menuContextuel(e: MouseEvent, zone: HTMLElement): void {
  if (!actifVague() || (e.target as HTMLElement).closest('button, #np, .lbc')) return;
  e.preventDefault();
  if (LB.g) return lbAbandon(true);
  const r = zone.getBoundingClientRect();
  const c = lbCible(e.clientX - r.left, e.clientY - r.top);
  if (c.quoi === 'repere') lbRepSuppr(c.i);
  else if (c.quoi === 'coupe') {
    LB.c.splice(c.i, 1);
    lbSauver();
    changer(false);
  } else if (regionAB()) {
    poserRegion(null);
    status(TR('lb.st.selEff'), true);
    changer(false);
  }
}

/** The pending A point of an A-B loop set by presses (track and position, s); only `lbAB` writes it. */
let pointA: { id: string; t: number } | null = null;

/**
 * One A-B press: the first sets A at the play head; a second at another time on the same
 * track makes the loop from the earlier to the later point, plays it from its start; a
 * press while a loop exists clears it.
 */
export function lbAB(): void {
  const f = lecture.current;
  if (!f) return;
  if (regionAB()) return lbABEffacer();
  const t = audio.currentTime || 0;
  const a = pointA;
  if (!a || a.id !== f.id || Math.abs(t - a.t) < 0.02) {
    pointA = { id: f.id, t };
    status(`A  ${fmtTime(t)}`, true);
    changer(false);
    return;
  }
  pointA = null;
  appliquerSel({ a: Math.min(a.t, t), b: Math.max(a.t, t) }, regionAB());
  const r = regionAB();
  if (r) lecture0(r.a);
}

/** Clears the A-B loop and a pending A point. */
export function lbABEffacer(): void {
  pointA = null;
  if (regionAB()) {
    poserRegion(null);
    changer(false);
  }
  status(TR('lb.st.selEff'), true);
}

const dixieme = (s: number): number => Math.round(s * 10) / 10;

/** The remote state's fields of the current track's markers, slices and A-B loop. */
export function etatLbDistant(): { reperes: number; tranches: number; ab: [number, number] | null; abA: number | null } {
  const f = lecture.current;
  const siens = f !== null && LB.rec === f;
  const r = regionAB();
  return {
    reperes: siens ? LB.r.length : 0,
    tranches: siens && LB.c.length > 0 ? tranches(LB.c, duree()).length : 0,
    ab: r ? [dixieme(r.a), dixieme(r.b)] : null,
    abA: !r && pointA && f && pointA.id === f.id ? dixieme(pointA.t) : null,
  };
}

export function lbRepSuppr(i: number): void {
  if (i < 0 || i >= LB.r.length) return;
  LB.r.splice(i, 1);
  LB.act = LB.act === i ? -1 : LB.act > i ? LB.act - 1 : LB.act;
  lbSauver();
  changer(false);
}

/** R: a marker at the play position, unless one lies within 0.05 s (that one becomes active). */
export function lbRepPoser(): void {
  if (!lecture.current) return;
  const r = poserRepere(LB.r, audio.currentTime || 0);
  LB.act = r.i;
  if (r.deja) status(TR('lb.st.repDeja', { n: r.i + 1 }), true);
  else {
    LB.r = r.r;
    lbSauver();
  }
  changer(false);
}

/** Ctrl + arrow: the next or previous marker, brought into view. */
export function lbRepSaut(sens: 1 | -1): boolean {
  const i = repereVoisin(LB.r, audio.currentTime || 0, sens);
  if (i < 0) return false;
  const t = LB.r[i]!;
  LB.act = i;
  if (LB.z && (t < LB.z.a || t > LB.z.b)) poserZoom(montrer(LB.z, duree(), t, 0.1), 1200);
  seek(t);
  changer(false);
  return true;
}

function roue(e: WheelEvent): void {
  if (!actifVague()) return;
  const zone = e.currentTarget as HTMLElement;
  const r = zone.getBoundingClientRect();
  const t = lbT((e.clientX - r.left) * W.dpr);
  const d = duree();
  if (e.ctrlKey && e.altKey) {
    e.preventDefault();
    e.stopPropagation();
    if (wheelSteps(e) !== 0) lecture0(Math.random() * d);
    return;
  }
  if (e.ctrlKey && e.shiftKey) {
    e.preventDefault();
    e.stopPropagation();
    const n = wheelSteps(e);
    if (n && LB.z) poserZoom(defiler(LB.z, d, n * 0.12 * (LB.z.b - LB.z.a)), 2500);
    return;
  }
  if (e.ctrlKey) {
    e.preventDefault();
    e.stopPropagation();
    const n = wheelSteps(e);
    if (n) lbZoomer(n, t);
    return;
  }
  if (e.shiftKey) {
    e.preventDefault();
    e.stopPropagation();
    const n = wheelSteps(e);
    if (!n) return;
    const i = VZ_PAS.indexOf(LB.vz as (typeof VZ_PAS)[number]);
    LB.vz = VZ_PAS[Math.min(VZ_PAS.length - 1, Math.max(0, i - n))]!;
    showHud(TR('hud.waveVz', { v: LB.vz }));
    changer(true);
    return;
  }
  if (Math.abs(e.deltaX) > Math.abs(e.deltaY) && LB.z) {
    e.preventDefault();
    e.stopPropagation();
    poserZoom(defiler(LB.z, d, (e.deltaX / Math.max(1, r.width)) * (LB.z.b - LB.z.a)), 2500);
  }
}

function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || dansChamp(e.target) || !clavierActif() || !actifVague()) return;
  const k = e.key;
  if ((k === 'r' || k === 'R') && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
    e.preventDefault();
    if (!e.repeat) lbRepPoser();
    return;
  }
  // Delete removes the hovered marker (else the active one) only while the pointer is over the waveform, so it never reaches the list.
  if (k === 'Delete' && !e.ctrlKey && !e.altKey && !e.shiftKey && Number.isFinite(LB.hoverX)) {
    const r = lbCible(LB.hoverX, LB_HAUT + 1);
    const i = r.quoi === 'repere' ? r.i : LB.act;
    if (i >= 0) {
      e.preventDefault();
      e.stopImmediatePropagation();
      lbRepSuppr(i);
    }
    return;
  }
  if ((k === 'ArrowRight' || k === 'ArrowLeft') && e.ctrlKey && !e.altKey && !e.shiftKey && LB.r.length > 0) {
    if (lbRepSaut(k === 'ArrowRight' ? 1 : -1)) e.preventDefault();
    return;
  }
  // A slice's key plays it once; with Shift it becomes the looping selection.
  const i = LB.c.length > 0 && !e.ctrlKey && !e.altKey && !e.metaKey ? LB_CODES.indexOf(e.code) : -1;
  if (i >= 0 && i < tranches(LB.c, duree()).length) {
    e.preventDefault();
    if (!e.repeat) lbJouer(i, e.shiftKey);
  }
}

/** The hover tooltip: what lies under the pointer and what dragging, clicking and right-clicking do, else the time there. */
function bulle(x: number, y: number): string {
  const c = lbCible(x, y);
  const v = lbVue();
  switch (c.quoi) {
    case 'repere':
      return TR('lb.tip.rep', { n: c.i + 1 });
    case 'coupe':
      return TR('lb.tip.coupe');
    case 'badge':
      return TR('lb.tip.tranche', { k: lettreTranche(c.i) });
    case 'bord':
      return TR(c.onglet ? 'lb.tip.onglet' : 'lb.tip.bord', { k: c.bord.toUpperCase() });
    case 'dedans':
      return TR('lb.tip.dedans');
    case 'pouce':
      return TR('lb.tip.pouce');
    case 'tete':
      return TR('lb.tip.tete');
    default:
      return etiquette(lbT(x * W.dpr), v.b - v.a < 3 ? 3 : 1);
  }
}

function cacherBulle(zone: HTMLElement): void {
  const tip = $('#waveTip');
  if (tip) tip.hidden = true;
  zone.style.cursor = '';
  if (!Number.isFinite(LB.hoverX)) return;
  LB.hoverX = NaN;
  requestDraw();
}

/** Removes every cut; the bubble offers to put them back. */
export function lbCoupesEffacer(): void {
  const avant = [...LB.c];
  if (avant.length === 0) return;
  const rec = LB.rec;
  LB.c = [];
  lbSauver();
  changer(false);
  status(TR('lb.st.coupesEff', { n: avant.length }));
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'lbc-b';
  b.textContent = TR('lb.annuler');
  b.addEventListener('click', () => {
    if (LB.rec !== rec) return;
    LB.c = avant;
    lbSauver();
    changer(false);
    status(TR('lb.st.coupesRet'), true);
  });
  bulleBouton(b);
}

export function installerGestesVague(): void {
  lireClavier();
  const zone = $('#wave');
  if (!zone) return;
  zone.addEventListener('pointerdown', (e) => appuyer(e, zone));
  zone.addEventListener('pointermove', (e) => bouger(e, zone));
  zone.addEventListener('pointerup', (e) => relacher(e, zone));
  zone.addEventListener('pointercancel', () => lbAbandon(false));
  zone.addEventListener('auxclick', (e) => {
    if (e.button === 1) finVue();
  });
  // A capture lost without a release (the release comes first otherwise) ends a view drag where it is and abandons any other gesture.
  zone.addEventListener('lostpointercapture', () => (LB.g?.quoi === 'vue' ? finVue() : lbAbandon(false)));
  // Escape during a gesture abandons it; the keys of the list and the player never see it.
  addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Escape' || !LB.g) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      lbAbandon(true);
    },
    true,
  );
  zone.addEventListener('pointerleave', () => {
    if (cfg.viz === 'wave') cacherBulle(zone);
  });
  zone.addEventListener('contextmenu', (e) => menuContextuel(e, zone));
  zone.addEventListener('dblclick', (e) => {
    const r = zone.getBoundingClientRect();
    if (actifVague() && LB.z && (e.clientY - r.top) * W.dpr >= W.lanesH) poserZoom(null, 0);
  });
  $('#waveCanvas')?.addEventListener('wheel', roue, { passive: false });
  addEventListener('keydown', touche, true);
  busLecture.sur('nouveauFichier', lbEtat);
  // Another SoundFont draws MIDI files otherwise (or, with none, not at all).
  busLecture.sur('soundFontChangee', () => {
    oublierPics((cle) => LH_MIDI.has(extension(cle).toLowerCase()));
    const f = lecture.current;
    if (f && LH_MIDI.has(extension(f.name).toLowerCase())) void loadPeaks(f);
  });
  busLecture.sur('dureePics', (r) => {
    if (LB.pics && lecture.current && LB.rec === lecture.current && !(r.s > 0)) r.s = LB.pics.duration;
  });
  for (const quand of ['timeupdate', 'pause'] as const) {
    audio.addEventListener(quand, surveillerTranche);
    surNouveauLecteur((l) => l.addEventListener(quand, surveillerTranche));
  }
  // A slice played once goes on past the A-B loop's end.
  busLecture.sur('finRegion', (q) => {
    if (LB.jeu) q.pris = true;
  });
}

/**
 * The report's marker times (starts and ends) become page markers of file `f`:
 * the current track's markers are replaced by the merged list and redrawn, another
 * file's are stored under its key. `dureeRapport` bounds them when nothing better does.
 */
export function mfVersReperes(f: Fichier, temps: readonly number[], dureeRapport: number | null): void {
  const courant = f === lecture.current;
  const limite = courant && duree() > 0 ? duree() : f.duration && f.duration > 0 ? f.duration : dureeRapport && dureeRapport > 0 ? dureeRapport : null;
  const cle = cleLb(f.path, f.name, f.size ?? 0);
  const carte = store.get<unknown>('lb', {});
  const avant = courant ? { r: LB.r, c: LB.c } : lireLb(carte, cle);
  const r = versReperes(avant.r, temps, limite);
  if (r.ajoutes === 0) return status(TR(r.deja > 0 ? 'lb.mf.deja' : 'lb.mf.apres'), true);
  if (courant) {
    LB.r = r.r;
    LB.act = -1;
    lbSauver();
    changer(false);
    status(TR('lb.mf.ajoutes', { n: r.ajoutes }), true);
  } else {
    store.set('lb', ecrireLb(carte, cle, r.r, avant.c, Date.now()));
    status(TR('lb.mf.ajoutesA', { n: r.ajoutes, name: f.name }), true);
  }
}

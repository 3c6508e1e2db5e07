// The panel as a control surface: the tooltip of what lies under the pointer,
// a click that seeks there, the wheel that sets the volume (with Alt it
// seeks), and the short message shown over the panel.

import { $, cfg, dansChamp, fmtPct, SG, status, TR } from '../cadre/index.ts';
import { clavierActif } from '../bibliotheque/index.ts';
import { audio, dur, lecture, seek, setVol, texteDb, toggle } from '../lecture/index.ts';
import { W } from './etat.ts';
import { bulleVue, vueCourante } from './boucle.ts';
import { cycleViz, surChangement } from './registre.ts';

/** A press and release closer than this (CSS px) is a click. */
const WAVE_DRAG = 8;
const VOL_STEP = 0.035;
const HUD_MS = 900;

let hudMinuteur = 0;
/** Shows `texte` over the panel for 900 ms. */
export function showHud(texte: string): void {
  const h = $('#vizHud');
  if (!h) return;
  h.textContent = texte;
  h.hidden = false;
  clearTimeout(hudMinuteur);
  hudMinuteur = window.setTimeout(() => (h.hidden = true), HUD_MS);
}

let resteRoue = 0;
/** Whole notches of a wheel event (down positive): 50 units a notch; small deltas (touch pads) accumulate. */
export function wheelSteps(e: WheelEvent): number {
  const d = e.deltaY;
  if (e.deltaMode === 1 || Math.abs(d) >= 50) {
    resteRoue = 0;
    return Math.sign(d);
  }
  resteRoue += d;
  const n = Math.trunc(resteRoue / 50);
  resteRoue -= n * 50;
  return n;
}

/** The tooltip's text at CSS (x, y) of a panel `larg` CSS px wide; null for none. */
export function texteBulle(x: number, y: number, larg: number): string | null {
  const propre = bulleVue(x, y, larg);
  if (propre !== undefined) return propre;
  const u = Math.min(1, Math.max(0, x / larg));
  const d = dur();
  if (!lecture.current || d <= 0) return null;
  const t = u * d;
  const mm = Math.floor(t / 60);
  return `${mm}:${String(Math.floor(t % 60)).padStart(2, '0')}`;
}

/** The panel's wheel: volume, or with Alt a seek of 2 s a notch (up moves forward). Ctrl is left to the web view's zoom. */
export function molVisu(e: WheelEvent, joueur: boolean): void {
  if (e.ctrlKey) return;
  e.preventDefault();
  const n = wheelSteps(e);
  if (n === 0) return;
  if (e.altKey) {
    if (lecture.current) seek(audio.currentTime - 2 * n);
    return;
  }
  setVol(cfg.volume - n * VOL_STEP);
  if (joueur) showHud(TR('viz.hud.vol', { p: fmtPct(cfg.volume * 100), db: texteDb(cfg.volume) }));
}

export function installerPanneau(redessiner: () => void): void {
  const zone = $('#wave');
  const bulle = $('#waveTip');
  if (!zone || !bulle) return;
  let depart: { x: number; id: number } | null = null;
  const cacher = () => {
    bulle.hidden = true;
    W.hoverX = NaN;
  };
  // A press on the panel is a gesture until its release: a click there seeks. Escape or a
  // right click abandons it ("Geste annulé."); a lost pointer abandons it silently.
  const abandon = (dire: boolean) => {
    const d = depart;
    if (!d) return;
    depart = null;
    SG.gest = false;
    if (zone.hasPointerCapture(d.id)) zone.releasePointerCapture(d.id);
    if (dire) status(TR('st.gestCancel'), true);
  };
  /** The pointer's place over the panel (client px) while the tooltip may show. */
  let sous: { x: number; y: number } | null = null;
  const montrer = (cx: number, cy: number) => {
    const r = zone.getBoundingClientRect();
    const x = cx - r.left;
    const t = vueCourante().pointeur ? null : texteBulle(x, cy - r.top, r.width);
    W.hoverX = x;
    if (!t) return cacher();
    bulle.textContent = t;
    bulle.hidden = false;
    bulle.style.left = `${Math.min(r.width - 40, Math.max(40, x))}px`;
    if (!lecture.playing) redessiner();
  };
  zone.addEventListener('pointermove', (e) => {
    // A right button pressed during the gesture abandons it (no second pointerdown comes).
    if (depart && e.button === 2) {
      abandon(true);
      return;
    }
    if (vueCourante().pointeur || (e.target as HTMLElement).closest('button, #np')) {
      sous = null;
      return cacher();
    }
    sous = { x: e.clientX, y: e.clientY };
    montrer(e.clientX, e.clientY);
  });
  zone.addEventListener('pointerleave', () => {
    sous = null;
    cacher();
  });
  // Another view under a still pointer (V, the wheel over the button, the remote): the
  // tooltip tells what the new view has there.
  surChangement(() => {
    if (sous && !bulle.hidden) montrer(sous.x, sous.y);
  });
  zone.addEventListener('pointerdown', (e) => {
    if (depart && e.button === 2) {
      e.preventDefault();
      e.stopPropagation();
      abandon(true);
      return;
    }
    if (e.button !== 0 || vueCourante().pointeur || !lecture.current || (e.target as HTMLElement).closest('button, #np')) return;
    depart = { x: e.clientX, id: e.pointerId };
    SG.gest = true;
    zone.setPointerCapture?.(e.pointerId);
  });
  zone.addEventListener('pointerup', (e) => {
    const d = depart;
    if (!d || d.id !== e.pointerId) return;
    depart = null;
    SG.gest = false;
    if (Math.abs(e.clientX - d.x) > WAVE_DRAG) return;
    const r = zone.getBoundingClientRect();
    const duree = dur();
    if (duree <= 0) return;
    seek(Math.min(1, Math.max(0, (e.clientX - r.left) / r.width)) * duree);
    if (audio.paused) toggle();
  });
  zone.addEventListener('pointercancel', () => abandon(false));
  zone.addEventListener('lostpointercapture', () => abandon(false));
  zone.addEventListener('contextmenu', (e) => {
    if (!depart) return;
    e.preventDefault();
    e.stopPropagation();
    abandon(true);
  });
  document.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Escape' || !depart) return;
      e.preventDefault();
      e.stopPropagation();
      abandon(true);
    },
    true,
  );
  // V: the next visualisation of the user's cycle; Shift + V the previous.
  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey || e.repeat || SG.gest || dansChamp(e.target) || !clavierActif()) return;
    if (e.key.toLowerCase() !== 'v') return;
    e.preventDefault();
    cycleViz(e.shiftKey ? -1 : 1);
  });
  zone.addEventListener('wheel', (e) => molVisu(e, true), { passive: false });
}

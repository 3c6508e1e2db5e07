// The status bar and the message bubble: `status` says a message (kept as the
// label of the next history entry), the bubble shows it in full for a while,
// and the bar's visible line is the summary of what is open.

import { busCadre, type EvenementsCadre } from './evenements.ts';
import { estTab } from './commun/clavier.ts';
import { dureeBulle } from './commun/gouttieres.ts';
import { TR } from './langues.ts';

/** The bubble's state: its hide timer, whether it holds a button, when it appeared. */
const B = {
  minuteur: 0,
  sticky: false,
  timed: false,
  depuis: 0,
  /** Switched off by the settings that disable the bubble. */
  coupee: false,
  /** The message just shown should not pop up (one message). */
  off: false,
};

let texteStatut = '';
let resumeEnAttente = 0;

/** The last status text (the label of the next history entry). */
export const dernierStatut = (): string => texteStatut;

/**
 * Says a message: stored as the status text, shown in the bubble; a timed
 * message gives way to the summary after 4.5 s.
 */
export function status(message: string, timed = false): void {
  clearTimeout(resumeEnAttente);
  resumeEnAttente = 0;
  texteStatut = message;
  const stat = document.getElementById('stat');
  if (stat) stat.textContent = message;
  if (timed) {
    resumeEnAttente = window.setTimeout(() => {
      resumeEnAttente = 0;
      summary();
    }, 4500);
  }
  if (B.off) B.off = false;
  else bulle(message, timed);
}

/** Rewrites the summary line; hides a bubble that holds nothing timed any more. */
export function summary(): void {
  if (resumeEnAttente) return;
  const r: EvenementsCadre['resume'] = { ouvert: null, extras: [] };
  busCadre.emettre('resume', r);
  const morceaux = [r.ouvert ? TR('sum.files', { n: r.ouvert.n, path: r.ouvert.chemin }) : TR('sum.none'), ...r.extras.filter((t) => t !== '')];
  afficherResume(morceaux.join(' · '));
  if (!B.timed && !B.sticky) bulleHide();
}

/** The tail (after the last " / " or " · ") never shrinks; the head may end in an ellipsis. */
function afficherResume(texte: string): void {
  const zone = document.getElementById('statSum');
  if (!zone || zone.title === texte) return;
  const i = Math.max(texte.lastIndexOf(' / '), texte.lastIndexOf(' · '));
  const tete = document.createElement('span');
  tete.className = 'tete';
  const queue = document.createElement('span');
  queue.className = 'queue';
  if (i < 0) queue.textContent = texte;
  else {
    tete.textContent = texte.slice(0, i + 3);
    queue.textContent = texte.slice(i + 3);
  }
  zone.replaceChildren(tete, queue);
  zone.title = texte;
}

const toast = () => document.getElementById('toast');

/** The bubble's state (its `off` flag suppresses the pop-up of the next message). */
export const tst = (): typeof B => B;

export function bulleHide(): void {
  clearTimeout(B.minuteur);
  B.sticky = false;
  B.timed = false;
  const t = toast();
  if (t) t.hidden = true;
}

/** Shows a message alone in the bubble for 3.5 to 10 s (timed) or 15 s. */
export function bulle(message: string, timed = false): void {
  const t = toast();
  if (!t) return;
  if (B.coupee || !message) {
    bulleHide();
    return;
  }
  clearTimeout(B.minuteur);
  const texte = document.createElement('span');
  texte.textContent = message;
  t.replaceChildren(texte);
  t.hidden = false;
  B.sticky = false;
  B.timed = timed;
  B.depuis = performance.now();
  placerBulle();
  B.minuteur = window.setTimeout(bulleHide, dureeBulle(message, timed));
}

/** Adds a button to the shown bubble, which then stays until the next action elsewhere (30 s at most). */
export function bulleBouton(b: HTMLButtonElement): void {
  const t = toast();
  if (!t || t.hidden) return;
  t.append(b);
  B.sticky = true;
  clearTimeout(B.minuteur);
  B.minuteur = window.setTimeout(bulleHide, 30000);
  placerBulle();
}

/** Open menus the bubble must not cover. */
const MENUS = ['#vizMenu', '#ecMenu', '#gripMenu'];

/** Centred above the status bar, moved beside or above an open menu it would cover. */
export function placerBulle(): void {
  const t = toast();
  if (!t || t.hidden) return;
  const W = innerWidth;
  const H = innerHeight;
  const largeur = Math.min(640, W - 32);
  t.style.maxWidth = `${largeur}px`;
  t.style.transform = '';
  const pied = document.querySelector<HTMLElement>('footer.status');
  const pr = pied && pied.offsetParent !== null ? pied.getBoundingClientRect() : null;
  const bas = pr ? H - pr.top + 8 : 16;
  t.style.top = '';
  t.style.bottom = `${bas}px`;
  t.style.left = `${W / 2}px`;
  t.style.transform = 'translateX(-50%)';
  let r = t.getBoundingClientRect();
  for (const sel of MENUS) {
    const m = document.querySelector<HTMLElement>(sel);
    if (!m || m.hidden || !m.isConnected) continue;
    const mr = m.getBoundingClientRect();
    const couvre = !(r.right <= mr.left || r.left >= mr.right || r.bottom <= mr.top || r.top >= mr.bottom);
    if (!couvre) continue;
    const gauche = mr.left - 24;
    const droite = W - mr.right - 24;
    const place = Math.max(gauche, droite);
    if (place >= 240) {
      const w = Math.min(640, place);
      t.style.maxWidth = `${w}px`;
      t.style.transform = '';
      t.style.left = gauche >= droite ? `${Math.max(16, mr.left - 8 - Math.min(w, r.width))}px` : `${mr.right + 8}px`;
      r = t.getBoundingClientRect();
      if (r.right <= mr.left || r.left >= mr.right || r.bottom <= mr.top || r.top >= mr.bottom) return;
    }
    t.style.maxWidth = `${largeur}px`;
    t.style.left = `${Math.min(Math.max(16 + r.width / 2, mr.left + mr.width / 2), W - 16 - r.width / 2)}px`;
    t.style.transform = 'translateX(-50%)';
    r = t.getBoundingClientRect();
    t.style.bottom = '';
    t.style.top = mr.top - r.height - 8 >= 8 ? `${mr.top - r.height - 8}px` : `${Math.min(H - r.height - 8, mr.bottom + 8)}px`;
    return;
  }
}

const GARDE = new Set(['Tab', 'Shift', 'Control', 'Alt', 'Meta', 'AltGraph']);

/** A sticky bubble hides at the next press outside it or the next key, 300 ms after it appeared. */
export function installerBulle(): void {
  document.addEventListener(
    'pointerdown',
    (e) => {
      const t = toast();
      if (!t || t.hidden || !B.sticky) return;
      if (e.target instanceof Node && t.contains(e.target)) return;
      if (performance.now() - B.depuis > 300) bulleHide();
    },
    true,
  );
  document.addEventListener(
    'keydown',
    (e) => {
      const t = toast();
      if (!t || t.hidden || !B.sticky) return;
      if (GARDE.has(e.key) || estTab(e) || t.contains(document.activeElement)) return;
      const k = e.key.toLowerCase();
      if ((e.ctrlKey || e.metaKey) && (k === 'z' || k === 'y')) return;
      if (performance.now() - B.depuis > 300) bulleHide();
    },
    true,
  );
  addEventListener('resize', placerBulle);
}

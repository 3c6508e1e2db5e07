// The value field of the Atelier's settings: a bar showing a number with its
// unit. Drag to set it, click (or Enter, F2, a digit) to type a value or a
// small calculation, the arrows and the wheel to step it, Backspace for the
// default, right-click for the field's menu (the animation menu) or the
// default. `set` with `final` false is a live change; true ends a gesture.

import { capturer, decimaleLangue, el, molettePour, SG, status, suivreGeste, TR } from '../../cadre/index.ts';
import {
  barre,
  horsPlage,
  lireSaisie,
  nombreAffiche,
  SEUIL_GLISSER,
  texteValeur,
  valeurGlissee,
  valeurPas,
  type Bornes,
  type MesureChamp,
  type Touches,
  type Unite,
} from '../commun/index.ts';

export interface OptionsChamp {
  /** The setting's label, as shown. */
  lab: string;
  get: () => number;
  set: (v: number, final: boolean) => void;
  min: number;
  max: number;
  step: number;
  u?: Unite;
  hard?: Bornes;
  def?: number;
  /** The field's own menu on a right-click (else the default is restored); `reset` restores the default. */
  onMenu?: (champ: ChampValeur, reset: () => void) => void;
}

export interface ChampValeur {
  el: HTMLElement;
  /** Shows the value the getter gives now. */
  rafraichir(): void;
  /** Opens typing, with the shown value selected or with a first typed character. */
  saisir(premier?: string): void;
  /** The live marker of an animated field at a place of its width (0..1); null hides it. */
  marquer(place: number | null): void;
}

/** Every value field built, by its element: Tab moves typing to the next one. */
const CHAMPS = new WeakMap<Element, ChampValeur>();

const touches = (e: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }): Touches => ({ shift: e.shiftKey, ctrl: e.ctrlKey || e.metaKey });

/** The value field after (or before) `de` in the settings around it, for Tab and Shift + Tab. */
function voisin(de: HTMLElement, sens: 1 | -1): ChampValeur | null {
  const cadre = de.closest('[data-champs]') ?? de.ownerDocument;
  const tous = [...cadre.querySelectorAll<HTMLElement>('.cv-num')].filter((x) => CHAMPS.has(x) && x.getClientRects().length > 0);
  const i = tous.indexOf(de);
  const autre = i < 0 ? undefined : tous[i + sens];
  return autre ? CHAMPS.get(autre)! : null;
}

export function numField(o: OptionsChamp): ChampValeur {
  const mesure: MesureChamp = { min: o.min, max: o.max, step: o.step, u: o.u, hard: o.hard };
  const racine = el('div', 'cv-num');
  const remplissage = el('span', 'cv-num-barre');
  const vif = el('span', 'cv-num-vif');
  const texte = el('span', 'cv-num-texte');
  vif.hidden = true;
  racine.append(remplissage, vif, texte);
  racine.tabIndex = 0;
  racine.setAttribute('role', 'slider');
  racine.setAttribute('aria-label', o.lab);
  racine.setAttribute('aria-valuemin', String(o.min));
  racine.setAttribute('aria-valuemax', String(o.max));
  const dec = () => decimaleLangue();
  const montre = (v: number) => texteValeur(v, o.step, o.u, dec());
  racine.title = TR(o.onMenu ? 'field.tip.anim' : 'field.tip', { lab: o.lab }) + (o.def !== undefined ? ` (${montre(o.def)})` : '');

  /** The drag under way: start point and value, whether it moved, and how to stop following it. */
  let geste: { x0: number; y0: number; v0: number; bouge: boolean; arreter: () => void } | null = null;
  /** The typing box while it is open. */
  let boite: HTMLInputElement | null = null;

  function rafraichir(): void {
    const v = o.get();
    const t = montre(v);
    texte.textContent = t;
    const b = barre(v, o.min, o.max);
    remplissage.style.left = `${b.de * 100}%`;
    remplissage.style.width = `${(b.a - b.de) * 100}%`;
    racine.classList.toggle('hors', horsPlage(v, o.min, o.max));
    racine.setAttribute('aria-valuenow', String(v));
    racine.setAttribute('aria-valuetext', t);
  }

  function regler(v: number, final: boolean): void {
    o.set(v, final);
    rafraichir();
  }

  function parDefaut(): void {
    if (o.def === undefined) return;
    regler(o.def, true);
    status(TR('field.st.default', { lab: o.lab, v: montre(o.def) }), true);
  }

  // ---- drag ----

  function finGeste(): { v0: number; bouge: boolean } | null {
    const g = geste;
    if (!g) return null;
    geste = null;
    g.arreter();
    SG.gest = false;
    racine.classList.remove('glisse');
    return g;
  }

  function annulerGeste(): void {
    const g = finGeste();
    if (!g?.bouge) return;
    regler(g.v0, true);
    status(TR('field.st.before', { lab: o.lab }), true);
  }

  racine.addEventListener('pointerdown', (e) => {
    if (boite || e.button !== 0 || geste) return;
    e.preventDefault();
    racine.focus();
    capturer(racine, e.pointerId);
    const bouger = (ev: PointerEvent) => {
      const g = geste;
      if (!g) return;
      const dx = ev.clientX - g.x0;
      if (!g.bouge && Math.hypot(dx, ev.clientY - g.y0) < SEUIL_GLISSER) return;
      if (!g.bouge) racine.classList.add('glisse');
      g.bouge = true;
      const v = valeurGlissee(mesure, g.v0, dx, racine.clientWidth, touches(ev));
      if (v !== o.get()) regler(v, false);
    };
    const lacher = () => {
      const g = finGeste();
      if (!g) return;
      if (g.bouge) {
        regler(o.get(), true);
        // Space, the arrows and letters go back to their roles in the page.
        racine.blur();
      } else saisir();
    };
    SG.gest = true;
    geste = { x0: e.clientX, y0: e.clientY, v0: o.get(), bouge: false, arreter: () => {} };
    geste.arreter = suivreGeste(racine, bouger, lacher, annulerGeste);
  });

  racine.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    if (geste) {
      annulerGeste();
      return;
    }
    if (boite) return;
    if (o.onMenu) o.onMenu(api, parDefaut);
    else parDefaut();
  });

  // ---- keys and wheel ----

  racine.addEventListener('keydown', (e) => {
    if (e.target !== racine || boite || geste) return;
    const pas = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[e.key];
    if (pas !== undefined) {
      // Alt + arrows stay the volume everywhere.
      if (e.altKey) return;
      e.preventDefault();
      regler(valeurPas(mesure, o.get(), pas, touches(e)), true);
    } else if (e.key === 'Enter' || e.key === 'F2') {
      e.preventDefault();
      saisir();
    } else if (e.key === 'Backspace' || e.key === 'Delete') {
      e.preventDefault();
      parDefaut();
    } else if (/^[0-9.,+\-(]$/.test(e.key) && !e.ctrlKey && !e.metaKey && !e.altKey) {
      e.preventDefault();
      saisir(e.key);
    }
  });

  molettePour(racine, (n, e) => {
    if (boite || geste) return;
    regler(valeurPas(mesure, o.get(), n, touches(e)), true);
  });

  // ---- typing ----

  function saisir(premier?: string): void {
    if (boite) return;
    const b = el('input', 'cv-num-saisie');
    b.type = 'text';
    b.spellcheck = false;
    b.setAttribute('aria-label', o.lab);
    b.value = premier ?? nombreAffiche(o.get(), o.step, o.u, dec());
    boite = b;
    racine.classList.add('saisit');
    racine.append(b);
    b.focus();
    if (premier === undefined) b.select();
    else b.setSelectionRange(b.value.length, b.value.length);

    const fermer = (): string | null => {
      if (boite !== b) return null;
      boite = null;
      racine.classList.remove('saisit');
      const valeur = b.value;
      b.remove();
      return valeur;
    };
    const texteDepart = b.value;
    const accepter = () => {
      const valeur = fermer();
      // The shown text left as it was keeps the value: the text is rounded, the value may not be.
      if (valeur === null || (premier === undefined && valeur === texteDepart)) return;
      const s = lireSaisie(valeur, mesure);
      if (s.genre === 'valeur') regler(s.v, true);
      else if (s.genre === 'illisible') status(TR('field.st.unread', { v: s.texte }), true);
    };
    b.addEventListener('keydown', (e) => {
      // The box keeps every key it receives.
      e.stopPropagation();
      if (e.key === 'Enter') {
        e.preventDefault();
        accepter();
        racine.focus();
      } else if (e.key === 'Escape') {
        e.preventDefault();
        fermer();
        racine.focus();
      } else if (e.key === 'Tab') {
        e.preventDefault();
        accepter();
        const autre = voisin(racine, e.shiftKey ? -1 : 1);
        if (autre) autre.saisir();
        else racine.focus();
      }
    });
    b.addEventListener('blur', accepter);
    b.addEventListener('pointerdown', (e) => e.stopPropagation());
  }

  const api: ChampValeur = {
    el: racine,
    rafraichir,
    saisir,
    marquer(place) {
      vif.hidden = place === null;
      if (place !== null) vif.style.left = `${Math.min(1, Math.max(0, place)) * 100}%`;
    },
  };
  CHAMPS.set(racine, api);
  rafraichir();
  return api;
}

// The colour controls of the visualisation on screen: the palette button over
// the panel and its window, the same group in the settings, and its actions;
// they change the user's choice (read by the painters through choix.ts) at once.

import { $, busCadre, cfg, cleDe, dansChamp, el, reglagesOuverts, reglerCfg, saveCfg, TR, traduireLibre } from '../cadre/index.ts';
import {
  ecrireEntree,
  hexNorm,
  jeuDeuxCouleurs,
  notesModule,
  paMigre,
  vcCalc,
  vide,
  valeurEntree,
  type ChoixViz,
  type EffetChoix,
  type EntreePalette,
  type ValeurCouleurs,
} from './commun/index.ts';
import { agirVue, requestDraw } from './boucle.ts';
import { aDesCouleurs, choixDe, entreesDe, estSombre, jeu } from './choix.ts';
import { COL } from './etat.ts';
import { nomViz, surChangement } from './registre.ts';
import { REGISTRE } from './vues/liste.ts';

// ---- the controls -------------------------------------------------------------------------

const P = {
  groupe: null as HTMLElement | null,
  fenetre: null as HTMLElement | null,
  cleCtl: '',
};

const nomEntree = (id: string, e: string): string => {
  const k = `pa.${id}.${e}`;
  const clair = `${k}.clair`;
  if (!estSombre() && traduireLibre(clair) !== clair) return traduireLibre(clair);
  const t = traduireLibre(k);
  return t === k ? e : t;
};

/** The colours of the entries of `id` without the user's choice (their defaults). */
function defauts(id: string): Map<string, string | string[]> {
  const r = new Map<string, string | string[]>();
  const rien: EffetChoix = { cols: {}, cust: {}, v: null };
  const propres0 = propresDefaut(id, null);
  for (const e of entreesDe(id)) r.set(e.id, valeurEntree(e, rien, jeu(), notesModule(estSombre(), null), propres0));
  return r;
}

/** The own colours' defaults, computed under a value (the older modes) or none. */
function propresDefaut(id: string, v: ValeurCouleurs | null): Record<string, string> {
  const r: Record<string, string> = {};
  const col = {
    ...jeu(),
    ...(v && !v.notes ? jeuDeuxCouleurs(v) : {}),
    bg: COL.bg,
    fg: COL.text,
    dark: estSombre(),
    notes: [],
    notesRgb: [],
    aRgb: [0, 0, 0],
    bRgb: [0, 0, 0],
    bgRgb: [0, 0, 0],
    fgRgb: [0, 0, 0],
    p: {},
    pRgb: {},
  } as Parameters<Exclude<EntreePalette['def'], string | undefined>>[0];
  for (const e of entreesDe(id)) if (!e.cible) r[e.id] = (typeof e.def === 'function' ? e.def(col) : e.def) ?? col.a;
  return r;
}

/** What each entry shows now. */
function valeurs(id: string): Map<string, string | string[]> {
  const c = choixDe(id);
  const ef = c ? vcCalc(c, entreesDe(id), jeu()) : { cols: {}, cust: {}, v: null };
  const r = new Map<string, string | string[]>();
  const propres0 = propresDefaut(id, ef.v);
  for (const e of entreesDe(id)) r.set(e.id, valeurEntree(e, ef, jeu(), notesModule(estSombre(), null), propres0));
  return r;
}

function ecrireChoix(id: string, c: ChoixViz | null): void {
  const tout = { ...((cfg['vzCol'] as Record<string, unknown> | null) ?? {}) };
  if (c && !vide(c)) tout[id] = c;
  else delete tout[id];
  reglerCfg('vzCol', Object.keys(tout).length ? tout : null);
  saveCfg();
  majControles(true);
  requestDraw();
}

/** Sets (null: resets) one entry of the visualisation on screen; an older record is first copied into palette mode. */
export function paEcrire(e: string, valeur: string | null): void {
  const id = cfg.viz;
  let c = choixDe(id);
  if (c && c.m !== 'p') c = paMigre(c, entreesDe(id), jeu(), notesModule(estSombre(), null), (v) => propresDefaut(id, v));
  ecrireChoix(id, ecrireEntree(c, e, valeur));
}

/** Runs an action of the visualisation on screen, then redraws; the button flashes once. */
export function paAgir(id: string, act: string): void {
  try {
    agirVue(id, act);
  } catch (e) {
    console.warn(`[Ulma] action ${act}`, e);
  }
  requestDraw();
  const b = $('#vcBtn');
  if (b) {
    b.classList.remove('vc-flash');
    void b.offsetWidth;
    b.classList.add('vc-flash');
  }
}

function ligneCouleur(id: string, e: EntreePalette, v: string, d: string): HTMLElement {
  const l = el('div', 'vc-ligne');
  l.dataset['e'] = e.id;
  const nom = nomEntree(id, e.id);
  const pick = el('input');
  pick.type = 'color';
  pick.value = v;
  pick.setAttribute('aria-label', nom);
  pick.addEventListener('input', () => paEcrire(e.id, pick.value));
  const champ = el('input', 'vc-hex');
  champ.type = 'text';
  champ.maxLength = 7;
  champ.spellcheck = false;
  champ.value = v;
  champ.setAttribute('aria-label', `${nom} (hex)`);
  const valider = () => {
    const h = hexNorm(champ.value);
    if (h) {
      if (h !== v) paEcrire(e.id, h);
    } else champ.value = pick.value;
    champ.classList.remove('invalide');
  };
  champ.addEventListener('input', () => champ.classList.toggle('invalide', !hexNorm(champ.value)));
  champ.addEventListener('keydown', (k) => {
    if (k.key === 'Enter') {
      k.preventDefault();
      valider();
    } else if (k.key === 'Escape') {
      k.stopPropagation();
      champ.value = v;
      champ.classList.remove('invalide');
    }
  });
  champ.addEventListener('change', valider);
  l.append(pick, el('span', 'vc-nom', nom), champ);
  const raz = el('button', 'ib sm vc-raz', '↺');
  raz.type = 'button';
  raz.title = TR('pa.raz');
  raz.setAttribute('aria-label', `${TR('pa.raz')} : ${nom}`);
  raz.hidden = v === d;
  raz.addEventListener('click', () => paEcrire(e.id, null));
  l.append(raz);
  return l;
}

function remplirGroupe(g: HTMLElement): void {
  const id = cfg.viz;
  const focus = g.contains(document.activeElement) ? (document.activeElement as HTMLElement) : null;
  const cleFocus = focus ? `${focus.closest<HTMLElement>('.vc-ligne')?.dataset['e'] ?? ''}|${focus.className}` : '';
  g.replaceChildren();
  g.append(el('div', 'lab vc-titre', TR('vc.lab', { v: nomViz(id) })));
  const entrees = entreesDe(id);
  if (entrees.length === 0) g.append(el('div', 'vc-rien', TR('pa.rien')));
  const d = defauts(id);
  const v = valeurs(id);
  for (const e of entrees) {
    const x = v.get(e.id);
    const y = d.get(e.id);
    // A notes entry (12 colours) shows its first colours as one line per note.
    if (Array.isArray(x)) continue;
    g.append(ligneCouleur(id, e, x ?? '#888888', typeof y === 'string' ? y : ''));
  }
  const pied = el('div', 'vc-pied');
  const tout = el('button', 'btn sm vc-origine', TR('vc.o'));
  tout.type = 'button';
  tout.title = TR('pa.tout');
  tout.disabled = !choixDe(id);
  tout.addEventListener('click', () => ecrireChoix(id, null));
  pied.append(tout);
  for (const a of (REGISTRE.vue(id)?.actions ?? []).map((x) => x.id)) {
    const b = el('button', 'btn sm vc-action', TR(cleDe('pa.act.', a)));
    b.type = 'button';
    b.dataset['act'] = a;
    b.title = TR(cleDe('pa.act.', `${a}.t`));
    b.addEventListener('click', () => paAgir(id, a));
    pied.append(b);
  }
  g.append(pied);
  if (cleFocus) {
    const [e, cls] = cleFocus.split('|');
    const cible = [...g.querySelectorAll<HTMLElement>(e ? `.vc-ligne[data-e="${e}"] *` : '.vc-pied *')].find((x) => x.className === cls);
    cible?.focus();
  }
}

/** Rebuilds the controls when the visualisation, the language or the background changed; refreshes them after a change. */
export function majControles(force = false): void {
  const b = $('#vcBtn');
  const id = cfg.viz;
  const cache = !aDesCouleurs(id);
  if (b) {
    b.hidden = cache;
    b.classList.toggle('vc-marque', !!choixDe(id));
  }
  if (cache && P.fenetre) fermerFenetre();
  const cle = `${id}|${cfg.lang}|${estSombre()}`;
  if (!P.groupe || (!force && cle === P.cleCtl)) return;
  P.cleCtl = cle;
  remplirGroupe(P.groupe);
}

function fermerFenetre(): void {
  const f = P.fenetre;
  if (!f) return;
  P.fenetre = null;
  document.removeEventListener('pointerdown', dehors, true);
  document.removeEventListener('keydown', echap, true);
  window.removeEventListener('resize', fermerFenetre);
  // The colour group goes back to the settings.
  if (P.groupe) $('#vcPlace')?.replaceWith(P.groupe);
  f.remove();
  $('#vcBtn')?.setAttribute('aria-expanded', 'false');
}

function dehors(e: Event): void {
  const t = e.target as Node;
  if (P.fenetre?.contains(t) || $('#vcBtn')?.contains(t)) return;
  fermerFenetre();
}

function echap(e: KeyboardEvent): void {
  if (e.key !== 'Escape' || (dansChamp(e.target) && (e.target as HTMLElement).classList.contains('vc-hex'))) return;
  e.stopPropagation();
  e.preventDefault();
  fermerFenetre();
  $('#vcBtn')?.focus();
}

function ouvrirFenetre(): void {
  const b = $('#vcBtn');
  const g = P.groupe;
  if (!b || !g) return;
  const f = el('div', 'menu vc-fenetre');
  f.setAttribute('role', 'dialog');
  f.setAttribute('aria-label', TR('vc.btn'));
  const place = el('div');
  place.id = 'vcPlace';
  place.hidden = true;
  g.replaceWith(place);
  f.append(g);
  document.body.append(f);
  P.fenetre = f;
  majControles(true);
  const rb = b.getBoundingClientRect();
  const rf = f.getBoundingClientRect();
  let top = rb.bottom + 6;
  if (top + rf.height > innerHeight - 8) top = rb.top - 6 - rf.height;
  f.style.top = `${Math.max(8, Math.min(innerHeight - 8 - rf.height, top))}px`;
  f.style.left = `${Math.max(8, Math.min(innerWidth - 8 - rf.width, rb.right - rf.width))}px`;
  b.setAttribute('aria-expanded', 'true');
  document.addEventListener('pointerdown', dehors, true);
  document.addEventListener('keydown', echap, true);
  window.addEventListener('resize', fermerFenetre);
  f.querySelector<HTMLElement>('input, button:not([hidden])')?.focus();
}

/** The colour group `vcGrp`, for the settings section. */
export function groupeCouleurs(): HTMLElement {
  if (!P.groupe) {
    P.groupe = el('div', 'vc-groupe');
    P.groupe.id = 'vcGrp';
    P.cleCtl = '';
    majControles();
  }
  return P.groupe;
}

export function installerPalette(): void {
  const b = $<HTMLButtonElement>('#vcBtn');
  groupeCouleurs();
  if (b) {
    b.innerHTML =
      '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M12 3a9 9 0 1 0 0 18c1.1 0 1.6-.8 1.6-1.6 0-1-.9-1.4-.9-2.3 0-.9.7-1.6 1.6-1.6H17a4 4 0 0 0 4-4C21 6.6 17 3 12 3z"/><circle cx="7.5" cy="11" r="1.2"/><circle cx="10" cy="7" r="1.2"/><circle cx="14.5" cy="7" r="1.2"/></svg>';
    b.title = TR('vc.btn');
    b.setAttribute('aria-label', TR('vc.btn'));
    b.setAttribute('aria-haspopup', 'dialog');
    b.addEventListener('click', () => {
      if (reglagesOuverts()) {
        P.groupe?.scrollIntoView({ block: 'nearest' });
        return;
      }
      if (P.fenetre) fermerFenetre();
      else ouvrirFenetre();
    });
  }
  surChangement(() => majControles());
  busCadre.sur('langue', () => {
    if (b) {
      b.title = TR('vc.btn');
      b.setAttribute('aria-label', TR('vc.btn'));
    }
    majControles(true);
  });
  busCadre.sur('reglagesOuverts', fermerFenetre);
  majControles();
}

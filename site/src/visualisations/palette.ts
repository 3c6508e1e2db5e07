// Colours per visualisation in the page: the user's choice substituted in the
// colour set around each painter, the own colours a view reads (`paC`), the
// spectrogram table, and the controls (the palette button over the panel and
// its window, the same group in the settings) that change them at once.

import { $, busCadre, cfg, dansChamp, el, reglerCfg, saveCfg, TR, reglagesOuverts, cleDe, traduireLibre } from '../cadre/index.ts';
import { audio } from '../lecture/index.ts';
import {
  arretsSg, ecrireEntree, hexNorm, jeuDeuxCouleurs, lireChoix, luNew, notesModule, paMigre, PA_ACTIONS, PA_TABLE, vcCalc, vide,
  valeurEntree, type ChoixViz, type EffetChoix, type EntreePalette, type JeuCouleurs, type ValeurCouleurs,
} from './commun/index.ts';
import { COL, MUS } from './etat.ts';
import { nomViz, surChangement } from './registre.ts';

/** Module records as the palette reads them (set by the module layer, which imports this file). */
export const MODULES_PA: { palette: (id: string) => EntreePalette[] | undefined; actions: (id: string) => { id: string; nom: string | Record<string, string>; aide?: string }[]; agir: (id: string, act: string) => boolean } = {
  palette: () => undefined,
  actions: () => [],
  agir: () => false,
};

const VC = { crea: false, cle: '', ef: null as EffetChoix | null, sgCle: '' };

/** The entries of visualisation `id` on the current background (a module's own list replaces the table's). */
export function entreesDe(id: string): EntreePalette[] {
  const sombre = estSombre();
  return (MODULES_PA.palette(id) ?? PA_TABLE[id] ?? []).filter((e) => !e.seul || (e.seul === 'sombre') === sombre);
}

const estSombre = (): boolean => {
  const h = hexNorm(COL.bg) ?? '#000000';
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16) / 255).map((x) => (x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b! < 0.3;
};

const jeu = (): JeuCouleurs => ({ a: COL.a, b: COL.b, wa: COL.wa, wb: COL.wb, head: COL.head, acc: COL.accent });

const choixDe = (id: string): ChoixViz | null => lireChoix(cfg['vzCol'], id);

/** The effect of the choice of the visualisation on screen; none for the waveform, creations and inside a creation. */
function effet(): EffetChoix | null {
  const id = cfg.viz;
  if (VC.crea || id === 'wave' || id.startsWith('u:')) return null;
  const c = choixDe(id);
  const cle = `${id}|${JSON.stringify(c)}|${COL.a}${COL.b}${COL.wa}${COL.wb}${COL.head}${COL.accent}${COL.bg}`;
  if (cle !== VC.cle) {
    VC.cle = cle;
    VC.ef = c ? vcCalc(c, entreesDe(id), jeu()) : null;
  }
  return VC.ef;
}

/** The two-colour or 12-note value of the current choice, none inside a creation. */
export function choixCourant(): ValeurCouleurs | null {
  return effet()?.v ?? null;
}

export function propresCourants(): Record<string, string> {
  return effet()?.cust ?? {};
}

/** A view's own colour: the user's choice for the visualisation being drawn, else `d`. */
export function paC(k: string, d: string): string {
  return effet()?.cust[k] ?? d;
}

type Sauve = Pick<typeof COL, 'a' | 'b' | 'wa' | 'wb' | 'head' | 'accent'>;

/** Puts the chosen colours in the colour set for the painter; returns what `vcApres` puts back. */
export function vcAvant(): Sauve {
  const s: Sauve = { a: COL.a, b: COL.b, wa: COL.wa, wb: COL.wb, head: COL.head, accent: COL.accent };
  const ef = effet();
  if (!ef) return s;
  const j = ef.v && !ef.v.notes ? jeuDeuxCouleurs(ef.v) : { ...ef.cols };
  for (const k of ['a', 'b', 'wa', 'wb', 'head'] as const) if (j[k]) COL[k] = j[k];
  if (j.acc) COL.accent = j.acc;
  return s;
}

export function vcApres(s: Sauve): void {
  Object.assign(COL, s);
}

/** Keeps the spectrogram's table in step with its choice (cheap when nothing changed). */
export function vcSgLut(): void {
  const ef = cfg.viz === 'sgram' ? effet() : null;
  const arrets = arretsSg(ef ?? { cols: {}, cust: {}, v: null });
  const cle = arrets.join();
  if (cle === VC.sgCle) return;
  VC.sgCle = cle;
  P.sgCouleurs(arrets);
}

// ---- the controls -------------------------------------------------------------------------

const P = {
  groupe: null as HTMLElement | null,
  fenetre: null as HTMLElement | null,
  cleCtl: '',
  redessiner: (() => {}) as () => void,
  effacerSg: (() => {}) as () => void,
  sgCouleurs: ((_arrets: readonly string[]) => {}) as (arrets: readonly string[]) => void,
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
    ...jeu(), ...(v && !v.notes ? jeuDeuxCouleurs(v) : {}), bg: COL.bg, fg: COL.text, dark: estSombre(),
    notes: [], notesRgb: [], aRgb: [0, 0, 0], bRgb: [0, 0, 0], bgRgb: [0, 0, 0], fgRgb: [0, 0, 0], p: {}, pRgb: {},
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
  if (cfg.viz === 'sgram') P.effacerSg();
  vcSgLut();
  majControles(true);
  P.redessiner();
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
    if (!MODULES_PA.agir(id, act)) {
      if (id === 'sgram' && act === 'effacer') P.effacerSg();
      else if (id === 'lufs' && act === 'raz') MUS.lu = luNew(MUS.lu.sr, audio.currentTime || 0);
    }
  } catch (e) {
    console.warn(`[Ulma] action ${act}`, e);
  }
  P.redessiner();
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
  for (const a of [...MODULES_PA.actions(id).map((x) => x.id), ...(PA_ACTIONS[id] ?? [])].filter((x, i, t) => t.indexOf(x) === i)) {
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
  const cache = id === 'wave' || id.startsWith('u:');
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
  if (e.key !== 'Escape' || dansChamp(e.target) && (e.target as HTMLElement).classList.contains('vc-hex')) return;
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

/** `o`: the panel's redraw, and the spectrogram's clearing and colour table (owned by the views). */
export function installerPalette(o: { redessiner: () => void; effacerSg: () => void; sgCouleurs: (arrets: readonly string[]) => void }): void {
  Object.assign(P, o);
  const b = $<HTMLButtonElement>('#vcBtn');
  groupeCouleurs();
  if (b) {
    b.innerHTML = '<svg viewBox="0 0 24 24" aria-hidden="true"><path d="M12 3a9 9 0 1 0 0 18c1.1 0 1.6-.8 1.6-1.6 0-1-.9-1.4-.9-2.3 0-.9.7-1.6 1.6-1.6H17a4 4 0 0 0 4-4C21 6.6 17 3 12 3z"/><circle cx="7.5" cy="11" r="1.2"/><circle cx="10" cy="7" r="1.2"/><circle cx="14.5" cy="7" r="1.2"/></svg>';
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
  surChangement(() => {
    majControles();
    vcSgLut();
  });
  busCadre.sur('langue', () => {
    if (b) {
      b.title = TR('vc.btn');
      b.setAttribute('aria-label', TR('vc.btn'));
    }
    majControles(true);
  });
  busCadre.sur('reglagesOuverts', fermerFenetre);
  majControles();
  vcSgLut();
}

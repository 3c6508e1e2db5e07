// The settings sections "Global shortcuts" and "MIDI controller": the bindings kept in
// the settings, sent to the back end at start and after every change, the capture of a
// key combination, MIDI learning, and the orders of shortcuts and faders that come back
// through the mailbox.

import type { EtatMidi, ResultatRaccourci } from '../cadre/commun/index.ts';
import {
  $,
  ajouterTextes,
  appel,
  busCadre,
  cfg,
  cleDe,
  declarerSection,
  el,
  NATIVE,
  reglerCfg,
  saveCfg,
  status,
  texteErreur,
  texteLisible,
  TR,
  type CleTexte,
} from '../cadre/index.ts';
import { dur, lecture, seek, setVol } from '../lecture/index.ts';
import {
  apprendre,
  controleLu,
  donner,
  juger,
  lgAssociations,
  lgCombo,
  LG_ACTIONS,
  LG_CONTINUS,
  LG_MEDIA,
  LG_MIDI,
  lgListe,
  liaisonLue,
  Limiteur,
  lireAppris,
  nomsMods,
  texteControle,
  texteRefus,
  type Controles,
  type Liaison,
  type Liaisons,
  type Texte,
} from './commun/liaisons.ts';
import { brancherOrdresRaccourcis } from './executeur.ts';
import { TEXTES_TELECOMMANDE } from './textes.ts';
import './telecommande.css';

const tr = (t: Texte): string => TR(t.cle, t.valeurs);
const trCle = (cle: CleTexte): string => TR(cle);
const nomAction = (a: string): string => TR(cleDe('lg.a.', a));

/** The page's state of the two sections; written only here. */
const LG: {
  /** The last result per binding id. */
  resultats: Map<number, ResultatRaccourci>;
  /** The order whose combination is being captured, and the modifiers held so far. */
  capture: string | null;
  captureMods: number;
  /** The MIDI action being learned. */
  apprend: string | null;
  midi: EtatMidi | null;
  midiErreur: string | null;
  /** The back end lacks the shortcut or the MIDI commands. */
  ancienRacc: boolean;
  ancienMidi: boolean;
  flash: number;
} = { resultats: new Map(), capture: null, captureMods: 0, apprend: null, midi: null, midiErreur: null, ancienRacc: false, ancienMidi: false, flash: 0 };

const media = (): boolean => cfg['lgMedia'] !== false;
const midiActif = (): boolean => cfg['lgMidi'] === true;
const appareilVoulu = (): string => (typeof cfg['lgMidiApp'] === 'string' ? cfg['lgMidiApp'] : '');

function objet(v: unknown): Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

function liaisons(): Liaisons {
  const r: Liaisons = {};
  for (const [o, v] of Object.entries(objet(cfg['lgRacc']))) {
    const l = liaisonLue(v);
    if (l) r[o] = l;
  }
  return r;
}

function controles(): Controles {
  const r: Controles = {};
  for (const [a, v] of Object.entries(objet(cfg['lgMidiMap']))) {
    const c = controleLu(v);
    if (c) r[a] = c;
  }
  return r;
}

// --- Global shortcuts ---

/** Sends the bindings (or nothing, while a combination is captured); the results are kept by id. */
async function lgRaccEnvoyer(vide = false): Promise<void> {
  let r: ResultatRaccourci[];
  try {
    r = await appel('raccourcis_regler', { liste: vide ? [] : lgListe(media(), objet(cfg['lgRacc'])) });
  } catch {
    LG.ancienRacc = true;
    lgRaccAfficher();
    return;
  }
  LG.ancienRacc = false;
  if (!vide) {
    LG.resultats.clear();
    for (const x of r) LG.resultats.set(x.id, x);
  }
  lgRaccAfficher();
}

const idDe = (ordre: string): number => 11 + LG_ACTIONS.indexOf(ordre as (typeof LG_ACTIONS)[number]);

function commencerCapture(ordre: string): void {
  if (LG.apprend) lgApprendre(null);
  LG.capture = ordre;
  LG.captureMods = 0;
  lgRaccAfficher();
  // Registered keys would be swallowed before the page sees them.
  void lgRaccEnvoyer(true);
}

/** Ends a capture without change: the bindings are registered again. */
function finirCapture(): void {
  if (LG.capture === null) return;
  LG.capture = null;
  void lgRaccEnvoyer();
}

async function lier(ordre: string, l: Liaison): Promise<void> {
  const { racc, avant } = donner(liaisons(), ordre, l);
  reglerCfg('lgRacc', racc);
  saveCfg();
  LG.capture = null;
  await lgRaccEnvoyer();
  const res = LG.resultats.get(idDe(ordre));
  const k = lgCombo(l, trCle);
  if (res && !res.ok) status(tr(texteRefus(res.raison ?? '')), true);
  else if (avant) status(TR('lg.st.passe', { k, a: nomAction(avant), b: nomAction(ordre) }), true);
  else status(TR('lg.st.donne', { a: nomAction(ordre), k }), true);
}

function retirer(ordre: string): void {
  const racc = liaisons();
  delete racc[ordre];
  reglerCfg('lgRacc', racc);
  saveCfg();
  LG.capture = null;
  status(TR('lg.st.retire', { a: nomAction(ordre) }), true);
  void lgRaccEnvoyer();
}

/** Every key while capturing or learning: consumed before any other shortcut of the page. */
function clavier(e: KeyboardEvent): void {
  if (LG.capture === null) {
    if (LG.apprend !== null && e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
      e.preventDefault();
      e.stopImmediatePropagation();
      lgApprendre(null);
      status(TR('lg.m.st.annule'), true);
    }
    return;
  }
  e.preventDefault();
  e.stopImmediatePropagation();
  if (e.repeat) return;
  const ordre = LG.capture;
  const c = juger({ vk: e.keyCode, key: e.key, ctrl: e.ctrlKey, alt: e.altKey, maj: e.shiftKey, superTouche: e.metaKey }, media());
  switch (c.genre) {
    case 'modificateur':
      LG.captureMods = c.mods;
      lgRaccAfficher();
      return;
    case 'annuler':
      status(TR('lg.st.inchange'), true);
      finirCapture();
      return;
    case 'retirer':
      retirer(ordre);
      return;
    case 'refus':
      status(TR(c.cle), true);
      return;
    case 'liaison':
      void lier(ordre, c.liaison);
  }
}

function clavierRelache(e: KeyboardEvent): void {
  if (LG.capture === null) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  const mods = (e.altKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.shiftKey ? 4 : 0) | (e.metaKey ? 8 : 0);
  if (mods !== LG.captureMods) {
    LG.captureMods = mods;
    lgRaccAfficher();
  }
}

function texteBouton(ordre: string, l: Liaison | undefined): string {
  if (LG.capture === ordre) {
    const m = nomsMods(LG.captureMods, trCle);
    return m.length ? `${m.join(' + ')} + …` : TR('lg.capture');
  }
  return l ? lgCombo(l, trCle) : TR('lg.aucun');
}

/**
 * Empties section box `id` for a redraw: the data-f of the control that had the focus
 * (to give it back), or null when the section only says it is not available here.
 */
function viderSection(id: string, ancien: boolean): { boite: HTMLElement; focus: string | undefined } | null {
  const boite = $(`#${id}`);
  if (!boite) return null;
  const actif = document.activeElement as HTMLElement | null;
  const focus = actif?.closest(`#${id}`) ? actif.dataset['f'] : undefined;
  boite.replaceChildren();
  if (!NATIVE || ancien) {
    boite.append(el('p', 'lg-note', TR(NATIVE ? 'lg.ancien' : 'lg.exeSeul')));
    return null;
  }
  return { boite, focus };
}

/** A check box line with its text; `changer` gets the new state. */
function caseACocher(f: string, texte: string, coche: boolean, changer: (v: boolean) => void): HTMLElement {
  const chk = el('label', 'chk');
  const box = el('input');
  box.type = 'checkbox';
  box.checked = coche;
  box.dataset['f'] = f;
  box.addEventListener('change', () => changer(box.checked));
  chk.append(box, document.createTextNode(texte));
  return chk;
}

/** The remove button of a row named `nom`. */
function boutonRetirer(f: string, nom: string, actif: boolean, retirer: () => void): HTMLButtonElement {
  const x = el('button', 'ib sm lg-x', '×');
  x.type = 'button';
  x.dataset['f'] = f;
  x.title = TR('lg.retirer');
  x.setAttribute('aria-label', `${TR('lg.retirer')} : ${nom}`);
  x.disabled = !actif;
  x.addEventListener('click', retirer);
  return x;
}

/** Draws the shortcut section, keeping the focus on the same control. */
function lgRaccAfficher(): void {
  const v = viderSection('lgRacc', LG.ancienRacc);
  if (!v) return;
  const { boite, focus } = v;
  boite.append(
    caseACocher('media', TR('lg.media'), media(), (on) => {
      reglerCfg('lgMedia', on);
      saveCfg();
      status(TR(on ? 'lg.st.mediaOn' : 'lg.st.mediaOff'), true);
      void lgRaccEnvoyer();
    }),
  );
  if (media()) {
    const prises = LG_MEDIA.filter((m) => LG.resultats.get(m.id)?.ok === false).map((m) => lgCombo(m, trCle));
    boite.append(el('p', prises.length ? 'lg-note lg-refus' : 'lg-note', prises.length ? TR('lg.media.prises', { k: prises.join(', ') }) : TR('lg.media.ok')));
  }
  boite.append(el('p', 'lg-note', TR('lg.note')));
  const racc = liaisons();
  for (const ordre of LG_ACTIONS) {
    const l = racc[ordre];
    const ligne = el('div', 'lg-row');
    ligne.dataset['ordre'] = ordre;
    const nom = el('span', 'lg-nom', nomAction(ordre));
    const b = el('button', LG.capture === ordre ? 'btn lg-combo lg-capture' : 'btn lg-combo', texteBouton(ordre, l));
    b.type = 'button';
    b.dataset['f'] = `c:${ordre}`;
    b.addEventListener('click', () => (LG.capture === ordre ? undefined : commencerCapture(ordre)));
    ligne.append(
      nom,
      b,
      boutonRetirer(`x:${ordre}`, nomAction(ordre), !!l, () => retirer(ordre)),
    );
    const res = LG.resultats.get(idDe(ordre));
    if (l && res && !res.ok) ligne.append(el('small', 'lg-refus', tr(texteRefus(res.raison ?? ''))));
    boite.append(ligne);
  }
  if (focus) boite.querySelector<HTMLElement>(`[data-f="${CSS.escape(focus)}"]`)?.focus();
}

// --- MIDI controller ---

async function lgMidiEnvoyer(dire = false): Promise<void> {
  try {
    LG.midi = await appel('midi_regler', { actif: midiActif(), appareil: appareilVoulu() || null, associations: lgAssociations(objet(cfg['lgMidiMap'])) });
    LG.midiErreur = null;
    LG.ancienMidi = false;
    if (dire) status(TR('lg.m.st.ouverts', { n: LG.midi.ouverts.length }), true);
  } catch (e) {
    const t = texteErreur(e);
    if (/not found|unknown/i.test(t)) LG.ancienMidi = true;
    else LG.midiErreur = t;
  }
  lgMidiAfficher();
}

/** Starts learning a control for `action`, or stops learning (null). */
function lgApprendre(action: string | null): void {
  LG.apprend = action;
  appel('midi_apprendre', action ? { action } : {}).catch(() => {});
  lgMidiAfficher();
}

/** A learned control: taken from any other action, given to the learned one, saved, sent, announced. */
function lgAppris(reste: string): void {
  const c = lireAppris(reste);
  const action = LG.apprend;
  if (!c || !action) return;
  LG.apprend = null;
  const { map, avant } = apprendre(controles(), action, c);
  reglerCfg('lgMidiMap', map);
  saveCfg();
  void lgMidiEnvoyer();
  const k = tr(texteControle(c));
  status(avant ? TR('lg.st.passe', { k, a: nomAction(avant), b: nomAction(action) }) : TR('lg.m.st.donne', { a: nomAction(action), k }), true);
  lgMidiAfficher();
  const ligne = $('#lgMidi')?.querySelector<HTMLElement>(`.lg-row[data-action="${CSS.escape(action)}"]`);
  if (ligne) {
    ligne.classList.add('lo-flash');
    clearTimeout(LG.flash);
    LG.flash = window.setTimeout(() => ligne.classList.remove('lo-flash'), 1700);
  }
}

/**
 * A MIDI failure: a known back-end word in a sentence of the interface's language; the
 * system's or the MIDI library's own words only as the detail under a sentence of ours.
 */
function erreurMidi(erreur: string): HTMLElement {
  const lisible = texteLisible(erreur);
  if (lisible !== erreur) return el('p', 'lg-note lg-refus', TR('lg.m.err', { e: lisible }));
  const p = el('p', 'lg-note lg-refus', TR('lg.m.err.sys'));
  p.append(el('small', 'lg-detail', TR('lg.m.detail', { e: erreur })));
  return p;
}

function etatMidi(): HTMLElement {
  const m = LG.midi;
  const voulu = appareilVoulu();
  const erreur = LG.midiErreur ?? m?.erreur ?? null;
  if (erreur !== null) return erreurMidi(erreur);
  if (m && m.ouverts.length) return el('p', 'lg-note', TR('lg.m.ecoute', { n: m.ouverts.join(', ') }));
  if (m && voulu && !m.appareils.includes(voulu)) return el('p', 'lg-note', TR('lg.m.absent'));
  return el('p', 'lg-note', TR('lg.m.aucun'));
}

/** Draws the MIDI section, keeping the focus on the same control. */
function lgMidiAfficher(): void {
  const v = viderSection('lgMidi', LG.ancienMidi);
  if (!v) return;
  const { boite, focus } = v;
  boite.append(
    caseACocher('actif', TR('lg.midi.on'), midiActif(), (on) => {
      reglerCfg('lgMidi', on);
      saveCfg();
      if (!on && LG.apprend) lgApprendre(null);
      status(TR(on ? 'lg.st.midiOn' : 'lg.st.midiOff'), true);
      void lgMidiEnvoyer();
    }),
  );
  if (!midiActif()) return;

  const grp = el('div', 'grp lg-app');
  const lab = el('label', 'lab', TR('lg.m.appareil'));
  lab.htmlFor = 'lgMidiApp';
  const sel = el('select');
  sel.id = 'lgMidiApp';
  sel.dataset['f'] = 'app';
  const voulu = appareilVoulu();
  const appareils = LG.midi?.appareils ?? [];
  const options: [string, string][] = [['', TR('lg.m.tous')], ...appareils.map((a): [string, string] => [a, a])];
  if (voulu && !appareils.includes(voulu)) options.push([voulu, TR('lg.m.debranche', { n: voulu })]);
  for (const [v, t] of options) {
    const o = el('option', undefined, t);
    o.value = v;
    o.selected = v === voulu;
    sel.append(o);
  }
  sel.addEventListener('change', () => {
    reglerCfg('lgMidiApp', sel.value);
    saveCfg();
    void lgMidiEnvoyer(true);
  });
  const maj = el('button', 'btn', TR('lg.m.actualiser'));
  maj.type = 'button';
  maj.dataset['f'] = 'maj';
  maj.addEventListener('click', () => void lgMidiEnvoyer(true));
  grp.append(lab, sel, maj);
  boite.append(grp, etatMidi());
  if (LG.midi?.refuses.length) boite.append(el('p', 'lg-note lg-refus', TR('lg.m.refuses', { n: LG.midi.refuses.join(', ') })));
  boite.append(el('p', 'lg-note', TR('lg.m.aide')));

  const map = controles();
  for (const action of LG_MIDI) {
    const c = map[action];
    const continu = LG_CONTINUS.has(action);
    const ligne = el('div', 'lg-row');
    ligne.dataset['action'] = action;
    const nom = el('span', 'lg-nom', nomAction(action));
    if (continu) nom.append(el('small', 'lg-fader', ` (${TR('lg.m.fader')})`));
    const apprend = LG.apprend === action;
    const b = el(
      'button',
      apprend ? 'btn lg-combo lg-capture' : 'btn lg-combo',
      apprend ? TR(continu ? 'lg.m.bougez' : 'lg.m.appuyez') : c ? tr(texteControle(c)) : TR('lg.m.apprendre'),
    );
    b.type = 'button';
    b.dataset['f'] = `a:${action}`;
    b.addEventListener('click', () => lgApprendre(apprend ? null : action));
    const x = boutonRetirer(`x:${action}`, nomAction(action), !!c, () => {
      const m = controles();
      delete m[action];
      reglerCfg('lgMidiMap', m);
      saveCfg();
      status(TR('lg.m.st.retire', { a: nomAction(action) }), true);
      void lgMidiEnvoyer();
    });
    ligne.append(nom, b, x);
    if (apprend) ligne.append(el('small', 'lg-note', TR('lg.m.echap')));
    boite.append(ligne);
  }
  if (focus) boite.querySelector<HTMLElement>(`[data-f="${CSS.escape(focus)}"]`)?.focus();
}

// --- Orders of shortcuts and faders ---

const LG_POSITION = new Limiteur(
  60,
  (v) => {
    const d = dur();
    if (lecture.current && d > 0) seek(Math.min(1, Math.max(0, v)) * d);
  },
  (f, ms) => window.setTimeout(f, ms),
  () => performance.now(),
);

/** The fader and learning orders; true when handled ("ecoute/-20", "avancer" and the like are the executor's). */
export function lgOrdre(texte: string): boolean {
  if (texte.startsWith('volume/=')) {
    const v = Number(texte.slice(8));
    if (Number.isFinite(v)) setVol(Math.min(1, Math.max(0, v)));
    return true;
  }
  if (texte.startsWith('position/=')) {
    const v = Number(texte.slice(10));
    if (Number.isFinite(v) && lecture.current) LG_POSITION.proposer(v);
    return true;
  }
  if (texte.startsWith('midi/appris:')) {
    lgAppris(texte.slice(12));
    return true;
  }
  return false;
}

export function installerLiaisons(): void {
  ajouterTextes(TEXTES_TELECOMMANDE);
  const racc = el('div', 'lg');
  racc.id = 'lgRacc';
  const midi = el('div', 'lg');
  midi.id = 'lgMidi';
  declarerSection('racc', 'lg.h.racc', racc);
  declarerSection('midi', 'lg.h.midi', midi);
  brancherOrdresRaccourcis(lgOrdre);
  lgRaccAfficher();
  lgMidiAfficher();
  busCadre.sur('langue', () => {
    lgRaccAfficher();
    lgMidiAfficher();
  });
  if (!NATIVE) return;
  addEventListener('keydown', clavier, true);
  addEventListener('keyup', clavierRelache, true);
  // A press outside the combination buttons ends the capture without change.
  addEventListener(
    'pointerdown',
    (e) => {
      if (LG.capture !== null && !(e.target instanceof Element && e.target.closest('.lg-combo'))) finirCapture();
    },
    true,
  );
  busCadre.sur('reglagesOuverts', () => {
    if (midiActif()) void lgMidiEnvoyer();
  });
  busCadre.sur('reglagesFermes', finirCapture);
  void lgRaccEnvoyer();
  if (midiActif()) void lgMidiEnvoyer();
}

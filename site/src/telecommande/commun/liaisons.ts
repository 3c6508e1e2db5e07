// Global-key and MIDI bindings as the settings hold them: the list sent to the back
// end, what a captured key combination gives, the names of combinations and controls,
// the move of a binding taken from another action, and the position fader's throttle.
// DOM-free, tested as tables.

import { cleDe, type Association, type CleTexte, type Raccourci } from '../../cadre/commun/index.ts';

/** The bindable orders, in order; the id sent to the back end is `ID_ACTIONS` + the index. */
export const LG_ACTIONS = ['basculer', 'stop', 'suivant', 'precedent', 'volume/haut', 'volume/bas', 'avancer', 'reculer', 'ecoute/-20', 'ecoute/mode'] as const;
export const ID_ACTIONS = 11;

/** The keyboard's media keys, registered without modifier while `lgMedia` is on. */
export const LG_MEDIA: readonly Raccourci[] = [
  { id: 1, mods: 0, vk: 0xb3, ordre: 'basculer' },
  { id: 2, mods: 0, vk: 0xb0, ordre: 'suivant' },
  { id: 3, mods: 0, vk: 0xb1, ordre: 'precedent' },
  { id: 4, mods: 0, vk: 0xb2, ordre: 'stop' },
];

/** The MIDI actions, in order; "volume" and "position" follow a fader or a knob. */
export const LG_MIDI = ['basculer', 'lecture', 'pause', 'stop', 'suivant', 'precedent', 'volume', 'position', 'ecoute/mode', 'ecoute/-20'] as const;
export const LG_CONTINUS: ReadonlySet<string> = new Set(['volume', 'position']);

/** Modifier bits of a binding. */
export const MOD_ALT = 1;
export const MOD_CTRL = 2;
export const MOD_MAJ = 4;
export const MOD_SUPER = 8;

/** One global key: modifier bits, key code, and the key's character in capitals when it has one. */
export interface Liaison {
  mods: number;
  vk: number;
  lab: string;
}

export type Liaisons = Record<string, Liaison>;

export interface Controle {
  genre: Association['genre'];
  canal: number;
  numero: number;
}

export type Controles = Record<string, Controle>;

const entier = (v: unknown, min: number, max: number): v is number => typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max;

/** A stored binding, or null when it is not one (a settings record written by hand, an older shape). */
export function liaisonLue(v: unknown): Liaison | null {
  if (typeof v !== 'object' || v === null) return null;
  const l = v as Record<string, unknown>;
  if (!entier(l['mods'], 0, 15) || !entier(l['vk'], 1, 254)) return null;
  return { mods: l['mods'], vk: l['vk'], lab: typeof l['lab'] === 'string' ? l['lab'] : '' };
}

/** A stored MIDI control, or null. */
export function controleLu(v: unknown): Controle | null {
  if (typeof v !== 'object' || v === null) return null;
  const c = v as Record<string, unknown>;
  const genre = c['genre'];
  if (genre !== 'note' && genre !== 'cc' && genre !== 'pb') return null;
  const canal = typeof c['canal'] === 'number' ? Math.round(c['canal']) : NaN;
  const numero = typeof c['numero'] === 'number' ? Math.round(c['numero']) : NaN;
  if (!entier(canal, 0, 15) || !entier(numero, 0, 127)) return null;
  return { genre, canal, numero };
}

/** The list `raccourcis_regler` receives: the media keys first when on, then each bound order with its id. */
export function lgListe(media: boolean, racc: Readonly<Record<string, unknown>>): Raccourci[] {
  const liste: Raccourci[] = media ? LG_MEDIA.map((m) => ({ ...m })) : [];
  LG_ACTIONS.forEach((ordre, i) => {
    const l = liaisonLue(racc[ordre]);
    if (l) liste.push({ id: ID_ACTIONS + i, mods: l.mods & 15, vk: l.vk, ordre });
  });
  return liste;
}

/** The associations `midi_regler` receives: the stored controls of the MIDI actions. */
export function lgAssociations(map: Readonly<Record<string, unknown>>): Association[] {
  const r: Association[] = [];
  for (const action of LG_MIDI) {
    const c = controleLu(map[action]);
    if (c) r.push({ action, ...c });
  }
  return r;
}

/** The order of a result's id: a media key below `ID_ACTIONS`, else a bindable order. */
export function ordreDeId(id: number): string | null {
  if (id < ID_ACTIONS) return LG_MEDIA.find((m) => m.id === id)?.ordre ?? null;
  return LG_ACTIONS[id - ID_ACTIONS] ?? null;
}

/** A key event as the capture reads it. */
export interface Touche {
  vk: number;
  key: string;
  ctrl: boolean;
  alt: boolean;
  maj: boolean;
  superTouche: boolean;
}

export const modsDe = (t: Touche): number => (t.alt ? MOD_ALT : 0) | (t.ctrl ? MOD_CTRL : 0) | (t.maj ? MOD_MAJ : 0) | (t.superTouche ? MOD_SUPER : 0);

/** Key codes of the modifiers alone (Shift, Control, Alt, both sides, and the Super keys). */
const MODIFICATEURS = new Set([0x10, 0x11, 0x12, 0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0x5b, 0x5c]);
const MODIF_NOMS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper']);

/** A media or volume key (these and F13 to F24 are left to their own use only with a modifier-less binding). */
export const estMultimedia = (vk: number): boolean => vk >= 0xad && vk <= 0xb7;
const estFHaute = (vk: number): boolean => vk >= 0x7c && vk <= 0x87;
const estMediaEnregistree = (vk: number): boolean => LG_MEDIA.some((m) => m.vk === vk);

/** What one key pressed during a capture does. `refus` is a text key; the capture stays open on it. */
export type Capture =
  | { genre: 'modificateur'; mods: number }
  | { genre: 'annuler' }
  | { genre: 'retirer' }
  | { genre: 'refus'; cle: CleTexte }
  | { genre: 'liaison'; liaison: Liaison };

export function juger(t: Touche, media: boolean): Capture {
  const mods = modsDe(t);
  if (MODIFICATEURS.has(t.vk) || MODIF_NOMS.has(t.key)) return { genre: 'modificateur', mods };
  if (mods === 0 && t.key === 'Escape') return { genre: 'annuler' };
  if (mods === 0 && (t.key === 'Backspace' || t.key === 'Delete')) return { genre: 'retirer' };
  if (!(t.vk > 0 && t.vk <= 254)) return { genre: 'refus', cle: 'lg.cap.code' };
  if ((mods & (MOD_CTRL | MOD_ALT | MOD_SUPER)) === 0 && !estMultimedia(t.vk) && !estFHaute(t.vk)) return { genre: 'refus', cle: 'lg.r.seule' };
  if (mods === 0 && media && estMediaEnregistree(t.vk)) return { genre: 'refus', cle: 'lg.cap.media' };
  const lab = [...t.key].length === 1 ? t.key.toUpperCase() : '';
  return { genre: 'liaison', liaison: { mods: mods & 15, vk: t.vk, lab } };
}

/** `ordre` gets `l`; another order with the same key and modifiers loses it. The order that lost it, or null. */
export function donner(racc: Liaisons, ordre: string, l: Liaison): { racc: Liaisons; avant: string | null } {
  const r: Liaisons = {};
  let avant: string | null = null;
  for (const [o, x] of Object.entries(racc)) {
    if (o !== ordre && x.vk === l.vk && (x.mods & 15) === (l.mods & 15)) avant = o;
    else if (o !== ordre) r[o] = x;
  }
  r[ordre] = l;
  return { racc: r, avant };
}

/** `action` gets the learned control; another action that had the same control loses it. */
export function apprendre(map: Controles, action: string, c: Controle): { map: Controles; avant: string | null } {
  const meme = (x: Controle): boolean => x.genre === c.genre && x.canal === c.canal && (c.genre === 'pb' || x.numero === c.numero);
  const r: Controles = {};
  let avant: string | null = null;
  for (const [a, x] of Object.entries(map)) {
    if (a !== action && meme(x)) avant = a;
    else if (a !== action) r[a] = x;
  }
  r[action] = { ...c };
  return { map: r, avant };
}

/** "midi/appris:cc:0:7" → the control; null when malformed. */
export function lireAppris(reste: string): Controle | null {
  const [genre, canal, numero] = reste.split(':');
  return controleLu({ genre, canal: Number(canal), numero: Number(numero) });
}

/** A text key and its values, translated by the caller. */
export interface Texte {
  cle: CleTexte;
  valeurs?: Record<string, string | number>;
}

/** The button text of a control: the channel shown from 1. */
export function texteControle(c: Controle): Texte {
  const canal = c.canal + 1;
  if (c.genre === 'cc') return { cle: 'lg.m.cc', valeurs: { n: c.numero, c: canal } };
  if (c.genre === 'note') return { cle: 'lg.m.note', valeurs: { n: c.numero, c: canal } };
  return { cle: 'lg.m.pb', valeurs: { c: canal } };
}

/** The text of a refusal reason of the back end ("pris", "seule", "double", "indisponible", "code 5"). */
export function texteRefus(raison: string): Texte {
  const code = /^code (-?\d+)$/.exec(raison);
  if (code) return { cle: 'lg.r.code', valeurs: { c: code[1]! } };
  if (raison === 'pris' || raison === 'seule' || raison === 'double' || raison === 'indisponible') return { cle: `lg.r.${raison}` };
  return { cle: 'lg.r.code', valeurs: { c: raison } };
}

const NOMMEES: Record<number, string> = {
  0x20: 'espace',
  0x25: 'gauche',
  0x26: 'haut',
  0x27: 'droite',
  0x28: 'bas',
  0x21: 'pgprec',
  0x22: 'pgsuiv',
  0x24: 'debut',
  0x23: 'fin',
  0x2d: 'inser',
  0x2e: 'suppr',
  0x13: 'pause',
  0xb3: 'mlecture',
  0xb0: 'msuivant',
  0xb1: 'mprecedent',
  0xb2: 'mstop',
  0xad: 'muet',
  0xae: 'volbas',
  0xaf: 'volhaut',
};
const PAVE: Record<number, string> = { 0x6a: '*', 0x6b: '+', 0x6d: '−', 0x6e: ',', 0x6f: '/' };

/** The names of the modifiers of `mods`, in the order Ctrl, Alt, Maj, Super. */
export function nomsMods(mods: number, tr: (cle: CleTexte) => string): string[] {
  const p: string[] = [];
  if (mods & MOD_CTRL) p.push(tr('lg.k.ctrl'));
  if (mods & MOD_ALT) p.push(tr('lg.k.alt'));
  if (mods & MOD_MAJ) p.push(tr('lg.k.maj'));
  if (mods & MOD_SUPER) p.push(tr('lg.k.super'));
  return p;
}

/**
 * The name of a combination: Ctrl, Alt, Maj, Super, then the key, joined by " + ".
 * `tr` gives the texts of "lg.k." keys (modifier and named-key names).
 */
export function lgCombo(l: { mods: number; vk: number; lab?: string }, tr: (cle: CleTexte) => string): string {
  const p = nomsMods(l.mods, tr);
  const vk = l.vk;
  let k: string;
  if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5a)) k = String.fromCharCode(vk);
  else if (vk >= 0x70 && vk <= 0x87) k = `F${vk - 0x6f}`;
  else if (vk >= 0x60 && vk <= 0x69) k = `${tr('lg.k.pave')} ${vk - 0x60}`;
  else if (PAVE[vk]) k = `${tr('lg.k.pave')} ${PAVE[vk]}`;
  else if (NOMMEES[vk]) k = tr(cleDe('lg.k.', NOMMEES[vk]));
  else k = l.lab ? l.lab : `#${vk}`;
  p.push(k);
  return p.join(' + ');
}

/**
 * At most one application per `intervalle` ms, the latest value winning: a value that
 * comes too early is kept and applied by one timer at the end of the interval.
 */
export class Limiteur {
  private dernier = -Infinity;
  private attente: number | null = null;
  private minuteur = false;

  constructor(
    private readonly intervalle: number,
    private readonly appliquer: (v: number) => void,
    private readonly planifier: (f: () => void, ms: number) => void,
    private readonly horloge: () => number,
  ) {}

  proposer(v: number): void {
    const maintenant = this.horloge();
    if (!this.minuteur && maintenant - this.dernier >= this.intervalle) {
      this.dernier = maintenant;
      this.appliquer(v);
      return;
    }
    this.attente = v;
    if (this.minuteur) return;
    this.minuteur = true;
    this.planifier(
      () => {
        this.minuteur = false;
        const a = this.attente;
        this.attente = null;
        if (a === null) return;
        this.dernier = this.horloge();
        this.appliquer(a);
      },
      Math.max(0, this.dernier + this.intervalle - maintenant),
    );
  }
}

// The per-frame harmony on the page: one estimate for the page, stepped only by a view that
// shows harmony (nothing is computed while none asks), reset by a new track and after a
// seek. Where the note reader has read the played instant, its notes replace the
// spectrum's and the chord path of the read span gives the chord.

import { codeLangue, traduireLibre } from '../../cadre/index.ts';
import { LN, lnHarmo, lnNotes, type Note } from '../commun/index.ts';
import {
  cheminEtendu,
  creerHarmonie,
  nomAccord,
  nomTon,
  notesLecteurA,
  vaFeed,
  vaKeyDe,
  vaPcName,
  vaSaut,
  vaShownDe,
  vaSuffix,
  VA_NOTE,
  type AccordEtendu,
  type CheminEtendu,
  type EtatHarmonie,
  type NomsMusique,
  type NoteLue,
} from './commun/index.ts';

/** What the note reader tells of the loaded track: the record read, its token, the gap-free span read (s) and its notes less harmonics. */
export interface LecteurHarmonie {
  rec: string | null;
  tok: number;
  deb: number;
  couv: number;
  notes(): readonly NoteLue[];
}

/** The seams to the note reader (the page's reader by default) and the whole-track analysis (none until it is installed). */
export interface BranchesHarmonie {
  /** The note reader's reading of the loaded track, or none. */
  lecteur: (() => LecteurHarmonie | null) | null;
  /** Starts the whole-track analysis of a record when it is not running (and no video frame is being computed). */
  lancer: ((rec: string) => void) | null;
  /** The track's note picture at t (a weight per note, MIDI 28..96), once its final whole-track result exists. */
  image: ((rec: string, t: number) => ArrayLike<number> | null) | null;
}

const SANS_HARMONIQUES = { de: null as Note[] | null, notes: [] as Note[] };

/** The note reader's reading (one per page), its notes less their harmonics (computed again only when its notes change). */
function lecteurPage(): LecteurHarmonie | null {
  const rec = (LN.rec as { id?: unknown } | null)?.id;
  if (typeof rec !== 'string' || LN.couv <= LN.deb) return null;
  return {
    rec,
    tok: LN.tok,
    deb: LN.deb,
    couv: LN.couv,
    notes() {
      const n = lnNotes();
      if (SANS_HARMONIQUES.de !== n) {
        const retire = lnHarmo(n);
        SANS_HARMONIQUES.de = n;
        SANS_HARMONIQUES.notes = n.filter((_, i) => !retire[i]);
      }
      return SANS_HARMONIQUES.notes;
    },
  };
}

const BRANCHES: BranchesHarmonie = { lecteur: lecteurPage, lancer: null, image: null };

export function brancherHarmonie(b: Partial<BranchesHarmonie>): void {
  Object.assign(BRANCHES, b);
}

/** What a view's step hands the estimate: the frame's spectrum and rate, the track's key, the played position (s) and the page clock (ms). */
export interface SourceHarmonie {
  A: { freq: ArrayLike<number>; sr: number };
  mus: { rec: string | null };
  pos: number;
  now: number;
}

/** The played instant is read this much ahead, as the other analyses are. */
const AVANCE = 0.012;

const VA_PAGE = {
  VA: creerHarmonie(),
  rec: undefined as string | null | undefined,
  /** Page clock and position of the previous step. */
  now: NaN,
  pos: NaN,
  lance: '',
  chemin: null as CheminEtendu | null,
  cleChemin: '',
  /** Steps computed since the page started. */
  pas: 0,
};

const LONG = 600;

/** The chord path of the read span, recomputed when the notes, their span or token change (around the instant for more than 10 minutes read). */
function cheminA(l: LecteurHarmonie, rec: string, t: number): CheminEtendu | null {
  const notes = l.notes();
  let t0 = l.deb;
  let t1 = l.couv;
  const c = VA_PAGE.chemin;
  if (t1 - t0 > LONG) {
    const dedans = c && t >= c.debut + 20 && t <= c.debut + c.k.length / c.fps - 40;
    if (dedans && VA_PAGE.cleChemin.startsWith(`${rec}|${l.tok}|${notes.length}|`)) return c;
    t0 = Math.max(l.deb, t - 40);
    t1 = Math.min(l.couv, t + 140);
  }
  const cle = `${rec}|${l.tok}|${notes.length}|${t0}|${t1}`;
  if (c && cle === VA_PAGE.cleChemin) return c;
  const image = BRANCHES.image;
  VA_PAGE.chemin = cheminEtendu(VA_PAGE.VA.modeles, notes, t0, t1, image ? (u) => image(rec, u) : null);
  VA_PAGE.cleChemin = cle;
  return VA_PAGE.chemin;
}

/**
 * One step of the estimate, called by a view that shows harmony at each of its steps;
 * answers the seconds since the previous call (0.001..0.1).
 */
export function vaTick(a: SourceHarmonie): number {
  const P = VA_PAGE;
  const rec = a.mus.rec;
  if (rec !== P.rec) {
    P.VA = creerHarmonie();
    P.rec = rec;
    P.now = NaN;
    P.pos = NaN;
    P.chemin = null;
    P.cleChemin = '';
  }
  const dt = Number.isFinite(P.now) ? Math.min(0.1, Math.max(0.001, (a.now - P.now) / 1000)) : 1 / 60;
  if (Number.isFinite(P.pos) && (a.pos < P.pos - 0.1 || a.pos > P.pos + dt + 0.5)) vaSaut(P.VA);
  P.now = a.now;
  P.pos = a.pos;
  if (rec && P.lance !== rec && BRANCHES.lancer) {
    P.lance = rec;
    BRANCHES.lancer(rec);
  }
  let lues: Float64Array | null = null;
  let etendu: AccordEtendu | null = null;
  const l = rec ? BRANCHES.lecteur?.() : null;
  const t = a.pos + AVANCE;
  if (rec && l && l.rec === rec && t >= l.deb && t < l.couv) {
    lues = notesLecteurA(l.notes(), t);
    const c = cheminA(l, rec, t);
    const f = c ? Math.floor((t - c.debut) * c.fps) : -1;
    if (c && f >= 0 && f < c.k.length) etendu = { k: c.k[f]!, seul: c.seul[f] === 1 };
  }
  if (a.A.freq.length > 0 && a.A.sr > 0) {
    vaFeed(P.VA, a.A.freq, a.A.sr, dt, lues, etendu);
    P.pas++;
  }
  return dt;
}

/** −1, a chord index 0..155, or `VA_NOTE` + pitch class for a single note. */
export const vaShown = (): number => vaShownDe(VA_PAGE.VA);
/** The key once 2 s of key evidence exist, else −1. */
export const vaKeyNow = (): number => vaKeyDe(VA_PAGE.VA);
/** The page's estimate, read only (chromas, confidence, flash, dominant note). */
export const vaEtat = (): Readonly<EtatHarmonie> => VA_PAGE.VA;

let NOMS: { code: string; noms: NomsMusique } | null = null;

/** The note names and key patterns of the interface language. */
export function nomsMusique(): NomsMusique {
  const code = codeLangue();
  if (NOMS?.code !== code) {
    const liste = (k: string): string[] => traduireLibre(k).split(',');
    NOMS = {
      code,
      noms: {
        plain: liste('mus.plain'),
        sharp: liste('mus.sharp'),
        flat: liste('mus.flat'),
        majeur: traduireLibre('mus.major'),
        mineur: traduireLibre('mus.minor'),
      },
    };
  }
  return NOMS.noms;
}

/** The name of what is shown (chord or note) and of the key, in the interface language. */
export function vaTextes(): { accord: string; ton: string } {
  const noms = nomsMusique();
  const key = vaKeyNow();
  return { accord: nomAccord(vaShown(), key, noms), ton: nomTon(key, noms) };
}

/**
 * Draws the name of k (a chord index or `VA_NOTE` + pitch class) at (x, y) on the
 * baseline: the root at `taille` px, a minor "m" on the baseline at 0.78 of the size, the
 * rest raised by 0.38 and at 0.5 of the size. `police`: the font family. Answers the width.
 */
export function vaNom(c: CanvasRenderingContext2D, k: number, x: number, y: number, taille: number, key: number, police: string): number {
  if (k < 0) return 0;
  const noms = nomsMusique();
  const racine = vaPcName(k >= VA_NOTE ? k - VA_NOTE : k % 12, key, noms);
  const suffixe = k >= VA_NOTE ? '' : vaSuffix(k);
  const aligne = c.textAlign;
  c.textAlign = 'left';
  c.font = `${taille}px ${police}`;
  let l = c.measureText(racine).width;
  c.fillText(racine, x, y);
  let reste = suffixe;
  if (suffixe.startsWith('m') && !suffixe.startsWith('maj')) {
    c.font = `${0.78 * taille}px ${police}`;
    c.fillText('m', x + l, y);
    l += c.measureText('m').width;
    reste = suffixe.slice(1);
  }
  if (reste) {
    c.font = `${0.5 * taille}px ${police}`;
    c.fillText(reste, x + l, y - 0.38 * taille);
    l += c.measureText(reste).width;
  }
  c.textAlign = aligne;
  return l;
}

declare global {
  /** The harmony estimate for the end-to-end tests: the steps computed, what is shown and its names, whether the note reader's notes were its source. */
  var __ulmaHarmonie:
    | {
        pas: () => number;
        etat: () => { montre: number; accord: number; key: number; lecteur: boolean; noms: { accord: string; ton: string; estime: string } };
      }
    | undefined;
}
globalThis.__ulmaHarmonie = {
  pas: () => VA_PAGE.pas,
  etat: () => ({
    montre: vaShown(),
    accord: VA_PAGE.VA.chord,
    key: vaKeyNow(),
    lecteur: VA_PAGE.VA.source === 1,
    noms: { ...vaTextes(), estime: nomAccord(VA_PAGE.VA.chord, vaKeyNow(), nomsMusique()) },
  }),
};

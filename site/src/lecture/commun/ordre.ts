// The order of play without the page: the history of played files, the random
// draw, which file "next", "previous" and a step reach, which files follow the
// current one, the position kept across files, the taskbar key and the
// already-played rule. Files are named by their record ids; the list as shown
// is an array of ids in display order.

/** Entries kept in the history. */
export const HIST_MAX = 1000;

/** The history of played ids and the place in it. */
export interface Historique {
  hist: string[];
  /** Position of the current entry (-1 while empty). */
  hpos: number;
  /** First position that "previous" may reach in shuffle mode. */
  hist0: number;
}

export function creerHistorique(): Historique {
  return { hist: [], hpos: -1, hist0: 0 };
}

/** Notes an id at the end of the history, dropping what lay after the current place; a repeat of the current entry is nothing. */
export function noteHist(h: Historique, id: string): void {
  if (h.hist[h.hpos] === id) return;
  h.hist.length = h.hpos + 1;
  h.hist.push(id);
  const trop = h.hist.length - HIST_MAX;
  if (trop > 0) {
    h.hist.splice(0, trop);
    h.hist0 = Math.max(0, h.hist0 - trop);
  }
  h.hpos = h.hist.length - 1;
}

/** On switching shuffle on: "previous" goes back no further than the current file. */
export function debutAleatoire(h: Historique, courant: string | null): void {
  h.hist0 = courant !== null && h.hist[h.hpos] === courant ? h.hpos : h.hpos + 1;
}

/** A uniform source in [0, 1). */
export type Hasard = () => number;

/**
 * A shown id drawn at random, avoiding the current one and the last n - 1
 * history entries (n = number shown); when that leaves none, any shown id but
 * the current. A single shown id is returned as is; null when nothing is shown.
 */
export function randomId(vue: readonly string[], courant: string | null, hist: readonly string[], hasard: Hasard): string | null {
  if (vue.length === 0) return null;
  if (vue.length === 1) return vue[0]!;
  const recents = new Set(hist.slice(Math.max(0, hist.length - (vue.length - 1))));
  let choix = vue.filter((id) => id !== courant && !recents.has(id));
  if (choix.length === 0) choix = vue.filter((id) => id !== courant);
  if (choix.length === 0) return vue[0]!;
  return choix[Math.min(choix.length - 1, Math.floor(hasard() * choix.length))]!;
}

/** What the order of play looks at. */
export interface Contexte {
  /** Ids as shown, in order. */
  vue: readonly string[];
  courant: string | null;
  selId: string | null;
  /** Number of selected ids. */
  nChoisis: number;
  aleatoire: boolean;
  h: Historique;
  /** Shuffle: the next id drawn in advance. */
  tire: string | null;
}

/** The id a step of d places reaches: from the current file when several are selected and it is shown, else from the selected one (or the current); clamped to the list. */
export function step(c: Contexte, d: number): string | null {
  const n = c.vue.length;
  if (n === 0) return null;
  const depuis = c.nChoisis > 1 && c.courant !== null && c.vue.includes(c.courant) ? c.courant : (c.selId ?? c.courant);
  const i = depuis === null ? -1 : c.vue.indexOf(depuis);
  return c.vue[Math.max(0, Math.min(n - 1, i + d))]!;
}

/**
 * What "next" does: replay history position k, play an id (`garderChoix`: keep
 * a multiple selection and only move the cursor), or stop.
 */
export type Suivant = { quoi: 'hist'; k: number } | { quoi: 'id'; id: string; garderChoix: boolean } | { quoi: 'arret' };

const premierMontreApres = (c: Contexte): number => {
  const montres = new Set(c.vue);
  for (let k = c.h.hpos + 1; k < c.h.hist.length; k++) if (montres.has(c.h.hist[k]!)) return k;
  return -1;
};

/** The shown id after `courant`, wrapping; the first one when it is not shown. */
const apres = (vue: readonly string[], courant: string | null, d = 1): string | undefined => {
  const i = courant === null ? -1 : vue.indexOf(courant);
  return vue[(i + d) % vue.length];
};

export function goNext(c: Contexte, fromEnd: boolean, hasard: Hasard): Suivant {
  if (c.vue.length === 0) return { quoi: 'arret' };
  if (c.aleatoire) {
    const k = premierMontreApres(c);
    if (k >= 0) return { quoi: 'hist', k };
    const id = c.tire !== null && c.tire !== c.courant && c.vue.includes(c.tire) ? c.tire : randomId(c.vue, c.courant, c.h.hist, hasard);
    if (id === null || (fromEnd && id === c.courant)) return { quoi: 'arret' };
    return { quoi: 'id', id, garderChoix: fromEnd && c.nChoisis > 1 };
  }
  if (fromEnd) {
    const id = apres(c.vue, c.courant);
    if (id === undefined || id === c.courant) return { quoi: 'arret' };
    return { quoi: 'id', id, garderChoix: c.nChoisis > 1 };
  }
  const id = step(c, 1);
  return id === null ? { quoi: 'arret' } : { quoi: 'id', id, garderChoix: false };
}

/**
 * What "previous" does: in shuffle mode the history position to replay
 * (going back from hpos - 1 to hist0 to the first id that still exists), or
 * 'courant' to replay the current file; else the id one step up.
 */
export function goPrev(c: Contexte, existe: (id: string) => boolean): { quoi: 'hist'; k: number } | { quoi: 'courant' } | { quoi: 'id'; id: string } | null {
  if (c.aleatoire) {
    for (let k = Math.min(c.h.hpos - 1, c.h.hist.length - 1); k >= c.h.hist0 && k >= 0; k--) if (existe(c.h.hist[k]!)) return { quoi: 'hist', k };
    return c.courant !== null ? { quoi: 'courant' } : null;
  }
  const id = step(c, -1);
  return id === null ? null : { quoi: 'id', id };
}

/** What decides the following files besides the order. */
export interface ContexteSuite extends Contexte {
  /** The player loops the file itself. */
  boucle: boolean;
  autoNext: boolean;
  /** An A-B region is set. */
  region: boolean;
  /** The sleep timer ends at the end of this track. */
  finMinuterie: boolean;
}

/** The following ids, and the shuffle draw to remember (`tire`, and `tireHist` when it comes from the history). */
export interface Suite {
  ids: string[];
  tire: string | null;
  tireHist: number | null;
}

/** Times a looped file is announced: it keeps looping even while the page is slow. */
export const BOUCLE_ANNONCES = 4;
/** Following files announced in list order. */
export const SUITE_MAX = 3;

export function suiteIds(c: ContexteSuite, hasard: Hasard): Suite {
  const rien: Suite = { ids: [], tire: c.tire, tireHist: null };
  if (c.courant === null) return rien;
  if (c.boucle) return { ...rien, ids: Array<string>(BOUCLE_ANNONCES).fill(c.courant) };
  if (!c.autoNext || c.region || c.finMinuterie || c.vue.length === 0) return rien;
  if (c.aleatoire) {
    const k = premierMontreApres(c);
    if (k >= 0) {
      const id = c.h.hist[k]!;
      return { ids: id === c.courant ? [] : [id], tire: c.tire, tireHist: k };
    }
    const tire = c.tire !== null && c.tire !== c.courant && c.vue.includes(c.tire) ? c.tire : randomId(c.vue, c.courant, c.h.hist, hasard);
    return { ids: tire === null || tire === c.courant ? [] : [tire], tire, tireHist: null };
  }
  const ids: string[] = [];
  for (let d = 1; d <= Math.min(SUITE_MAX, c.vue.length); d++) {
    const id = apres(c.vue, c.courant, d);
    if (id === undefined || id === c.courant) break;
    ids.push(id);
  }
  return { ...rien, ids };
}

/** What the kept position looks at when the file changes. */
export interface Depart {
  keepPos: boolean;
  /** A file was playing. */
  enLecture: boolean;
  /** Its duration, seconds (NaN or 0 when unknown). */
  duree: number;
  position: number;
  fini: boolean;
}

/** The position to carry to the next file, or null to start it from its beginning. */
export function positionGardee(d: Depart): number | null {
  if (!d.keepPos || !d.enLecture || d.fini || !(Number.isFinite(d.duree) && d.duree > 0)) return null;
  return d.position > 0.05 && d.position < d.duree - 0.25 ? d.position : null;
}

/** A kept position applies to the new file when it lies before its last 0.05 s. */
export function repriseApplicable(reprise: number | null, duree: number): boolean {
  return reprise !== null && Number.isFinite(duree) && reprise < duree - 0.05;
}

export type EtatBarre = 'aucun' | 'attente' | 'pause' | 'lecture' | 'erreur';

/** What the taskbar progress looks at. */
export interface Lecture {
  fichier: boolean;
  erreur: boolean;
  wantPlay: boolean;
  paused: boolean;
  readyState: number;
  /** Played at least once since the file was loaded. */
  lu: boolean;
  arret: boolean;
  position: number;
  duree: number;
}

export function etatBarre(l: Lecture): { etat: EtatBarre; valeur: number } {
  const valeur = Number.isFinite(l.duree) && l.duree > 0 ? Math.min(1, Math.max(0, l.position / l.duree)) : 0;
  let etat: EtatBarre;
  if (!l.fichier) etat = 'aucun';
  else if (l.erreur) etat = 'erreur';
  else if (l.wantPlay && l.paused && l.readyState < 3) etat = 'attente';
  else if (l.arret || (l.paused && !l.lu)) etat = 'aucun';
  else etat = l.paused ? 'pause' : 'lecture';
  return { etat, valeur };
}

/** The key that decides a send: the state, plus the thousandths of progress except for "aucun" and "attente". */
export function cleBarre(etat: EtatBarre, valeur: number): string {
  return etat === 'aucun' || etat === 'attente' ? etat : `${etat}:${Math.round(valeur * 1000)}`;
}

/** Listened time counted per check at most, seconds. */
export const ECOUTE_PAS_MAX = 1;
/** Listened time that marks a file as played (half the duration for a shorter file), seconds. */
export const ECOUTE_SEUIL = 0.5;

/** The listened time of the current file. */
export interface Ecoute {
  id: string | null;
  /** Seconds listened. */
  t: number;
  /** Position at the last check (null before the first). */
  dernier: number | null;
}

export function creerEcoute(): Ecoute {
  return { id: null, t: 0, dernier: null };
}

/**
 * One check of the listened time of `id` at `position`: the way played since
 * the last check counts, at most ECOUTE_PAS_MAX; a paused player or a move
 * back counts nothing. True once the file counts as played.
 */
export function compterEcoute(e: Ecoute, id: string, position: number, enLecture: boolean, duree: number): boolean {
  if (e.id !== id) {
    e.id = id;
    e.t = 0;
    e.dernier = null;
  }
  const d = e.dernier === null ? 0 : position - e.dernier;
  e.dernier = position;
  if (enLecture && d > 0) e.t += Math.min(ECOUTE_PAS_MAX, d);
  return e.t >= seuilJoue(duree);
}

/** The listened time that marks a file of this duration as played. */
export function seuilJoue(duree: number): number {
  return Number.isFinite(duree) && duree > 0 ? Math.min(ECOUTE_SEUIL, duree / 2) : ECOUTE_SEUIL;
}

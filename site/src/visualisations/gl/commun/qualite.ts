// The quality level of the drawings done through the shared WebGL context, and
// the rule that moves it: lowered while frames cost more than their budget,
// raised again only after a wait and several cheap windows in a row. Times in ms.

/** What a module scales by at one level. Every part is a fraction of the module's full setting (1 = as specified). */
export interface Qualite {
  /** 0 = the lowest. */
  readonly niveau: number;
  /** Render size: width and height are multiplied by it. */
  readonly echelle: number;
  /** Simulation steps per frame. */
  readonly pas: number;
  /** Number of classes (note colours, layers) drawn. */
  readonly classes: number;
  /** Blur rounds (halo, glow). */
  readonly flous: number;
}

/**
 * The levels, lowest first. One level down costs about 0.6 of the one above for a
 * module bound by its pixels (the render area falls with the square of `echelle`).
 */
export const NIVEAUX: readonly Qualite[] = [
  { niveau: 0, echelle: 0.35, pas: 0.25, classes: 1 / 3, flous: 0.2 },
  { niveau: 1, echelle: 0.5, pas: 0.5, classes: 0.5, flous: 0.4 },
  { niveau: 2, echelle: 0.6, pas: 0.5, classes: 2 / 3, flous: 0.6 },
  { niveau: 3, echelle: 0.75, pas: 0.75, classes: 1, flous: 0.8 },
  { niveau: 4, echelle: 1, pas: 1, classes: 1, flous: 1 },
];

export const NIVEAU_MAX = NIVEAUX.length - 1;

/** A module's count at a quality part: `max` scaled, rounded, at least 1 (`borne(12, q.classes)`). */
export function borne(max: number, part: number): number {
  return Math.max(1, Math.round(max * part));
}

export interface RegleQualite {
  /** GL cost of one frame over which the level falls: 30 frames a second leave 33 ms, part of it for the rest of the page. */
  readonly budget: number;
  /** Frames per judgement (their median is judged). */
  readonly images: number;
  /** A median under `marge` × `budget` counts as cheap: the level above (about 1.7× dearer) would still hold. */
  readonly marge: number;
  /** Cheap medians in a row before the level rises. */
  readonly bonnes: number;
  /** After a fall, no rise for this long. */
  readonly attente: number;
}

export const REGLE: RegleQualite = { budget: 20, images: 20, marge: 0.5, bonnes: 3, attente: 5000 };

/** One borrower's regulator; changed only through `noterImage`. */
export interface Regulateur {
  niveau: number;
  /** Costs of the frames of the current window. */
  readonly couts: number[];
  /** Cheap medians in a row. */
  bonnes: number;
  /** No rise before this instant. */
  attendreJusqua: number;
}

export function creerRegulateur(niveau = NIVEAU_MAX): Regulateur {
  return { niveau: Math.max(0, Math.min(NIVEAU_MAX, Math.round(niveau))), couts: [], bonnes: 0, attendreJusqua: -Infinity };
}

function mediane(v: number[]): number {
  const t = [...v].sort((a, b) => a - b);
  const m = t.length >> 1;
  return t.length % 2 ? t[m]! : (t[m - 1]! + t[m]!) / 2;
}

/**
 * Records the GL cost of one frame at `maintenant`; true when the level changed. A window's
 * median over the budget lowers the level by one, by two when over twice the budget; a
 * single slow frame (a compile, a collection) does not move it.
 */
export function noterImage(r: Regulateur, cout: number, maintenant: number, regle: RegleQualite = REGLE): boolean {
  if (!(cout >= 0)) return false;
  r.couts.push(cout);
  if (r.couts.length < regle.images) return false;
  const m = mediane(r.couts);
  r.couts.length = 0;
  const avant = r.niveau;
  if (m > regle.budget) {
    r.bonnes = 0;
    r.attendreJusqua = maintenant + regle.attente;
    r.niveau = Math.max(0, r.niveau - (m > 2 * regle.budget ? 2 : 1));
  } else if (m < regle.marge * regle.budget) {
    r.bonnes++;
    if (r.bonnes >= regle.bonnes && maintenant >= r.attendreJusqua && r.niveau < NIVEAU_MAX) {
      r.niveau++;
      r.bonnes = 0;
    }
  } else r.bonnes = 0;
  return r.niveau !== avant;
}

/** What the probe found: the cost of a plain full-screen pass per million pixels, and whether that is software GL. */
export interface Sonde {
  readonly msParMpx: number;
  readonly logiciel: boolean;
}

/**
 * Over this a plain pass is drawn by the processor: software GL costs about 5 ms per
 * million pixels here, a graphics card well under 0.5.
 */
export const SEUIL_LOGICIEL = 1.5;

/**
 * The probe's reading: `grand` ms for passes over `mpx` million pixels in all, `petit` ms
 * for as many passes over one pixel (the fixed cost of a pass and of the read back).
 */
export function lireSonde(grand: number, petit: number, mpx: number): Sonde {
  const msParMpx = Math.max(0, grand - petit) / Math.max(1e-6, mpx);
  return { msParMpx, logiciel: msParMpx > SEUIL_LOGICIEL };
}

/** The level a new borrower starts at: one under the top on software GL, so that its first frames are not late. */
export const niveauInitial = (s: Sonde | null): number => (s?.logiciel ? NIVEAU_MAX - 1 : NIVEAU_MAX);

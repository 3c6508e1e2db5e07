// What the light scenes read of the whole-track analyses, at the played time plus the
// analyses' lead: the drum hits, rises and bass of a track (Singularité), its notes,
// beats, harmony and curves (Vitrail). The analyses register their reader here once
// they run on the page; until then, and whenever one does not cover the instant, each
// scene runs its own live detection.

/** Seconds the scenes read the analyses ahead of the played time. */
export const AVANCE_ANALYSE = 0.012;

/** The drum-and-bass analysis of the current track (times in s of the track). */
export interface AnalyseBatterie {
  /** Its identity: a new value is a new analysis (the cursors are sought again). */
  cle: string;
  /** [start, end) of the track it covers, s. */
  couvre(t: number): boolean;
  /** Hits, 6 values each: time, weight, then the analysis's own values. */
  coups: ArrayLike<number>;
  /** Rises, 4 values each: start, end, strength, kind. */
  montees: ArrayLike<number>;
  /** The bass: whether it covers t, and at t its pitch (continuous semitones, −1 silent), level and low end without kicks. */
  basseCouvre(t: number): boolean;
  basse(t: number, sortie: { n: number; v: number; d: number }): void;
  /** Bass onsets, 4 values each: time, sharpness, pitch, level. */
  attaquesBasse: ArrayLike<number>;
}

/** The whole-track analysis of the current track, as Vitrail reads it. */
export interface AnalysePiste {
  cle: string;
  couvre(t: number): boolean;
  /** Events, 8 values each: start, duration, kind (0 note, 1 hit, 2 voice), pitch (MIDI, −1 kick), strength, register 0..1, balance −1..1, attack time. */
  evenements: Float32Array;
  /** Beat times, s; the pulse's confidence 0..1 and beats per bar. */
  temps: Float32Array;
  confiance: number;
  parMesure: number;
  /** 12 harmony values per beat. */
  harmonie: Float32Array;
  /** 12 values: the track's palette of pitch classes. */
  palette: Float32Array;
  /** Loudness and "air" 0..1 at t. */
  sonie(t: number): number;
  air(t: number): number;
  /** Drops, 2 values each: time, strength. */
  chutes: Float32Array;
  /** Amplitude envelope of event i at age x (s), 0..255, or −1 when it has none. */
  enveloppe?(i: number, age: number): number;
}

/** How the analyses reach the scenes; each answers for the track being played, or null. */
export interface LecteurAnalyses {
  batterie(): AnalyseBatterie | null;
  piste(): AnalysePiste | null;
}

const AUCUNE: LecteurAnalyses = { batterie: () => null, piste: () => null };
let lecteur: LecteurAnalyses = AUCUNE;

/** Registers the page's analyses (the analysis area calls it once its workers run). */
export function fournirAnalyses(l: LecteurAnalyses | null): void {
  lecteur = l ?? AUCUNE;
}

/** The analyses in force (read only). */
export const analyses = (): LecteurAnalyses => lecteur;

const VIDE = new Float32Array(0);
const DE_FRAPPES = new WeakMap<object, AnalyseBatterie>();

/** The drum hits the host hands a view (`ArgsVue.frappes`) as a drum analysis without rises or bass. */
export function batterieDeFrappes(f: Readonly<{ coups: ArrayLike<number>; jusqua: number }>): AnalyseBatterie {
  let b = DE_FRAPPES.get(f);
  if (!b) {
    b = {
      cle: `frappes:${Math.random()}`,
      couvre: (t) => t >= 0 && t < f.jusqua,
      coups: f.coups,
      montees: VIDE,
      basseCouvre: () => false,
      basse: (_t, s) => {
        s.n = -1;
        s.v = 0;
        s.d = 0;
      },
      attaquesBasse: VIDE,
    };
    DE_FRAPPES.set(f, b);
  }
  return b;
}

// The contract of a visualisation: one constant descriptor per view, and what
// the host hands its functions. A view keeps nothing of its own outside its
// state (`etat()` makes one); everything it draws into and reads comes in as
// arguments, so that the same view paints the panel, a thumbnail or another
// canvas without touching the panel's state.

import type { EffetChoix, EntreePalette, Musique, Rect, Trame, Zone } from '../commun/index.ts';
import type { CleTexte } from '../../cadre/commun/index.ts';
import type { Couleurs } from '../etat.ts';

/** Measurement views, 2D scenes, WebGL modules and the user's creations. */
export type GenreVue = 'mesure' | 'scene' | 'module' | 'creation';

/**
 * What a view reads, computed by the host each frame only when the view on screen (or
 * the button's mini spectrum) declares it: the samples, the spectrum, the per-frame
 * measures (levels, loudness), the whole-track analysis, the notes (chroma, key, chord,
 * stereo image) and the drum hits.
 */
export type EntreeVue = 'signal' | 'spectre' | 'mesures' | 'analyse' | 'notes' | 'frappes';

/** A setting of a view: its key within the view, its type, default and bounds. */
export type ReglageVue =
  | { cle: string; type: 'nombre'; defaut: number; min: number; max: number; pas?: number }
  | { cle: string; type: 'booleen'; defaut: boolean }
  | { cle: string; type: 'choix'; defaut: string; choix: readonly string[] }
  | { cle: string; type: 'couleur'; defaut: string };

export type ValeurReglage = number | boolean | string;

/** The size of what a view draws into: device pixels, the drawing height above the ruler, the pixel ratio. */
export interface Surface {
  w: number;
  h: number;
  dpr: number;
  lanesH: number;
  rulerH: number;
}

/** What the host hands a view's functions; `S` is the view's own state. */
export interface ArgsVue<S> {
  s: Readonly<Surface>;
  /** The colour set, with the user's choice for this view already in it. */
  col: Readonly<Couleurs>;
  /** The frame record: samples, spectrum, levels and what the measurement steps derive. */
  A: Trame;
  /** The music measures: loudness record, notes, key. Read only. */
  mus: Musique;
  etat: S;
  /** Page clock, ms. */
  now: number;
  /** Played position, s. */
  pos: number;
  /** Length of the loaded track, s; none or 0: unknown (a thumbnail, nothing loaded). */
  duree?: number;
  /**
   * The whole-track drum hits of the loaded track, for a view that declares 'frappes', once
   * the analysis has them: six values per hit in time order, its time (s) first and its
   * weight second; the analysis covers the track up to `jusqua` s. None: no analysis.
   */
  frappes?: Readonly<{ coups: ArrayLike<number>; jusqua: number }> | null;
  /**
   * The note reader's notes of the loaded track, for a view that declares 'notes', once it
   * has read some: [start s, MIDI pitch, duration s, strength] by start, `harmo[i]` true for
   * a note its harmonic filter sets aside, read over `deb`..`couv` s; `tok` changes with each
   * new reading. None: nothing read.
   */
  notesLues?: Readonly<{ notes: readonly (readonly number[])[]; harmo: readonly boolean[]; deb: number; couv: number; tok: number }> | null;
  /** A track plays. */
  joue: boolean;
  /** The decimal separator of the interface language. */
  dec: string;
  /** Painted for the stage mode or a thumbnail (larger type, no chrome). */
  scene: boolean;
  /** The user's choice for this view (its own colours), or none. */
  choix: EffetChoix | null;
  /** The view's settings, validated against its declarations. */
  reglages: Readonly<Record<string, ValeurReglage>>;
  /** A WebGL2 context lent by the host for this call (modules); none for 2D views. */
  gl?: WebGL2RenderingContext | null;
}

/** What the host tells a view that wakes by itself: the key of what it draws around the view, this step paints anyway, when it drew last and when the view last moved (page clock, ms). */
export interface Autour {
  cle: string;
  peint: boolean;
  dessine: number;
  bouge: number;
}

/** What to paint (null: the whole panel), and when the view changes by itself next: ms from now, then between two changes (0: at every display frame). */
export interface Repeint {
  bandes: Rect[] | null | 'rien';
  prochain: number;
  periode: number;
  /** The view moved: its next slow move is timed from now. */
  bouge: boolean;
}

/** A button of the palette window that acts on the view's state. */
export interface ActionVue<S> {
  id: string;
  agir(a: ArgsVue<S>): void;
}

/**
 * One visualisation. Every function is optional but `dessin`; the host calls `fond` when
 * the panel's base image is rebuilt, `pas` once per stepped frame while a track plays,
 * `zone` before a partial repaint (it adds what changed since the previous drawing and
 * records what is drawn; without it the view repaints whole at each frame), `dessin` for
 * each drawing, `taille` after a change of size, and `fin` when it leaves the panel.
 */
export interface DescripteurVue<S = unknown> {
  readonly id: string;
  /** Key of its name in the language tables. */
  readonly cle: CleTexte;
  /** A name the user wrote (a creation), shown as it stands in place of the text of `cle`. */
  readonly nom?: string;
  readonly genre: GenreVue;
  readonly entrees: readonly EntreeVue[];
  readonly reglages: readonly ReglageVue[];
  /** Its palette entries; null: the view has no colour controls. */
  readonly palette: readonly EntreePalette[] | null;
  /** Inline SVG markup of its 24-unit stroke icon. */
  readonly icone: string;
  /** Chosen by the automatic change (measurement views are not). */
  readonly auto: boolean;
  /** A thumbnail of it is painted for the chooser. */
  readonly vignette: boolean;
  /** The panel's base image draws the ruler's top line under the drawing area. */
  readonly regle: boolean;
  /** The progress line is drawn over it. */
  readonly progres: boolean;
  /** The view owns the pointer over the panel (no tooltip, no seek by click). */
  readonly pointeur: boolean;
  readonly actions: readonly ActionVue<S>[];
  etat(): S;
  fond?(c: CanvasRenderingContext2D, a: ArgsVue<S>): void;
  pas?(a: ArgsVue<S>): void;
  zone?(z: Zone, a: ArgsVue<S>): void;
  dessin(c: CanvasRenderingContext2D, a: ArgsVue<S>): void;
  /**
   * A view that wakes by itself (the waveform): tells what to paint and when it changes
   * next, and the host steps the panel only then; without it, a playing track steps the
   * view at every display frame.
   */
  repeint?(a: ArgsVue<S>, autour: Autour): Repeint;
  taille?(a: ArgsVue<S>): void;
  fin?(etat: S): void;
  /** The tooltip's text at CSS (x, y) of a panel `larg` CSS px wide; none: the time under the pointer. */
  bulle?(x: number, y: number, larg: number, a: ArgsVue<S>): string | null;
}

/** A descriptor of any state, as the registry holds them. */
export type Vue = DescripteurVue<unknown>;

/** The defaults a descriptor leaves out. */
type Base = 'reglages' | 'palette' | 'auto' | 'vignette' | 'regle' | 'progres' | 'pointeur' | 'actions';

/** Fills a descriptor's omitted fields with the measurement views' defaults; its state type is inferred. */
export function vue<S>(d: Omit<DescripteurVue<S>, Base> & Partial<Pick<DescripteurVue<S>, Base>>): DescripteurVue<S> {
  return Object.freeze({
    reglages: [],
    palette: [],
    auto: d.genre !== 'mesure',
    vignette: true,
    regle: true,
    progres: true,
    pointeur: false,
    actions: [],
    ...d,
  });
}

/** The value of each declared setting: the stored one when it has the declared type and lies in bounds, else the default. */
export function reglagesValides(declares: readonly ReglageVue[], brut: unknown): Record<string, ValeurReglage> {
  const r: Record<string, ValeurReglage> = {};
  const src = brut && typeof brut === 'object' ? (brut as Record<string, unknown>) : {};
  for (const d of declares) {
    const v = src[d.cle];
    let ok = false;
    if (d.type === 'nombre') ok = typeof v === 'number' && Number.isFinite(v) && v >= d.min && v <= d.max;
    else if (d.type === 'booleen') ok = typeof v === 'boolean';
    else if (d.type === 'choix') ok = typeof v === 'string' && d.choix.includes(v);
    else ok = typeof v === 'string' && /^#[0-9a-f]{6}$/i.test(v);
    r[d.cle] = ok ? (v as ValeurReglage) : d.defaut;
  }
  return r;
}

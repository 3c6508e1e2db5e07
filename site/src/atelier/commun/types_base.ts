// The shape of a layer type's data: its label, its own settings with their
// defaults and limits, the settings its panel shows, and the flags saying what
// it reads. The drawing of each type lives beside the renderer, by the same id.

/** Bounds of one numeric setting (the hard limits: typed values and animations stay within them). */
export type Bornes = readonly [min: number, max: number];

/** Unit of a value field: "%" is shown × 100; the others are shown as stored. */
export type Unite = '%' | '°' | '°/s' | 's' | 'px' | 'Hz' | '/s' | 'px/s' | '×' | '';

/** Options of a number setting: its unit, and the bounds of typed and animated values (without them, the type's limits, else the range). */
export interface OptionsNum {
  unit?: Unite;
  lim?: Bornes;
}

/**
 * One setting shown in the layer's panel, in order:
 * - a number: [key, label, min, max, step, {unit, lim}] (min..max is the field's and the drag's range, `lim` the hard limits);
 * - a choice: [key, label, [[value, label]…]];
 * - a check box: [key, label, 'b'];
 * - a text 't', an image 'img', a drawing 'draw'.
 */
export type ReglageUi =
  | readonly [cle: string, lab: string, min: number, max: number, pas: number, plus?: OptionsNum]
  | readonly [cle: string, lab: string, choix: readonly (readonly [valeur: string, lab: string])[]]
  | readonly [cle: string, lab: string, genre: 'b' | 't' | 'img' | 'draw'];

export interface TypeCalque {
  /** French label (translated through the page's label table). */
  lab: string;
  /** The type's own settings and their defaults; a layer holds them beside the common settings. */
  def: Readonly<Record<string, unknown>>;
  /** Bounds of the numeric settings of `def`; without an entry a number keeps to `BORNES_LIBRES`. */
  lim?: Readonly<Record<string, Bornes>>;
  /** Values allowed for the text settings of `def` that are choices. */
  choix?: Readonly<Record<string, readonly string[]>>;
  /** The settings shown, in order. */
  ui?: readonly ReglageUi[];
  /** Reads the spectrum: offers "Inverser les fréquences (aigus en premier)". */
  spec?: boolean;
  /** Offers no band choice. */
  noBand?: boolean;
  /** Offers "Les coups, ce sont" (kick, snare, hi-hats, every attack). */
  kick?: boolean;
  /** Settings shown only for some values of another: key → [other key, its values]. */
  when?: Readonly<Record<string, readonly [cle: string, valeurs: readonly unknown[]]>>;
  /** A French note the settings panel shows under the type's settings. */
  note?: string;
}

/** Bounds of a numeric type setting the table gives no bounds for. */
export const BORNES_LIBRES: Bornes = [-10000, 10000];

export const t = (lab: string, def: Record<string, unknown> = {}, plus: Omit<TypeCalque, 'lab' | 'def'> = {}): TypeCalque => ({ lab, def, ...plus });

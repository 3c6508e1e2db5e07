// The layer types a creation may hold: their ids, French labels and the
// defaults of their own settings, with the limits of those settings. The
// record reads this table to repair a layer and to write a share code of the
// settings that differ from the defaults; the drawing of each type and its
// settings panel are added to the same entries.

/** Bounds of one numeric setting (the hard limits: typed values and animations stay within them). */
export type Bornes = readonly [min: number, max: number];

export interface TypeCalque {
  /** French label (translated through the page's label table). */
  lab: string;
  /** The type's own settings and their defaults; a layer holds them beside the common settings. */
  def: Readonly<Record<string, unknown>>;
  /** Bounds of the numeric settings of `def`; without an entry a number keeps to `BORNES_LIBRES`. */
  lim?: Readonly<Record<string, Bornes>>;
  /** Values allowed for the text settings of `def` that are choices. */
  choix?: Readonly<Record<string, readonly string[]>>;
}

/** Bounds of a numeric type setting the table gives no bounds for. */
export const BORNES_LIBRES: Bornes = [-10000, 10000];

const t = (lab: string, def: Record<string, unknown> = {}, plus: Omit<TypeCalque, 'lab' | 'def'> = {}): TypeCalque => ({ lab, def, ...plus });

/** Every layer type, by id. */
export const CV_TYPES: Readonly<Record<string, TypeCalque>> = {
  bars: t('Barres de spectre', { n: 56, h: 0.8, gap: 0.3, fall: 0.75 }, { lim: { n: [4, 256], h: [0, 3], gap: [0, 0.95], fall: [0, 0.99] } }),
  curve: t('Courbe de spectre'),
  wave: t('Onde (oscilloscope)'),
  ring: t('Cercle de spectre'),
  spiral: t('Spectre en spirale'),
  iso: t('Barres 3D (isométriques)'),
  lines: t('Crêtes (lignes en relief)'),
  spectro: t('Cascade (spectrogramme)'),
  mosaic: t('Mosaïque (damier lumineux)'),
  stereo: t('Figure stéréo (Lissajous)'),
  vu: t('Vumètres à aiguille'),
  laser: t('Faisceaux laser'),
  harmony: t('Cercle des notes (harmonie)'),
  pulse: t('Pulsation'),
  shape: t('Forme (polygone, étoile)'),
  rings: t('Anneaux concentriques'),
  poly3d: t('Formes 3D (filaire)'),
  sphere: t('Sphère de points (3D)'),
  flower: t('Rosace (spirographe)'),
  tree: t('Arbre fractal'),
  tunnel: t('Tunnel'),
  ripple: t('Gouttes (ondes à la surface)'),
  orbit: t('Orbites'),
  radar: t('Radar'),
  dna: t('Hélice (ADN)'),
  blobs: t('Lampe à lave (métaballes)'),
  city: t('Ville (immeubles qui dansent)'),
  particles: t('Particules'),
  confetti: t('Confettis'),
  fire: t('Flammes'),
  smoke: t('Fumée'),
  sand: t('Sable (figures de Chladni)'),
  flow: t('Courants (champ de flux)'),
  waves: t('Vagues superposées'),
  aurora: t('Voiles d’aurore'),
  hole: t('Singularité (trou noir)'),
  galaxy: t('Galaxie spirale'),
  stars: t('Étoiles (hyperespace)'),
  rain: t('Pluie, neige, code'),
  bolt: t('Éclairs'),
  net: t('Réseau (synapses)'),
  grid: t('Grille rétro (horizon)'),
  plasma: t('Plasma (champ de couleurs)'),
  cells: t('Vitrail (cellules)'),
  glow: t('Halo'),
  ulma: t('Visualisation d’Ulma (Aurore, Singularité…)', { blend: 'add' }),
  draw: t('Dessin à main levée', { strokes: [] }),
  text: t('Texte', { text: 'Ulma' }),
  ptext: t('Texte ou image en particules', { text: 'Ulma' }),
  image: t('Image (votre logo…)', { img: '' }),
  clone: t('Reflet (copie de ce qui est dessous)', { scale: 0.6, kal: 6, kalMir: true, blend: 'screen', alpha: 0.8 }),
};

/** The descriptor of a type id this system knows, else null (an own key only: "__proto__" or "toString" is no type). */
export function typeCalque(id: unknown): TypeCalque | null {
  return typeof id === 'string' && Object.hasOwn(CV_TYPES, id) ? CV_TYPES[id]! : null;
}

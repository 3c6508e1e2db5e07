// Layer types of the families "Spectre et son" and "Formes qui battent": each type's label, its own settings with their defaults and
// limits, the settings shown and in what order, and what it reads.

import type { Bornes, ReglageUi, TypeCalque, Unite } from './types_base.ts';

/** One setting declared once: its default, its field in the panel, its hard limits or its values. */
interface Reglage {
  cle: string;
  def: unknown;
  ui: ReglageUi;
  lim?: Bornes;
  choix?: readonly string[];
}

type Options = readonly (readonly [valeur: string, lab: string])[];

/** A number: default, the field's range and step, the hard limits, the unit. */
const nb = (cle: string, lab: string, def: number, [min, max, pas]: readonly [number, number, number], lim: Bornes, unit: Unite = ''): Reglage => ({
  cle,
  def,
  lim,
  ui: [cle, lab, min, max, pas, { unit, lim }],
});

/** A choice; its default is the first option unless given. */
const ch = (cle: string, lab: string, options: Options, def: string = options[0]![0]): Reglage => ({
  cle,
  def,
  choix: options.map((o) => o[0]),
  ui: [cle, lab, options],
});

const cc = (cle: string, lab: string, def: boolean): Reglage => ({ cle, def, ui: [cle, lab, 'b'] });

function type(lab: string, reglages: readonly Reglage[], plus: Pick<TypeCalque, 'spec' | 'noBand' | 'kick' | 'when'> = {}): TypeCalque {
  const def: Record<string, unknown> = {};
  const lim: Record<string, Bornes> = {};
  const choix: Record<string, readonly string[]> = {};
  for (const r of reglages) {
    def[r.cle] = r.def;
    if (r.lim) lim[r.cle] = r.lim;
    if (r.choix) choix[r.cle] = r.choix;
  }
  return { lab, def, lim, choix, ui: reglages.map((r) => r.ui), ...plus };
}

// ---- settings several types share ----

/** What makes a shape beat: its hits or its level. */
export const SOURCES_BATTEMENT = ['hit', 'lvl'] as const;
const src = ch('src', 'Bat', [
  ['hit', 'Aux coups'],
  ['lvl', 'Au niveau'],
]);
const lissage = (d = 0.7) => nb('smooth', 'Lissage', d, [0, 0.98, 0.01], [0, 0.99], '%');
const epaisseur = (d: number) => nb('thick', 'Épaisseur', d, [0.5, 10, 0.1], [0, 40], 'px');
const symetrie = (d = false) => cc('mirror', 'Symétrie (graves au centre)', d);
const grossit = (d: number) => nb('grow', 'Grossit', d, [0, 2, 0.01], [0, 10], '%');
const rayon = (d: number, cle = 'r', lab = 'Rayon') => nb(cle, lab, d, [0.01, 0.6, 0.005], [0, 3], '%');
const taille = (d: number) => nb('size', 'Taille', d, [0.02, 0.8, 0.005], [0, 3], '%');
const posX = (d = 0.5) => nb('x', 'Position X', d, [0, 1, 0.01], [-1, 2], '%');
const posY = (d = 0.5) => nb('y', 'Position Y', d, [0, 1, 0.01], [-1, 2], '%');
const vitesse = (d: number, lab = 'Vitesse') => nb('speed', lab, d, [0, 3, 0.01], [-20, 20]);
const acceleration = (d: number) => nb('boost', 'Accélère avec le son', d, [0, 5, 0.05], [0, 20], '×');

// prettier-ignore
export const TYPES_SON: Readonly<Record<string, TypeCalque>> = {
  bars: type('Barres de spectre', [
    nb('n', 'Nombre de barres', 56, [8, 160, 1], [4, 256]),
    nb('h', 'Hauteur', 0.8, [0.05, 1.5, 0.01], [0, 3], '%'),
    nb('gap', 'Espace entre les barres', 0.3, [0, 0.9, 0.01], [0, 0.95], '%'),
    nb('fall', 'Retombée', 0.75, [0, 0.98, 0.01], [0, 0.99], '%'),
    nb('width', 'Largeur occupée', 1, [0.1, 1, 0.01], [0.02, 1], '%'),
    ch('style', 'Dessin', [['bars', 'Barres'], ['dots', 'Points'], ['led', 'Segments LED']]),
    ch('pos', 'Partent', [['bottom', 'Du bas'], ['mid', 'Du milieu'], ['top', 'Du haut']]),
    symetrie(),
    cc('round', 'Bouts arrondis', false),
    cc('peaks', 'Pics qui retombent', false),
  ], { spec: true }),
  curve: type('Courbe de spectre', [
    nb('n', 'Points', 96, [16, 256, 1], [8, 512]),
    nb('h', 'Hauteur', 0.7, [0.05, 1.5, 0.01], [0, 3], '%'),
    epaisseur(2.5),
    cc('fill', 'Remplir sous la courbe', true),
    cc('mid', 'Reflet autour du milieu', false),
    nb('y', 'Hauteur de la base', 0.05, [0, 1, 0.01], [-1, 2], '%'),
    symetrie(),
    lissage(),
  ], { spec: true }),
  ring: type('Cercle de spectre', [
    nb('n', 'Traits', 120, [16, 360, 1], [8, 720]),
    rayon(0.2),
    nb('len', 'Longueur', 0.22, [0, 0.6, 0.005], [0, 3], '%'),
    nb('rot', 'Rotation lente', 0.15, [-2, 2, 0.01], [-20, 20]),
    ch('style', 'Dessin', [['lines', 'Traits'], ['dots', 'Points'], ['blob', 'Forme pleine']]),
    ch('dir', 'Sens', [['out', 'Vers l’extérieur'], ['in', 'Vers l’intérieur'], ['both', 'Des deux côtés']]),
    nb('beat', 'Le rayon bat sur les coups', 0.1, [0, 1, 0.01], [0, 5], '%'),
    epaisseur(2),
    symetrie(true),
    lissage(),
  ], { spec: true, kick: true }),
  spiral: type('Spectre en spirale', [
    nb('turns', 'Tours', 3, [0.5, 8, 0.1], [0.1, 20]),
    rayon(0.03, 'r0', 'Rayon intérieur'),
    rayon(0.42, 'r', 'Rayon extérieur'),
    nb('n', 'Points', 240, [32, 600, 1], [16, 1200]),
    ch('style', 'Dessin', [['line', 'Ligne'], ['spikes', 'Pointes'], ['dots', 'Points']]),
    nb('amp', 'Relief', 0.08, [0, 0.3, 0.005], [0, 1], '%'),
    nb('rot', 'Rotation lente', 0.2, [-2, 2, 0.01], [-20, 20]),
    epaisseur(2),
    lissage(),
  ], { spec: true }),
  iso: type('Barres 3D (isométriques)', [
    nb('cols', 'Colonnes (fréquences)', 14, [4, 32, 1], [2, 64]),
    nb('rows', 'Rangées (le passé)', 10, [2, 24, 1], [1, 48]),
    nb('h', 'Hauteur', 0.35, [0.02, 1, 0.01], [0, 3], '%'),
    nb('every', 'Une rangée toutes les', 0.08, [0.02, 0.5, 0.01], [0.01, 5], 's'),
    nb('size', 'Largeur', 0.8, [0.2, 1.2, 0.01], [0.05, 3], '%'),
    lissage(0.6),
  ], { spec: true }),
  lines: type('Crêtes (lignes en relief)', [
    nb('n', 'Lignes', 28, [4, 64, 1], [2, 128]),
    nb('rate', 'Lignes par seconde', 16, [1, 60, 0.5], [0.1, 120], '/s'),
    nb('amp', 'Relief', 0.35, [0, 1, 0.01], [0, 3], '%'),
    nb('occ', 'Occultation', 0.92, [0, 1, 0.01], [0, 1], '%'),
    nb('pts', 'Points par ligne', 64, [16, 160, 1], [8, 256]),
    nb('persp', 'Perspective', 0.6, [0, 1, 0.01], [0, 1], '%'),
    epaisseur(1.5),
  ], { spec: true }),
  spectro: type('Cascade (spectrogramme)', [
    nb('speed', 'Défilement', 120, [10, 600, 1], [1, 4000], 'px/s'),
    nb('bins', 'Bandes', 96, [16, 128, 1], [8, 128]),
    nb('contrast', 'Contraste', 1.4, [0.3, 4, 0.05], [0.1, 10], '×'),
    ch('dir', 'Sens', [['up', 'Vers le haut'], ['down', 'Vers le bas'], ['left', 'Vers la gauche'], ['right', 'Vers la droite']]),
  ], { spec: true }),
  mosaic: type('Mosaïque (damier lumineux)', [
    nb('cols', 'Colonnes', 24, [4, 64, 1], [1, 128]),
    nb('rows', 'Rangées', 14, [2, 40, 1], [1, 80]),
    nb('gap', 'Espace', 0.18, [0, 0.8, 0.01], [0, 0.95], '%'),
    ch('mode', 'Allumage', [['eq', 'Égaliseur'], ['scatter', 'Éparpillé'], ['center', 'Depuis le centre']]),
    cc('round', 'Cases arrondies', false),
    lissage(),
  ], { spec: true }),
  wave: type('Onde (oscilloscope)', [
    nb('amp', 'Amplitude', 0.8, [0, 2, 0.01], [0, 10], '%'),
    epaisseur(2.5),
    nb('len', 'Longueur lue', 1, [0.05, 1, 0.01], [0.02, 1], '%'),
    ch('style', 'Dessin', [['line', 'Ligne'], ['fill', 'Enveloppe pleine'], ['dots', 'Points']]),
    posY(),
  ], { noBand: true }),
  stereo: type('Figure stéréo (Lissajous)', [
    nb('n', 'Échantillons', 1024, [64, 1024, 1], [16, 1024]),
    taille(0.42),
    ch('mode', 'Figure', [['gonio', 'Goniomètre (45°)'], ['xy', 'X–Y']]),
    ch('style', 'Dessin', [['line', 'Ligne'], ['dots', 'Points']]),
    epaisseur(1.5),
  ], { noBand: true }),
  vu: type('Vumètres à aiguille', [
    ch('mode', 'Vumètres', [['pair', 'Deux (gauche et droite)'], ['one', 'Un seul']]),
    taille(0.4),
    nb('speed', 'Vitesse de l’aiguille', 7, [1, 30, 0.5], [0.1, 100], '/s'),
    cc('marks', 'Graduations', true),
  ], { noBand: true }),
  laser: type('Faisceaux laser', [
    nb('n', 'Faisceaux', 8, [1, 32, 1], [1, 64]),
    nb('spread', 'Ouverture', 70, [0, 360, 1], [0, 360], '°'),
    nb('swing', 'Balayage', 20, [0, 90, 1], [0, 180], '°'),
    nb('speed', 'Vitesse du balayage', 0.5, [0, 3, 0.01], [0, 20], '/s'),
    nb('len', 'Longueur', 1.2, [0.1, 2, 0.01], [0, 5], '%'),
    posX(),
    posY(0.05),
    cc('jump', 'Change de direction sur les coups', true),
    epaisseur(2),
    lissage(),
  ], { spec: true, kick: true }),
  harmony: type('Cercle des notes (harmonie)', [
    ch('order', 'Ordre', [['fifths', 'Cercle des quintes'], ['chroma', 'Chromatique']]),
    rayon(0.32),
    nb('dot', 'Taille des notes', 0.06, [0.01, 0.2, 0.005], [0, 1], '%'),
    cc('links', 'Relier les notes jouées ensemble', true),
    cc('rays', 'Rayons', false),
    cc('names', 'Noms des notes', true),
  ], { noBand: true }),
  pulse: type('Pulsation', [
    rayon(0.1),
    grossit(0.6),
    src,
    nb('sides', 'Côtés (0 : disque)', 0, [0, 12, 1], [0, 64]),
    cc('fill', 'Plein', true),
    cc('echoes', 'Ondes à chaque coup', true),
    nb('echo', 'Vitesse des ondes', 0.45, [0.05, 2, 0.01], [0, 10], '%'),
    epaisseur(2),
  ], { kick: true }),
  shape: type('Forme (polygone, étoile)', [
    nb('sides', 'Côtés', 6, [3, 16, 1], [3, 64]),
    cc('star', 'Étoile', false),
    nb('inner', 'Creux de l’étoile', 0.5, [0.1, 0.95, 0.01], [0, 1], '%'),
    taille(0.18),
    grossit(0.35),
    src,
    ch('style', 'Dessin', [['fill', 'Pleine'], ['line', 'Contour']]),
    nb('wob', 'Ondule avec le spectre', 0, [0, 1, 0.01], [0, 5], '%'),
    epaisseur(3),
  ], { spec: true, kick: true, when: { inner: ['star', [true]] } }),
  rings: type('Anneaux concentriques', [
    nb('n', 'Anneaux', 12, [2, 40, 1], [1, 80]),
    rayon(0.05, 'r0', 'Rayon intérieur'),
    rayon(0.45, 'r', 'Rayon extérieur'),
    ch('style', 'Dessin', [['circle', 'Cercles'], ['arc', 'Arcs'], ['dash', 'Tirets']]),
    nb('react', 'Gonfle avec le son', 0.4, [0, 2, 0.01], [0, 10], '%'),
    nb('arcSpin', 'Rotation des arcs', 0.1, [-2, 2, 0.01], [-20, 20]),
    epaisseur(2),
    lissage(),
  ], { spec: true }),
  poly3d: type('Formes 3D (filaire)', [
    ch('form', 'Forme', [['cube', 'Cube'], ['tetra', 'Tétraèdre'], ['octa', 'Octaèdre'], ['ico', 'Icosaèdre'], ['tesseract', 'Hypercube (4D)']]),
    taille(0.22),
    vitesse(0.4, 'Vitesse de rotation'),
    acceleration(1),
    grossit(0.2),
    nb('nest', 'Copies imbriquées', 0, [0, 5, 1], [0, 8]),
    cc('dots', 'Sommets', true),
    epaisseur(2),
  ]),
  sphere: type('Sphère de points (3D)', [
    nb('n', 'Points', 1200, [100, 3000, 10], [20, 6000]),
    rayon(0.28),
    ch('style', 'Dessin', [['dots', 'Points'], ['spikes', 'Pointes'], ['rings', 'Anneaux']]),
    nb('amp', 'Gonfle avec le spectre', 0.25, [0, 1, 0.01], [0, 5], '%'),
    vitesse(0.3, 'Rotation'),
    nb('tilt', 'Inclinaison', 20, [-90, 90, 1], [-180, 180], '°'),
    nb('dot', 'Taille des points', 1.6, [0.5, 6, 0.1], [0.1, 20], 'px'),
    lissage(),
  ], { spec: true }),
  flower: type('Rosace (spirographe)', [
    nb('k', 'Pétales', 5, [1, 16, 1], [1, 64]),
    nb('d', 'Profondeur', 0.4, [0, 1, 0.01], [0, 3], '%'),
    rayon(0.3, 'r', 'Taille'),
    ch('mode', 'Courbe', [['rose', 'Rosace'], ['spiro', 'Spirographe']]),
    nb('wob', 'Respire avec le spectre', 0.3, [0, 1, 0.01], [0, 5], '%'),
    epaisseur(2),
    lissage(),
  ], { spec: true }),
  tree: type('Arbre fractal', [
    nb('depth', 'Profondeur', 9, [2, 12, 1], [1, 13]),
    nb('spread', 'Ouverture', 28, [0, 90, 1], [0, 180], '°'),
    nb('ratio', 'Raccourcit de', 0.72, [0.4, 0.9, 0.01], [0.1, 0.95], '%'),
    nb('len', 'Taille du tronc', 0.28, [0.05, 0.5, 0.005], [0, 2], '%'),
    nb('open', 'S’ouvre avec le son', 20, [0, 90, 1], [0, 180], '°'),
    nb('sway', 'Balancement', 0.3, [0, 2, 0.01], [0, 10], '%'),
    nb('thick', 'Épaisseur du tronc', 8, [1, 30, 0.5], [0, 80], 'px'),
    lissage(),
  ], { spec: true }),
  tunnel: type('Tunnel', [
    nb('sides', 'Côtés (0 : cercle)', 4, [0, 12, 1], [0, 64]),
    nb('rate', 'Anneaux par seconde', 2, [0, 10, 0.1], [0, 60], '/s'),
    cc('onHit', 'Un anneau à chaque coup', true),
    nb('twist', 'Torsion', 8, [-45, 45, 1], [-180, 180], '°'),
    vitesse(1),
    epaisseur(2),
  ], { kick: true }),
  ripple: type('Gouttes (ondes à la surface)', [
    nb('rate', 'Gouttes par seconde', 0.5, [0, 5, 0.05], [0, 30], '/s'),
    cc('onHit', 'Une goutte à chaque coup', true),
    nb('circles', 'Cercles par goutte', 3, [1, 8, 1], [1, 16]),
    ch('where', 'Où', [['rand', 'Au hasard'], ['point', 'En un point']]),
    posX(),
    posY(),
    nb('speed', 'Vitesse', 0.25, [0.02, 1, 0.01], [0, 5], '%'),
    nb('life', 'Durée', 2.5, [0.3, 8, 0.1], [0.1, 30], 's'),
    epaisseur(2),
  ], { kick: true, when: { x: ['where', ['point']], y: ['where', ['point']] } }),
  orbit: type('Orbites', [
    nb('n', 'Corps', 12, [1, 48, 1], [1, 128]),
    rayon(0.42),
    nb('ecc', 'Ellipse', 0.3, [0, 0.9, 0.01], [0, 0.99], '%'),
    vitesse(0.6),
    nb('size', 'Taille des corps', 0.025, [0.005, 0.1, 0.001], [0, 1], '%'),
    cc('paths', 'Tracer les orbites', true),
    lissage(),
  ], { spec: true }),
  radar: type('Radar', [
    taille(0.42),
    nb('rings', 'Cercles', 4, [1, 10, 1], [1, 32]),
    nb('speed', 'Tours par seconde', 0.5, [0.05, 3, 0.01], [-20, 20], '/s'),
    nb('trail', 'Traînée', 60, [5, 270, 1], [0, 360], '°'),
    cc('cross', 'Croix', true),
    cc('blips', 'Échos sur les coups', true),
    epaisseur(1.5),
  ], { kick: true }),
  dna: type('Hélice (ADN)', [
    nb('turns', 'Tours', 3, [0.5, 8, 0.1], [0.1, 20]),
    nb('n', 'Barreaux', 40, [8, 120, 1], [2, 240]),
    nb('amp', 'Largeur', 0.18, [0.02, 0.5, 0.005], [0, 2], '%'),
    nb('len', 'Longueur', 0.9, [0.2, 1.5, 0.01], [0, 3], '%'),
    vitesse(0.5, 'Rotation'),
    acceleration(2),
    nb('dot', 'Taille des points', 0.012, [0.002, 0.05, 0.001], [0, 0.5], '%'),
    cc('rungs', 'Barreaux visibles', true),
    cc('vert', 'Verticale', false),
    lissage(),
  ], { spec: true }),
  blobs: type('Lampe à lave (métaballes)', [
    nb('n', 'Boules', 7, [1, 16, 1], [1, 32]),
    nb('res', 'Résolution', 110, [40, 200, 1], [16, 320]),
    ch('style', 'Dessin', [['fill', 'Pleines'], ['line', 'Contours'], ['glow', 'Lumineuses']]),
    taille(0.14),
    vitesse(0.3),
    nb('swell', 'Gonfle avec le spectre', 0.5, [0, 2, 0.01], [0, 10], '%'),
    lissage(),
  ], { spec: true }),
  city: type('Ville (immeubles qui dansent)', [
    nb('n', 'Immeubles', 28, [6, 80, 1], [2, 160]),
    nb('h', 'Hauteur', 0.6, [0.05, 1, 0.01], [0, 3], '%'),
    nb('base', 'Hauteur sans le son', 0.15, [0, 0.6, 0.01], [0, 2], '%'),
    nb('gap', 'Espace', 0.12, [0, 0.6, 0.01], [0, 0.9], '%'),
    cc('win', 'Fenêtres', true),
    nb('lit', 'Fenêtres allumées', 0.45, [0, 1, 0.01], [0, 1], '%'),
    lissage(0.8),
  ], { spec: true, kick: true, when: { lit: ['win', [true]] } }),
};

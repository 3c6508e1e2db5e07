// Layer types of the families "Matières et ambiances", "Les vôtres" and "Pour composer": each type's label, its own settings with their defaults and
// limits, the settings shown and in what order, and what it reads.

import { t, type Bornes, type ReglageUi, type Unite } from './types_base.ts';
import type { TypeCalque } from './types_base.ts';

/** A number field; its hard limits are the type's `lim` entry. */
const n = (cle: string, lab: string, min: number, max: number, pas: number, unit: Unite = ''): ReglageUi => [cle, lab, min, max, pas, { unit }];
const b = (cle: string, lab: string): ReglageUi => [cle, lab, 'b'];
const c = (cle: string, lab: string, valeurs: readonly (readonly [string, string])[]): ReglageUi => [cle, lab, valeurs];

/** A choice's values, for `choix`, from its field. */
const valeurs = (r: ReglageUi): string[] => (Array.isArray(r[2]) ? (r[2] as readonly (readonly [string, string])[]).map((v) => v[0]) : []);

const X = n('x', 'Position horizontale', 0, 1, 0.01, '%');
const Y = n('y', 'Position verticale', 0, 1, 0.01, '%');
const XY: Record<string, Bornes> = { x: [-1, 2], y: [-1, 2] };

// ---- choices ----

const NAISSANCE = c('src', 'Naissance', [
  ['point', 'En un point'],
  ['bottom', 'En bas'],
  ['top', 'En haut'],
  ['all', 'Partout'],
  ['in', 'Aspirées vers un point'],
]);
const FORME = c('shape', 'Forme', [
  ['dot', 'Points'],
  ['square', 'Carrés'],
  ['spark', 'Étincelles'],
  ['heart', 'Cœurs'],
  ['star', 'Étoiles'],
  ['note', 'Notes de musique'],
  ['ring', 'Cercles'],
]);
const CONFETTIS = c('src', 'Départ', [
  ['top', 'Du haut'],
  ['burst', 'Explosion en un point'],
  ['canons', 'Deux canons en bas'],
]);
const FUMEE = c('src', 'Naissance', [
  ['bottom', 'En bas'],
  ['point', 'En un point'],
  ['all', 'Partout'],
]);
const FIGURE = c('fig', 'Figure', [
  ['note', 'Selon la note jouée'],
  ['fixed', 'Fixe'],
]);
const PLUIE = c('mode', 'Genre', [
  ['rain', 'Pluie'],
  ['snow', 'Neige'],
  ['code', 'Code'],
]);
const ECLAIRS = c('from', 'Départ', [
  ['top', 'Du haut'],
  ['centre', 'Du centre'],
  ['sides', 'Des côtés'],
]);
const VITRAIL = c('style', 'Style', [
  ['glass', 'Vitrail'],
  ['lines', 'Contours seuls'],
  ['soft', 'Doux'],
]);
const TRACE = c('prog', 'Tracé progressif', [
  ['none', 'Tout de suite'],
  ['level', 'Avec le niveau'],
  ['loop', 'En boucle'],
  ['hit', 'À chaque coup'],
]);
const SOURCE_TEXTE = c('src', 'Texte affiché', [
  ['title', 'Le titre du morceau'],
  ['free', 'Mon texte'],
  ['words', 'Mes mots, un par coup (séparés par /)'],
  ['elapsed', 'Le temps écoulé'],
  ['left', 'Le temps restant'],
  ['key', 'La tonalité (probable)'],
  ['chord', 'L’accord joué'],
  ['note', 'La note qui domine'],
  ['bpm', 'Le tempo (BPM)'],
  ['lufs', 'Le volume perçu (LUFS, 3 s)'],
]);
const POLICE = c('font', 'Police', [
  ['label', 'Étroite'],
  ['ui', 'Normale'],
  ['mono', 'Machine'],
  ['serif', 'Avec empattements'],
]);
const ALIGNEMENT = c('align', 'Alignement', [
  ['center', 'Centré'],
  ['left', 'À gauche'],
  ['right', 'À droite'],
]);
const SOURCE_POINTS = c('src', 'Source', [
  ['title', 'Le titre du morceau'],
  ['free', 'Mon texte'],
  ['image', 'Mon image'],
]);
const BATTEMENT = c('beat', 'Bat', [
  ['hit', 'Aux coups'],
  ['level', 'Au niveau'],
]);

const ch = (...rs: ReglageUi[]): Record<string, string[]> => Object.fromEntries(rs.map((r) => [r[0], valeurs(r)]));

// prettier-ignore
export const TYPES_MATIERES: Readonly<Record<string, TypeCalque>> = {
  particles: t('Particules',
    { src: 'point', shape: 'dot', rate: 0.4, life: 1.6, burst: 30, size: 0.012, speed: 0.35, grav: 0, spread: 360, x: 0.5, y: 0.5 },
    {
      lim: { rate: [0, 5], life: [0.1, 20], burst: [0, 500], size: [0.001, 0.2], speed: [0, 5], grav: [-5, 5], spread: [0, 360], ...XY },
      choix: ch(NAISSANCE, FORME),
      ui: [NAISSANCE, FORME, n('rate', 'Débit', 0, 2, 0.01), n('life', 'Durée de vie', 0.2, 6, 0.1, 's'), n('burst', 'Salve à chaque coup', 0, 200, 1),
        n('size', 'Taille', 0.002, 0.05, 0.001, '%'), n('speed', 'Vitesse', 0, 2, 0.01), n('grav', 'Gravité', -2, 2, 0.01), n('spread', 'Ouverture', 0, 360, 1, '°'), X, Y],
      kick: true,
      when: { x: ['src', ['point', 'in']], y: ['src', ['point', 'in']], spread: ['src', ['point']] },
    }),
  confetti: t('Confettis',
    { src: 'top', n: 60, rate: 0.1, size: 0.014, grav: 1, flutter: 1, x: 0.5, y: 0.6, cmode: 'rainbow' },
    {
      lim: { n: [0, 400], rate: [0, 5], size: [0.002, 0.1], grav: [-3, 5], flutter: [0, 5], ...XY },
      choix: ch(CONFETTIS),
      ui: [CONFETTIS, n('n', 'Par coup', 0, 200, 1), n('rate', 'Débit continu', 0, 1, 0.01), n('size', 'Taille', 0.004, 0.04, 0.001, '%'),
        n('grav', 'Gravité', 0, 3, 0.01), n('flutter', 'Voltige', 0, 3, 0.01), X, Y],
      kick: true,
      when: { x: ['src', ['burst']], y: ['src', ['burst']] },
    }),
  fire: t('Flammes',
    { w: 0.8, h: 0.5, x: 0.5, y: 0.02, turb: 1, size: 0.04, rate: 1 },
    {
      lim: { w: [0.01, 3], h: [0.01, 3], turb: [0, 5], size: [0.005, 0.2], rate: [0, 5], ...XY },
      ui: [n('w', 'Largeur', 0.05, 1.5, 0.01, '%'), n('h', 'Hauteur', 0.05, 1.2, 0.01, '%'), n('turb', 'Turbulence', 0, 3, 0.01),
        n('size', 'Taille des flammèches', 0.01, 0.1, 0.001, '%'), n('rate', 'Densité', 0.1, 3, 0.01), X, Y],
      spec: true,
    }),
  smoke: t('Fumée',
    { src: 'bottom', rate: 0.5, life: 4, size: 0.14, rise: 0.12, puff: 10, turb: 1, x: 0.5, y: 0.1 },
    {
      lim: { rate: [0, 5], life: [0.2, 30], size: [0.01, 1], rise: [-2, 2], puff: [0, 100], turb: [0, 5], ...XY },
      choix: ch(FUMEE),
      ui: [FUMEE, n('rate', 'Débit', 0, 2, 0.01), n('life', 'Durée de vie', 0.5, 12, 0.1, 's'), n('size', 'Taille', 0.02, 0.5, 0.01, '%'),
        n('rise', 'Montée', -0.5, 0.5, 0.01), n('puff', 'Bouffée à chaque coup', 0, 40, 1), n('turb', 'Turbulence', 0, 3, 0.01), X, Y],
      kick: true,
      when: { x: ['src', ['point']], y: ['src', ['point']] },
    }),
  sand: t('Sable (figures de Chladni)',
    { fig: 'note', n: 3, m: 5, grains: 7000, shake: 1, jump: 1, speed: 1, grain: 1.4 },
    {
      lim: { n: [1, 12], m: [1, 12], grains: [100, 20000], shake: [0, 5], jump: [0, 5], speed: [0, 5], grain: [0.5, 6] },
      choix: ch(FIGURE),
      ui: [FIGURE, n('n', 'Nombre n', 1, 9, 1), n('m', 'Nombre m', 1, 9, 1), n('grains', 'Grains', 500, 15000, 100),
        n('shake', 'Secousse', 0, 3, 0.01), n('jump', 'Saut aux coups', 0, 3, 0.01), n('speed', 'Vitesse', 0.1, 3, 0.01), n('grain', 'Taille des grains', 0.5, 4, 0.1, 'px')],
      kick: true,
      when: { n: ['fig', ['fixed']], m: ['fig', ['fixed']] },
    }),
  flow: t('Courants (champ de flux)',
    { n: 900, trail: 6, speed: 1, zoom: 1.5, width: 1.2, shift: 1 },
    {
      lim: { n: [10, 4000], trail: [1, 24], speed: [0, 10], zoom: [0.1, 10], width: [0.2, 10], shift: [0, 5] },
      ui: [n('n', 'Particules', 50, 3000, 10), n('trail', 'Traîne', 1, 16, 1), n('speed', 'Vitesse', 0, 3, 0.01), n('zoom', 'Échelle du champ', 0.3, 5, 0.01),
        n('width', 'Épaisseur', 0.3, 5, 0.1, 'px'), n('shift', 'Bascule aux coups', 0, 3, 0.01)],
      kick: true,
    }),
  waves: t('Vagues superposées',
    { n: 5, base: 0.45, amp: 0.22, freq: 1.5, speed: 0.5, fill: true, width: 2 },
    {
      lim: { n: [1, 24], base: [-1, 2], amp: [0, 3], freq: [0.1, 20], speed: [-10, 10], width: [0.2, 20] },
      ui: [n('n', 'Vagues', 1, 12, 1), n('base', 'Hauteur de base', 0, 1, 0.01, '%'), n('amp', 'Amplitude', 0, 1, 0.01, '%'), n('freq', 'Ondulations', 0.2, 6, 0.1),
        n('speed', 'Vitesse', -3, 3, 0.01), b('fill', 'Remplies'), n('width', 'Épaisseur', 0.5, 8, 0.1, 'px')],
      spec: true,
      noBand: true,
      when: { width: ['fill', [false]] },
    }),
  aurora: t('Voiles d’aurore',
    { n: 3, h: 0.45, y: 0.4, speed: 0.3, strips: 90, wave: 0.5 },
    {
      lim: { n: [1, 8], h: [0, 3], y: [-1, 2], speed: [-5, 5], strips: [10, 300], wave: [0, 3] },
      ui: [n('n', 'Voiles', 1, 6, 1), n('h', 'Hauteur', 0.05, 1, 0.01, '%'), n('y', 'Position verticale', 0, 1, 0.01, '%'), n('speed', 'Vitesse', -2, 2, 0.01),
        n('strips', 'Bandes verticales', 20, 200, 1), n('wave', 'Ondulation', 0, 2, 0.01)],
      spec: true,
    }),
  hole: t('Singularité (trou noir)',
    { n: 900, size: 0.09, disk: 3.2, tilt: 72, speed: 1, flare: 1, ring: true },
    {
      lim: { n: [50, 4000], size: [0.005, 1], disk: [1.2, 10], tilt: [0, 90], speed: [-10, 10], flare: [0, 5] },
      ui: [n('n', 'Particules', 100, 3000, 10), n('size', 'Taille', 0.02, 0.3, 0.001, '%'), n('disk', 'Disque', 1.5, 6, 0.1, '×'), n('tilt', 'Inclinaison', 0, 90, 1, '°'),
        n('speed', 'Vitesse', -3, 3, 0.01), n('flare', 'Éruptions aux coups', 0, 3, 0.01), b('ring', 'Anneau de photons')],
      kick: true,
    }),
  galaxy: t('Galaxie spirale',
    { n: 2200, arms: 3, size: 0.42, twist: 2.2, speed: 0.15, core: 0.5, beat: 0.3, star: 1.4 },
    {
      lim: { n: [100, 8000], arms: [1, 12], size: [0.02, 3], twist: [0, 8], speed: [-5, 5], core: [0, 3], beat: [0, 3], star: [0.3, 8] },
      ui: [n('n', 'Étoiles', 200, 6000, 10), n('arms', 'Bras', 1, 8, 1), n('size', 'Taille', 0.05, 1, 0.01, '%'), n('twist', 'Enroulement', 0, 5, 0.01),
        n('speed', 'Rotation', -1, 1, 0.01), n('core', 'Noyau', 0, 2, 0.01), n('beat', 'Battement', 0, 2, 0.01), n('star', 'Taille des étoiles', 0.5, 4, 0.1, 'px')],
      kick: true,
    }),
  stars: t('Étoiles (hyperespace)',
    { n: 400, speed: 0.6, boost: 1.5, streak: 1, star: 1.6 },
    {
      lim: { n: [20, 3000], speed: [0, 10], boost: [0, 10], streak: [0, 5], star: [0.3, 10] },
      ui: [n('n', 'Étoiles', 50, 2000, 10), n('speed', 'Vitesse', 0, 3, 0.01), n('boost', 'Accélération au son', 0, 5, 0.01), n('streak', 'Traînées', 0, 3, 0.01),
        n('star', 'Taille des étoiles', 0.5, 5, 0.1, 'px')],
    }),
  rain: t('Pluie, neige, code',
    { mode: 'rain', n: 220, speed: 1, wind: 0.2, size: 0.02, boost: 1 },
    {
      lim: { n: [10, 3000], speed: [0, 10], wind: [-3, 3], size: [0.002, 0.2], boost: [0, 10] },
      choix: ch(PLUIE),
      ui: [PLUIE, n('n', 'Nombre', 20, 1500, 10), n('speed', 'Vitesse', 0.1, 3, 0.01), n('wind', 'Vent', -1, 1, 0.01), n('size', 'Taille', 0.005, 0.06, 0.001, '%'),
        n('boost', 'Accélération au son', 0, 4, 0.01)],
    }),
  bolt: t('Éclairs',
    { from: 'top', life: 0.35, branch: 0.5, jag: 0.5, width: 2.5, n: 1 },
    {
      lim: { life: [0.05, 5], branch: [0, 1], jag: [0, 3], width: [0.3, 20], n: [1, 8] },
      choix: ch(ECLAIRS),
      ui: [ECLAIRS, n('n', 'Éclairs par coup', 1, 5, 1), n('life', 'Durée', 0.1, 2, 0.01, 's'), n('branch', 'Branches', 0, 1, 0.01, '%'), n('jag', 'Zigzag', 0, 2, 0.01),
        n('width', 'Épaisseur', 0.5, 8, 0.1, 'px')],
      kick: true,
      noBand: true,
    }),
  net: t('Réseau (synapses)',
    { n: 60, reach: 0.18, speed: 0.3, dot: 2.5, width: 1, flash: 1 },
    {
      lim: { n: [4, 300], reach: [0.01, 1], speed: [0, 5], dot: [0, 20], width: [0.1, 10], flash: [0, 5] },
      ui: [n('n', 'Points', 10, 200, 1), n('reach', 'Portée des liens', 0.05, 0.5, 0.01, '%'), n('speed', 'Vitesse', 0, 2, 0.01), n('dot', 'Taille des points', 0, 8, 0.1, 'px'),
        n('width', 'Épaisseur des liens', 0.2, 4, 0.1, 'px'), n('flash', 'Éclat aux coups', 0, 3, 0.01)],
      spec: true,
      kick: true,
    }),
  grid: t('Grille rétro (horizon)',
    { hor: 0.45, cols: 16, rows: 12, speed: 0.5, boost: 1, sun: true, sunSize: 0.22, width: 1.5 },
    {
      lim: { hor: [0, 1], cols: [2, 80], rows: [2, 60], speed: [-10, 10], boost: [0, 10], sunSize: [0, 1], width: [0.2, 10] },
      ui: [n('hor', 'Horizon', 0.1, 0.9, 0.01, '%'), n('cols', 'Colonnes', 4, 48, 1), n('rows', 'Rangées', 4, 40, 1), n('speed', 'Vitesse', -2, 2, 0.01),
        n('boost', 'Accélération au son', 0, 4, 0.01), b('sun', 'Soleil'), n('sunSize', 'Taille du soleil', 0.05, 0.5, 0.01, '%'), n('width', 'Épaisseur', 0.5, 5, 0.1, 'px')],
      when: { sunSize: ['sun', [true]] },
    }),
  plasma: t('Plasma (champ de couleurs)',
    { res: 64, zoom: 1.5, speed: 0.5, boost: 1, contrast: 1 },
    {
      lim: { res: [8, 256], zoom: [0.1, 10], speed: [-10, 10], boost: [0, 10], contrast: [0.1, 5] },
      ui: [n('res', 'Résolution', 16, 160, 1), n('zoom', 'Échelle', 0.3, 5, 0.01), n('speed', 'Vitesse', -2, 2, 0.01), n('boost', 'Accélération au son', 0, 4, 0.01),
        n('contrast', 'Contraste', 0.2, 3, 0.01)],
    }),
  cells: t('Vitrail (cellules)',
    { n: 36, res: 120, style: 'glass', speed: 0.3, edge: 0.08 },
    {
      lim: { n: [3, 120], res: [16, 320], speed: [0, 5], edge: [0, 0.5] },
      choix: ch(VITRAIL),
      ui: [VITRAIL, n('n', 'Cellules', 4, 90, 1), n('res', 'Résolution', 40, 240, 1), n('speed', 'Vitesse', 0, 2, 0.01), n('edge', 'Plomb', 0, 0.3, 0.01, '%')],
      spec: true,
    }),
  glow: t('Halo',
    { r: 0.6, str: 0.55, react: 1, x: 0.5, y: 0.5 },
    {
      lim: { r: [0.01, 5], str: [0, 3], react: [0, 5], ...XY },
      ui: [n('r', 'Rayon', 0.05, 1.5, 0.01, '%'), n('str', 'Intensité', 0, 1, 0.01, '%'), n('react', 'Réaction au niveau', 0, 3, 0.01), X, Y],
    }),
  draw: t('Dessin à main levée',
    { strokes: [], width: 3, tremble: 0.3, wave: 0.3, prog: 'none', loop: 2, fill: false },
    {
      lim: { width: [0.2, 60], tremble: [0, 5], wave: [0, 5], loop: [0.2, 60] },
      choix: ch(TRACE),
      ui: [['strokes', 'Mon dessin', 'draw'], n('width', 'Épaisseur', 0.5, 20, 0.1, 'px'), n('tremble', 'Tremblement', 0, 2, 0.01), n('wave', 'Ondulation', 0, 2, 0.01), TRACE,
        n('loop', 'Durée d’un tracé', 0.3, 10, 0.1, 's'), b('fill', 'Rempli')],
      kick: true,
      when: { loop: ['prog', ['loop', 'hit']] },
    }),
  text: t('Texte',
    { src: 'free', text: 'Ulma', font: 'label', size: 0.12, bold: true, upper: true, spacing: 0.06, outline: 0, grow: 0.12, align: 'center', x: 0.5, y: 0.5 },
    {
      lim: { size: [0.005, 2], spacing: [-0.5, 2], outline: [0, 40], grow: [0, 5], ...XY },
      choix: ch(SOURCE_TEXTE, POLICE, ALIGNEMENT),
      ui: [SOURCE_TEXTE, ['text', 'Mon texte', 't'], POLICE, n('size', 'Taille', 0.02, 0.5, 0.005, '%'), b('bold', 'Gras'), b('upper', 'Majuscules'),
        n('spacing', 'Espacement des lettres', -0.1, 0.5, 0.01, '%'), n('outline', 'Contour (0 = plein)', 0, 10, 0.1, 'px'), n('grow', 'Grossit aux coups', 0, 1, 0.01, '%'),
        ALIGNEMENT, X, Y],
      kick: true,
      noBand: true,
      when: { text: ['src', ['free', 'words']] },
    }),
  ptext: t('Texte ou image en particules',
    { src: 'free', text: 'Ulma', img: '', font: 'label', size: 0.18, gap: 3.5, dot: 1.6, spring: 1, explode: 1, jitter: 0.5, x: 0.5, y: 0.5 },
    {
      lim: { size: [0.01, 2], gap: [1.5, 30], dot: [0.3, 20], spring: [0.05, 10], explode: [0, 10], jitter: [0, 10], ...XY },
      choix: ch(SOURCE_POINTS, POLICE),
      ui: [SOURCE_POINTS, ['text', 'Mon texte', 't'], ['img', 'Image', 'img'], POLICE, n('size', 'Taille', 0.04, 0.8, 0.005, '%'), n('gap', 'Écart des points', 2, 12, 0.1, 'px'),
        n('dot', 'Taille des points', 0.5, 6, 0.1, 'px'), n('spring', 'Ressort', 0.1, 4, 0.01), n('explode', 'Explosion aux coups', 0, 3, 0.01),
        n('jitter', 'Frémissement au niveau', 0, 3, 0.01), X, Y],
      kick: true,
      when: { text: ['src', ['free']], img: ['src', ['image']], font: ['src', ['free', 'title']] },
    }),
  image: t('Image (votre logo…)',
    { img: '', size: 0.3, beat: 'hit', grow: 0.25, tint: false, x: 0.5, y: 0.5 },
    {
      lim: { size: [0.01, 5], grow: [0, 5], ...XY },
      choix: ch(BATTEMENT),
      ui: [['img', 'Image', 'img'], n('size', 'Taille', 0.05, 1.5, 0.01, '%'), BATTEMENT, n('grow', 'Grossit', 0, 1.5, 0.01, '%'), b('tint', 'Teintée aux couleurs du calque'), X, Y],
      kick: true,
    }),
  clone: t('Reflet (copie de ce qui est dessous)',
    { scale: 0.6, kal: 6, kalMir: true, blend: 'screen', alpha: 0.8, blur: 2 },
    {
      lim: { blur: [0, 40] },
      ui: [n('blur', 'Flou', 0, 20, 0.1, 'px')],
      noBand: true,
    }),
};

/** Most particles alive at once, per type. */
export const PLAFONDS = {
  particles: 2500,
  smoke: 600,
  confetti: 1600,
  fire: 3200,
  flow: 4000,
  hole: 4000,
  galaxy: 8000,
  stars: 3000,
  rain: 3000,
  net: 300,
  sand: 20000,
} as const;

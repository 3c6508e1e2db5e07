// Layer types of the families "Matières et ambiances", "Les vôtres" and "Pour composer": each type's label, its own settings with their defaults and
// limits, the settings shown and in what order, and what it reads.

import { t, type TypeCalque } from './types_base.ts';

export const TYPES_MATIERES: Readonly<Record<string, TypeCalque>> = {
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
  draw: t('Dessin à main levée', { strokes: [] }),
  text: t('Texte', { text: 'Ulma' }),
  ptext: t('Texte ou image en particules', { text: 'Ulma' }),
  image: t('Image (votre logo…)', { img: '' }),
  clone: t('Reflet (copie de ce qui est dessous)', { scale: 0.6, kal: 6, kalMir: true, blend: 'screen', alpha: 0.8 }),
};

// The layer type that shows one of the player's scenes: each type's label, its own settings with their defaults and
// limits, the settings shown and in what order, and what it reads.

import { t, type TypeCalque } from './types_base.ts';

/** The player's scenes a scene layer may show: the view id and its French label, in menu order. */
export const SCENES_ULMA: readonly (readonly [id: string, lab: string])[] = [
  ['aurora', 'Aurore'],
  ['bh', 'Singularité'],
  ['ferro', 'Ferrofluide'],
  ['smoke', 'Fumée d’Ulma'],
  ['syn', 'Synapses'],
  ['pulsar', 'Pulsar'],
  ['horizon', 'Horizon'],
  ['sable', 'Sable'],
];

export const TYPES_ULMA: Readonly<Record<string, TypeCalque>> = {
  ulma: t(
    'Visualisation d’Ulma (Aurore, Singularité…)',
    // The black background the scene is drawn on vanishes under the additive blend.
    { blend: 'add', viz: 'aurora', own: false },
    {
      choix: { viz: SCENES_ULMA.map(([id]) => id) },
      ui: [
        ['viz', 'Visualisation', SCENES_ULMA],
        ['own', 'Prendre les couleurs de ce calque', 'b'],
      ],
      noBand: true,
      note: 'Bouge seulement avec un vrai morceau. Fond noir effacé par le mélange « Lumière ».',
    },
  ),
};

// The layer type that shows one of the player's scenes: each type's label, its own settings with their defaults and
// limits, the settings shown and in what order, and what it reads.

import { t, type TypeCalque } from './types_base.ts';

export const TYPES_ULMA: Readonly<Record<string, TypeCalque>> = {
  ulma: t('Visualisation d’Ulma (Aurore, Singularité…)', { blend: 'add' }),
};

// The layer types a creation may hold, by id, and the families in which the
// add menu offers them. The record reads this table to repair a layer and to
// write a share code of the settings that differ from the defaults.

import { TYPES_MATIERES } from './calques_matieres.ts';
import { TYPES_SON } from './calques_son.ts';
import { TYPES_ULMA } from './calques_ulma.ts';
import type { TypeCalque } from './types_base.ts';

export { BORNES_LIBRES, type Bornes, type OptionsNum, type ReglageUi, type TypeCalque, type Unite } from './types_base.ts';

/** Every layer type, by id. */
export const CV_TYPES: Readonly<Record<string, TypeCalque>> = { ...TYPES_SON, ...TYPES_MATIERES, ...TYPES_ULMA };

/** The add menu's families, in order, with their types in order. */
// prettier-ignore
export const FAMILLES_CALQUES: readonly { lab: string; types: readonly string[] }[] = [
  { lab: 'Spectre et son', types: ['bars', 'curve', 'ring', 'spiral', 'iso', 'lines', 'spectro', 'mosaic', 'wave', 'stereo', 'vu', 'laser', 'harmony'] },
  { lab: 'Formes qui battent', types: ['pulse', 'shape', 'rings', 'poly3d', 'sphere', 'flower', 'tree', 'tunnel', 'ripple', 'orbit', 'radar', 'dna', 'blobs', 'city'] },
  { lab: 'Matières et ambiances', types: ['particles', 'confetti', 'fire', 'smoke', 'sand', 'flow', 'waves', 'aurora', 'hole', 'galaxy', 'stars', 'rain', 'bolt', 'net', 'grid', 'plasma', 'cells', 'glow'] },
  { lab: 'Les visualisations d’Ulma', types: ['ulma'] },
  { lab: 'Les vôtres', types: ['draw', 'text', 'ptext', 'image'] },
  { lab: 'Pour composer', types: ['clone'] },
];

/** The descriptor of a type id this system knows, else null (an own key only: "__proto__" or "toString" is no type). */
export function typeCalque(id: unknown): TypeCalque | null {
  return typeof id === 'string' && Object.hasOwn(CV_TYPES, id) ? CV_TYPES[id]! : null;
}

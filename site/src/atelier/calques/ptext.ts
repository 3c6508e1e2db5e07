// The "ptext" layer type's drawing.

import { SANS_DESSIN, type DessinCalque } from './contrat.ts';

export const dessin: DessinCalque = SANS_DESSIN;

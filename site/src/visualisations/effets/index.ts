// The image effects: blur, hue rotation, brightness, contrast and saturation of 2D canvases.

export { appliquerEffets, dessinerAvecEffets, type ToileSource, type VoieEffets } from './effets.ts';
export { margeFlou, type Effets } from './commun/effets.ts';

// Layer types of the families "Spectre et son" and "Formes qui battent": each type's label, its own settings with their defaults and
// limits, the settings shown and in what order, and what it reads.

import { t, type TypeCalque } from './types_base.ts';

export const TYPES_SON: Readonly<Record<string, TypeCalque>> = {
  bars: t('Barres de spectre', { n: 56, h: 0.8, gap: 0.3, fall: 0.75 }, { lim: { n: [4, 256], h: [0, 3], gap: [0, 0.95], fall: [0, 0.99] } }),
  curve: t('Courbe de spectre'),
  ring: t('Cercle de spectre'),
  spiral: t('Spectre en spirale'),
  iso: t('Barres 3D (isométriques)'),
  lines: t('Crêtes (lignes en relief)'),
  spectro: t('Cascade (spectrogramme)'),
  mosaic: t('Mosaïque (damier lumineux)'),
  wave: t('Onde (oscilloscope)'),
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
};

// Every layer type's drawing, by type id (the same ids as the types' table).

import type { DessinCalque } from './contrat.ts';
import { dessin as bars_ } from './bars.ts';
import { dessin as curve_ } from './curve.ts';
import { dessin as ring_ } from './ring.ts';
import { dessin as spiral_ } from './spiral.ts';
import { dessin as iso_ } from './iso.ts';
import { dessin as lines_ } from './lines.ts';
import { dessin as spectro_ } from './spectro.ts';
import { dessin as mosaic_ } from './mosaic.ts';
import { dessin as wave_ } from './wave.ts';
import { dessin as stereo_ } from './stereo.ts';
import { dessin as vu_ } from './vu.ts';
import { dessin as laser_ } from './laser.ts';
import { dessin as harmony_ } from './harmony.ts';
import { dessin as pulse_ } from './pulse.ts';
import { dessin as shape_ } from './shape.ts';
import { dessin as rings_ } from './rings.ts';
import { dessin as poly3d_ } from './poly3d.ts';
import { dessin as sphere_ } from './sphere.ts';
import { dessin as flower_ } from './flower.ts';
import { dessin as tree_ } from './tree.ts';
import { dessin as tunnel_ } from './tunnel.ts';
import { dessin as ripple_ } from './ripple.ts';
import { dessin as orbit_ } from './orbit.ts';
import { dessin as radar_ } from './radar.ts';
import { dessin as dna_ } from './dna.ts';
import { dessin as blobs_ } from './blobs.ts';
import { dessin as city_ } from './city.ts';
import { dessin as particles_ } from './particles.ts';
import { dessin as confetti_ } from './confetti.ts';
import { dessin as fire_ } from './fire.ts';
import { dessin as smoke_ } from './smoke.ts';
import { dessin as sand_ } from './sand.ts';
import { dessin as flow_ } from './flow.ts';
import { dessin as waves_ } from './waves.ts';
import { dessin as aurora_ } from './aurora.ts';
import { dessin as hole_ } from './hole.ts';
import { dessin as galaxy_ } from './galaxy.ts';
import { dessin as stars_ } from './stars.ts';
import { dessin as rain_ } from './rain.ts';
import { dessin as bolt_ } from './bolt.ts';
import { dessin as net_ } from './net.ts';
import { dessin as grid_ } from './grid.ts';
import { dessin as plasma_ } from './plasma.ts';
import { dessin as cells_ } from './cells.ts';
import { dessin as glow_ } from './glow.ts';
import { dessin as ulma_ } from './ulma.ts';
import { dessin as draw_ } from './draw.ts';
import { dessin as text_ } from './text.ts';
import { dessin as ptext_ } from './ptext.ts';
import { dessin as image_ } from './image.ts';
import { dessin as clone_ } from './clone.ts';

export const DESSINS_CALQUES: Readonly<Record<string, DessinCalque>> = {
  bars: bars_,
  curve: curve_,
  ring: ring_,
  spiral: spiral_,
  iso: iso_,
  lines: lines_,
  spectro: spectro_,
  mosaic: mosaic_,
  wave: wave_,
  stereo: stereo_,
  vu: vu_,
  laser: laser_,
  harmony: harmony_,
  pulse: pulse_,
  shape: shape_,
  rings: rings_,
  poly3d: poly3d_,
  sphere: sphere_,
  flower: flower_,
  tree: tree_,
  tunnel: tunnel_,
  ripple: ripple_,
  orbit: orbit_,
  radar: radar_,
  dna: dna_,
  blobs: blobs_,
  city: city_,
  particles: particles_,
  confetti: confetti_,
  fire: fire_,
  smoke: smoke_,
  sand: sand_,
  flow: flow_,
  waves: waves_,
  aurora: aurora_,
  hole: hole_,
  galaxy: galaxy_,
  stars: stars_,
  rain: rain_,
  bolt: bolt_,
  net: net_,
  grid: grid_,
  plasma: plasma_,
  cells: cells_,
  glow: glow_,
  ulma: ulma_,
  draw: draw_,
  text: text_,
  ptext: ptext_,
  image: image_,
  clone: clone_,
};

/** The drawing of a type id, else null (own keys only). */
export const dessinCalque = (id: string): DessinCalque | null => (Object.hasOwn(DESSINS_CALQUES, id) ? DESSINS_CALQUES[id]! : null);

// The waveform's state: the peaks of the files (cache of 40), the markers,
// cuts and zoom of the current track (`LB`), and the gesture in progress.
// Written only by this area.

import type { Fichier } from '../bibliotheque/index.ts';
import type { Fenetre, Pics, TrancheJouee } from './commun/index.ts';

/** Files whose peaks are kept; the oldest inserted goes first. */
const PICS_GARDES = 40;
const cache = new Map<string, Pics>();

export function picsDe(cle: string): Pics | null {
  return cache.get(cle) ?? null;
}

export function garderPics(cle: string, p: Pics): void {
  cache.delete(cle);
  cache.set(cle, p);
  while (cache.size > PICS_GARDES) cache.delete(cache.keys().next().value!);
}

/** Forgets the peaks of the files whose key `oublier` names. */
export function oublierPics(oublier: (cle: string) => boolean): void {
  for (const cle of [...cache.keys()]) if (oublier(cle)) cache.delete(cle);
}

/** What the pointer grabbed: the object and the offset (seconds) between it and the pointer. */
export type Geste =
  | { quoi: 'sel'; depart: number; avant: Fenetre | null }
  | { quoi: 'bord'; bord: 'a' | 'b'; avant: Fenetre | null; decal: number }
  | { quoi: 'dedans'; avant: Fenetre; decal: number }
  | { quoi: 'repere'; i: number; decal: number }
  | { quoi: 'coupe'; i: number; decal: number }
  | { quoi: 'pouce'; decal: number }
  | { quoi: 'clic'; t: number }
  /** The play head: its position at the press (restored on abandon), the time of the last preview seek (ms), the time the pointer asks for and the timer of the seek held back. */
  | { quoi: 'tete'; t0: number; at: number; t: number; minuterie: number }
  /** The view dragged with the middle button: the window at the press. */
  | { quoi: 'vue'; z0: Fenetre };

export const LB = {
  /** The track the markers belong to, and its store key. */
  rec: null as Fichier | null,
  key: '',
  /** Marker and cut times, ascending. */
  r: [] as number[],
  c: [] as number[],
  /** Active marker index or −1. */
  act: -1,
  /** Gesture in progress, with where it started (client px) and whether it moved past a click. */
  g: null as Geste | null,
  gx: 0,
  gBouge: false,
  /** Peaks of the current track (whole file), or null while none. */
  pics: null as Pics | null,
  /** Detailed peaks of a zoomed view. */
  det: null as (Pics & { rec: Fichier }) | null,
  detTok: 0,
  detT: 0,
  /** The back end cannot answer detailed peaks: the file's peaks serve from then on. */
  detNon: false,
  /** The zoom window, null for the whole track. */
  z: null as Fenetre | null,
  /** Until when (performance.now ms) the view does not follow the play head. */
  suivreT: 0,
  /** The slice being played once. */
  jeu: null as TrancheJouee | null,
  /** Vertical scale factor (1, 2, 4, 8); 1 at every start of the page. */
  vz: 1,
  /** Message shown in place of the waveform ('' for none). */
  msg: '',
  /** Bumped by each peaks load; a later track's load wins. */
  picsTok: 0,
  /** Pointer x over the waveform in CSS px, NaN outside. */
  hoverX: NaN,
  /** Silences of the shown peaks, as [start, end] seconds. */
  silences: [] as [number, number][],
};

// The monitoring and normalisation controls without the page: the settings
// and their defaults, the mode matrix and gains of the browser path, the
// album of a file, the order of the modes, the normalisation gain rule and
// the album loudness of measured files.

import { EC_MODES, NORM_CIBLES } from '../../cadre/commun/index.ts';

export const LA_MODES = EC_MODES;
export type ModeEcoute = (typeof LA_MODES)[number];
export const LA_CIBLES = NORM_CIBLES;

/** The settings' defaults; `ecPause` in seconds. */
export const LA_DEF = {
  ecMode: 'stereo' as ModeEcoute,
  ecAtt: false,
  ecCf: false,
  ecGain: 0,
  ecPause: 0,
  norm: false,
  normCible: -18,
  normAlbum: false,
};
export type CleEcoute = keyof typeof LA_DEF;

/** The listening settings as the page keeps them. */
export interface ReglagesEcoutePage {
  mode: ModeEcoute;
  attenuation: boolean;
  crossfeed: boolean;
  /** dB, [−24, 12]. */
  gain: number;
  /** Seconds, [0, 10]. */
  pause: number;
}

const nombre = (v: unknown, a: number, b: number, d: number): number => (typeof v === 'number' && Number.isFinite(v) ? Math.min(b, Math.max(a, v)) : d);

/** The listening settings read from a settings record, each out-of-range value at its default. */
export function lireEcoute(c: Record<string, unknown>): ReglagesEcoutePage {
  return {
    mode: (LA_MODES as readonly unknown[]).includes(c['ecMode']) ? (c['ecMode'] as ModeEcoute) : 'stereo',
    attenuation: c['ecAtt'] === true,
    crossfeed: c['ecCf'] === true,
    gain: nombre(c['ecGain'], -24, 12, 0),
    pause: nombre(c['ecPause'], 0, 10, 0),
  };
}

export interface ReglagesNorm {
  actif: boolean;
  cible: number;
  album: boolean;
}

export function lireNorm(c: Record<string, unknown>): ReglagesNorm {
  return {
    actif: c['norm'] === true,
    cible: (LA_CIBLES as readonly unknown[]).includes(c['normCible']) ? (c['normCible'] as number) : -18,
    album: c['normAlbum'] === true,
  };
}

/** The arguments of `moteur_ecoute`; the pause goes in seconds, as the setting holds it. */
export function argsEcoute(r: ReglagesEcoutePage): { mode: string; attenuation: boolean; crossfeed: boolean; gain: number; pause: number } {
  return { mode: r.mode, attenuation: r.attenuation, crossfeed: r.crossfeed, gain: r.gain, pause: r.pause };
}

/** The mode's 2 × 2 matrix: L→L, R→L, L→R, R→R. */
export function matriceMode(m: ModeEcoute): [number, number, number, number] {
  switch (m) {
    case 'mono':
    case 'mid':
      return [0.5, 0.5, 0.5, 0.5];
    case 'gauche':
      return [1, 0, 1, 0];
    case 'droite':
      return [0, 1, 0, 1];
    case 'side':
      return [0.5, -0.5, 0.5, -0.5];
    default:
      return [1, 0, 0, 1];
  }
}

/** The user gain as a factor: 10^((gain − 20 with the attenuation) / 20). */
export function gainUtilisateur(gain: number, attenuation: boolean): number {
  return 10 ** ((gain - (attenuation ? 20 : 0)) / 20);
}

/** The listening part is at its defaults (the "Écoute normale" button is then disabled). */
export function ecouteNeutre(r: ReglagesEcoutePage): boolean {
  return r.mode === 'stereo' && !r.attenuation && !r.crossfeed && r.gain === 0;
}

/** The modes in the user's order: the saved ones that exist, once each, then the others in `LA_MODES` order. */
export function ordreModes(ordre: unknown): ModeEcoute[] {
  const vus = new Set<ModeEcoute>();
  if (Array.isArray(ordre)) for (const m of ordre) if ((LA_MODES as readonly unknown[]).includes(m)) vus.add(m as ModeEcoute);
  for (const m of LA_MODES) vus.add(m);
  return [...vus];
}

/** The removed modes that exist; the normal mode "stereo" is never removed. */
export function modesRetires(retires: unknown): Set<ModeEcoute> {
  const r = new Set<ModeEcoute>();
  if (Array.isArray(retires)) for (const m of retires) if (m !== 'stereo' && (LA_MODES as readonly unknown[]).includes(m)) r.add(m as ModeEcoute);
  return r;
}

/**
 * The next (1) or previous (−1) visible mode, cyclically, in the user's order
 * (`ordreModes`); from a removed mode the step starts at its place. "stereo"
 * when no other mode is visible.
 */
export function modeSuivant(m: ModeEcoute, sens: 1 | -1, ordre?: unknown, caches?: ReadonlySet<string> | null): ModeEcoute {
  const liste = ordreModes(ordre);
  const i = liste.indexOf(m);
  for (let k = 1; k <= liste.length; k++) {
    const x = liste[(((i + sens * k) % liste.length) + liste.length) % liste.length]!;
    if (!caches?.has(x) && x !== m) return x;
  }
  return 'stereo';
}

/** The order after moving `mode` to `place` (0-based) among all modes. */
export function deplacerMode(ordre: unknown, mode: ModeEcoute, place: number): ModeEcoute[] {
  const l = ordreModes(ordre).filter((x) => x !== mode);
  l.splice(Math.max(0, Math.min(l.length, place)), 0, mode);
  return l;
}

/** A listed file as the album rule reads it. */
export interface FichierAlbum {
  id: string;
  path: string | null;
  /** The folder of the file, null without one. */
  dossier: string | null;
  album: string | null;
}

/**
 * The album of `f`: every listed file of its folder with the same album tag,
 * when normalisation and the album mode are on, shuffle is off and the file
 * has an album tag and a folder; fewer than two files is no album.
 */
export function albumDe(f: FichierAlbum | null, liste: readonly FichierAlbum[], n: ReglagesNorm, aleatoire: boolean): FichierAlbum[] {
  if (!f || !n.actif || !n.album || aleatoire || !f.album || !f.dossier) return [];
  const membres = liste.filter((x) => x.dossier === f.dossier && x.album === f.album);
  return membres.length < 2 ? [] : membres;
}

/** A file's key: its path, or its identifier without one. */
export const cleFichier = (f: { id: string; path: string | null }): string => f.path || f.id;

/** The album's key: its files' keys joined by line feeds ('' for none). */
export const cleAlbum = (membres: readonly FichierAlbum[]): string => membres.map(cleFichier).join('\n');

/**
 * Whether the half-second state poll asks the engine: normalisation on with
 * a current track and no poll running; paused, only while a measurement is
 * pending (a paused window with its gain shown, or nothing to wait for, asks nothing).
 */
export function sonderMaintenant(normActive: boolean, piste: boolean, enCours: boolean, paused: boolean, attente: boolean): boolean {
  return normActive && piste && !enCours && (!paused || attente);
}

// ---- loudness on the browser path ------------------------------------------

/** One measured file: integrated loudness (null: none), true peak in dBTP, duration in seconds. */
export interface Mesure {
  lufs: number | null;
  crete: number;
  duree: number;
}

/**
 * The normalisation gain, dB: 0 without a loudness; else d = cible − lufs,
 * and a positive d is kept under −1 dBTP of headroom (12 dB at most);
 * rounded to 0.01 with halves upwards.
 */
export function gainSonie(lufs: number | null, crete: number, cible: number): number {
  if (lufs === null || !Number.isFinite(lufs)) return 0;
  let d = cible - lufs;
  if (d > 0) d = Math.max(0, Math.min(d, Number.isFinite(crete) ? -1 - crete : 12, 12));
  const r = Math.floor(d * 100 + 0.5 + 1e-9) / 100;
  return r === 0 ? 0 : r;
}

/**
 * The album's measurement: loudness 10·log10(Σ duree·10^(lufs/10) / Σ duree)
 * over the files with a loudness, the highest peak; null loudness when none has one.
 */
export function mesureAlbum(m: readonly Mesure[]): Mesure {
  let somme = 0;
  let duree = 0;
  let crete = -Infinity;
  for (const x of m) {
    if (x.crete > crete) crete = x.crete;
    if (x.lufs === null || !Number.isFinite(x.lufs) || !(x.duree > 0)) continue;
    somme += x.duree * 10 ** (x.lufs / 10);
    duree += x.duree;
  }
  return { lufs: duree > 0 ? 10 * Math.log10(somme / duree) : null, crete, duree };
}

/** Measurements kept on the browser path; the oldest go first. */
export const MESURES_MAX = 800;
/** Files the browser path does not measure (played at 0 dB): larger than 250 MiB or longer than 20 min. */
export const MESURE_OCTETS_MAX = 250 * 1024 * 1024;
export const MESURE_DUREE_MAX = 20 * 60;

/** Adds a measurement to a map kept in insertion order, dropping the oldest beyond `MESURES_MAX`. */
export function noterMesure(mes: Map<string, Mesure>, cle: string, m: Mesure): void {
  mes.delete(cle);
  mes.set(cle, m);
  while (mes.size > MESURES_MAX) mes.delete(mes.keys().next().value!);
}

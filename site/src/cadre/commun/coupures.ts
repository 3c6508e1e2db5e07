// Lines of the dropout journal, without the browser: an entry written by the
// playback controller, made into the line the settings show and copy.

/** One entry as the playback controller stores it. */
export interface EntreeCoupure {
  /** Milliseconds since 1970. */
  t: number;
  k: string;
  w?: string;
  f?: string;
  /** Position in seconds. */
  p?: number;
  m?: string;
  rs?: number;
  ns?: number;
  e?: string;
  o?: string;
  v?: string;
}

import type { Traduire } from './format.ts';

export type { Traduire };

const deux = (n: number): string => String(n).padStart(2, '0');

/** Minutes and seconds of a position: "m:ss". */
export function minSec(s: number): string {
  const v = Math.max(0, Math.floor(Number.isFinite(s) ? s : 0));
  return `${Math.floor(v / 60)}:${deux(v % 60)}`;
}

/** The entries that can be read, oldest first (anything else in the store is skipped). */
export function entreesLisibles(brut: unknown): EntreeCoupure[] {
  if (!Array.isArray(brut)) return [];
  return brut.filter(
    (e): e is EntreeCoupure => typeof e === 'object' && e !== null && typeof (e as EntreeCoupure).t === 'number' && typeof (e as EntreeCoupure).k === 'string',
  );
}

/** The line of an entry: its head (date, time, kind, reason) and the whole line. */
export function ligneCoupure(e: EntreeCoupure, tr: Traduire): { tete: string; ligne: string } {
  const d = new Date(e.t);
  const heure = `${deux(d.getHours())}:${deux(d.getMinutes())}:${deux(d.getSeconds())}`;
  const tete = `${tr('jr.date', { d: deux(d.getDate()), m: deux(d.getMonth() + 1) })} ${heure}`;
  const parts = [`${e.k}${e.w ? ` (${e.w})` : ''}`];
  if (e.f) parts.push(tr('jr.at', { f: e.f, t: minSec(e.p ?? 0) }));
  parts.push(e.m === 'natif' ? tr('lt.jr.natif') : e.m === 'edge' ? tr('lt.jr.edge') : tr('jr.engine', { m: e.m ?? '' }));
  parts.push(tr('jr.loaded', { r: `${e.rs ?? ''}/${e.ns ?? ''}` }));
  if (e.e) parts.push(tr('jr.err', { e: e.e }));
  parts.push(tr('jr.out', { o: e.o ?? '' }));
  if (e.v === 'hidden') parts.push(tr('jr.hidden'));
  return { tete, ligne: `${tete} · ${parts.join(' · ')}` };
}

/** Entries the list shows: the 15 most recent, newest first. */
export const JR_MONTREES = 15;

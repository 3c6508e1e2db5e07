// The drum-hit and bass analysis on the page: one worker, fed with the whole track's
// sound as the whole-track analysis decodes it, the result in place for the loaded track,
// and the last eight final results kept per record.

import type { Fichier } from '../../bibliotheque/index.ts';
import { lecture } from '../../lecture/index.ts';
import { sgAnalyser, sgTravailleur, type SgResultat, type TravailleurSg } from './lancer.ts';

const GARDES = 8;

/** The page record: the record analysed, its token, the result in place, the one whose bass is used. */
export const SG = {
  rec: null as Fichier | null,
  tok: 0,
  r: null as SgResultat | null,
  rb: null as SgResultat | null,
  st: 0 as 0 | 1 | 2 | 3,
  cache: new Map<Fichier, SgResultat>(),
};

let travailleur: TravailleurSg | null | undefined;

function garder(f: Fichier, r: SgResultat): void {
  SG.cache.delete(f);
  SG.cache.set(f, r);
  while (SG.cache.size > GARDES) SG.cache.delete(SG.cache.keys().next().value!);
}

/**
 * Analyses `f` from its whole sound at 22,050 Hz (copied: the caller keeps its own). A
 * cached final result is put in place at once; a later call replaces this one.
 */
export function sgLance(f: Fichier, ch: readonly Float32Array[]): void {
  const tok = ++SG.tok;
  SG.rec = f;
  const deja = SG.cache.get(f);
  if (deja) {
    SG.r = SG.rb = deja;
    SG.st = 3;
    return;
  }
  SG.r = SG.rb = null;
  SG.st = 1;
  if (travailleur === undefined) travailleur = sgTravailleur();
  const copie = ch.slice(0, 2).map((c) => c.slice());
  sgAnalyser(travailleur, { ch: copie, sr: 22050, part: 0, id: tok }, (r) => {
    if (tok !== SG.tok || !r.ok) return;
    if (r.basSeul) {
      if (!SG.r) SG.r = r;
      SG.rb = r;
      return;
    }
    SG.r = r;
    if (!SG.rb || SG.rb.basSeul || r.bas.n >= SG.rb.bas.n) SG.rb = r;
    if (r.fin === 1) {
      SG.st = 3;
      garder(f, r);
    } else SG.st = 2;
  }).catch(() => {
    if (tok === SG.tok) SG.st = 0;
  });
}

/** The result in place for the loaded track, or null. */
export function sgEnPlace(): SgResultat | null {
  const f = lecture.current;
  if (!f) return null;
  if (SG.rec === f) return SG.r;
  return SG.cache.get(f) ?? null;
}

/** The result in place covers t (final, or read past t + 0.3 s). */
export function sgCouvre(t: number): boolean {
  const r = sgEnPlace();
  return !!r && !r.basSeul && (r.fin === 1 || t + 0.3 < r.dur);
}

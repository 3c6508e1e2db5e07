// The page's whole-track analysis as the light scenes read it: the result in place for
// the loaded track, seen through the scenes' own names. A view of a result is made once
// and kept as long as that result is; it reads the result's fields as they stand.

import { vtCouvreR, vtEnPlace, type ResultatPiste } from '../analyse/index.ts';
import { fournirAnalyses, type AnalysePiste } from './vues/analyses.ts';

/** Seconds between two values of an event's envelope (43.066 ÷ 2 values a second). */
const PAS_ENVELOPPE = 2 / 43.06640625;

const vues = new WeakMap<ResultatPiste, AnalysePiste>();
let numero = 0;

function courbe(v: Float32Array, hz: number, t: number): number {
  if (v.length === 0 || !(hz > 0)) return 0;
  const i = Math.min(v.length - 1, Math.max(0, Math.floor(t * hz)));
  return v[i]!;
}

function vuePiste(r: ResultatPiste): AnalysePiste {
  let v = vues.get(r);
  if (v) return v;
  v = {
    cle: `piste:${++numero}`,
    couvre: (t) => vtCouvreR(r, t),
    // The analysis's own events: the note reader's merge follows its reading, so the same
    // instant would not draw the same picture after a seek away and back.
    get evenements() {
      return r.ev;
    },
    get temps() {
      return r.beats;
    },
    get confiance() {
      return r.conf;
    },
    get parMesure() {
      return r.mes;
    },
    get harmonie() {
      return r.hb;
    },
    get palette() {
      return r.pal;
    },
    sonie: (t) => courbe(r.loud, r.fpsC, t),
    air: (t) => courbe(r.air, r.fpsC, t),
    get chutes() {
      return r.drops;
    },
    enveloppe: (i, age) => {
      const o = r.eo[i] ?? -1;
      if (o < 0) return -1;
      const k = Math.floor(Math.max(0, age) / PAS_ENVELOPPE);
      return k < (r.ec[i] ?? 0) ? r.en[o + k]! : 0;
    },
  };
  vues.set(r, v);
  return v;
}

/** The light scenes read the whole-track analysis of the loaded track from now on. */
export function brancherAnalysesScenes(): void {
  fournirAnalyses({
    batterie: () => null,
    piste: () => {
      const r = vtEnPlace();
      return r ? vuePiste(r) : null;
    },
  });
}

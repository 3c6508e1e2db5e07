// The page's whole-track and drum-hit analyses as the light scenes read them: the results
// in place for the loaded track, seen through the scenes' own names. A view of a result is made once
// and kept as long as that result is; it reads the result's fields as they stand.

import { sgCouvre, sgEnPlace, SG, vtCouvreR, vtEnPlace, type ResultatPiste, type SgResultat } from '../analyse/index.ts';
import { fournirAnalyses, type AnalyseBatterie, type AnalysePiste } from './vues/analyses.ts';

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

const vuesSg = new WeakMap<SgResultat, AnalyseBatterie>();

/** The bass onsets as the scenes read them: time, sharpness, pitch, level. */
function attaques(r: SgResultat): Float32Array {
  const b = r.bas;
  const n = b.ot.length;
  const o = new Float32Array(4 * n);
  for (let i = 0; i < n; i++) {
    o[4 * i] = b.ot[i]!;
    o[4 * i + 1] = b.os[i] ?? 0;
    o[4 * i + 2] = b.op[i] ?? -1;
    o[4 * i + 3] = b.ol[i] ?? 0;
  }
  return o;
}

function vueBatterie(r: SgResultat): AnalyseBatterie {
  let v = vuesSg.get(r);
  if (v) return v;
  const ob = attaques(r);
  v = {
    cle: `batterie:${++numero}`,
    couvre: (t) => sgEnPlace() === r && sgCouvre(t),
    coups: r.ev,
    montees: r.sw,
    basseCouvre: (t) => {
      const b = (SG.rb ?? r).bas;
      return b.n > 0 && t >= b.t0 && t < b.t0 + b.n / b.fps;
    },
    basse: (t, sortie) => {
      const b = (SG.rb ?? r).bas;
      const i = Math.floor((t - b.t0) * b.fps);
      if (i < 0 || i >= b.n) {
        sortie.n = -1;
        sortie.v = 0;
        sortie.d = 0;
        return;
      }
      sortie.n = b.p[i] ?? -1;
      sortie.v = b.niv[i] ?? 0;
      sortie.d = b.bd[i] ?? 0;
    },
    attaquesBasse: ob,
  };
  vuesSg.set(r, v);
  return v;
}

const frappes = new WeakMap<SgResultat, { coups: Float32Array; jusqua: number }>();

/** The drum hits of the loaded track as the views read them (one object per result). */
export function frappesLues(): Readonly<{ coups: ArrayLike<number>; jusqua: number }> | null {
  const r = sgEnPlace();
  if (!r || r.basSeul) return null;
  let f = frappes.get(r);
  if (!f) frappes.set(r, (f = { coups: r.ev, jusqua: r.fin === 1 ? Infinity : r.dur - 0.3 }));
  return f;
}

/** The light scenes read the whole-track analysis of the loaded track from now on. */
export function brancherAnalysesScenes(): void {
  fournirAnalyses({
    batterie: () => {
      const r = sgEnPlace();
      return r && !r.basSeul ? vueBatterie(r) : null;
    },
    piste: () => {
      const r = vtEnPlace();
      return r ? vuePiste(r) : null;
    },
  });
}

// The drum hits the visualisation modules read, as [time, region, strength] triples sorted by
// time (region 0 kick, 1 snare, 2 hi-hat or cymbal; strength 0.3..1). Kicks and snares come
// from the drum-hit analysis where it has read the track; the high hits, and the low and
// middle hits past what the drum-hit analysis has read, come from the whole-track analysis.

/** What is read of the whole-track analysis: its events, 8 values each (start, duration, kind, pitch, strength…). */
export interface EvenementsPiste {
  ev: ArrayLike<number>;
}

/** What is read of the drum-hit analysis: 6 values per low attack (time, weight, kick and snare probabilities, kick score, impact). */
export interface FrappesPiste {
  ev: ArrayLike<number>;
  fin: 0 | 1;
  dur: number;
  basSeul: 0 | 1;
}

/** A low attack is a kick from this kick score on, as the bass line reads it. */
const KICK_SUR = 0.4;
/** A low attack is a snare from this snare probability on, when it exceeds the kick's. */
const CAISSE_CLAIRE = 0.5;
/** Below this weight (kick) or impact (snare) an attack moves nothing. */
const IMPACT_MIN = 0.05;

const force = (v: number): number => 0.3 + 0.7 * Math.min(1, Math.max(0, v));

/** Where the drum-hit analysis's hits stop counting: the end it has read, less 0.3 s, unless final. */
export function finFrappes(sg: FrappesPiste | null): number {
  if (!sg || sg.basSeul) return -Infinity;
  return sg.fin === 1 ? Infinity : sg.dur - 0.3;
}

/** The modules' drum hits from the two analyses (either may be missing). */
export function coupsPiste(r: EvenementsPiste | null, sg: FrappesPiste | null): Float32Array {
  const fin = finFrappes(sg);
  const t: number[] = [];
  const q: number[] = [];
  const s: number[] = [];
  if (sg && fin > -Infinity) {
    const e = sg.ev;
    for (let o = 0; o + 6 <= e.length; o += 6) {
      const ti = e[o]!;
      if (!(ti < fin)) break;
      const poids = e[o + 1]!,
        pk = e[o + 2]!,
        ps = e[o + 3]!,
        kk = e[o + 4]!,
        impact = e[o + 5]!;
      if (kk >= KICK_SUR) {
        if (poids >= IMPACT_MIN) (t.push(ti), q.push(0), s.push(force(poids)));
      } else if (ps >= CAISSE_CLAIRE && ps > pk && impact >= IMPACT_MIN) (t.push(ti), q.push(1), s.push(force(ps)));
    }
  }
  if (r) {
    const e = r.ev;
    for (let o = 0; o + 8 <= e.length; o += 8) {
      if (e[o + 2] !== 1) continue;
      const ti = e[o]!;
      const region = -Math.round(e[o + 3]!) - 1;
      if (region < 0 || region > 2) continue;
      if (region < 2 && ti < fin) continue;
      (t.push(ti), q.push(region), s.push(force(e[o + 4]!)));
    }
  }
  const ordre = t.map((_, i) => i).sort((a, b) => t[a]! - t[b]! || q[a]! - q[b]!);
  const k = new Float32Array(3 * ordre.length);
  ordre.forEach((i, j) => {
    k[3 * j] = t[i]!;
    k[3 * j + 1] = q[i]!;
    k[3 * j + 2] = s[i]!;
  });
  return k;
}

/** One list of hits per whole-track result, made again when the drum-hit result in place changes. */
export function memoCoups(): (r: EvenementsPiste | null, sg: FrappesPiste | null) => Float32Array | null {
  const vus = new WeakMap<object, { sg: FrappesPiste | null; k: Float32Array }>();
  return (r, sg) => {
    if (!r) return null;
    const g = sg && !sg.basSeul ? sg : null;
    let m = vus.get(r);
    if (!m || m.sg !== g) vus.set(r, (m = { sg: g, k: coupsPiste(r, g) }));
    return m.k;
  };
}

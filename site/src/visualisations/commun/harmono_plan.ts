// The harmonograph's section plan: on a final analysis with a regular pulse, the
// instants where a new sheet starts. Bars whose four successors stop resembling
// their four predecessors (harmony, loudness, note count, percussion) are the
// changes; a grid of 16-bar phrases fitted to them keeps the turns on phrase
// starts, and a drop pulls its instant onto the beat nearest it.

/** What the plan reads of a whole-track analysis. */
export interface AnalysePlan {
  /** Events, 8 numbers each: start, duration, kind (0 note, 1 hit, 2 short note), pitch, strength, … */
  ev: ArrayLike<number>;
  beats: ArrayLike<number>;
  mes: number;
  /** Index in `beats` of the first downbeat. */
  bar0: number;
  /** The loudness curve, `fpsC` values a second. */
  loud?: ArrayLike<number>;
  fpsC?: number;
  /** Drops: [time, strength] pairs. */
  drops?: ArrayLike<number>;
}

function quantile(v: readonly number[], q: number): number {
  if (v.length === 0) return 0;
  const t = [...v].sort((a, b) => a - b);
  return t[Math.min(t.length - 1, Math.max(0, Math.floor(q * (t.length - 1))))]!;
}

function medianePositive(v: readonly number[]): number {
  const p = v.filter((x) => x > 0).sort((a, b) => a - b);
  if (p.length === 0) return 1;
  const m = p.length >> 1;
  return p.length % 2 ? p[m]! : (p[m - 1]! + p[m]!) / 2;
}

/** The plan's instants (s, increasing), or null when the analysis gives no plan. */
export function harmonoPlan(r: AnalysePlan): number[] | null {
  const mes = Math.max(1, Math.round(r.mes) || 4);
  const beats = r.beats;
  const nEv = Math.floor(r.ev.length / 8);
  if (beats.length < 12 * mes || nEv === 0) return null;
  const iv: number[] = [];
  for (let i = 1; i < beats.length; i++) iv.push(beats[i]! - beats[i - 1]!);
  const p10 = quantile(iv, 0.1);
  if (!(p10 > 0.15) || quantile(iv, 0.9) > 1.4 * p10) return null;
  // Bars.
  const debuts: number[] = [];
  for (let i = Math.max(0, Math.round(r.bar0) || 0); i < beats.length; i += mes) debuts.push(beats[i]!);
  const nb = debuts.length;
  if (nb < 12) return null;
  const fin = (b: number): number => (b + 1 < nb ? debuts[b + 1]! : debuts[b]! + (debuts[b]! - debuts[b - 1]!));
  const chroma = Array.from({ length: nb }, () => new Float64Array(12));
  const compte = new Float64Array(nb);
  const perc = new Float64Array(nb);
  const fort = new Float64Array(nb);
  const barre = (t: number): number => {
    let lo = 0,
      hi = nb - 1;
    if (t < debuts[0]! || t >= fin(nb - 1)) return -1;
    while (lo < hi) {
      const m = (lo + hi + 1) >> 1;
      if (debuts[m]! <= t) lo = m;
      else hi = m - 1;
    }
    return lo;
  };
  for (let i = 0; i < nEv; i++) {
    const o = i * 8;
    const b = barre(r.ev[o]!);
    if (b < 0) continue;
    const k = r.ev[o + 2]!;
    const s = r.ev[o + 4]!;
    const p = r.ev[o + 3]!;
    if (k === 1 || !(p >= 0)) perc[b] = perc[b]! + s;
    else {
      const c = chroma[b]!;
      const pc = ((Math.round(p) % 12) + 12) % 12;
      c[pc] = c[pc]! + s * Math.min(2, r.ev[o + 1]!);
      compte[b] = compte[b]! + 1;
    }
  }
  const loud = r.loud;
  const fps = r.fpsC ?? 0;
  if (loud && fps > 0) {
    for (let b = 0; b < nb; b++) {
      const a = Math.max(0, Math.floor(debuts[b]! * fps));
      const z = Math.min(loud.length, Math.max(a + 1, Math.ceil(fin(b) * fps)));
      let s = 0;
      for (let f = a; f < z; f++) s += loud[f]!;
      fort[b] = z > a ? s / (z - a) : 0;
    }
  }
  // Novelty: the four bars after against the four before.
  const dC: number[] = new Array<number>(nb).fill(0);
  const dL: number[] = new Array<number>(nb).fill(0);
  const dN: number[] = new Array<number>(nb).fill(0);
  const dP: number[] = new Array<number>(nb).fill(0);
  const moy = (v: ArrayLike<number>, a: number, z: number): number => {
    let s = 0,
      n = 0;
    for (let b = Math.max(0, a); b < Math.min(nb, z); b++) ((s += v[b]!), n++);
    return n ? s / n : 0;
  };
  for (let b = 2; b <= nb - 2; b++) {
    const av = new Float64Array(12);
    const ap = new Float64Array(12);
    for (let j = Math.max(0, b - 4); j < b; j++) for (let k = 0; k < 12; k++) av[k] = av[k]! + chroma[j]![k]!;
    for (let j = b; j < Math.min(nb, b + 4); j++) for (let k = 0; k < 12; k++) ap[k] = ap[k]! + chroma[j]![k]!;
    let sab = 0,
      sa = 0,
      sb = 0;
    for (let k = 0; k < 12; k++) {
      sab += av[k]! * ap[k]!;
      sa += av[k]! * av[k]!;
      sb += ap[k]! * ap[k]!;
    }
    dC[b] = sa > 0 && sb > 0 ? 1 - sab / Math.sqrt(sa * sb) : sa > 0 || sb > 0 ? 1 : 0;
    dL[b] = Math.abs(moy(fort, b, b + 4) - moy(fort, b - 4, b));
    dN[b] = Math.abs(moy(compte, b, b + 4) - moy(compte, b - 4, b));
    dP[b] = Math.abs(moy(perc, b, b + 4) - moy(perc, b - 4, b));
  }
  const [mC, mL, mN, mP] = [dC, dL, dN, dP].map(medianePositive) as [number, number, number, number];
  const nov = new Float64Array(nb);
  for (let b = 2; b <= nb - 2; b++) nov[b] = 0.4 * (dC[b]! / mC) + 0.3 * (dL[b]! / mL) + 0.15 * (dN[b]! / mN) + 0.15 * (dP[b]! / mP);
  const drops = r.drops ?? [];
  for (let i = 0; i + 1 < drops.length; i += 2) {
    const s = drops[i + 1]!;
    if (s < 0.7) continue;
    const b = barre(drops[i]! + 0.05);
    if (b >= 0) nov[b] = Math.max(nov[b]!, 4 + 2 * s);
  }
  // Phrase grid.
  let phase = 0;
  let meilleur = -Infinity;
  for (let ph = 0; ph < 16; ph++) {
    let s = 0;
    for (let b = ph; b < nb; b += 16) if (b >= 4) s += nov[b]! + 0.5 * (nov[b + 8] ?? 0);
    if (s > meilleur) {
      meilleur = s;
      phase = ph;
    }
  }
  const grille: number[] = [];
  for (let b = 8; b <= nb - 8; b++) if ((((b - phase) % 16) + 16) % 16 === 0) grille.push(nov[b]!);
  const seuil = quantile(grille, 0.45);
  const tri = Array.from(nov).sort((a, b) => b - a);
  const fortSeuil = tri[Math.min(tri.length - 1, Math.floor(0.04 * nb))]!;
  // The walk.
  const changes: number[] = [];
  let dernier = 0;
  for (let b = 8; b <= nb - 8; b++) {
    const n = nov[b]!;
    if ((((b - phase) % 16) + 16) % 16 === 0) {
      if (b - dernier >= 16 && (n >= seuil || b - dernier >= 64)) {
        changes.push(b);
        dernier = b;
      }
    } else if (b - dernier >= 16 && n >= fortSeuil && n >= 1.6 * nov[b - 1]! && n >= 1.6 * nov[b + 1]!) {
      changes.push(b);
      dernier = b;
      phase = b % 16;
    }
  }
  const instants = changes.map((b) => debuts[b]!);
  // Drops pull the nearest instant onto their beat.
  const barreMoy = (fin(nb - 1) - debuts[0]!) / nb;
  for (let i = 0; i + 1 < drops.length; i += 2) {
    if (drops[i + 1]! < 0.7 || instants.length === 0) continue;
    const td = drops[i]!;
    let j = 0;
    for (let k = 1; k < instants.length; k++) if (Math.abs(instants[k]! - td) < Math.abs(instants[j]! - td)) j = k;
    if (Math.abs(instants[j]! - td) > 1.05 * barreMoy) continue;
    let bt = beats[0]!;
    for (let k = 1; k < beats.length; k++) if (Math.abs(beats[k]! - td) < Math.abs(bt - td)) bt = beats[k]!;
    instants[j] = bt;
  }
  return instants.sort((a, b) => a - b);
}

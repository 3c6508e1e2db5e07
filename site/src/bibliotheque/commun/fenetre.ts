// The window of a long list: heights per record, their running sums, the row
// at a height by bisection, and the rows to build around the viewport.

/** Above this many records only a window of the list is built. */
export const LIST_VIRT = 1500;
/**
 * Rows built beyond each edge of the viewport. A small margin moves the window by a
 * few rows on nearly every frame of a fast scroll: a swap costs in proportion to the
 * rows it builds, and many small swaps fit in frames where a few large ones do not.
 */
export const MARGE = 12;
/** Rows that must stay built beyond each edge of the viewport (or up to the list's end) before the window moves. */
export const RESERVE = 6;

export const estVirtuelle = (n: number): boolean => n > LIST_VIRT;

/** Measured heights of a list (px at zoom 1 times zoom, as the page measures them) and their sums. */
export class Hauteurs {
  h: Float32Array;
  /** pos[i] = top of row i; pos[n] = total. */
  pos: Float64Array;
  private sale = false;

  constructor(n: number, ordinaire: number) {
    this.h = new Float32Array(n).fill(ordinaire);
    this.pos = new Float64Array(n + 1);
    this.recalculer();
  }

  get n(): number {
    return this.h.length;
  }

  /** Replaces a height when it differs by more than 0.2 px; answers the change. */
  poser(i: number, h: number): number {
    const d = h - this.h[i]!;
    if (Math.abs(d) <= 0.2) return 0;
    this.h[i] = h;
    this.sale = true;
    return d;
  }

  private recalculer(): void {
    let s = 0;
    for (let i = 0; i < this.h.length; i++) {
      this.pos[i] = s;
      s += this.h[i]!;
    }
    this.pos[this.h.length] = s;
    this.sale = false;
  }

  haut(i: number): number {
    if (this.sale) this.recalculer();
    return this.pos[Math.max(0, Math.min(this.n, i))]!;
  }

  total(): number {
    return this.haut(this.n);
  }

  /** The row that holds height y (0 above the list, n − 1 below it; 0 for an empty list). */
  ligneA(y: number): number {
    if (this.sale) this.recalculer();
    const n = this.n;
    if (n === 0 || y <= 0) return 0;
    let lo = 0;
    let hi = n - 1;
    while (lo < hi) {
      const m = (lo + hi + 1) >> 1;
      if (this.pos[m]! <= y) lo = m;
      else hi = m - 1;
    }
    return lo;
  }
}

export interface Fenetre {
  a: number;
  b: number;
}

/**
 * Rows a (first) to b (one past the last) to build for a viewport whose top is
 * y0 px into the rows' body and that is `visible` px high.
 */
export function fenetre(h: Hauteurs, y0: number, visible: number): Fenetre {
  const n = h.n;
  return {
    a: Math.max(0, h.ligneA(y0) - MARGE),
    b: Math.min(n, h.ligneA(y0 + visible) + MARGE + 1),
  };
}

/** The built rows a to b hold the viewport whose top is y0 px into the body with RESERVE rows to spare each side. */
export function couvre(h: Hauteurs, f: Fenetre, y0: number, visible: number): boolean {
  const haut = Math.max(0, h.ligneA(y0) - RESERVE);
  const bas = Math.min(h.n, h.ligneA(y0 + visible) + RESERVE + 1);
  return f.a < f.b && f.a <= haut && bas <= f.b;
}

// Where the loudness view puts its values and its graph, and the sizes of its fonts.
// Device pixels throughout; `u` is one unit (a CSS pixel times the pixel ratio).

export interface DispositionSonie {
  /** Values in a column at the left (else on top). */
  large: boolean;
  /** The values' area. */
  vx: number;
  vy: number;
  vw: number;
  vh: number;
  /** The graph's area (before the published targets take their column from it). */
  gx: number;
  gy: number;
  gw: number;
  gh: number;
  marge: number;
  /** Font sizes: the integrated value, the labels and units, the cells' values. */
  big: number;
  small: number;
  mid: number;
  /** A cell's height. */
  hc: number;
  /** The four cells on one row (the distance to −14 then stands right of the value). */
  enLigne: boolean;
  /** Top of the cells. */
  yCellules: number;
}

/** The fonts of a big size: labels and units, and the cells' values, each at least 10 and 13 units. */
export function polices(big: number, u: number): { small: number; mid: number; hc: number } {
  const small = Math.max(10 * u, Math.round(0.27 * big));
  const mid = Math.max(13 * u, Math.round(0.44 * big));
  return { small, mid, hc: mid + small + 12 * u };
}

/** Height from the top of the values to the top of the cells: the label, the value, and the distance to −14 below it unless the cells are on one row. */
export function hauteurTete(big: number, small: number, u: number, enLigne: boolean): number {
  return small + 4 * u + big + 4 * u + (enLigne ? 6 * u : small + 10 * u);
}

/**
 * The layout of a w × h panel. Wide (w / h > 1.55): the values in a left column, the
 * graph at its right; else the values on top and the graph below. When the wide column
 * cannot hold the label, the value, its line and two rows of cells, the four cells go on
 * one row, the column widens to max(its width, min(0.46 w, 520 units)) and the big font
 * shrinks, down to 18 units, until the head and the row fit its height and `tient(big,
 * small, mid, width of a cell, column width)` says the texts fit across.
 */
export function disposerSonie(
  w: number,
  h: number,
  u: number,
  scene: boolean,
  tient: (big: number, small: number, mid: number, cw: number, vw: number) => boolean = () => true,
): DispositionSonie {
  const k = Math.min(1.5, Math.max(0.72, Math.min(h / u / 250, w / u / 900)));
  const marge = 12 * u;
  const gauche = marge + (scene ? 0 : 40 * u);
  const large = w / h > 1.55;
  const vx = gauche;
  const vy = marge;
  let vw: number;
  let vh: number;
  if (large) {
    vw = Math.max(190 * u, Math.min(0.3 * w, 320 * k * u));
    vh = h - 2 * marge;
  } else {
    vw = w - gauche - marge;
    vh = Math.min(0.42 * h, 190 * k * u);
  }
  let big = Math.round(Math.min(0.34 * vh, 0.2 * vw, 54 * k * u));
  let { small, mid, hc } = polices(big, u);
  let enLigne = vw >= 420 * u;
  if (large && hauteurTete(big, small, u, false) + 2 * hc > vh) {
    enLigne = true;
    vw = Math.max(vw, Math.min(0.46 * w, 520 * u));
    for (let b = Math.round(Math.min(0.34 * vh, 0.2 * vw, 54 * k * u)); ; b--) {
      const p = polices(b, u);
      const ok = hauteurTete(b, p.small, u, true) + p.hc <= vh && tient(b, p.small, p.mid, vw / 4, vw);
      if (ok || b <= Math.round(18 * u)) {
        big = Math.max(b, Math.round(18 * u));
        ({ small, mid, hc } = polices(big, u));
        break;
      }
    }
  }
  const yCellules = vy + hauteurTete(big, small, u, enLigne);
  const gx = large ? vx + vw + marge : gauche;
  const gy = large ? marge : vy + vh + marge;
  const gw = large ? w - gx - marge : w - gauche - marge;
  const gh = large ? h - 2 * marge - 14 * u : h - gy - marge - 14 * u;
  return { large, vx, vy, vw, vh, gx, gy, gw, gh, marge, big, small, mid, hc, enLigne, yCellules };
}

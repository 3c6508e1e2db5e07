// Where the library's menus open at the pointer, and the mirrored order of a menu
// that opens upwards: DOM-free rules, tested as tables.

/** Margin kept between a menu and the window's edges (px). */
export const MENU_MARGE = 8;

export interface PlaceMenu {
  left: number;
  top: number;
  /** Opens upwards: its last line is the one at the pointer. */
  haut: boolean;
  /** A height limit (the menu scrolls), or null when it fits. */
  hauteur: number | null;
}

/**
 * A menu of `w` × `h` opened at the pointer (`x`, `y`): its first line under the
 * pointer, downwards when it fits below, else upwards when it fits above, else on
 * the roomier side with its height limited; always 8 px inside the window.
 */
export function placeMenuPointeur(x: number, y: number, w: number, h: number, fenetre: { w: number; h: number }): PlaceMenu {
  const left = Math.max(MENU_MARGE, Math.min(x, fenetre.w - w - MENU_MARGE));
  const py = Math.max(MENU_MARGE, Math.min(y, fenetre.h - MENU_MARGE));
  const bas = fenetre.h - MENU_MARGE - py;
  const dessus = py - MENU_MARGE;
  if (h <= bas) return { left, top: py, haut: false, hauteur: null };
  if (h <= dessus) return { left, top: py - h, haut: true, hauteur: null };
  if (bas >= dessus) return { left, top: py, haut: false, hauteur: bas };
  return { left, top: MENU_MARGE, haut: true, hauteur: dessus };
}

/**
 * The entries of a menu opened upwards: groups in reverse order and the lines of
 * each group reversed, so that the line nearest the pointer is the first one; a
 * group's title (a separator with a text) stays above its group, and a plain
 * separator stands between groups without a title.
 */
export function miroirMenu<T>(items: readonly T[], estSep: (it: T) => boolean, titre: (it: T) => string, regle: () => T): T[] {
  const groupes: { tete: T | null; lignes: T[] }[] = [];
  let courant: { tete: T | null; lignes: T[] } = { tete: null, lignes: [] };
  for (const it of items) {
    if (estSep(it)) {
      if (courant.tete !== null || courant.lignes.length > 0) groupes.push(courant);
      courant = { tete: titre(it) !== '' ? it : null, lignes: [] };
    } else courant.lignes.push(it);
  }
  if (courant.tete !== null || courant.lignes.length > 0) groupes.push(courant);
  const sortie: T[] = [];
  groupes.reverse().forEach((g, k) => {
    if (g.tete !== null) sortie.push(g.tete);
    else if (k > 0) sortie.push(regle());
    sortie.push(...[...g.lignes].reverse());
  });
  return sortie;
}

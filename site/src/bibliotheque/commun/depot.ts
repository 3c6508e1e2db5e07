// Files of the list dragged over the library pane: what the label says and whether
// the drop is taken, the timers of a hovered folder, the tree's edge scrolling, and
// the bounds of the target list's height.

import type { Traduire } from '../../cadre/commun/index.ts';

/** A closed folder hovered this long opens. */
export const OUVRIR_MS = 800;
/** The hover ends this long after the last drag-over event. */
export const SURVOL_FIN_MS = 400;
/** The tree scrolls by `PAS_PX` when the pointer is within `BORD_PX` of its top or bottom edge. */
export const BORD_PX = 24;
export const PAS_PX = 14;

/** What lies under the pointer: a tree folder of the disk, a target, the section elsewhere. */
export type Dessous =
  { genre: 'dossier'; nom: string } | { genre: 'cible'; nom: string; enLigne: boolean; format: string | null } | { genre: 'zone'; vide: boolean };

export interface Depot {
  texte: string;
  /** The drop is taken, and what it does. */
  effet: 'copy' | 'move' | 'none';
}

/** The label and effect of a drop: Ctrl copies onto a tree folder, Shift moves onto a target. */
/** The modifier keys held during a drag. */
export type Touches = { ctrl: boolean; shift: boolean };

export function depotSur(d: Dessous, touches: Touches, tr: Traduire): Depot {
  switch (d.genre) {
    case 'dossier':
      return touches.ctrl ? { texte: tr('ld.drop.copy', { name: d.nom }), effet: 'copy' } : { texte: tr('ld.drop.move', { name: d.nom }), effet: 'move' };
    case 'cible': {
      if (!d.enLigne) return { texte: tr('ldc.drop.off', { name: d.nom }), effet: 'none' };
      const texte = tr(touches.shift ? 'ldc.drop.move' : 'ldc.drop.copy', { name: d.nom });
      return { texte: d.format ? `${texte} · ${d.format}` : texte, effet: touches.shift ? 'move' : 'copy' };
    }
    case 'zone':
      return { texte: tr(d.vide ? 'ldc.drop.zone0' : 'ldc.drop.zone'), effet: 'none' };
  }
}

/**
 * The hover of a drag: every drag-over event calls `survoler` with the closed folder under
 * the pointer (or null); the same folder hovered `OUVRIR_MS` opens, and `SURVOL_FIN_MS`
 * without an event ends the hover (a cancelled drag leaves no label behind), unless
 * `encore()` says the drag still runs with the pointer over the pane: the window's view
 * sends no drag-over event while the pointer is held still.
 */
export class SurvolDepot<K> {
  private cle: K | null = null;
  private minOuvrir: unknown = null;
  private minFin: unknown = null;

  constructor(
    private readonly ouvrir: (cle: K) => void,
    private readonly finir: () => void,
    private readonly planifier: (f: () => void, ms: number) => unknown,
    private readonly annuler: (m: unknown) => void,
    private readonly encore: () => boolean = () => false,
  ) {}

  survoler(cle: K | null): void {
    if (cle !== this.cle) {
      this.arreterOuverture();
      this.cle = cle;
      if (cle !== null)
        this.minOuvrir = this.planifier(() => {
          this.minOuvrir = null;
          this.ouvrir(cle);
        }, OUVRIR_MS);
    }
    if (this.minFin !== null) this.annuler(this.minFin);
    this.armerFin();
  }

  private armerFin(): void {
    this.minFin = this.planifier(() => {
      this.minFin = null;
      if (this.encore()) this.armerFin();
      else this.terminer();
    }, SURVOL_FIN_MS);
  }

  /** The drag left, dropped or ended: the timers stop and `finir` runs. */
  terminer(): void {
    this.arreterOuverture();
    this.cle = null;
    if (this.minFin !== null) this.annuler(this.minFin);
    this.minFin = null;
    this.finir();
  }

  private arreterOuverture(): void {
    if (this.minOuvrir !== null) this.annuler(this.minOuvrir);
    this.minOuvrir = null;
  }
}

/** Pixels to scroll the tree for a pointer at `y`, the tree spanning `haut`..`bas` on screen. */
export function pasDefilement(y: number, haut: number, bas: number): number {
  if (y < haut || y > bas) return 0;
  if (y < haut + BORD_PX) return -PAS_PX;
  if (y > bas - BORD_PX) return PAS_PX;
  return 0;
}

/** The target list's height kept between 44 px and the pane's height less 120 px (at least 60). */
export function hauteurCibles(h: number, panneau: number): number {
  const max = Math.max(60, panneau - 120);
  return Math.round(Math.min(max, Math.max(44, h)));
}

/** The target section's fold: `sauve` is the stored choice, `pourCetteFois` an opening that is not stored. */
export interface PliCibles {
  sauve: boolean;
  pourCetteFois: boolean;
}

export const ciblesOuvertes = (p: PliCibles): boolean => p.sauve || p.pourCetteFois;

/**
 * A click on the section's header. Folded and empty, the section opens for this time only:
 * the stored choice stays folded, and the next fold just closes it again.
 */
export function basculerCibles(p: PliCibles, vide: boolean): PliCibles & { sauver: boolean } {
  if (p.pourCetteFois) return { sauve: p.sauve, pourCetteFois: false, sauver: false };
  if (p.sauve) return { sauve: false, pourCetteFois: false, sauver: true };
  if (vide) return { sauve: false, pourCetteFois: true, sauver: false };
  return { sauve: true, pourCetteFois: false, sauver: true };
}

// The preview's formats: the one chosen (stored), the player band's ratio
// measured each time the Atelier is entered, the format menu, and the box of
// the preview canvas in its area.

import { lc1, openGripMenu, status, store, TL, TR } from '../../cadre/index.ts';
import { panneauViz } from '../../visualisations/index.ts';
import { fmtRatio, FMTS, lireFormat, studioResize, type BoiteApercu } from '../commun/index.ts';
import { LIENS } from './liens.ts';

/** Storage key (under "ulma:") of the chosen format. */
export const CLE_FORMAT = 'creer-format';

const FMT = {
  k: lireFormat(store.get<unknown>(CLE_FORMAT, 'free')),
  /** The player visualisation's width ÷ height when it was last measured. */
  lecteur: null as number | null,
  /** Sizes the preview again (set by the Studio). */
  redimensionner: () => {},
};

export const formatCourant = (): string => FMT.k;

/** The player visualisation's width ÷ height, measured while it has a size. */
export function mesurerLecteur(): void {
  const cv = panneauViz.cv;
  const r = (cv?.parentElement ?? cv)?.getBoundingClientRect();
  if (r && r.width > 0 && r.height > 0) FMT.lecteur = r.width / r.height;
}

/** The preview canvas's box in an area of `w` × `h` CSS px, for the chosen format. */
export const boiteApercu = (w: number, h: number): BoiteApercu => studioResize(w, h, fmtRatio(FMT.k, FMT.lecteur), globalThis.devicePixelRatio || 1);

export function choisirFormat(k: string): void {
  const f = FMTS.find((x) => x.k === k);
  if (!f) return;
  FMT.k = f.k;
  store.set(CLE_FORMAT, f.k);
  FMT.redimensionner();
  LIENS.nouveauRendu();
  status(TR('rg.fmt.st', { x: lc1(TL(f.lab)) }), true);
}

/** The format menu under `ancre`: its heading and the five formats, the current one marked. */
export function menuFormats(ancre: HTMLElement): void {
  openGripMenu(ancre, [{ sep: TR('rg.fmt.b') }, ...FMTS.map((f) => ({ lab: TL(f.lab), on: f.k === FMT.k, act: () => choisirFormat(f.k) }))], 'rg-formats');
}

export function installerFormats(redimensionner: () => void): void {
  FMT.redimensionner = redimensionner;
  LIENS.formats = menuFormats;
}

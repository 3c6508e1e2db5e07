// Thumbnails of creations, templates and layer types: 192 × 108, drawn from
// 4 s of the demonstration signal with their own features and state, 26
// frames 33 ms apart, kept as JPEG by key. Made later in slices of at most
// 12 ms so that the interface never waits for them.

import { TR } from '../../cadre/index.ts';
import {
  calquesDessines,
  CacheVignettes,
  cvFeatures,
  cvFix,
  cvNewF,
  ENTRE_TRANCHES_MS,
  tranche,
  VIGNETTE_DEBUT_MS,
  VIGNETTE_H,
  VIGNETTE_IMAGES,
  VIGNETTE_L,
  VIGNETTE_PAS_MS,
  type Creation,
} from '../commun/index.ts';
import { cvState, ctx2d, toile } from './etat.ts';
import { cvRender } from './rendu.ts';

/** The thumbnails by key. */
export const VIGNETTES = new CacheVignettes();
/** The last picture of each creation, by creation id (shown while its new one is made). */
export const DERNIERES = new Map<string, string>();

/** One thumbnail's work: a frame per step, the picture at the end. */
export interface Travail {
  pas(): boolean;
  readonly image: string | null;
}

function travailVignette(creation: Creation): Travail {
  const c = cvFix(JSON.parse(JSON.stringify(creation)) as Creation, TR('cr.untitled'));
  const cv = toile(VIGNETTE_L, VIGNETTE_H);
  const ctx = ctx2d(cv);
  const F = cvNewF();
  F.ks = typeof c.fx.kickSens === 'number' ? c.fx.kickSens : 1;
  const S = cvState(true);
  const vide = calquesDessines(c).length === 0;
  let i = 0;
  let image: string | null = null;
  return {
    get image() {
      return image;
    },
    pas() {
      if (image !== null) return false;
      if (i < VIGNETTE_IMAGES) {
        cvFeatures(false, VIGNETTE_DEBUT_MS + i * VIGNETTE_PAS_MS, F, null, { ks: F.ks });
        cvRender(ctx, VIGNETTE_L, VIGNETTE_H, c, F, S, 1);
        i++;
        if (i < VIGNETTE_IMAGES) return true;
      }
      if (vide) {
        ctx.save();
        ctx.font = '600 44px sans-serif';
        ctx.fillStyle = 'rgba(255,255,255,0.55)';
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.fillText(TR('cr.thumb.empty'), VIGNETTE_L / 2, VIGNETTE_H / 2);
        ctx.restore();
      }
      image = cv.toDataURL('image/jpeg', 0.8);
      return false;
    },
  };
}

/** The thumbnail of `creation` under `cle`: from the cache, else computed now. */
export function cvThumb(creation: Creation, cle: string): string {
  const vu = VIGNETTES.get(cle);
  if (vu !== undefined) return vu;
  const t = travailVignette(creation);
  while (t.pas());
  const url = t.image ?? '';
  VIGNETTES.set(cle, url);
  if (cle.startsWith('c:')) DERNIERES.set(creation.id, url);
  return url;
}

/** A thumbnail to make for an image of the page. */
export interface TacheVignette {
  img: HTMLImageElement;
  crea: Creation;
  cle: string;
}

let enAttente: Promise<unknown> = Promise.resolve();
/** Thumbnails wait for this (the built-in visualisations' pictures) before they start. */
export function vignettesApres(p: Promise<unknown>): void {
  enAttente = p;
}

const FILE: TacheVignette[] = [];
let encours: { tache: TacheVignette; travail: Travail } | null = null;
let minuteur = 0;

function etape(): boolean {
  for (;;) {
    if (!encours) {
      const tache = FILE.shift();
      if (!tache) return false;
      const vu = VIGNETTES.get(tache.cle);
      if (vu !== undefined) {
        tache.img.src = vu;
        continue;
      }
      // An image that left the page needs no picture.
      if (!tache.img.isConnected) continue;
      encours = { tache, travail: travailVignette(tache.crea) };
    }
    if (!encours.tache.img.isConnected) {
      encours = null;
      continue;
    }
    if (encours.travail.pas()) return true;
    const { tache, travail } = encours;
    encours = null;
    const url = travail.image ?? '';
    VIGNETTES.set(tache.cle, url);
    if (tache.cle.startsWith('c:')) DERNIERES.set(tache.crea.id, url);
    tache.img.src = url;
    return true;
  }
}

function lancer(): void {
  if (minuteur) return;
  minuteur = window.setTimeout(() => {
    minuteur = 0;
    if (tranche(etape, () => performance.now())) lancer();
  }, ENTRE_TRANCHES_MS);
}

/** Makes the thumbnails of `taches` later, in slices of at most 12 ms, 16 ms apart; a cached one is shown at once. */
export function thumbsLater(taches: readonly TacheVignette[]): void {
  for (const t of taches) {
    const vu = VIGNETTES.get(t.cle);
    if (vu !== undefined) {
      t.img.src = vu;
      continue;
    }
    const derniere = DERNIERES.get(t.crea.id);
    if (derniere && t.cle.startsWith('c:') && !t.img.getAttribute('src')) t.img.src = derniere;
    FILE.push(t);
  }
  void enAttente.then(lancer, lancer);
}

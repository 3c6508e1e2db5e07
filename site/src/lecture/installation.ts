// The page's player put in place at load time, before the library, so that
// every area that plays finds it.

import './lecture.css';
import { cfg, NATIVE } from '../cadre/index.ts';
import { audio, definirLecteur, type Lecteur } from './lecteur.ts';
import { COUPURES, moteurMixte, moteurNatif } from './moteur.ts';
import { installerReprise } from './reprise.ts';
import { loSortieMonter, natDepartSortie } from './sortie.ts';

declare global {
  /** The player for the end-to-end tests, which drive the page through execute-script. */
  var __ulmaLecteur: { readonly audio: Lecteur; coupures: typeof COUPURES } | undefined;
}

/**
 * Inside the program with the native engine chosen, the engine behind the
 * adapter, else the plain element; then the output mode and device go to the
 * engine, the output menu is put beside the volume and the resume writes start.
 */
export function installerLecteur(): void {
  if (NATIVE && cfg.moteur === 'natif') definirLecteur(moteurMixte(moteurNatif()));
  globalThis.__ulmaLecteur = {
    get audio() {
      return audio;
    },
    coupures: COUPURES,
  };
  if (NATIVE) {
    natDepartSortie();
    loSortieMonter();
  }
  installerReprise();
}

// The page's player put in place at load time, before the library, so that
// every area that plays finds it.

import './lecture.css';
import { cfg, NATIVE, status, TR } from '../cadre/index.ts';
import { installerControlesEcoute, LA, reglagesEcoute, renderTout } from './ecoute.ts';
import { ER, installerErreurs } from './erreurs.ts';
import { ST } from './etat.ts';
import { busLecture } from './evenements.ts';
import { definirSuiviGraphe, ensureCtx, reprendreContexte } from './graphe.ts';
import { installerMinuterie, relangSommeil, renderBande, SO } from './minuterie.ts';
import { installerRecuperation, jlog } from './recuperation.ts';
import { applyVolume, etatMuet, installerVolume, VO } from './volume.ts';
import { audio, definirLecteur, type Lecteur } from './lecteur.ts';
import { COUPURES, moteurMixte, moteurNatif } from './moteur.ts';
import { installerReprise } from './reprise.ts';
import { loSortieMonter, natDepartSortie } from './sortie.ts';

declare global {
  /** The player for the end-to-end tests, which drive the page through execute-script. */
  var __ulmaLecteur:
    { readonly audio: Lecteur; coupures: typeof COUPURES; minuterie: typeof SO; erreurs: typeof ER; ecoute: typeof LA; volume: typeof VO } | undefined;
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
    minuterie: SO,
    erreurs: ER,
    ecoute: LA,
    volume: VO,
  };
  if (NATIVE) {
    natDepartSortie();
    loSortieMonter();
  }
  installerReprise();
}

/**
 * The listening side, after the transport: the volume and its fades, the
 * sleep timer and tape speed, the error card, the recovery, the element's
 * audio graph and the monitoring and normalisation controls.
 */
export function installerEcoute(): void {
  installerVolume();
  installerMinuterie();
  installerErreurs();
  installerRecuperation();
  definirSuiviGraphe((etat) => {
    if (!ST.wantPlay) return;
    jlog('sortie audio', etat);
    reprendreContexte();
    status(TR('rc.sortie', { s: etat }), true);
  }, reglagesEcoute);
  busLecture.sur('graphe', () => {
    ensureCtx();
    applyVolume();
  });
  busLecture.sur('elementPris', () => applyVolume());
  installerControlesEcoute();
  // The start-up applies the interface language later in this same task: the texts built above are written again then.
  queueMicrotask(() => {
    etatMuet();
    relangSommeil();
    renderBande();
    renderTout();
  });
}

// The visualisations' face: the registry, the drawing loop and its views, the
// chooser button and the panel's gestures.

import './visualisations.css';
import { $, ajouterTextes, busCadre } from '../cadre/index.ts';
import { busLecture, surNouveauLecteur, audio, type Lecteur } from '../lecture/index.ts';
import { A, MUS, W } from './etat.ts';
import { dimensionner, rebatir, requestDraw, startLoop } from './boucle.ts';
import { installerBouton, updateVizButton } from './bouton.ts';
import { installerPanneau } from './panneau.ts';
import { avMorceau, relabel } from './registre.ts';
import { TEXTES_VIZ } from './textes.ts';

export { cycleViz, setMeter, setViz, VIZ, AVL } from './registre.ts';
export { requestDraw, startLoop } from './boucle.ts';
export { showHud, wheelSteps, molVisu } from './panneau.ts';
export { drawSpec, sizeSpec, updateVizButton, vizTiles } from './bouton.ts';

export function textesVisualisations(): void {
  ajouterTextes(TEXTES_VIZ);
}

function brancher(l: Lecteur): void {
  l.addEventListener('play', () => {
    MUS.resync = true;
    startLoop();
  });
  l.addEventListener('playing', startLoop);
  l.addEventListener('seeking', () => (MUS.seek = true));
  l.addEventListener('pause', requestDraw);
}

export function installerVisualisations(): void {
  relabel();
  W.cv = $<HTMLCanvasElement>('#waveCanvas');
  dimensionner();
  const zone = $('#wave');
  if (zone && typeof ResizeObserver !== 'undefined') new ResizeObserver(() => dimensionner()).observe(zone);
  installerBouton();
  installerPanneau(requestDraw);
  brancher(audio);
  surNouveauLecteur(brancher);
  busLecture.sur('nouveauFichier', () => {
    A.clips = 0;
  });
  busLecture.sur('changementPiste', avMorceau);
  busCadre.sur('langue', () => {
    relabel();
    updateVizButton();
    rebatir();
  });
  busCadre.sur('reglage', ({ cle }) => {
    if (['skin', 'accent', 'playA', 'playB', 'waveA', 'waveB', 'gradMode'].includes(cle)) rebatir();
  });
}

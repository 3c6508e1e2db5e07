// The visualisations' face: the registry, the drawing loop and its views, the
// chooser button and the panel's gestures.

import './visualisations.css';
import { $, ajouterTextes, busCadre, cfg, decimaleLangue } from '../cadre/index.ts';
import { fmtLu, texteCorr } from './commun/index.ts';
import { effacerSg, sgCouleurs, sgTete } from './mesures.ts';
import { installerPalette } from './palette.ts';
import { installerReglagesViz } from './reglages.ts';
import { VUE_SONIE } from './sonie_vue.ts';
import { busLecture, surNouveauLecteur, audio, type Lecteur } from '../lecture/index.ts';
import { A, MUS, W } from './etat.ts';
import { dimensionner, rebatir, REPEINTS, requestDraw, startLoop } from './boucle.ts';
import { canauxDessines, demarrerCanaux } from './canaux.ts';
import { installerBouton, updateVizButton } from './bouton.ts';
import { installerPanneau } from './panneau.ts';
import { installerTemoin, retitrerTemoin } from './temoin.ts';
import { avMorceau, relabel, setViz, VIZ, VK } from './registre.ts';
import { TEXTES_VIZ } from './textes.ts';

export { cycleViz, setMeter, setViz, VIZ, AVL } from './registre.ts';
export { rebatir as rebuildWave, requestDraw, startLoop, surVague, type PeintreVague } from './boucle.ts';
export { COL as couleursViz } from './etat.ts';
export { alpha } from './sonie_vue.ts';

/** The panel's sizes (device px) and pointer, read only. */
export const panneauViz: Readonly<typeof W> = W;
export { showHud, wheelSteps, molVisu } from './panneau.ts';
export { drawSpec, sizeSpec, updateVizButton, vizTiles } from './bouton.ts';
export { vzxDef, vzxToile } from './modules.ts';
export { paC } from './palette.ts';

/** The remote state's visualisation fields: the current one, its rank in the cycle (1-based, 0 outside it), every view in the user's order. */
export function etatVizDistant(): { viz: string; vizNom: string; vizRang: number; vizTotal: number; visualisations: { id: string; nom: string; fermee: boolean }[] } {
  const viz = typeof cfg.viz === 'string' ? cfg.viz : '';
  const cycle = VK.cycle();
  const fermees = VK.retirees();
  relabel();
  const noms = new Map(VIZ.map((v) => [v.id, v.label]));
  return {
    viz,
    vizNom: noms.get(viz) ?? viz,
    vizRang: cycle.indexOf(viz) + 1,
    vizTotal: cycle.length,
    visualisations: VK.ordre().map((id) => ({ id, nom: noms.get(id) ?? id, fermee: fermees.has(id) })),
  };
}

/** A remote order's view: the one of that id (a creation's "u:…" included); false when there is none. */
export function choisirVizDistant(id: string): boolean {
  if (!VIZ.some((v) => v.id === id)) return false;
  setViz(id);
  return true;
}

export function textesVisualisations(): void {
  ajouterTextes(TEXTES_VIZ);
}

function brancher(l: Lecteur): void {
  l.addEventListener('play', () => {
    MUS.resync = true;
    startLoop();
    demarrerCanaux();
  });
  l.addEventListener('playing', () => {
    startLoop();
    demarrerCanaux();
  });
  l.addEventListener('seeking', () => (MUS.seek = true));
  l.addEventListener('seeked', () => {
    MUS.seek = true;
    // The play head jumped: a loop waiting for its next column shows it now.
    requestDraw();
  });
  l.addEventListener('pause', requestDraw);
}

declare global {
  /** What the end-to-end tests read of the views (through execute-script). */
  var __ulmaViz: { etat: () => Record<string, unknown> } | undefined;
}

/** The views' measured state, for the end-to-end tests. */
function etatVues(): Record<string, unknown> {
  let iMax = 0;
  for (let i = 1; i < A.nLog; i++) if (A.lcur[i]! > A.lcur[iMax]!) iMax = i;
  // The spread of the goniometer's lit pixels across and along the circle.
  let sx = 0;
  let sy = 0;
  let n = 0;
  const t = W.trail?.getContext('2d')?.getImageData(0, 0, W.trail.width, W.lanesH);
  if (t) {
    const cx = W.w / 2;
    const cy = W.lanesH / 2;
    for (let y = 0; y < t.height; y++)
      for (let x = 0; x < t.width; x++)
        if (t.data[(y * t.width + x) * 4 + 3]! > 60) {
          sx += (x - cx) ** 2;
          sy += (y - cy) ** 2;
          n++;
        }
  }
  return {
    viz: cfg.viz,
    live: A.live,
    natif: audio.isNative,
    sr: A.sr,
    nLog: A.nLog,
    logPic: A.nLog > 1 ? iMax / (A.nLog - 1) : NaN,
    logVal: A.lcur[iMax],
    corr: A.corr,
    corrTexte: texteCorr(A.corr, decimaleLangue()),
    goniX: n ? Math.sqrt(sx / n) : 0,
    goniY: n ? Math.sqrt(sy / n) : 0,
    sgTete: sgTete(),
    I: fmtLu(MUS.lu.I, decimaleLangue()),
    M: fmtLu(MUS.lu.M, decimaleLangue()),
    clips: A.clips,
    tp: MUS.lu.tp,
    canaux: canauxDessines().noms.join(','),
    canauxRecus: canauxDessines().recues,
    visibles: VK.visibles(),
    cibles: VUE_SONIE.cibles,
    repeints: { ...REPEINTS, panneau: W.w * W.h },
  };
}

export function installerVisualisations(): void {
  globalThis.__ulmaViz = { etat: etatVues };
  relabel();
  W.cv = $<HTMLCanvasElement>('#waveCanvas');
  dimensionner();
  const zone = $('#wave');
  if (zone && typeof ResizeObserver !== 'undefined') new ResizeObserver(() => dimensionner()).observe(zone);
  installerBouton();
  installerTemoin(requestDraw);
  installerPanneau(requestDraw);
  installerPalette({ redessiner: requestDraw, effacerSg, sgCouleurs });
  installerReglagesViz();
  brancher(audio);
  surNouveauLecteur(brancher);
  busLecture.sur('nouveauFichier', () => {
    A.clips = 0;
  });
  busLecture.sur('changementPiste', avMorceau);
  busCadre.sur('langue', () => {
    relabel();
    retitrerTemoin();
    updateVizButton();
    rebatir();
  });
  busCadre.sur('reglage', ({ cle }) => {
    if (['skin', 'accent', 'playA', 'playB', 'waveA', 'waveB', 'gradMode', 'headCol'].includes(cle)) rebatir();
  });
}

// The visualisations' face: the registry, the drawing loop and its views, the
// chooser button and the panel's gestures.

import './visualisations.css';
import { $, ajouterTextes, busCadre, cfg, decimaleLangue, declarerVues } from '../cadre/index.ts';
import { fmtLu, texteCorr } from './commun/index.ts';
import { installerPalette } from './palette.ts';
import { installerReglagesViz } from './reglages.ts';
import { busLecture, surNouveauLecteur, audio, lecture, type Lecteur } from '../lecture/index.ts';
import { A, MUS, W } from './etat.ts';
import { dimensionner, etatVivant, rebatir, REPEINTS, requestDraw, startLoop, surDessin } from './boucle.ts';
import { installerControlesSable, suivreControlesSable } from './sable_controles.ts';
import { canauxDessines, demarrerCanaux } from './canaux.ts';
import { installerBouton, updateVizButton } from './bouton.ts';
import { installerPanneau } from './panneau.ts';
import { installerTemoin, retitrerTemoin } from './temoin.ts';
import { avMorceau, nomViz, VK } from './registre.ts';
import { TEXTES_VIZ } from './textes.ts';
import { TEXTES_LUMIERES } from './textes_lumieres.ts';
import { TEXTES_SCENES } from './textes_scenes.ts';
import { installerEtatScenes } from './scenes_etat.ts';
import { installerGestesSyn } from './syn_gestes.ts';
import { TEXTES_MODULES } from './textes_modules.ts';
import { GONIO } from './vues/gonio.ts';
import { REGISTRE } from './vues/liste.ts';
import type { Vue } from './vues/contrat.ts';
import { SGRAM } from './vues/sgram.ts';
import { LUFS } from './vues/sonie.ts';

export { choisirVue, cycleViz, listeVues, setMeter, setViz, vuePrecedente, vueSuivante, AVL, type VueNommee } from './registre.ts';
export { lectureParImage, pasLecteurAttendu, rebatir as rebuildWave, requestDraw, startLoop } from './boucle.ts';
export { surVague, type PeintreVague } from './vues/onde.ts';
export { COL as couleursViz } from './etat.ts';
/** The player's per-frame audio record and music measures, read only (the Atelier's sound features are computed from them). */
export { A as trameLecteur, MUS as musiqueLecteur } from './etat.ts';
export { alpha } from './vues/outils.ts';
/** A spectrum instance of its own (the video export's). */
export { FFT_FAB, type Spectre } from './flux/index.ts';

/** The panel's sizes (device px) and pointer, read only. */
export const panneauViz: Readonly<typeof W> = W;
export { showHud, wheelSteps, molVisu } from './panneau.ts';
export { drawSpec, sizeSpec, updateVizButton, vizTiles } from './bouton.ts';
export { vueModule, vzxToile } from './vues/module.ts';
export { paC } from './choix.ts';
export * from './gl/index.ts';
export { brancherAnalyse, type AnalyseLue, type SourceAnalyse } from './commun/modules.ts';
export { brancherAnalysesScenes } from './analyses_page.ts';
export { vue, type ArgsVue, type Vue } from './vues/contrat.ts';
export { avecInstantScenes, couvrirImageScene, finirScene, memoireScene, peindreScene, type MemoireScene } from './scene_calque.ts';
export { vueCourante } from './boucle.ts';

/**
 * The user's creations as views ("u:" ids), in their order, in place of the previous ones:
 * the chooser, the cycle and the stored choice follow; the panel and the button show the
 * current one again.
 */
export function definirCreations(vues: readonly Vue[]): void {
  REGISTRE.definirCreations(vues);
  updateVizButton();
  rebatir();
}

/** The remote state's visualisation fields: the current one, its rank in the cycle (1-based, 0 outside it), every view in the user's order. */
export function etatVizDistant(): {
  viz: string;
  vizNom: string;
  vizRang: number;
  vizTotal: number;
  visualisations: { id: string; nom: string; fermee: boolean }[];
} {
  const viz = typeof cfg.viz === 'string' ? cfg.viz : '';
  const cycle = VK.cycle();
  const fermees = VK.retirees();
  return {
    viz,
    vizNom: nomViz(viz),
    vizRang: cycle.indexOf(viz) + 1,
    vizTotal: cycle.length,
    visualisations: VK.ordre().map((id) => ({ id, nom: nomViz(id), fermee: fermees.has(id) })),
  };
}

export function textesVisualisations(): void {
  ajouterTextes(TEXTES_VIZ);
  ajouterTextes(TEXTES_LUMIERES);
  ajouterTextes(TEXTES_SCENES);
  ajouterTextes(TEXTES_MODULES);
}

/** Names the views to the settings, which keep a stored choice only when it is one of them. Before any area reads `cfg.viz`. */
export function declarerVisualisations(): void {
  declarerVues(REGISTRE.connue);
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
  const trail = etatVivant(GONIO)?.trail;
  const t = trail?.getContext('2d')?.getImageData(0, 0, trail.width, W.lanesH);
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
    sgTete: etatVivant(SGRAM)?.head ?? 0,
    I: fmtLu(MUS.lu.I, decimaleLangue()),
    M: fmtLu(MUS.lu.M, decimaleLangue()),
    clips: A.clips,
    tp: MUS.lu.tp,
    canaux: canauxDessines().noms.join(','),
    canauxRecus: canauxDessines().recues,
    visibles: VK.visibles(),
    cibles: etatVivant(LUFS)?.cibles ?? false,
    repeints: { ...REPEINTS, panneau: W.w * W.h },
  };
}

export function installerVisualisations(): void {
  globalThis.__ulmaViz = { etat: etatVues };
  installerEtatScenes();
  installerGestesSyn();
  W.cv = $<HTMLCanvasElement>('#waveCanvas');
  dimensionner();
  const zone = $('#wave');
  if (zone && typeof ResizeObserver !== 'undefined') new ResizeObserver(() => dimensionner()).observe(zone);
  installerBouton();
  installerTemoin(requestDraw);
  installerPanneau(requestDraw);
  installerPalette();
  installerReglagesViz();
  installerControlesSable(requestDraw);
  surDessin(() => suivreControlesSable(cfg.viz === 'sable', !!lecture.current, !audio.paused));
  brancher(audio);
  surNouveauLecteur(brancher);
  busLecture.sur('nouveauFichier', () => {
    A.clips = 0;
  });
  busLecture.sur('changementPiste', avMorceau);
  busCadre.sur('langue', () => {
    retitrerTemoin();
    updateVizButton();
    rebatir();
  });
  busCadre.sur('reglage', ({ cle }) => {
    if (['skin', 'accent', 'playA', 'playB', 'waveA', 'waveB', 'gradMode', 'headCol'].includes(cle)) rebatir();
  });
}

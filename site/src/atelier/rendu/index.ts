// The creation renderer: one frame of a creation on a 2D canvas, the player's
// fitted and quality-managed drawing, and the thumbnails.

export { appliquerMods, cvComposite, cvEcho, cvRender, flou, surErreurCalque, teinte } from './rendu.ts';
export { cvState, viderEtat, type EtatRendu } from './etat.ts';
export { cacheCadre, cvRenderFit, drawCrea, pasCrea, resetCrea, sonDuLecteur, sonLu, CQ, CVM, type CacheCadre, type TrameLue } from './joueur.ts';
export { cvThumb, thumbsLater, vignettesApres, DERNIERES, VIGNETTES, type TacheVignette } from './vignettes.ts';
export { installerEssaiRendu } from './essai.ts';

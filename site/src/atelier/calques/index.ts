// The layer types' drawings and the contract they are drawn on.

export { dessinCalque, DESSINS_CALQUES } from './liste.ts';
export { SANS_DESSIN, type Ctx2D, type DessinCalque, type RenduCalque, type ScenesCalque, type Toile } from './contrat.ts';
export { cvGrad } from './outils.ts';

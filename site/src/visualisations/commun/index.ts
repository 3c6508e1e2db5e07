// The visualisations' DOM-free face: the frame record, the measures and the
// computing half of the views, for the page and the tests.

export * from './trame.ts';
export * from './reactivite.ts';
export * from './sonie.ts';
export * from './musique.ts';
export * from './cadence.ts';
export * from './vumetre.ts';
export * from './vues.ts';
export * from './canaux.ts';
export * from './modules.ts';
export * from './harmono_plan.ts';
export * from './couleurs.ts';
export * from './palette.ts';
export * from './ordre_viz.ts';
export * from './cibles.ts';
export * from './repeint.ts';
export * from './reveil.ts';
export * from './zones.ts';
export * from './disposition_sonie.ts';

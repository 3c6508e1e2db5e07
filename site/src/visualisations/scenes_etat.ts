// The scenes' figures for the end-to-end tests (`__ulmaScenes.etat(id)`): what the panel's
// live state of a scene holds, read only.

import { etatVivant } from './boucle.ts';
import { FERRO } from './vues/ferro.ts';
import { FUMEE } from './vues/fumee.ts';
import { signature, SYN } from './vues/syn.ts';

declare global {
  var __ulmaScenes: { etat: (id: string) => Record<string, unknown> | null } | undefined;
}

const LECTEURS: Record<string, () => Record<string, unknown> | null> = {
  smoke: () => {
    const e = etatVivant(FUMEE);
    return e ? { n: e.p.n, pic: e.pic } : null;
  },
  ferro: () => {
    const e = etatVivant(FERRO);
    return e ? { poses: [...e.poses], gouttes: e.drops3.length } : null;
  },
  syn: () => {
    const e = etatVivant(SYN);
    return e?.R ? { reseau: signature(e.R), vue: [...e.M], impulsions: e.imp.length } : null;
  },
};

export function installerEtatScenes(): void {
  globalThis.__ulmaScenes = { etat: (id) => LECTEURS[id]?.() ?? null };
}

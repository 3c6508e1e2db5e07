// The creations in the player: one view per creation ("u:" + its id) in the
// visualisation registry, drawn by the renderer over the whole panel with the
// player's render state and automatic quality (both reset each time the view
// comes on screen) and the shared features record, computed with the
// creation's kick sensitivity at each drawing.

import { cleDe, cfg } from '../../cadre/index.ts';
import { definirCreations, setViz, vue, type Vue } from '../../visualisations/index.ts';
import type { Creation, EntreeRegistre } from '../commun/index.ts';
import { drawCrea, pasCrea, resetCrea, sonLu, CVM, type EtatRendu } from '../rendu/index.ts';

/** The view shown when the creation on screen goes away. */
const VUE_REPLI = 'wave';

/** The views made so far, by id: a view keeps its object (and so the player's state) while its name stays. */
const VUES = new Map<string, Vue>();

function vueCreation(e: EntreeRegistre, trouver: (id: string) => Creation | null): Vue {
  const idCrea = e.id.slice(2);
  return vue<EtatRendu>({
    id: e.id,
    cle: cleDe('viz.l.', ''),
    nom: e.lab,
    genre: 'creation',
    entrees: ['signal', 'spectre', 'mesures', 'notes'],
    palette: null,
    icone: '',
    vignette: false,
    regle: false,
    etat: () => {
      resetCrea();
      return CVM;
    },
    dessin(c, a) {
      const cr = trouver(idCrea);
      if (!cr) return;
      const live = a.joue && a.A.live;
      pasCrea(cr, live, a.now, live ? sonLu(a.A, a.mus, a.pos, a.duree ?? 0) : null);
      drawCrea(c, a.s.w, a.s.h, cr, a.s.dpr, a.now);
    },
  });
}

/** The registry's creations follow `entrees`. */
export function inscrireCreations(entrees: readonly EntreeRegistre[], trouver: (id: string) => Creation | null): void {
  const vues = entrees.map((e) => {
    const deja = VUES.get(e.id);
    if (deja && deja.nom === e.lab) return deja;
    const v = vueCreation(e, trouver);
    VUES.set(e.id, v);
    return v;
  });
  for (const id of [...VUES.keys()]) if (!entrees.some((e) => e.id === id)) VUES.delete(id);
  definirCreations(vues);
}

/** The player's side as the creations' collection sees it. */
export const lecteurCreations = {
  montre: (id: string): boolean => cfg.viz === id,
  repli: (): void => setViz(VUE_REPLI, true),
  montrer: (id: string): void => setViz(id, true),
};

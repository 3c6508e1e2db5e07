// A view for the end-to-end tests of the registry: a square of one colour in the middle
// of the panel, and a bar as long as the spectrum's loudest band. Listed only when the
// page runs under automation with the `vueEssai` record set (see liste.ts).

import { cleDe } from '../../cadre/commun/index.ts';
import { vue } from './contrat.ts';

/** The square's colour: the tests look for it in the panel's pixels. */
export const COULEUR_ESSAI = '#00ff7f';

interface EtatEssai {
  pas: number;
  dessins: number;
}

export const ESSAI = vue<EtatEssai>({
  id: 'essai',
  cle: cleDe('viz.l.', 'essai'),
  genre: 'scene',
  entrees: ['spectre'],
  reglages: [
    { cle: 'cote', type: 'nombre', defaut: 0.5, min: 0.1, max: 1 },
    { cle: 'barre', type: 'booleen', defaut: true },
  ],
  palette: [{ id: 'carre', def: COULEUR_ESSAI }],
  icone: '<path d="M6 6h12v12H6z"/>',
  vignette: false,
  etat: () => ({ pas: 0, dessins: 0 }),
  pas({ etat }) {
    etat.pas++;
  },
  dessin(c, { s, A, choix, reglages, etat }) {
    etat.dessins++;
    const cote = Math.round(Number(reglages['cote']) * Math.min(s.w, s.lanesH));
    c.fillStyle = choix?.cust['carre'] ?? COULEUR_ESSAI;
    c.fillRect(Math.round((s.w - cote) / 2), Math.round((s.lanesH - cote) / 2), cote, cote);
    if (reglages['barre'] !== true) return;
    let max = -Infinity;
    for (const v of A.freq) if (v > max) max = v;
    c.fillRect(0, s.lanesH - 2, Math.max(0, Math.min(1, (max + 100) / 100)) * s.w, 2);
  },
});

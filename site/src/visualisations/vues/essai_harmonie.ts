// A view for the end-to-end tests of the per-frame harmony: it asks for the chord and the
// key at each of its steps and shows their names. Listed only under automation with the
// `vueEssai` record set (see liste.ts), beside the registry's test view.

import { vaKeyNow, vaNom, vaShown, vaTextes, vaTick } from '../../analyse/index.ts';
import { cleDe } from '../../cadre/commun/index.ts';
import { vue } from './contrat.ts';

export const ESSAI_HARMONIE = vue<{ pas: number }>({
  id: 'essaiHarmonie',
  cle: cleDe('viz.l.', 'essai'),
  genre: 'scene',
  entrees: ['spectre'],
  palette: null,
  icone: '<path d="M6 18V6l12 6z"/>',
  vignette: false,
  auto: false,
  etat: () => ({ pas: 0 }),
  pas(a) {
    a.etat.pas++;
    vaTick(a);
  },
  dessin(c, { s, col }) {
    c.fillStyle = col.bg;
    c.fillRect(0, 0, s.w, s.lanesH);
    c.fillStyle = col.text;
    c.textBaseline = 'alphabetic';
    const taille = Math.round(Math.min(s.lanesH * 0.35, 64 * s.dpr));
    vaNom(c, vaShown(), Math.round(s.w * 0.1), Math.round(s.lanesH * 0.5), taille, vaKeyNow(), 'sans-serif');
    c.font = `${Math.round(taille * 0.4)}px sans-serif`;
    c.fillText(vaTextes().ton, Math.round(s.w * 0.1), Math.round(s.lanesH * 0.5 + taille * 0.8));
  },
});

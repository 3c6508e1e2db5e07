// The list-wide keys that act on the loaded file and its A-B selection:
// Ctrl + Enter / Ctrl + Shift + Enter show the file or its folder in the file
// manager (as Ctrl + click on the track title does for the file), Ctrl +
// Shift + D / F double or halve the selection, Ctrl + Alt + A chooses the
// whole track and back.

import { $, appel, dansChamp, decimaleLangue, status, texteErreur, TR } from '../cadre/index.ts';
import { clavierActif, type Fichier } from '../bibliotheque/index.ts';
import { busLecture, lecture, regionAB } from '../lecture/index.ts';
import { etirerSel, texteDuree, type Fenetre } from './commun/index.ts';
import { appliquerSel } from './gestes.ts';
import { duree } from './vague.ts';

/** The selection before Ctrl + Alt + A chose the whole track, for the track it was taken on. */
let avantTout: { rec: Fichier; sel: Fenetre | null } | null = null;

/** Shows the loaded file (or its folder) in the file manager. */
export function montrerFichier(dossier: boolean): void {
  const f = lecture.current;
  if (!f?.path) return status(TR('lb.st.rien'), true);
  void appel('extraction_montrer', { chemin: f.path, dossier }).catch((e: unknown) => status(TR('lbc.st.err', { e: texteErreur(e) })));
}

function etirer(f: number): void {
  const s = regionAB();
  if (!s) return status(TR('lb.st.pasSel'), true);
  const n = etirerSel(s, duree(), f);
  if (!n) return;
  appliquerSel(n, s);
  status(TR('lb.st.sel', { d: texteDuree(n.b - n.a, decimaleLangue()) }), true);
}

function toutLeMorceau(): void {
  const f = lecture.current;
  const d = duree();
  if (!f || !(d > 0)) return status(TR('lb.st.rien'), true);
  if (avantTout && avantTout.rec === f) {
    const avant = avantTout.sel;
    avantTout = null;
    appliquerSel(avant, null);
    status(TR(avant ? 'lb.st.selAvant' : 'lb.st.selEff'), true);
    return;
  }
  avantTout = { rec: f, sel: regionAB() };
  appliquerSel({ a: 0, b: d }, null);
  status(TR('lb.st.tout'), true);
}

function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || e.repeat || !(e.ctrlKey || e.metaKey) || dansChamp(e.target) || !clavierActif()) return;
  const k = e.key.toLowerCase();
  if (k === 'enter' && !e.altKey) {
    e.preventDefault();
    if (!lecture.current) return status(TR('lb.st.rien'), true);
    montrerFichier(e.shiftKey);
  } else if (e.shiftKey && !e.altKey && (k === 'd' || k === 'f')) {
    e.preventDefault();
    etirer(k === 'd' ? 2 : 0.5);
  } else if (e.altKey && !e.shiftKey && k === 'a') {
    e.preventDefault();
    toutLeMorceau();
  }
}

export function installerTouches(): void {
  document.addEventListener('keydown', touche);
  $('#trkName')?.addEventListener('click', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey) return;
    e.preventDefault();
    montrerFichier(false);
  });
  busLecture.sur('nouveauFichier', () => (avantTout = null));
}

// Undo and redo of layout and view settings: a snapshot before a change, a
// commit after it, Ctrl+Z / Ctrl+Y / Ctrl+Shift+Z per tab, an "Annuler"
// button in the bubble.

import { commettre, creerHistorique, empiler, instantane, pas, sansPoint, type Valeurs } from './commun/historique.ts';
import { busCadre } from './evenements.ts';
import { dansChamp, SG } from './geste.ts';
import { lc1, TR } from './langues.ts';
import { cfg, reglerCfg, saveCfg, type CleReglage } from './reglages.ts';
import { bulleBouton, dernierStatut, status, summary } from './statut.ts';

/** Tracked settings, in order; other areas append theirs. */
export const LKEYS: CleReglage[] = [
  'lay',
  'layC',
  'dock',
  'showTree',
  'waveHf',
  'vizWf',
  'wid',
  'titlePos',
  'npShow',
  'barZoom',
  'titleScale',
  'accent',
  'playA',
  'playB',
  'waveA',
  'waveB',
  'volA',
  'volB',
];

export const LH = creerHistorique();

export function lSnap(): Valeurs {
  return instantane(cfg, LKEYS);
}

/** Records the change since `avant`; false when no tracked key changed. */
export function lCommit(avant: Valeurs, lab: string): boolean {
  return commettre(LH, avant, cfg, LKEYS, lab, SG.making);
}

/** Records a change that undoes itself (`u`), such as a deletion still waiting; Ctrl + Z runs it. */
export function lAction(lab: string, u: () => void): void {
  empiler(LH.back, { b: {}, a: {}, lab, tab: SG.making, u });
}

/** Sets each key to a copy of its value, saves and re-applies what the keys need. */
export function lApply(o: Valeurs): void {
  // The values are the record's own, taken by `lSnap`: each goes back under its key.
  for (const [k, v] of Object.entries(o)) reglerCfg(k as CleReglage, (v === null ? null : JSON.parse(JSON.stringify(v))) as never);
  saveCfg();
  const cles = new Set(Object.keys(o) as CleReglage[]);
  busCadre.emettre('reglagesRemis', cles);
}

let retourResume = 0;

/** Offers "Annuler" (or "Rétablir") in the bubble, `titre` as its tooltip when given; the status bar returns to its summary 9 s later. */
export function undoBtn(redo = false, titre?: string): void {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'btn bulle-btn';
  b.textContent = TR(redo ? 'lh.redo' : 'lh.undo');
  b.title = (titre ?? TR(redo ? 'lh.redo.t' : 'lh.undo.t')) + (SG.making ? '' : TR(redo ? 'lh.keyRedo' : 'lh.keyUndo'));
  b.addEventListener('click', () => layUndo(redo));
  bulleBouton(b);
  clearTimeout(retourResume);
  retourResume = window.setTimeout(summary, 9000);
}

/** Commits with the current status text as label and offers undo when something was recorded. */
export function undoOffer(avant: Valeurs, titre?: string): boolean {
  const fait = lCommit(avant, dernierStatut());
  if (fait) undoBtn(false, titre);
  return fait;
}

/** One step back (or forward with `redo`) in the current tab. */
export function layUndo(redo = false): void {
  if (SG.gest) return;
  const r = pas(LH, redo, SG.making);
  if (!r) {
    status(TR(redo ? 'lh.noRedo' : 'lh.noUndo'), true);
    return;
  }
  if (r.valeurs === null) {
    r.e.u?.();
    return;
  }
  lApply(r.valeurs);
  status(TR(redo ? 'lh.redone' : 'lh.undone', { x: lc1(sansPoint(r.e.lab)) }), true);
  if (!redo) undoBtn(true);
}

export function installerHistorique(): void {
  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || e.altKey || SG.making || SG.gest) return;
    if (!(e.ctrlKey || e.metaKey) || dansChamp(e.target)) return;
    const k = e.key.toLowerCase();
    if (k === 'z' && !e.shiftKey) layUndo(false);
    else if (k === 'y' || (k === 'z' && e.shiftKey)) layUndo(true);
    else return;
    e.preventDefault();
  });
}

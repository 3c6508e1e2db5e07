// The dialog that adds files to the selection, or removes them from it, by
// name patterns; the last pattern is kept in the settings.

import { SL } from './etat.ts';
import { cfg, el, estTab, reglerCfg, saveCfg, status, TR } from '../cadre/index.ts';
import { motifsNoms } from './commun/colonnes.ts';
import { updateRowStates } from './liste/lignes.ts';

const MOTIF_DEFAUT = '*.wav';

/** Ids of the view whose names match one of the patterns, in view order. */
function correspondants(motif: string): string[] {
  const m = motifsNoms(motif);
  return m.length === 0 ? [] : SL.view.filter((f) => m.some((r) => r.test(f.name))).map((f) => f.id);
}

/** Adds the matches to the selection or removes them from it; the status tells how many. */
function appliquer(motif: string, ajouter: boolean): void {
  const ids = correspondants(motif);
  if (ids.length === 0) {
    status(TR('sel.none', { m: motif }), true);
    return;
  }
  if (ajouter) {
    const avant = SL.selId !== null && SL.multi.has(SL.selId);
    for (const id of ids) SL.multi.add(id);
    if (!avant) SL.selId = ids[0]!;
    status(TR('sel.added', { n: ids.length }), true);
  } else {
    for (const id of ids) SL.multi.delete(id);
    SL.selId = SL.view.find((f) => SL.multi.has(f.id))?.id ?? null;
    status(TR('sel.removed', { n: ids.length }), true);
  }
  updateRowStates();
}

let ouvert: HTMLElement | null = null;

/** Opens the dialog; Escape, the cross or a click outside close it and the focus goes back. */
export function dialogueMotif(ajouter: boolean): void {
  if (ouvert) return;
  const retour = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const voile = el('div', 'motif-voile');
  const boite = el('div', 'motif');
  boite.setAttribute('role', 'dialog');
  boite.setAttribute('aria-modal', 'true');
  const titre = el('h2', 'motif-titre', TR(ajouter ? 'sel.dlg.add' : 'sel.dlg.rm'));
  titre.id = 'motifTitre';
  boite.setAttribute('aria-labelledby', titre.id);
  const croix = el('button', 'ib xs motif-croix', '×');
  croix.type = 'button';
  croix.title = TR('sel.dlg.close');
  croix.setAttribute('aria-label', TR('sel.dlg.close'));
  const aide = el('p', 'motif-aide', TR('sel.dlg.help'));
  aide.id = 'motifAide';
  const champ = el('input', 'motif-champ');
  champ.type = 'text';
  champ.spellcheck = false;
  champ.setAttribute('aria-describedby', 'motifAide motifCompte');
  champ.value = typeof cfg['rsMotif'] === 'string' ? (cfg['rsMotif'] as string) : MOTIF_DEFAUT;
  const compte = el('p', 'motif-compte');
  compte.id = 'motifCompte';
  compte.setAttribute('aria-live', 'polite');
  const annuler = el('button', 'btn', TR('sel.dlg.cancel'));
  annuler.type = 'button';
  const ok = el('button', 'btn primary', TR(ajouter ? 'sel.dlg.ok.add' : 'sel.dlg.ok.rm'));
  ok.type = 'button';
  const actions = el('div', 'motif-actions');
  actions.append(annuler, ok);
  boite.append(croix, titre, aide, champ, compte, actions);
  voile.append(boite);

  const recompter = () => (compte.textContent = TR('sel.dlg.count', { n: correspondants(champ.value).length }));
  const fermer = () => {
    voile.remove();
    ouvert = null;
    retour?.focus({ preventScroll: true });
  };
  const valider = () => {
    const motif = champ.value.trim();
    if (motif === '') return;
    reglerCfg('rsMotif', motif);
    saveCfg();
    fermer();
    appliquer(motif, ajouter);
  };
  champ.addEventListener('input', recompter);
  ok.addEventListener('click', valider);
  annuler.addEventListener('click', fermer);
  croix.addEventListener('click', fermer);
  voile.addEventListener('pointerdown', (e) => {
    if (e.target === voile) fermer();
  });
  // Keys typed in the dialog reach nothing else.
  voile.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      fermer();
    } else if (e.key === 'Enter' && e.target !== annuler && e.target !== croix) {
      e.preventDefault();
      valider();
    } else if (estTab(e)) {
      const l = [croix, champ, annuler, ok];
      const i = l.indexOf(document.activeElement as HTMLButtonElement);
      const j = (i + (e.shiftKey ? -1 : 1) + l.length) % l.length;
      e.preventDefault();
      l[j]!.focus();
    }
  });
  for (const t of ['keyup', 'keypress'] as const) voile.addEventListener(t, (e) => e.stopPropagation());
  recompter();
  document.body.append(voile);
  ouvert = voile;
  champ.focus();
  champ.select();
}

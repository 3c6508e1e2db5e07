// The ordered list of visualisations: the one place that names them. The chooser's
// tiles, the settings' known ids, the automatic change and the remote's orders all read
// it. Adding a view is its file and one line here.

import { store } from '../../cadre/index.ts';
import type { Vue } from './contrat.ts';
import { creerRegistreVivant } from './registre.ts';
import { ESSAI } from './essai.ts';
import { ESSAI_HARMONIE } from './essai_harmonie.ts';
import { GONIO } from './gonio.ts';
import { LIN } from './lin.ts';
import { LOG } from './log.ts';
import { NOTES } from './notes.ts';
import { ONDE } from './onde.ts';
import { OSC } from './osc.ts';
import { SGRAM } from './sgram.ts';
import { LUFS } from './sonie.ts';
import { FERRO } from './ferro.ts';
import { FUMEE } from './fumee.ts';
import { HORIZON } from './horizon.ts';
import { PULSAR } from './pulsar.ts';
import { SYN } from './syn.ts';
import { SABLE } from './sable.ts';
import { VITRAIL } from './vitrail.ts';
import { AURORE } from './aurore.ts';
import { SINGULARITE } from './singularite.ts';
import { FENTES } from './fentes.ts';
import { VIE } from './vie.ts';
import { HARMONO } from './harmono.ts';
import { LUCIOLES } from './lucioles.ts';
import { GIVRE } from './givre.ts';

export const VUES_PRODUIT: readonly Vue[] = [
  ONDE,
  LOG,
  LIN,
  NOTES,
  OSC,
  GONIO,
  SGRAM,
  LUFS,
  // Scenes: Ferrofluide, Fumée, Pulsar, Horizon, Synapses.
  FERRO,
  FUMEE,
  PULSAR,
  HORIZON,
  SYN,
  // The light scenes.
  SABLE,
  VITRAIL,
  AURORE,
  SINGULARITE,
  // The modules.
  FENTES,
  VIE,
  HARMONO,
  LUCIOLES,
  GIVRE,
];

/** The end-to-end tests' view: only under automation, with the page's record `vueEssai` set. */
function essaiActif(): boolean {
  return globalThis.navigator?.webdriver === true && store.get<unknown>('vueEssai', false) === true;
}

export const VUES: readonly Vue[] = essaiActif() ? [...VUES_PRODUIT, ESSAI_HARMONIE, ESSAI] : VUES_PRODUIT;

/** The built-in views, then the user's creations (set by the Atelier). */
export const REGISTRE = creerRegistreVivant(VUES);

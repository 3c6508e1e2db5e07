// The ordered registry of visualisations, the choice of one by hand or
// automatically, and the level meter setting.

import { cfg, reglerCfg, saveCfg, status, TR } from '../cadre/index.ts';
import { cycleVk, ordreViz, retireesViz, suivanteVk, viderVues } from './commun/index.ts';
import { A } from './etat.ts';
import { REGISTRE } from './vues/liste.ts';
import { vuesListees } from './vues/registre.ts';

const AV_MORCEAUX: Record<string, number> = { track: 1, t3: 3, t5: 5 };
/** The known rules of the automatic change, in menu order. */
export const AVL = ['off', 'track', 't3', 't5', '60', '300', '900', '1800', '3600'] as const;

/** The name of visualisation `id` in the interface language; the id itself for an unknown one. */
export function nomViz(id: string): string {
  const v = REGISTRE.vue(id);
  return v ? (v.nom ?? TR(v.cle)) : id;
}

/** A view as the chooser and the remote's orders list it: its id, its name in the interface language, its rank in the user's order (from 0). */
export interface VueNommee {
  id: string;
  nom: string;
  rang: number;
}

/** "Visualisation : {name}." — a name that ends in an abbreviation's full stop takes no second one. */
export const texteChangement = (id: string): string => TR('viz.st', { name: nomViz(id) }).replace(/\.\.$/u, '.');

/** The views the chooser shows, in the user's order, without the removed ones. */
export const listeVues = (): VueNommee[] =>
  vuesListees(REGISTRE, cfg['vizOrdre'], cfg['vizRetirees']).map((v) => ({ id: v.id, nom: nomViz(v.id), rang: v.rang }));

/** Automatic change: tracks counted, listening time counted (ms), time of the previous counted frame. */
const AV = { n: 0, acc: 0, t: NaN };

type Ecouteur = (id: string) => void;
const changements: Ecouteur[] = [];
/** `f` runs after every change of visualisation (the panel rebuilds its base, the button redraws). */
export function surChangement(f: Ecouteur): void {
  changements.push(f);
}

const ids = (): readonly string[] => REGISTRE.ids;

/** The user's order of the visualisations (`VK`): all of them, the removed ones, the visible ones, the cycle. */
export const VK = {
  ordre: (): string[] => ordreViz(cfg['vizOrdre'], ids()),
  retirees: (): Set<string> => retireesViz(cfg['vizRetirees'], ids()),
  visibles: (): string[] => {
    const r = VK.retirees();
    return VK.ordre().filter((id) => !r.has(id));
  },
  cycle: (): string[] => cycleVk(VK.ordre(), VK.retirees()),
  suivante: (pool: readonly string[], d: 1 | -1): string | null => suivanteVk(VK.ordre(), pool, cfg.viz, d),
};

export const cycle = (): string[] => VK.cycle();

export function setViz(id: string, quiet = false, auto = false): void {
  if (!REGISTRE.connue(id)) return;
  if (!auto) {
    AV.n = 0;
    AV.acc = 0;
  }
  reglerCfg('viz', id);
  saveCfg();
  viderVues(A);
  for (const f of changements) f(id);
  if (!quiet) status(texteChangement(id), true);
}

/** The next (d = 1) or previous (d = −1) member of `pool` after the current one in the user's order, wrapping. */
export const suivante = (pool: readonly string[], d: 1 | -1): string | null => VK.suivante(pool, d);

export function cycleViz(d: 1 | -1): void {
  const id = suivante(cycle(), d);
  if (id) setViz(id);
}

/** Shows visualisation `id` (the remote's order); false when no view has that id. */
export function choisirVue(id: string): boolean {
  if (!REGISTRE.connue(id)) return false;
  setViz(id);
  return true;
}

/** Shows the next visualisation of the user's cycle (the remote's orders). */
export const vueSuivante = (): void => cycleViz(1);
export const vuePrecedente = (): void => cycleViz(-1);

function autoVizNext(): void {
  const pool = cycle().filter((id) => REGISTRE.vue(id)?.auto);
  const id = suivante(pool, 1);
  if (!id || id === cfg.viz) return;
  setViz(id, true, true);
  status(texteChangement(id), true);
}

/** At the start of every track after the first. */
export function avMorceau(): void {
  const n = AV_MORCEAUX[cfg.autoViz];
  if (!n) return;
  AV.n++;
  if (AV.n >= n) {
    AV.n = 0;
    autoVizNext();
  }
}

/** Per stepped frame of a playing track: time rules count listening time, at most 250 ms a frame. */
export function autoVizTick(now: number): void {
  const s = Number(cfg.autoViz);
  if (!(s >= 60)) {
    AV.t = NaN;
    return;
  }
  AV.acc += Number.isNaN(AV.t) ? 0 : Math.min(250, Math.max(0, now - AV.t));
  AV.t = now;
  if (AV.acc >= s * 1000) {
    AV.acc = 0;
    autoVizNext();
  }
}

/** Not playing: the next counted frame adds nothing. */
export function avPause(): void {
  AV.t = NaN;
}

export function setAutoViz(regle: string): void {
  reglerCfg('autoViz', regle);
  AV.n = 0;
  AV.acc = 0;
  AV.t = NaN;
  saveCfg();
}

export function setMeter(on: boolean): void {
  reglerCfg('meter', on);
  saveCfg();
}

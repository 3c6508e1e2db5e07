// The page's one settings record, loaded once from local storage when the
// script starts, and its save.

import { busCadre } from './evenements.ts';
import { attacherReglages, chargerCfg, creerStore, DEFAULTS, type Cfg, type CleReglage, type Stockage } from './commun/reglages.ts';

export { declarerReglages, DEFAULTS, type Cfg, type CleReglage } from './commun/reglages.ts';

function stockage(): Stockage | null {
  // Reading localStorage itself throws where storage is refused.
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export const store = creerStore(stockage);

/**
 * Tells a visualisation id the visualisation area knows. The settings are read when this
 * module loads, before that area declares its views (`declarerVues`): until then any id is
 * kept as read, and checked at the declaration.
 */
let vueConnue: ((id: string) => boolean) | null = null;

function vizConnue(id: unknown): boolean {
  if (typeof id !== 'string') return false;
  if (!id.startsWith('u:')) return vueConnue ? vueConnue(id) : id !== '';
  const creations = store.get<unknown>('creations', []);
  return Array.isArray(creations) && creations.some((c) => typeof c === 'object' && c !== null && `u:${(c as { id?: unknown }).id}` === id);
}

const chargement = chargerCfg(store.get<unknown>('settings', {}), {
  largeur: globalThis.innerWidth ?? 0,
  hauteur: globalThis.innerHeight ?? 0,
  vizConnue,
});

const ecrit: Cfg = chargement.cfg;
attacherReglages(ecrit);

/** The settings, read by every area; written only through `reglerCfg`. */
export const cfg: Readonly<Cfg> = ecrit;

/**
 * Sets one setting and tells the frame's `reglage` listeners (a settings
 * panel, a theme, the remote control, undo); `saveCfg` then writes the record.
 */
export function reglerCfg<K extends CleReglage>(cle: K, valeur: Exclude<Cfg[K], undefined>): void {
  ecrit[cle] = valeur;
  busCadre.emettre('reglage', { cle, valeur });
}

/** Writes one record of the page's storage beside the settings; false when the storage refuses it (full). */
export function ecrireStockage(cle: string, valeur: unknown): boolean {
  try {
    const s = stockage();
    if (!s) return false;
    s.setItem(`ulma:${cle}`, JSON.stringify(valeur));
    return true;
  } catch {
    return false;
  }
}

/** Writes the whole record at once; called after every change the user makes. */
export function saveCfg(): void {
  store.set('settings', cfg);
}

if (chargement.aSauver) saveCfg();

/** The visualisation area names its views once at start-up; a stored choice of none of them (nor of a creation) becomes the default. */
export function declarerVues(connue: (id: string) => boolean): void {
  vueConnue = connue;
  if (!vizConnue(ecrit.viz)) {
    ecrit.viz = DEFAULTS.viz;
    saveCfg();
  }
}

// The page's one settings record, loaded once from local storage when the
// script starts, and its save.

import { chargerCfg, creerStore, type Cfg, type Stockage } from './commun/reglages.ts';

export { DEFAULTS, type Cfg } from './commun/reglages.ts';

function stockage(): Stockage | null {
  // Reading localStorage itself throws where storage is refused.
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export const store = creerStore(stockage);

/** Identifiers of the registered visualisations; the visualisation registry adds its own. */
export const VIZ_CONNUES = new Set<string>(['wave']);

function vizConnue(id: unknown): boolean {
  if (typeof id !== 'string') return false;
  if (VIZ_CONNUES.has(id)) return true;
  if (!id.startsWith('u:')) return false;
  const creations = store.get<unknown>('creations', []);
  return Array.isArray(creations) && creations.some((c) => typeof c === 'object' && c !== null && `u:${(c as { id?: unknown }).id}` === id);
}

const chargement = chargerCfg(store.get<unknown>('settings', {}), {
  largeur: globalThis.innerWidth ?? 0,
  hauteur: globalThis.innerHeight ?? 0,
  vizConnue,
});

/** The settings: read and written directly by every area of the page. */
export const cfg: Cfg = chargement.cfg;

/** Writes the whole record at once; called after every change the user makes. */
export function saveCfg(): void {
  store.set('settings', cfg);
}

if (chargement.aSauver) saveCfg();

// A registry over an ordered list of views: lookup by id, the ids in order, and the
// chooser's list in the user's order. Pure: the tests build one over their own list.

import { ordreViz, retireesViz } from '../commun/index.ts';
import type { CleTexte } from '../../cadre/commun/index.ts';
import type { Vue } from './contrat.ts';

export interface Registre {
  readonly vues: readonly Vue[];
  readonly ids: readonly string[];
  vue(id: string): Vue | undefined;
  connue(id: unknown): boolean;
}

/** Throws when two views share an id, or a view has none. */
export function creerRegistre(vues: readonly Vue[]): Registre {
  const parId = new Map<string, Vue>();
  for (const v of vues) {
    if (!v.id) throw new Error('a view without an id');
    if (parId.has(v.id)) throw new Error(`two views named « ${v.id} »`);
    parId.set(v.id, v);
  }
  const ids = vues.map((v) => v.id);
  return {
    vues,
    ids,
    vue: (id) => parId.get(id),
    connue: (id) => typeof id === 'string' && parId.has(id),
  };
}

/** A registry over the built-in views followed by the user's creations ("u:" ids), which change while the page runs. */
export interface RegistreVivant extends Registre {
  /** The creations' views in their order, in place of the previous ones; views of other ids are left out. */
  definirCreations(vues: readonly Vue[]): void;
}

export function creerRegistreVivant(base: readonly Vue[]): RegistreVivant {
  let r = creerRegistre(base);
  return {
    get vues() {
      return r.vues;
    },
    get ids() {
      return r.ids;
    },
    vue: (id) => r.vue(id),
    connue: (id) => r.connue(id),
    definirCreations(vues) {
      r = creerRegistre([...base, ...vues.filter((v) => v.id.startsWith('u:'))]);
    },
  };
}

/** A view as the chooser and the remote list it: its id, the key of its name, its rank in the user's order (from 0). */
export interface VueListee {
  id: string;
  cle: CleTexte;
  rang: number;
}

/** The views the chooser shows, in the user's order, without the removed ones. */
export function vuesListees(r: Registre, vizOrdre: unknown, vizRetirees: unknown): VueListee[] {
  const retirees = retireesViz(vizRetirees, r.ids);
  return ordreViz(vizOrdre, r.ids)
    .filter((id) => !retirees.has(id))
    .map((id, rang) => ({ id, cle: r.vue(id)!.cle, rang }));
}

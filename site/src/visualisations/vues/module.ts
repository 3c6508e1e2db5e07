// A visualisation module as a view: the module layer (commun/modules.ts) runs it on a
// state of its own per painted surface, so a module paints the panel, a thumbnail or
// another canvas alike. A module's file exports `vueModule({...})` and takes one line
// in liste.ts.

import {
  creerReactivite,
  creerVzx,
  vzxDef,
  vzxDessin,
  vzxLibere,
  vzxPas,
  type ContexteF,
  type Crochets,
  type ModuleViz,
  type Reactivite,
  type Vzx,
} from '../commun/index.ts';
import { cleDe, type CleTexte } from '../../cadre/commun/index.ts';
import { vue, type ArgsVue, type DescripteurVue } from './contrat.ts';

/** A module's state as a view: the layer's record (the module's own state in it), and the reactivity its frames derive, fed by its steps on this surface only. */
export interface EtatVueModule<S extends object> {
  V: Vzx<S>;
  P: Reactivite;
}

function contexte<S extends object>(a: ArgsVue<EtatVueModule<S>>): ContexteF {
  return { now: a.now, t: a.pos, playing: a.joue, duree: a.duree ?? 0, w: a.s.w, h: a.s.h, dpr: a.s.dpr, A: a.A, P: a.etat.P, MUS: a.mus };
}

function crochets<S extends object>(a: ArgsVue<EtatVueModule<S>>): Crochets {
  return {
    couleurs: () => {
      const v = a.choix?.v ?? null;
      const c = a.col;
      return {
        a: c.a,
        b: c.b,
        wa: c.wa,
        wb: c.wb,
        acc: c.accent,
        head: c.head,
        bg: c.bg,
        fg: c.text,
        choix: v,
        cle: v ? `${v.a}${v.b}${v.notes?.join('') ?? ''}` : 'o',
        propres: a.choix?.cust ?? {},
      };
    },
    piste: () => a.mus.rec || null,
  };
}

/** The view of module `m`; `cle` the key of its name (its id under "viz.l." by default). */
export function vueModule<S extends object>(m: ModuleViz<S> & { cle?: CleTexte; vignette?: boolean }): DescripteurVue<EtatVueModule<S>> {
  return vue<EtatVueModule<S>>({
    id: m.id,
    cle: m.cle ?? cleDe('viz.l.', m.id),
    genre: 'module',
    entrees: m.notes ? ['signal', 'spectre', 'mesures', 'notes'] : ['signal', 'spectre', 'mesures'],
    palette: m.palette ?? [],
    icone: m.icon ?? '',
    vignette: m.vignette ?? false,
    actions: (m.actions ?? []).map((x) => ({
      id: x.id,
      agir: ({ etat: { V } }: ArgsVue<EtatVueModule<S>>) => {
        if (x.agir) {
          if (V.S) x.agir(V.S, V.F);
        } else if (x.id === 'effacer') {
          // Made again at the next step: `init`, then `morceau`.
          vzxLibere(V);
          V.rec = undefined;
        }
      },
    })),
    etat: () => {
      const V = creerVzx<S>();
      vzxDef(V, m);
      return { V, P: creerReactivite() };
    },
    pas: (a) => vzxPas(a.etat.V, m.id, contexte(a), crochets(a)),
    dessin: (c, a) => vzxDessin(a.etat.V, m.id, c, contexte(a), crochets(a)),
    fin: ({ V }) => vzxLibere(V),
  });
}

/** An offscreen canvas of a module and its 2D context. */
export type ToileModule = HTMLCanvasElement & { x: CanvasRenderingContext2D | null };

/** `t` when it has this size (rounded, at least 1), else a new canvas of it. */
export function vzxToile(t: ToileModule | null | undefined, w: number, h: number): ToileModule {
  const lw = Math.max(1, Math.round(w));
  const lh = Math.max(1, Math.round(h));
  if (t && t.width === lw && t.height === lh) return t;
  const n = Object.assign(document.createElement('canvas'), { width: lw, height: lh }) as ToileModule;
  n.x = n.getContext('2d');
  return n;
}

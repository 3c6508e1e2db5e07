// The visualisation modules in the page: `vzxDef` registers one (its entry in
// the registry, its icon), the loop steps it and the panel paints it through
// the DOM-free layer, and its state is released when another visualisation
// is shown. Offscreen canvases for the modules: `vzxToile`.

import { audio, lecture } from '../lecture/index.ts';
import { creerVzx, vzxDef as definir, vzxDessin as dessiner, vzxLibere, vzxPas as pas, type ContexteF, type Crochets, type EtatModule, type ModuleViz } from './commun/index.ts';
import { A, COL, MUS, P, W } from './etat.ts';
import { choixCourant, MODULES_PA, propresCourants } from './palette.ts';
import { relabel, surChangement, VIZ } from './registre.ts';

export const VZX = creerVzx();

const contexte = (now: number): ContexteF => ({
  now,
  t: audio.currentTime || 0,
  playing: !audio.paused && !audio.ended,
  w: W.w,
  h: W.h,
  dpr: W.dpr,
  A,
  P,
  MUS,
});

const crochets: Crochets = {
  couleurs: () => {
    const v = choixCourant();
    return {
      a: COL.a,
      b: COL.b,
      wa: COL.wa,
      wb: COL.wb,
      acc: COL.accent,
      head: COL.head,
      bg: COL.bg,
      fg: COL.text,
      choix: v,
      cle: v ? `${v.a}${v.b}${v.notes?.join('') ?? ''}` : 'o',
      propres: propresCourants(),
    };
  },
  piste: () => lecture.current?.id ?? null,
};

/** Registers a module: ignored without an id or when the id is taken; otherwise appended to the registry (the button shows its icon). */
export function vzxDef(m: ModuleViz): boolean {
  if (!definir(VZX, m)) return false;
  if (!VIZ.some((v) => v.id === m.id)) {
    const premiere = VIZ.findIndex((v) => v.custom);
    const e = { id: m.id, _fr: m.label ?? m.id, label: m.label ?? m.id };
    if (premiere < 0) VIZ.push(e);
    else VIZ.splice(premiere, 0, e);
    relabel();
  }
  return true;
}

export const estModule = (id: string): boolean => VZX.defs.has(id);

export function vzxPas(id: string, now: number): void {
  pas(VZX, id, contexte(now), crochets);
}

export function vzxDessin(id: string, c: CanvasRenderingContext2D): void {
  dessiner(VZX, id, c, contexte(performance.now()), crochets);
}

/** "Effacer" of a module without its own: its state is made again (`init`, then `morceau`). */
export function vzxRefaire(): void {
  const id = VZX.id;
  if (!id) return;
  vzxLibere(VZX);
  VZX.rec = undefined;
}

/** An offscreen canvas kept under S[nom] (sizes rounded, at least 1), recreated when its size differs; its 2D context in `x`. */
export function vzxToile(S: EtatModule, nom: string, w: number, h: number): HTMLCanvasElement & { x: CanvasRenderingContext2D | null } {
  const lw = Math.max(1, Math.round(w));
  const lh = Math.max(1, Math.round(h));
  let t = S[nom] as (HTMLCanvasElement & { x: CanvasRenderingContext2D | null }) | undefined;
  if (!t || t.width !== lw || t.height !== lh) {
    t = Object.assign(document.createElement('canvas'), { width: lw, height: lh }) as HTMLCanvasElement & { x: CanvasRenderingContext2D | null };
    t.x = t.getContext('2d');
    S[nom] = t;
  }
  return t;
}

MODULES_PA.palette = (id) => VZX.defs.get(id)?.palette;
MODULES_PA.actions = (id) => VZX.defs.get(id)?.actions ?? [];
MODULES_PA.agir = (id, act) => {
  const m = VZX.defs.get(id);
  if (!m) return false;
  const f = m[act];
  if (typeof f === 'function') {
    if (VZX.S && VZX.id === id) (f as (S: EtatModule, F: unknown) => void)(VZX.S, VZX.F);
  } else if (act === 'effacer') vzxRefaire();
  return true;
};

// A module's state is released when another visualisation is shown.
surChangement((id) => {
  if (VZX.id && VZX.id !== id) vzxLibere(VZX);
});

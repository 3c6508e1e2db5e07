// Animating a setting from its value field: the animation menu (the default,
// "stop animating", then the 25 sources under their headings) and the line
// under an animated field (what animates it, the tempo, a button to stop, and
// the fields of its amount, beats per cycle or speed).

import { cleDe, el, lc1, openGripMenu, status, TR, TL, type ItemMenu } from '../../cadre/index.ts';
import {
  bpmDe,
  MOD_DEF,
  MOD_NUMS,
  MOD_SEP,
  MOD_SRC,
  MOD_TEMPO,
  MOD_TIMED,
  modChoisie,
  type EntreeNum,
  type Modulation,
  type SonsMod,
} from '../commun/index.ts';
import { numField, type ChampValeur } from './champ_valeur.ts';

/** The animated setting as the settings panel holds it. */
export interface CibleAnimation {
  /** The setting's label, as shown. */
  lab: string;
  mod(): Modulation | undefined;
  /**
   * Sets the modulation, or removes it with undefined. `final` ends a gesture: the
   * creation is saved with an undo step, and the panel rebuilt when the source changed.
   */
  regler(m: Modulation | undefined, final: boolean): void;
}

/** A source's label in the interface language, with its first letter in lower case (inside a sentence). */
const texteSource = (src: string): string => lc1(TR(cleDe('mod.src.', src)));

/** Opens the animation menu at a value field (its `onMenu`); `reset` restores the setting's default. */
export function menuAnimation(champ: ChampValeur, c: CibleAnimation, reset: () => void): void {
  const avant = c.mod();
  const items: ItemMenu[] = [{ lab: TR('mod.default'), act: reset, ico: 'reset' }];
  if (avant) items.push({ lab: TR('mod.stop'), act: () => c.regler(undefined, true) });
  for (const [src] of MOD_SRC) {
    if (MOD_SEP[src] !== undefined) items.push({ sep: TR(cleDe('mod.sep.', src), { lab: c.lab }) });
    items.push({
      lab: TR(cleDe('mod.src.', src)),
      on: avant?.src === src,
      act: () => {
        c.regler(modChoisie(src, c.mod()), true);
        status(TR('mod.st.follows', { lab: c.lab, src: texteSource(src) }), true);
      },
    });
  }
  openGripMenu(champ.el, items, 'cv-anim');
}

export interface LigneAnimation {
  el: HTMLElement;
  /** Follows the features of the frame: the tempo shown for the tempo sources. */
  suivre(F: Pick<SonsMod, 'per'>): void;
}

/** The line under an animated field, or null when the setting is not animated. */
export function ligneAnimation(c: CibleAnimation): LigneAnimation | null {
  const m = c.mod();
  if (!m) return null;
  const racine = el('div', 'cv-anim-ligne');
  const tete = el('div', 'cv-anim-tete');
  const quoi = el('span', 'cv-anim-src', TR('mod.by', { src: texteSource(m.src) }));
  const tempo = el('span', 'cv-anim-bpm');
  const stop = el('button', 'cv-anim-stop', '×');
  stop.type = 'button';
  stop.title = TR('mod.stop.t');
  stop.setAttribute('aria-label', stop.title);
  stop.addEventListener('click', () => c.regler(undefined, true));
  tete.append(quoi, tempo, stop);

  const champs = el('div', 'cv-anim-champs');
  const champ = (e: EntreeNum, cle: 'amt' | 'beats' | 'rate') => {
    const [, lab, min, max, step, o] = e;
    const etiquette = el('label', 'cv-anim-lab', TL(lab));
    const f = numField({
      lab: TL(lab),
      get: () => c.mod()?.[cle] ?? MOD_DEF[cle],
      set: (v, final) => {
        const actuelle = c.mod();
        if (actuelle) c.regler({ ...actuelle, [cle]: v }, final);
      },
      min,
      max,
      step,
      ...(o?.unit ? { u: o.unit } : {}),
      ...(o?.lim ? { hard: o.lim } : {}),
      def: MOD_DEF[cle],
    });
    etiquette.append(f.el);
    champs.append(etiquette);
  };
  champ(MOD_NUMS.amt, 'amt');
  if (MOD_TEMPO.has(m.src)) champ(MOD_NUMS.beats, 'beats');
  if (MOD_TIMED.has(m.src)) champ(MOD_NUMS.rate, 'rate');
  racine.append(tete, champs);

  let bpm = -1;
  return {
    el: racine,
    suivre(F) {
      if (!MOD_TEMPO.has(m.src)) return;
      const n = bpmDe(F);
      if (n === bpm) return;
      bpm = n;
      tempo.textContent = TR('mod.bpm', { bpm: n });
    },
  };
}

// Durations of the list's files that the tags did not give, probed one at a
// time by a muted element, and the list's duration flags.

import { NATIVE } from '../cadre/index.ts';
import { SL } from './etat.ts';
import { rafraichirLignes, redessinerLignes } from './liste/lignes.ts';
import { LV, poserDurees, TG } from './liste/vue.ts';
import { rec, urlOf } from './modele.ts';

/** Recomputes the duration flags; a change redraws every built row. */
export function computeDurees(): void {
  const cs = SL.durCs;
  const mx = SL.durMax;
  poserDurees();
  if (cs !== SL.durCs || mx !== SL.durMax) redessinerLignes();
}

let sonde: HTMLAudioElement | null = null;

let sondeEnCours = false;

function duree(url: string): Promise<number | null> {
  return new Promise((fin) => {
    const a = (sonde ??= Object.assign(document.createElement('audio'), { muted: true, preload: 'metadata' }));
    let fait = false;
    const finir = (v: number | null) => {
      if (fait) return;
      fait = true;
      clearTimeout(minuteur);
      a.onloadedmetadata = null;
      a.onerror = null;
      a.removeAttribute('src');
      a.load();
      fin(v);
    };
    const minuteur = setTimeout(() => finir(null), 4000);
    a.onloadedmetadata = () => finir(Number.isFinite(a.duration) ? a.duration : null);
    a.onerror = () => finir(null);
    a.src = url;
  });
}

/** Probes the durations the list lacks, one at a time, drawn rows first in a long list. */
export function probeDurations(): void {
  if (sondeEnCours) return;
  sondeEnCours = true;
  void (async () => {
    try {
      for (;;) {
        const candidats = LV.on ? [...SL.rowEls.keys()].map((id) => SL.files.get(id)!) : SL.view;
        // Inside the program the metadata answer gives the duration; only files it could not tell are probed.
        const f = candidats.find((r) => r && r.duration === null && !rec(r).probeFail && (!NATIVE || rec(r).tagsLus || TG.sans));
        if (!f) return;
        const url = urlOf(f);
        const d = url ? await duree(url) : null;
        if (url && f.file) URL.revokeObjectURL(url);
        if (d === null) rec(f).probeFail = true;
        else {
          f.duration = d;
          computeDurees();
          rafraichirLignes([f.id]);
        }
      }
    } finally {
      sondeEnCours = false;
    }
  })();
}

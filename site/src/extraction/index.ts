// The extraction area's face: the waveform view with its selection, markers
// and slices, the extraction bars, the recording button and the keys that act
// on the loaded file.

// The area's settings are declared before any of its modules reads them.
import './commun/reglages.ts';
import './extraction.css';
import { ajouterTextes } from '../cadre/index.ts';
import { surVague } from '../visualisations/index.ts';
import { installerBarres, lbBarre } from './barre.ts';
import { installerEnregistrement } from './enregistrement.ts';
import { LB } from './etat.ts';
import type { Pics } from './commun/index.ts';
import { installerGestesVague, lbEtat, selection, surveillerTranche } from './gestes.ts';
import { audio, lecture } from '../lecture/index.ts';
import { TEXTES_EXTRACTION } from './textes.ts';
import { installerTouches } from './touches.ts';
import { baseVague, cadreVague, cleVague, lbSuivre } from './vague.ts';
import { rebuildWave } from '../visualisations/index.ts';

export { etatLbDistant, lbAB, lbABEffacer, lbJouer, lbRepPoser, lbRepSaut, mfVersReperes } from './gestes.ts';
export { enregistrementDistant, leBasculer } from './enregistrement.ts';

export function textesExtraction(): void {
  ajouterTextes(TEXTES_EXTRACTION);
}

declare global {
  /** What the end-to-end tests read of the waveform (through execute-script). */
  var __ulmaOnde: { etat: () => Record<string, unknown> } | undefined;
}

/** The largest magnitude of the first channel's filled buckets over each sixteenth of the peaks (0 where none is filled). */
function enveloppe(p: Pics): number[] {
  const { mn, mx } = p.ch[0]!;
  return Array.from({ length: 16 }, (_, k) => {
    let m = 0;
    for (let b = Math.floor((k * p.B) / 16); b < Math.floor(((k + 1) * p.B) / 16); b++) if (mx[b]! >= mn[b]!) m = Math.max(m, -mn[b]!, mx[b]!);
    return Math.round(m * 1000) / 1000;
  });
}

function etat(): Record<string, unknown> {
  return {
    pics: LB.pics ? { B: LB.pics.B, duree: LB.pics.duration, canaux: LB.pics.channels, enveloppe: enveloppe(LB.pics) } : null,
    msg: LB.msg,
    cle: LB.key,
    reperes: [...LB.r],
    coupes: [...LB.c],
    z: LB.z,
    sel: selection(),
    tete: audio.currentTime,
    geste: LB.g?.quoi ?? null,
    pause: audio.paused,
  };
}

export function installerExtraction(): void {
  globalThis.__ulmaOnde = { etat };
  surVague({
    base: baseVague,
    cle: () => {
      // A closed file leaves no waveform behind.
      if (!lecture.current && LB.rec) lbEtat(null);
      lbSuivre(rebuildWave);
      surveillerTranche();
      lbBarre();
      return cleVague();
    },
    cadre: cadreVague,
  });
  installerGestesVague();
  installerBarres();
  installerEnregistrement();
  installerTouches();
}

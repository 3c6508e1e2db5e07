// The one source of every frame the visualisations draw: the engine's signal feed when
// the engine plays, the browser path's analysers otherwise.

import { appel, binOf, invEnAttente, texteErreur } from '../../cadre/index.ts';
import { analyseursGraphe, audio, jlog } from '../../lecture/index.ts';
import { FFT_FAB, N_BINS } from './commun/fft.ts';
import { copierTrame, N_TRAME, natFetch as lancer, natNouveau, reparerMono, type EnvironnementNat, type EtatNat } from './commun/signal.ts';

/** The source part of the per-frame audio record: what `pull` fills. */
export interface TrameSource {
  /** 4,096 dB values, bin k centred on k × rate / 8,192 Hz. */
  freq: Float32Array<ArrayBuffer> | null;
  /** 8,192 samples each, oldest first. */
  tdL: Float32Array<ArrayBuffer> | null;
  tdR: Float32Array<ArrayBuffer> | null;
}

/** The native reader's state, for the page's whole life. */
export const NAT: Readonly<EtatNat> = natNouveau();
/** The player's spectrum instance (the video export makes its own with `FFT_FAB`). */
export const FFT = FFT_FAB();

const ENV: EnvironnementNat = {
  maintenant: () => performance.now(),
  demander: (depuis) => appel('moteur_signal', { depuis }),
  octets: binOf,
  journal: jlog,
  enAttente: invEnAttente,
  enPause: () => audio.paused,
  texteErreur,
};

const premiers: (() => void)[] = [];
/** `f` runs once, when the first frame is read (the panel's message line drops its hint). */
export function surPremierSignal(f: () => void): void {
  premiers.push(f);
}

/** Issues the next `moteur_signal` request unless one is in flight. */
export function natFetch(): void {
  lancer(NAT as EtatNat, ENV);
}

function allouer(a: TrameSource): { freq: Float32Array<ArrayBuffer>; tdL: Float32Array<ArrayBuffer>; tdR: Float32Array<ArrayBuffer> } {
  if (!a.freq || !a.tdL || !a.tdR) {
    a.freq = new Float32Array(N_BINS);
    a.tdL = new Float32Array(N_TRAME);
    a.tdR = new Float32Array(N_TRAME);
    for (const f of premiers.splice(0)) f();
  }
  return { freq: a.freq, tdL: a.tdL, tdR: a.tdR };
}

/** Fills `a` from the engine's feed (the frame before the newest reply, asked for now); its spectrum unless `spectre` is false (then left as it was). */
export function natPull(a: TrameSource, spectre = true): boolean {
  natFetch();
  const t = allouer(a);
  copierTrame(NAT, t.tdL, t.tdR);
  if (spectre) FFT(t.tdL, t.tdR, t.freq, 0.55);
  return true;
}

/** The audio context's clock (s) when the browser path's last frame was read; NaN before the first. */
let horlogeLue = NaN;
export const horlogeTrame = (): number => horlogeLue;

/** One fresh frame in `a`, or false when nothing has played yet on the browser path; the spectrum only when `spectre`. */
export function pull(a: TrameSource, spectre = true): boolean {
  if (audio.isNative) return natPull(a, spectre);
  const g = analyseursGraphe();
  if (!g) return false;
  horlogeLue = g.gauche.context.currentTime;
  const t = allouer(a);
  if (spectre) g.mixte.getFloatFrequencyData(t.freq);
  g.gauche.getFloatTimeDomainData(t.tdL);
  g.droite.getFloatTimeDomainData(t.tdR);
  reparerMono(t.tdL, t.tdR);
  return true;
}

/** The sample rate of the frames: the engine's with the engine, the audio context's, else 44,100 Hz. */
export function srate(): number {
  if (audio.isNative) return NAT.sr;
  return analyseursGraphe()?.freq ?? 44100;
}

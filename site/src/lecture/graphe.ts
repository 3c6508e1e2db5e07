// The web view element's audio graph, made once when the element first plays:
// the analysers the visualisations read, the volume's gain node, and the
// listening chain of the browser path (normalisation gain, user gain, the
// 2 × 2 mode matrix, crossfeed) between the volume and the output.

import { matriceMode, gainUtilisateur, type ReglagesEcoutePage } from './commun/ecoute.ts';
import { audio } from './lecteur.ts';

interface Graphe {
  ctx: AudioContext;
  analyseur: AnalyserNode;
  gauche: AnalyserNode;
  droite: AnalyserNode;
  gain: GainNode;
  norm: GainNode;
  utilisateur: GainNode;
  /** L→L, R→L, L→R, R→R. */
  matrice: [GainNode, GainNode, GainNode, GainNode];
  /** Direct gains of the left and right outputs, and the cross branches' gains. */
  directG: GainNode;
  directD: GainNode;
  croiseG: GainNode;
  croiseD: GainNode;
  /** The end of the chain (page-side recording taps it). */
  fin: AudioNode;
}

let G: Graphe | null = null;
/** A graph was tried and could not be made: the page plays without one. */
let rate = false;
/** Called when the context leaves the running state (the journal and the status line). */
let surInterruption: ((etat: string) => void) | null = null;
/** The listening settings to apply when the graph is built. */
let reglagesInitiaux: (() => ReglagesEcoutePage) | null = null;

export function definirSuiviGraphe(interruption: (etat: string) => void, reglages: () => ReglagesEcoutePage): void {
  surInterruption = interruption;
  reglagesInitiaux = reglages;
}

/** The volume's gain node, null without a graph. */
export const gainGraphe = (): GainNode | null => G?.gain ?? null;
/** The browser path's analysers (mixed, left, right) and its context's rate; null until the element first played. */
export const analyseursGraphe = (): { mixte: AnalyserNode; gauche: AnalyserNode; droite: AnalyserNode; freq: number } | null =>
  G ? { mixte: G.analyseur, gauche: G.gauche, droite: G.droite, freq: G.ctx.sampleRate } : null;
/** The end of the browser path's listening chain and its context, null until the element first played. */
export const finGraphe = (): { ctx: AudioContext; fin: AudioNode } | null => (G ? { ctx: G.ctx, fin: G.fin } : null);
/** The audio context's state, or "—" without one. */
export const etatContexte = (): string => G?.ctx.state ?? '—';

/** The element that plays when the engine does not (null with the native engine in place). */
function element(): HTMLAudioElement | null {
  if (audio.isNative) return null;
  if (audio.html) return audio.html;
  return audio instanceof HTMLAudioElement ? audio : null;
}

/** The one-pole low-pass of the cross branches, or a biquad where the filter cannot be made. */
function passeBas(ctx: AudioContext): AudioNode {
  const a = Math.exp((-2 * Math.PI * 700) / ctx.sampleRate);
  try {
    return ctx.createIIRFilter([1 - a], [1, -a]);
  } catch {
    const b = ctx.createBiquadFilter();
    b.type = 'lowpass';
    b.frequency.value = 700;
    b.Q.value = 0.5;
    return b;
  }
}

/** Makes the graph once for the element; a failure leaves the page without one. A suspended context is resumed. */
export function ensureCtx(): void {
  if (G) {
    if (G.ctx.state === 'suspended') void G.ctx.resume().catch(() => {});
    return;
  }
  const el = element();
  if (rate || !el || typeof AudioContext === 'undefined') return;
  try {
    const ctx = new AudioContext();
    const source = ctx.createMediaElementSource(el);
    const analyseur = ctx.createAnalyser();
    analyseur.fftSize = 8192;
    analyseur.smoothingTimeConstant = 0.55;
    const separe = ctx.createChannelSplitter(2);
    const gauche = ctx.createAnalyser();
    const droite = ctx.createAnalyser();
    gauche.fftSize = droite.fftSize = 8192;
    const gain = ctx.createGain();
    source.connect(analyseur);
    source.connect(separe);
    separe.connect(gauche, 0);
    separe.connect(droite, 1);
    source.connect(gain);

    const norm = ctx.createGain();
    norm.channelCount = 2;
    norm.channelCountMode = 'explicit';
    norm.channelInterpretation = 'speakers';
    const utilisateur = ctx.createGain();
    gain.connect(norm);
    norm.connect(utilisateur);
    const entree = ctx.createChannelSplitter(2);
    utilisateur.connect(entree);
    const matrice = [ctx.createGain(), ctx.createGain(), ctx.createGain(), ctx.createGain()] as Graphe['matrice'];
    const sommeG = ctx.createGain();
    const sommeD = ctx.createGain();
    entree.connect(matrice[0], 0);
    entree.connect(matrice[1], 1);
    entree.connect(matrice[2], 0);
    entree.connect(matrice[3], 1);
    matrice[0].connect(sommeG);
    matrice[1].connect(sommeG);
    matrice[2].connect(sommeD);
    matrice[3].connect(sommeD);
    const directG = ctx.createGain();
    const directD = ctx.createGain();
    const croiseG = ctx.createGain();
    const croiseD = ctx.createGain();
    const retard = Math.max(1, Math.round(0.0003 * ctx.sampleRate)) / ctx.sampleRate;
    const retardG = ctx.createDelay(0.01);
    const retardD = ctx.createDelay(0.01);
    retardG.delayTime.value = retardD.delayTime.value = retard;
    const sortie = ctx.createChannelMerger(2);
    sommeG.connect(directG).connect(sortie, 0, 0);
    sommeD.connect(directD).connect(sortie, 0, 1);
    // The delayed left feeds the right output, the delayed right the left.
    sommeG.connect(retardG).connect(passeBas(ctx)).connect(croiseG).connect(sortie, 0, 1);
    sommeD.connect(retardD).connect(passeBas(ctx)).connect(croiseD).connect(sortie, 0, 0);
    sortie.connect(ctx.destination);
    G = { ctx, analyseur, gauche, droite, gain, norm, utilisateur, matrice, directG, directD, croiseG, croiseD, fin: sortie };
    if (reglagesInitiaux) reglerGraphe(reglagesInitiaux(), true);
    ctx.addEventListener('statechange', () => {
      if (ctx.state !== 'running' && (ctx.state as string) !== 'closed') surInterruption?.(ctx.state);
    });
  } catch {
    rate = true;
    G = null;
  }
}

/** Resumes a suspended context (recovery); nothing without a graph. */
export function reprendreContexte(): void {
  if (G && G.ctx.state !== 'running' && (G.ctx.state as string) !== 'closed') void G.ctx.resume().catch(() => {});
}

/** Sets the listening settings: a 3 ms glide, at once when `deSuite`. */
export function reglerGraphe(r: ReglagesEcoutePage, deSuite = false): void {
  if (!G) return;
  const t = G.ctx.currentTime;
  const poser = (p: AudioParam, v: number): void => {
    if (deSuite) {
      p.cancelScheduledValues(t);
      p.value = v;
    } else p.setTargetAtTime(v, t, 0.003);
  };
  const m = matriceMode(r.mode);
  G.matrice.forEach((n, i) => poser(n.gain, m[i]!));
  poser(G.utilisateur.gain, gainUtilisateur(r.gain, r.attenuation));
  const cf = r.crossfeed && r.mode === 'stereo';
  poser(G.directG.gain, cf ? 0.7 : 1);
  poser(G.directD.gain, cf ? 0.7 : 1);
  poser(G.croiseG.gain, cf ? 0.3 : 0);
  poser(G.croiseD.gain, cf ? 0.3 : 0);
}

/** The browser path's normalisation gain, dB: a linear ramp over `rampe` s, or at once. */
export function gainNormGraphe(db: number, rampe: number): void {
  if (!G) return;
  const p = G.norm.gain;
  const v = 10 ** (db / 20);
  const t = G.ctx.currentTime;
  p.cancelScheduledValues(t);
  if (rampe > 0) {
    p.setValueAtTime(p.value, t);
    p.linearRampToValueAtTime(v, t + rampe);
  } else p.value = v;
}

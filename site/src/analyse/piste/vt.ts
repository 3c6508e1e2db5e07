// The whole-track analysis of the loaded track on the page: its worker, its sound sources, the
// result that covers the played instant, and the BPM in the track information line.

import { rec as recDe, type Fichier } from '../../bibliotheque/index.ts';
import { ajouterTextes, appel, demarrerTravailleur, NATIVE, NF, TR, type Travailleur } from '../../cadre/index.ts';
import { audio, busLecture, lecture, repeindreInfosPiste, surInfosPiste } from '../../lecture/index.ts';
import { lnCadence } from '../commun/cadence.ts';
import { LN, lnNotes } from '../commun/ordonnance.ts';
import { VT_HOTE, vtPassageStereo, vtSondeCadence } from '../sources.ts';
import { brancherHarmonie } from '../harmonie/page.ts';
import { SG, sgEnPlace, sgLance } from '../batterie/sg.ts';
import { memoCoups } from './commun/coups.ts';
import { lnDebut, lnDemarrer, lnEntier, lnLong } from '../lecteur_notes.ts';
import type { ResultatPiste } from './commun/analyse.ts';
import { traiterPiste, type ProtocolePiste } from './commun/protocole.ts';
import { creerSuivi, TAUX, type HotePiste, type Ouvrier, type Son } from './commun/suivi.ts';
import { bpmAffichage, vtCouvreR, vtFusion, fusionPerimee, type Fusion, type NotesLues } from './commun/temps.ts';
import FabriquePiste from './piste.travailleur.ts?worker&inline';
import { TEXTES_PISTE } from './textes.ts';

/** The analysis's texts, before any area builds a text. */
export function textesPiste(): void {
  ajouterTextes(TEXTES_PISTE);
}

/** The engine's play position already follows the sound. */
export const VT_LEAD = 0;

function sonDe(b: AudioBuffer): Son {
  const ch: Float32Array[] = [];
  for (let c = 0; c < Math.min(2, b.numberOfChannels); c++) ch.push(b.getChannelData(c));
  if (b.sampleRate === TAUX) return { ch };
  // Another rate (a decoder that kept the file's own): brought to 22,050 Hz.
  return { ch: ch.map((c) => lnCadence(c, b.sampleRate, 0, 0, Math.floor((c.length * TAUX) / b.sampleRate))) };
}

/** The page's worker as the follower's worker; the analysis runs in place when the page starts none. */
function ouvrier(): Ouvrier {
  const t: Travailleur<ProtocolePiste> | null = demarrerTravailleur<ProtocolePiste>(FabriquePiste);
  if (t) {
    // Warmed at once: the start decode takes a few tenths of a second meanwhile.
    t.demander('chauffer', {}).catch(() => {});
    return { analyser: (d, transferer) => t.demander('analyser', d, { transferer }), arreter: () => t.arreter() };
  }
  let arrete = false;
  return {
    analyser: (d) =>
      new Promise((ok, ko) =>
        setTimeout(() => {
          if (arrete) return ko(new Error('arrêté'));
          try {
            ok(traiterPiste(d));
          } catch (e) {
            ko(e);
          }
        }, 0),
      ),
    arreter: () => {
      arrete = true;
    },
  };
}

/** The back end's source rate of each long file, probed once. */
const cadences = new Map<string, number | null>();

const HOTE: HotePiste<Fichier> = {
  maintenant: () => performance.now(),
  position: () => audio.currentTime + VT_LEAD,
  duree: (f) =>
    typeof f.duration === 'number' && f.duration > 0 ? f.duration : Number.isFinite(audio.duration) && lecture.current === f ? audio.duration : null,
  debut: async (f) => {
    const b = await VT_HOTE.debut(f);
    return b ? sonDe(b) : null;
  },
  decode: async (f, vivant) => {
    const son = sonDe(await VT_HOTE.decode(f, vivant));
    // The drum-hit and bass analysis reads the same whole sound.
    if (vivant() && lecture.current === f) sgLance(f, son.ch);
    return son;
  },
  // The note reader reads the start and the whole file decoded here; its worker hands the
  // whole file's copy back for this analysis.
  notes: {
    demarrer: lnDemarrer,
    debut: (f, son) => lnDebut(f, son.ch, TAUX),
    entier: async (f, son) => {
      const ch = await lnEntier(f, son.ch, TAUX);
      return ch ? { ch } : null;
    },
    long: lnLong,
  },
  // The drum-hit analysis of a track whose own analysis is cached, when it has no result of it.
  encore: (f) => lecture.current === f && !SG.cache.has(f) && !(SG.rec === f && SG.st !== 0),
  passage: async (f, i, m, vivant) => {
    if (!NATIVE || !f.path) return null;
    if (!cadences.has(f.path)) cadences.set(f.path, await vtSondeCadence(f.path));
    const fs = cadences.get(f.path) ?? null;
    if (!fs) return null;
    if (fs === TAUX) {
      const s = await vtPassageStereo(f.path, fs, i, m, vivant);
      return s ? { ch: [s.g, s.d] } : null;
    }
    // The source frames around the passage, resampled to 22,050 Hz.
    const bord = 64;
    const i0 = Math.max(0, Math.floor((i * fs) / TAUX) - bord);
    const n = Math.ceil((m * fs) / TAUX) + 2 * bord;
    const s = await vtPassageStereo(f.path, fs, i0, n, vivant);
    if (!s) return null;
    return { ch: [lnCadence(s.g, fs, i0, i, m), lnCadence(s.d, fs, i0, i, m)] };
  },
  ouvrier,
};

const SUIVI = creerSuivi<Fichier>(HOTE);

/** The page's analysis state (`VT`) and the partial results of the loaded track (`VTF`). */
export const VT = SUIVI.VT;
export const VTF = SUIVI.VTF;

/** Starts the analysis of a track (a new token; a cached final result is put in place at once). */
export function vtLance(f: Fichier): void {
  SUIVI.vtLance(f);
}

/** The result in place covers t for the loaded track (the choice is made again at the play time first). */
export function vtCouvre(t: number): boolean {
  return SUIVI.vtCouvre(t, lecture.current);
}

/** The analysis of the loaded track when it covers t, else null; starts it when it is not for this track. */
export function vtResultat(t: number): ResultatPiste | null {
  const f = lecture.current;
  if (!f) return null;
  if (VT.rec !== f) vtLance(f);
  return vtCouvre(t) ? VT.r : null;
}

export { vtCouvreR };

const coupsDe = memoCoups();

/** What the module layer reads: the analysis covering an instant, the loaded track, and the drum hits of its analyses. */
export const SOURCE_PISTE = {
  resultat: vtResultat,
  rec: (): object | null => lecture.current,
  coups: (t: number): Float32Array | null => (vtCouvre(t) ? coupsDe(vtEnPlace(), sgEnPlace()) : null),
};

/** The note reader's notes of the loaded track, as the merge reads them. */
function lecteurNotes(): NotesLues | null {
  const f = lecture.current;
  if (!f || LN.rec !== f || VT.rec !== f) return null;
  return { notes: lnNotes(), fait: LN.fait, trames: VTF.durTot * 86.1328125, long: LN.long, tok: LN.tok };
}

const fusions = new WeakMap<ResultatPiste, Fusion | null>();

/** The events merged with the note reader's notes for the Vitrail; the analysis's own without them. */
export function vtFusionEv(r: ResultatPiste, tSon: number): Pick<Fusion, 'ev' | 'en' | 'eo' | 'ec'> {
  const L = lecteurNotes();
  if (!L) return r;
  let f = fusions.get(r) ?? null;
  if (fusionPerimee(f, L, tSon)) {
    f = vtFusion(r, L);
    fusions.set(r, f);
  }
  return f ?? r;
}

// The BPM in the track information line.

const BPM = { rec: null as Fichier | null, final: null as ResultatPiste | null, tag: null as number | null, texte: '', ouvertA: 0, lance: false };
const tagsDemandes = new Map<Fichier, number | null | 'attente'>();

/** The BPM written in the file's tags, read once per record; null while unknown or absent. */
function tagBpm(f: Fichier): number | null {
  const r = recDe(f);
  if (r.tagsLus) return r.tags?.bpm ?? null;
  const t = tagsDemandes.get(f);
  if (t !== undefined) return t === 'attente' ? null : t;
  if (!NATIVE || !f.path) return null;
  tagsDemandes.set(f, 'attente');
  appel('metadonnees', { chemins: [f.path] })
    .then((fiches) => {
      const x = (Array.isArray(fiches) ? fiches[0] : null) as { bpm?: unknown } | null;
      tagsDemandes.set(f, x && typeof x.bpm === 'number' && x.bpm > 0 ? Math.round(x.bpm * 10) / 10 : null);
    })
    .catch(() => tagsDemandes.set(f, null));
  return null;
}

function dessinerBpm(info: HTMLElement): void {
  const f = lecture.current;
  const final = f && VT.rec === f && VT.r?.fin === 1 ? VT.r : null;
  const a = f ? bpmAffichage(tagBpm(f), final) : null;
  let s = info.querySelector<HTMLElement>(':scope > .trk-bpm');
  if (!a) {
    s?.remove();
    return;
  }
  if (!s) {
    s = document.createElement('span');
    s.className = 'trk-bpm';
    info.prepend(s);
  }
  const texte = `${NF.nf1.format(a.bpm)} BPM · `;
  if (s.textContent !== texte) s.textContent = texte;
  s.title = TR(a.ecrit ? 'vt.bpm.ecrit' : 'vt.bpm.detecte');
}

function verifierBpm(): void {
  const f = lecture.current;
  if (f !== BPM.rec) {
    BPM.rec = f;
    BPM.ouvertA = performance.now();
    BPM.lance = false;
  }
  if (f && !BPM.lance && VT.rec !== f && performance.now() - BPM.ouvertA >= 1500) {
    BPM.lance = true;
    vtLance(f);
  }
  const final = f && VT.rec === f && VT.r?.fin === 1 ? VT.r : null;
  const tag = f ? tagBpm(f) : null;
  const texte = `${f?.id ?? ''}|${final ? 1 : 0}|${tag ?? ''}`;
  if (texte === BPM.texte && final === BPM.final) return;
  BPM.texte = texte;
  BPM.final = final;
  BPM.tag = tag;
  repeindreInfosPiste();
}

let installe = false;

/** MIDI 28..96 of the semitone picture's notes around t (±0.05 s), as weights 0.5 √(brightness ÷ 255). */
function imageNotes(r: ResultatPiste, t: number): Float32Array | null {
  const n = r.sgN.length / 72;
  if (!(n > 0) || !(r.sgFps > 0)) return null;
  const c = Math.round(t * r.sgFps);
  const d = Math.round(0.05 * r.sgFps);
  if (c + d < 0 || c - d >= n) return null;
  const w = new Float32Array(69);
  for (let i = Math.max(0, c - d); i <= Math.min(n - 1, c + d); i++) {
    for (let m = 0; m < 69; m++) {
      const v = r.sgN[i * 72 + m]!;
      if (v > 0) w[m] = Math.max(w[m]!, 0.5 * Math.sqrt(v / 255));
    }
  }
  return w;
}

/** The BPM check every 0.7 s, and the track information's refresh redrawing it. */
export function installerPiste(): void {
  if (installe) return;
  installe = true;
  surInfosPiste((info) => dessinerBpm(info));
  // Each track's analyses start together: this one decodes the sound the others read.
  busLecture.sur('nouveauFichier', (f) => {
    if (VT.rec !== f) vtLance(f);
  });
  if (lecture.current && VT.rec !== lecture.current) vtLance(lecture.current);
  setInterval(verifierBpm, 700);
  // The per-frame harmony starts this analysis for the track it follows, and reads its
  // note picture once the whole track is analysed.
  brancherHarmonie({
    lancer: (id) => {
      const f = lecture.current;
      if (f?.id === id && VT.rec !== f) vtLance(f);
    },
    image: (id, t) => {
      const f = lecture.current;
      const r = f?.id === id && VT.rec === f && VT.r?.fin === 1 ? VT.r : null;
      return r ? imageNotes(r, t) : null;
    },
  });
  // What the window tests read of the analysis of the loaded track.
  (globalThis as { __ulmaPiste?: unknown }).__ulmaPiste = {
    etat: () => {
      const r = vtEnPlace();
      return { nom: VT.rec?.name ?? null, st: VT.st, fin: r?.fin ?? null, bpmA: r?.bpmA ?? null, bpmC: r?.bpmC ?? null, dur: r?.dur ?? null };
    },
  };
}

/** The analysis's result in place, for tests and the module layer. */
export const vtEnPlace = (): ResultatPiste | null => (lecture.current && VT.rec === lecture.current ? VT.r : null);

export type { NotesLues };

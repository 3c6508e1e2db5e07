// The order executor: every text of the mailbox (remote control, global shortcuts,
// MIDI, open and drop requests, the end of a drag out) is carried out here with the
// same functions the keys and buttons use.

import { estAudio } from '../cadre/commun/index.ts';
import { $, busCadre, cfg, appel, SG, status, toggleStage, TR } from '../cadre/index.ts';
import {
  bib,
  finirGlisser,
  touchesGlisser,
  jouer,
  ntCoeurDistant,
  ntNoteDistante,
  ouvrirDossier,
  ouvrirFichiers,
  type Ouverture,
} from '../bibliotheque/index.ts';
import { enregistrementDistant, lbAB, lbABEffacer, lbJouer, lbRepPoser, lbRepSaut, leBasculer } from '../extraction/index.ts';
import { choisirVue, cycleViz } from '../visualisations/index.ts';
import {
  audio,
  basculerMuet,
  dur,
  goNext,
  goPrev,
  laBascule,
  laChoisirMode,
  laModeSuivant,
  lhAdopter,
  lecture,
  minuterieLue,
  pasDe,
  regionAB,
  reglagesEcoute,
  seek,
  setBande,
  setSommeil,
  setVol,
  SOMMEIL_PAS,
  step,
  stop,
  toggle,
  toggleAuto,
  toggleKeepPos,
  toggleLoop,
  toggleShuffle,
  volumeLu,
  type PasSommeil,
} from '../lecture/index.ts';
import { bascule, decouperEtendu, nombreOrdre, pasVolume, separerSoundFonts, suivantDans } from './commun/ordres.ts';

/** Handles the shortcut and MIDI orders ("ecoute/-20", "volume/=", "midi/appris:"…); true when taken. */
let ordreRaccourcis: (texte: string) => boolean = () => false;

export function brancherOrdresRaccourcis(f: (texte: string) => boolean): void {
  ordreRaccourcis = f;
}

const nomDe = (c: string): string => c.slice(c.lastIndexOf('/') + 1) || c;

/** The volume slider's value, 0 to 1. */
function volume(v: number): void {
  setVol(Math.min(1, Math.max(0, v)));
}

const estSommeil = (v: string | undefined): v is PasSommeil => (SOMMEIL_PAS as readonly (string | undefined)[]).includes(v);

/** Seeks by d seconds, only with a track. */
export function deplacer(d: number): void {
  if (!lecture.current) return;
  seek(audio.currentTime + d);
}

/** Hands an order to the area that owns its feature; false when none took it. */
function confier(nom: string, a?: string, b?: string): boolean {
  const r = { nom, a, b, pris: false };
  busCadre.emettre('ordreDistant', r);
  return r.pris;
}

function basculer(valeur: string | undefined, actuel: boolean, faire: () => void): void {
  if (bascule(valeur, actuel) !== null) faire();
}

/** The extended orders ("t:" and the rest). */
export function teleEtendu(texte: string): void {
  const { nom, a, b } = decouperEtendu(texte);
  switch (nom) {
    case 'muet':
      return basculer(a, volumeLu.muted, basculerMuet);
    case 'boucle':
      return basculer(a, lecture.loop, toggleLoop);
    case 'aleatoire':
      return basculer(a, cfg.shuffle === true, toggleShuffle);
    case 'enchainer':
      return basculer(a, cfg.autoNext === true, toggleAuto);
    case 'garder':
      return basculer(a, cfg.keepPos === true, toggleKeepPos);
    case 'attenuation':
      return basculer(a, reglagesEcoute().attenuation, () => laBascule('ecAtt'));
    case 'crossfeed':
      return basculer(a, reglagesEcoute().crossfeed, () => laBascule('ecCf'));
    case 'normaliser':
      return basculer(a, cfg['norm'] === true, () => laBascule('norm'));
    case 'ecoute/suivant':
    case 'ecoute/precedent':
      return laModeSuivant(nom === 'ecoute/suivant' ? 1 : -1);
    case 'ecoute':
      return laChoisirMode(a);
    case 'avancer':
    case 'reculer':
      return deplacer((nom === 'avancer' ? 1 : -1) * nombreOrdre(a, 5));
    case 'debut':
      if (lecture.current) seek(regionAB()?.a ?? 0);
      return;
    case 'aller': {
      const d = dur();
      if (!lecture.current || !(d > 0)) return;
      seek((Math.min(100, Math.max(0, nombreOrdre(a, 0))) / 100) * d);
      return;
    }
    case 'volume':
      volume(nombreOrdre(a, cfg.volume * 100) / 100);
      return;
    case 'vitesse/haut':
    case 'vitesse/bas':
      return setBande(minuterieLue.bande + (nom === 'vitesse/haut' ? 1 : -1));
    case 'vitesse/fin-haut':
    case 'vitesse/fin-bas':
      return setBande(minuterieLue.bande + (nom === 'vitesse/fin-haut' ? 0.1 : -0.1));
    case 'vitesse/normale':
      return setBande(0);
    case 'vitesse':
      return setBande(nombreOrdre(a, minuterieLue.bande * 100) / 100);
    case 'sommeil':
      if (estSommeil(a)) setSommeil(a);
      return;
    case 'sommeil/suivant':
      return setSommeil(suivantDans(pasDe(minuterieLue.sommeil), SOMMEIL_PAS));
    case 'liste/suivant':
    case 'liste/precedent':
      step(nom === 'liste/suivant' ? 1 : -1);
      if (cfg.singleClick !== false) jouerChoisi();
      return;
    case 'jouer':
      jouerChoisi();
      return;
    case 'scene':
    case 'scene/fenetre': {
      // On in a window for "scene/fenetre", full screen for "scene"; off either way.
      const voulu = bascule(a, SG.stage);
      if (voulu !== null) toggleStage(voulu, nom === 'scene/fenetre');
      return;
    }
    case 'enregistrer':
      return basculer(a, enregistrementDistant().enregistrement, leBasculer);
    case 'coeur':
      return ntCoeurDistant(a);
    case 'note':
      return ntNoteDistante(nombreOrdre(a, 0));
    case 'note/suivante':
      return ntNoteDistante(null);
    case 'viz':
      if (a) choisirVue(a);
      return;
    case 'viz/suivante':
    case 'viz/precedente':
      return cycleViz(nom === 'viz/suivante' ? 1 : -1);
    case 'repere':
      return lbRepPoser();
    case 'repere/suivant':
    case 'repere/precedent':
      lbRepSaut(nom === 'repere/suivant' ? 1 : -1);
      return;
    case 'tranche': {
      const k = nombreOrdre(a, 0);
      if (Number.isInteger(k) && k >= 1) lbJouer(k - 1, b === '1');
      return;
    }
    case 'ab':
      return lbAB();
    case 'ab/effacer':
      return lbABEffacer();
    default:
      confier(nom, a, b);
  }
}

function jouerChoisi(): void {
  const f = bib.selId ? bib.files.get(bib.selId) : undefined;
  if (f) jouer(f);
}

/** A drop handed over by the shell: "entre", "sort", or the JSON list of the dropped paths. */
export async function depotNatif(arg: string): Promise<void> {
  const voile = $('#drop');
  if (arg === 'entre') {
    if (voile && !bib.dragOut) voile.hidden = false;
    return;
  }
  if (arg === 'sort') {
    if (voile) voile.hidden = true;
    return;
  }
  if (voile) voile.hidden = true;
  let chemins: string[];
  try {
    const l: unknown = JSON.parse(arg);
    chemins = Array.isArray(l) ? l.filter((c): c is string => typeof c === 'string' && c !== '') : [];
  } catch {
    return;
  }
  // A SoundFont dropped on the window becomes the bank of the MIDI files; the rest opens as usual.
  const { soundfont, autres } = separerSoundFonts(chemins);
  if (soundfont !== null) lhAdopter(soundfont);
  chemins = autres;
  if (chemins.length === 0) return;
  // The files this window is dragging out, dropped back on it: nothing to open.
  const memes = chemins.length === bib.dragChemins.length && chemins.every((c, i) => c === bib.dragChemins[i]);
  if (memes && performance.now() - bib.dragOutAt < 120_000) return;
  for (const c of chemins) {
    try {
      await appel('lister', { chemin: c });
    } catch {
      continue;
    }
    if (await ouvrirDossier(c)) status(TR('st.opened', { name: nomDe(c) }), true);
    return;
  }
  if (!chemins.some(estAudio)) {
    status(TR('st.dropNoAudio'), true);
    return;
  }
  await ouvrirFichiers(chemins);
}

/**
 * An open request (the launch's files, or a later launch's): its audio files' folder opens,
 * the first file is selected and plays, the others of that folder join the selection; a
 * folder alone opens. False when nothing opened (no audio file and no folder, or a
 * folder given beside files that are not audio).
 */
export async function ouvrirDemande(o: Ouverture): Promise<boolean> {
  if (o.fichiers.some(estAudio)) return ouvrirFichiers(o.fichiers);
  const nonAudio = o.fichiers[0];
  if (nonAudio !== undefined) {
    // Said once start-up's own messages are out.
    setTimeout(() => status(TR('st.notAudio', { name: nomDe(nonAudio) }), true), 300);
    return false;
  }
  if (!o.dossier || !(await ouvrirDossier(o.dossier))) return false;
  status(TR('st.opened', { name: nomDe(o.dossier) }), true);
  return true;
}

function lireOuverture(texte: string): Ouverture | null {
  try {
    const r = JSON.parse(texte) as { fichiers?: unknown; dossier?: unknown };
    return {
      fichiers: Array.isArray(r?.fichiers) ? r.fichiers.filter((f): f is string => typeof f === 'string') : [],
      dossier: typeof r?.dossier === 'string' && r.dossier !== '' ? r.dossier : null,
    };
  } catch {
    return null;
  }
}

/** The dispatcher of one mailbox text; an unknown text is ignored. */
export function telecommande(texte: string): void {
  if (texte === 'glisser:fin' || texte === 'glisser:fin:ici') return finirGlisser(texte === 'glisser:fin:ici');
  if (texte.startsWith('glisser:touches:')) return touchesGlisser(Number(texte.slice(16)));
  if (texte.startsWith('t:')) return teleEtendu(texte.slice(2));
  if (ordreRaccourcis(texte)) return;
  switch (texte) {
    case 'lecture':
      if (!lecture.current || audio.paused) toggle();
      return;
    case 'pause':
      if (lecture.current && !audio.paused) toggle();
      return;
    case 'basculer':
      return toggle();
    case 'stop':
      return stop();
    case 'precedent':
      return goPrev();
    case 'suivant':
      return goNext(false);
    case 'avancer':
    case 'reculer':
      return deplacer(texte === 'avancer' ? 5 : -5);
    case 'ecoute/-20':
      return laBascule('ecAtt');
    case 'ecoute/mode':
      return laModeSuivant(1);
  }
  if (texte === 'apparence:sombre' || texte === 'apparence:clair') {
    busCadre.emettre('apparenceBureau', texte === 'apparence:sombre');
    return;
  }
  if (texte.startsWith('depot:')) {
    void depotNatif(texte.slice(6));
    return;
  }
  if (texte.startsWith('ouvrir:')) {
    const o = lireOuverture(texte.slice(7));
    if (o) void ouvrirDemande(o);
    return;
  }
  const v = /^volume\/(haut|bas)(?::(.*))?$/.exec(texte);
  if (v) {
    const pas = pasVolume(v[2]) / 100;
    volume(cfg.volume + (v[1] === 'haut' ? pas : -pas));
  }
}

// The resume record kept by the back end: the current track and its position,
// written as playback moves, read back once at start-up.

import { bib, busBibliotheque, remplacerReprise, repriseOuverte, select, urlOf, type Fichier } from '../bibliotheque/index.ts';
import { normPath } from '../cadre/commun/index.ts';
import { appel, NATIVE } from '../cadre/index.ts';
import { etatReprise, lireReprise, positionReprise, type EtatReprise } from './commun/reprise.ts';
import { poserCourant, ST } from './etat.ts';
import { audio } from './lecteur.ts';

let pret = false;
/** A write failed once: the back end keeps no record (an older one), nothing more is sent. */
let arrete = false;
let dernier = '';
let minuteur: ReturnType<typeof setTimeout> | null = null;

/** The record of the current track, or null without a track that has a path. */
export function rpEtat(): EtatReprise | null {
  const chemin = ST.current?.path || audio.chemin || '';
  return etatReprise(chemin, audio.currentTime, audio.duration, audio.ended);
}

/** Writes the record now unless it is the last one written (inside the program, once start-up has settled). */
export function rpEcrire(): void {
  if (minuteur !== null) {
    clearTimeout(minuteur);
    minuteur = null;
  }
  if (!NATIVE || arrete || !(pret || repriseOuverte())) return;
  const e = rpEtat();
  if (!e) return;
  const texte = JSON.stringify(e);
  if (texte === dernier) return;
  dernier = texte;
  appel('reprise_ecrire', { etat: texte }).catch(() => {
    arrete = true;
  });
}

/** A write in 400 ms, unless one is already due. */
export function rpBientot(): void {
  if (minuteur !== null) return;
  minuteur = setTimeout(rpEcrire, 400);
}

/** Start-up has settled what is open: writes may begin. */
export function rpPret(): void {
  pret = true;
}

/** Loads a record without playing: the playback controller's load, else the player alone. */
function charger(f: Fichier): void {
  busBibliotheque.emettre('fichierDemande', { fichier: f, jouer: false });
  const u = urlOf(f);
  if (ST.current === f || !u || audio.getAttribute('src') === u) return;
  poserCourant(f);
  audio.src = u;
}

/** Applies a record read back: its file, when the list shows it, is loaded paused at its time. */
async function appliquer(texte: string | null): Promise<void> {
  const r = lireReprise(texte);
  const f = r ? bib.view.find((x) => x.path !== '' && normPath(x.path) === normPath(r.chemin)) : undefined;
  if (r && f) {
    select(f.id);
    charger(f);
    const placer = (): void => {
      const p = positionReprise(r.t, audio.duration);
      if (p !== null) audio.currentTime = p;
    };
    const lecteur = audio;
    if (lecteur.readyState >= 1 && Number.isFinite(lecteur.duration)) placer();
    else {
      const une = (): void => {
        lecteur.removeEventListener('loadedmetadata', une);
        if (audio === lecteur && ST.current === f) placer();
      };
      lecteur.addEventListener('loadedmetadata', une);
    }
  }
  rpPret();
}

/** Reads the record and applies it (start-up, unless a launch request is being opened). */
export async function rpReprendre(): Promise<void> {
  let texte: unknown;
  try {
    texte = await appel('reprise_lire');
  } catch {
    texte = null;
  }
  await appliquer(typeof texte === 'string' ? texte : null);
}

/** Hooks the writes to the player's events; called once the player is in place. */
export function installerReprise(): void {
  remplacerReprise(appliquer);
  for (const t of ['pause', 'seeked', 'loadedmetadata', 'enchaine', 'ended']) audio.addEventListener(t, rpBientot);
  setInterval(() => {
    if (!audio.paused) rpEcrire();
  }, 10000);
  addEventListener('pagehide', rpEcrire);
}

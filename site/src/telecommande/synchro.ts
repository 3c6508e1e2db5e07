// The page's side of the remote control: its state reported with `telecommande_sync`
// every 150 ms (while nothing plays, only when it changed; at once on play, pause and a
// change of track), the mailbox long-polled at all times, and the track's name in the
// window title.

import { appel, busCadre, cfg, commandeAbsente, SG } from '../cadre/index.ts';
import { bib, ntEtatDistant, rec } from '../bibliotheque/index.ts';
import { enregistrementDistant, etatLbDistant } from '../extraction/index.ts';
import { etatVizDistant } from '../visualisations/index.ts';
import {
  audio,
  busLecture,
  dur,
  lecture,
  minuterieLue,
  pasDe,
  reglagesEcoute,
  surNouveauLecteur,
  surPasBoucle,
  volumeLu,
  type Lecteur,
} from '../lecture/index.ts';
import { apresRapport, rapportDu, SECOURS_MS, type CadenceRapports } from './commun/cadence.ts';
import { nomAffiche, titreDe, titreFenetre, uneDecimale } from './commun/ordres.ts';
import { telecommande } from './executeur.ts';

const PERIODE_MS = 150;
const ATTENTE_MS = 25_000;
/** This load's name for the long poll: the back end releases the wait a reloaded page left behind. */
const PAGE = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;

const nomFichier = (c: string): string => c.slice(c.lastIndexOf('/') + 1);

/** The remote state as the server answers it on "etat": the basic fields, then the version-2 ones. */
export function etatDistant(): Record<string, unknown> {
  const f = lecture.current;
  const t = f ? rec(f).tags : null;
  const chemin = f?.path ?? '';
  const dossier = chemin ? nomFichier(chemin.slice(0, chemin.lastIndexOf('/'))) : '';
  const e: Record<string, unknown> = {
    pret: true,
    lecture: f !== null && !audio.paused,
    titre: f ? titreDe(t?.titre, f.name) : '',
    artiste: t?.artiste ?? '',
    fichier: f?.name ?? '',
    chemin,
    dossier,
    position: f ? uneDecimale(audio.currentTime) : 0,
    duree: f ? uneDecimale(dur()) : 0,
    volume: Math.round(cfg.volume * 100),
    muet: volumeLu.muted,
    aleatoire: cfg.shuffle === true,
    enchainer: cfg.autoNext === true,
    boucle: lecture.loop,
  };
  try {
    Object.assign(e, etatPlus());
  } catch (err) {
    e['erreur'] = String(err instanceof Error ? err.message : err).slice(0, 200);
  }
  return e;
}

/** The version-2 fields: the defaults of what the page has, then what the owning areas write. */
function etatPlus(): Record<string, unknown> {
  const choisi = bib.selId ? bib.files.get(bib.selId) : undefined;
  const k = lecture.current ? bib.view.findIndex((x) => x.id === lecture.current!.id) : -1;
  const ec = reglagesEcoute();
  const champs: Record<string, unknown> = {
    v: 2,
    vitesse: Math.round(minuterieLue.bande * 100),
    vitesseDispo: !(audio.isNative && audio.sansVitesse === true),
    ...etatVizDistant(),
    scene: SG.stage,
    sceneFenetre: SG.stage && SG.sceneFenetre,
    ecoute: ec.mode,
    attenuation: ec.attenuation,
    normaliser: cfg['norm'] === true,
    crossfeed: ec.crossfeed,
    garder: cfg.keepPos === true,
    ...enregistrementDistant(),
    sommeil: pasDe(minuterieLue.sommeil),
    sommeilReste: sommeilReste(),
    ...ntEtatDistant(),
    ...etatLbDistant(),
    rang: k + 1,
    total: bib.view.length,
    choisi: choisi ? titreDe(rec(choisi).tags?.titre, choisi.name) : '',
  };
  busCadre.emettre('etatDistant', { champs });
  return champs;
}

function sommeilReste(): number {
  const s = minuterieLue.sommeil;
  return s && 'fin' in s ? Math.max(0, Math.round((s.fin - Date.now()) / 1000)) : 0;
}

let titreMis = '';

/** The window title follows the current track's name. */
export function majTitre(): void {
  const f = lecture.current;
  const t = f ? rec(f).tags : null;
  const titre = titreFenetre(f ? nomAffiche(t?.titre, t?.artiste, f.name) : null);
  if (titre === titreMis) return;
  titreMis = titre;
  appel('fenetre_titre', { titre }).catch(() => {});
}

declare global {
  /** Hook of the end-to-end tests: the mailbox texts the page received, oldest first (the last 200). */
  var __ulmaTelecommande: { recus: string[] } | undefined;
}
const RECUS_GARDES = 200;

let enCours = false;
let encore = false;

function executer(r: unknown): void {
  const textes = Array.isArray(r) ? r : typeof r === 'string' ? [r] : [];
  for (const t of textes) {
    if (typeof t !== 'string') continue;
    const journal = (globalThis.__ulmaTelecommande ??= { recus: [] }).recus;
    journal.push(t);
    if (journal.length > RECUS_GARDES) journal.shift();
    try {
      telecommande(t);
    } catch (e) {
      console.error(e);
    }
  }
}

/** The state last sent. */
let envoye = '';

/**
 * One state report; a report asked for while one runs runs once right after it. With
 * `siChange` (the reports while nothing plays) an unchanged state is not sent: the server
 * keeps the last one, and the long poll brings the mailbox.
 */
export async function teleSync(siChange = false): Promise<void> {
  if (enCours) {
    if (!siChange) encore = true;
    return;
  }
  enCours = true;
  try {
    majTitre();
    const etat = JSON.stringify(etatDistant());
    if (siChange && etat === envoye) return;
    envoye = etat;
    executer(await appel('telecommande_sync', { etat }));
  } catch {
    // an older back end: the long poll still delivers the mailbox
  } finally {
    enCours = false;
    if (encore) {
      encore = false;
      void teleSync();
    }
  }
}

/** The long poll, kept pending at all times; it ends at its first failure. */
async function attendreMessages(): Promise<void> {
  for (;;) {
    let r: unknown;
    try {
      r = await appel('telecommande_attendre', { ms: ATTENTE_MS, page: PAGE });
    } catch (e) {
      if (!commandeAbsente(e)) console.error(e);
      return;
    }
    executer(r);
    if (Array.isArray(r) && r.length > 0) void teleSync();
  }
}

/** The 150 ms reports: on the drawing loop's steps when one comes near their time, else by a timer. */
const cadence: CadenceRapports = { du: NaN };
let minuteur = 0;

/** The covering timer, `ms` from now (a report it finds due on no step). */
function armer(ms: number): void {
  window.clearTimeout(minuteur);
  minuteur = window.setTimeout(() => {
    minuteur = 0;
    rapporter(performance.now(), false);
  }, ms);
}

function rapporter(t: number, parPas: boolean): void {
  armer(apresRapport(cadence, t, PERIODE_MS, parPas));
  void teleSync();
}

function auPas(t: number): void {
  if (!Number.isNaN(cadence.du) && rapportDu(cadence, t)) rapporter(t, true);
}

/** While nothing plays: the state is built every period and sent only when it changed. */
let repos = 0;

/** While a track plays the reports ride on the drawing loop; otherwise the idle timer looks for changes. */
function suivreLecture(): void {
  const joue = lecture.current !== null && !audio.paused;
  if (joue && Number.isNaN(cadence.du)) {
    cadence.du = performance.now() + PERIODE_MS;
    armer(PERIODE_MS + SECOURS_MS);
    window.clearInterval(repos);
    repos = 0;
  }
  if (!joue && !Number.isNaN(cadence.du)) {
    window.clearTimeout(minuteur);
    minuteur = 0;
    cadence.du = NaN;
  }
  if (!joue && repos === 0) repos = window.setInterval(() => void teleSync(true), PERIODE_MS);
}

const EVENEMENTS = ['play', 'pause', 'ended', 'volumechange'] as const;
let branche: Lecteur | null = null;
const surEvenement = (): void => {
  suivreLecture();
  void teleSync();
};

function brancher(l: Lecteur): void {
  for (const t of EVENEMENTS) {
    branche?.removeEventListener(t, surEvenement);
    l.addEventListener(t, surEvenement);
  }
  branche = l;
}

/** Native build only: the first report starts the remote-control server. */
export function installerSynchro(): void {
  brancher(audio);
  surNouveauLecteur(brancher);
  surPasBoucle(auPas);
  busLecture.sur('nouveauFichier', () => void teleSync());
  busCadre.sur('langue', majTitre);
  suivreLecture();
  void teleSync();
  void attendreMessages();
}

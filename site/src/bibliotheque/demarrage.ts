// The start-up of the page: `init` runs once, after every area has set itself
// up; in the native build `nativeInit` asks the back end for the roots and
// opens the right folder.

import type { NomCommande, Ouverture, ParametresDe, ReponseDe } from '../cadre/commun/index.ts';
import { SL, newNode } from './etat.ts';
import { RAC, renderTree } from './arbre.ts';
import { busBibliotheque } from './evenements.ts';
import { refreshList } from './liste/rendu.ts';
import { select } from './choix.ts';
import { racinesOrdonnees } from './commun/dossiers.ts';
import { ajouterRacineFav, fichierMontre } from './dossiers.ts';
import { openPath } from './ouverture.ts';
import { $, appel, cfg, commandeAbsente, NATIVE, reglerCfg, relang, saveCfg, status, texteErreur, TR } from '../cadre/index.ts';

export type { Ouverture };

/**
 * Handles an open request; true when it opened something. The remote-control
 * area may replace it with its own.
 */
let gererOuverture = async (o: Ouverture): Promise<boolean> => {
  const dossier = o.dossier ?? (o.fichiers[0] ? o.fichiers[0].slice(0, o.fichiers[0].lastIndexOf('/')) || '/' : null);
  if (!dossier || !(await openPath(dossier))) return false;
  const premier = o.fichiers[0] ? fichierMontre(o.fichiers[0]) : undefined;
  if (premier) {
    select(premier.id);
    busBibliotheque.emettre('fichierDemande', { fichier: premier, jouer: false });
  }
  return true;
};

export function remplacerGestionOuverture(f: (o: Ouverture) => Promise<boolean>): void {
  gererOuverture = f;
}

/**
 * Applies the resume record: the playback controller owns its fields; the
 * page's rule here is that its file is selected and loaded when it is in the
 * list now shown.
 */
let appliquerReprise = async (texte: string): Promise<void> => {
  const r = JSON.parse(texte) as { chemin?: unknown };
  if (typeof r?.chemin !== 'string') return;
  const f = fichierMontre(r.chemin);
  if (f) {
    select(f.id);
    busBibliotheque.emettre('fichierDemande', { fichier: f, jouer: false });
  }
};

export function remplacerReprise(f: (texte: string) => Promise<void>): void {
  appliquerReprise = f;
}

/** Resume writes are allowed (start-up has settled what is open). */
let ouverte = false;
export const repriseOuverte = (): boolean => ouverte;

/** Asks a command and answers null when the back end lacks it. */
async function siPresente<C extends NomCommande>(commande: C, ...args: ParametresDe<C>): Promise<ReponseDe<C> | null> {
  try {
    return await appel(commande, ...args);
  } catch (e) {
    if (commandeAbsente(e)) return null;
    throw e;
  }
}

interface Racine {
  name: string;
  path: string;
}

/** The native half of start-up. */
export async function nativeInit(): Promise<void> {
  let reponse: Racine[];
  try {
    const r: unknown = await appel('racines');
    reponse = Array.isArray(r) ? r.filter((x): x is Racine => typeof x?.name === 'string' && typeof x?.path === 'string') : [];
  } catch (e) {
    SL.racinesLues = true;
    refreshList();
    status(TR('st.drivesErr', { e: texteErreur(e) }));
    return;
  }
  SL.racinesLues = true;
  RAC.systeme = reponse;

  const favs = Array.isArray(cfg['favs']) ? cfg['favs'] : [];
  for (const f of favs) {
    if (typeof f?.path === 'string') ajouterRacineFav(f.path, typeof f.name === 'string' ? f.name : f.path);
  }
  const { racines, ordre } = racinesOrdonnees(reponse, cfg['racOrdre'], cfg['racRetirees']);
  if (ordre) {
    reglerCfg('racOrdre', ordre);
    saveCfg();
  }
  for (const r of racines) {
    const n = newNode(r.name, null);
    n.path = r.path;
    n.native = true;
    SL.roots.push(n);
  }
  renderTree();
  if (SL.roots.length === 0) refreshList();

  let demande: Ouverture | null = null;
  try {
    demande = await siPresente('ouverture_demandee');
  } catch {
    demande = null;
  }
  if (demande && (await gererOuverture(normaliserOuverture(demande)))) {
    ouverte = true;
    return;
  }

  const dernier = typeof cfg['lastPath'] === 'string' ? cfg['lastPath'] : '';
  if (!(await openPath(dernier))) {
    const musique = SL.roots.find((r) => r.kind !== 'fav' && r.name === 'Musique');
    const premier = musique ?? SL.roots[0];
    if (premier) await openPath(premier.path);
  }

  try {
    const texte = await siPresente('reprise_lire');
    if (typeof texte === 'string') await appliquerReprise(texte);
  } catch {
    // start-up always completes
  }
  ouverte = true;
}

function normaliserOuverture(o: unknown): Ouverture {
  const r = (o ?? {}) as { fichiers?: unknown; dossier?: unknown };
  return {
    fichiers: Array.isArray(r.fichiers) ? r.fichiers.filter((f): f is string => typeof f === 'string') : [],
    dossier: typeof r.dossier === 'string' && r.dossier !== '' ? r.dossier : null,
  };
}

/** The whole start-up, called once, last. */
export async function init(): Promise<void> {
  relang(true);
  const recursif = $<HTMLInputElement>('#recursive');
  if (recursif) recursif.checked = cfg.recursive === true;
  renderTree();
  refreshList();
  const message = $('#waveMsg');
  if (NATIVE) {
    if (message) message.textContent = '';
    busBibliotheque.sur('reessayer', () => {
      if (SL.roots.length === 0) void nativeInit();
    });
    try {
      await nativeInit();
    } catch (e) {
      console.error(e);
    }
  } else if (message) {
    message.dataset['i18n'] = 'viz.msg.open';
    message.textContent = TR('viz.msg.open');
  }
  $('#openDir')?.classList.toggle('glow', SL.curNode === null);
  document.documentElement.dataset['pret'] = '1';
}

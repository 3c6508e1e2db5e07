// The settings section "Work folders": one card per kind (recordings, extracts, videos)
// with the folder in use, whether it is the default one or a chosen one that could not be
// used, and the buttons to change it, open it, or go back to the default.

import type { DossiersTravail, EtatDossier } from '../cadre/commun/index.ts';
import { $, appel, busCadre, cfg, declarerSection, el, NATIVE, reglerCfg, saveCfg, status, texteErreur, TR, type CleTexte } from '../cadre/index.ts';
import { valeurDossier } from './commun/dossiers.ts';

type Genre = 'enregistrements' | 'extraits' | 'videos';
const CLES: Record<Genre, 'dosEnr' | 'dosExt' | 'dosVid'> = { enregistrements: 'dosEnr', extraits: 'dosExt', videos: 'dosVid' };

const DOS: { etat: DossiersTravail | null; ancien: boolean; occupe: boolean } = { etat: null, ancien: false, occupe: false };

const choisi = (g: Genre): string | null => {
  const v = cfg[CLES[g]];
  return typeof v === 'string' && v !== '' ? v : null;
};

/** Asks the back end which folders the three settings give; `essai` replaces one of them. */
async function demander(essai?: { genre: Genre; chemin: string }): Promise<DossiersTravail | null> {
  const d = (g: Genre): string | null => (essai?.genre === g ? essai.chemin : choisi(g));
  try {
    const r = await appel('dossiers_etat', { enregistrements: d('enregistrements'), extraits: d('extraits'), videos: d('videos') });
    DOS.ancien = false;
    return r;
  } catch {
    DOS.ancien = true;
    return null;
  }
}

async function rafraichir(): Promise<void> {
  DOS.etat = await demander();
  afficher();
}

function regler(g: Genre, valeur: string): void {
  reglerCfg(CLES[g], valeur);
  saveCfg();
}

async function changer(g: Genre): Promise<void> {
  if (DOS.occupe) return;
  DOS.occupe = true;
  afficher();
  try {
    const depart = DOS.etat?.[g].chemin ?? null;
    const chemin = await appel('dossier_choisir', { titre: TR(`li.d.titre.${g}`), depart });
    if (!chemin) return;
    const r = await demander({ genre: g, chemin });
    const v = r ? valeurDossier(chemin, r[g]) : null;
    if (!r || v === null) {
      status(TR('li.d.protege', { d: chemin }), true);
      return;
    }
    regler(g, v);
    DOS.etat = r;
    status(TR(`li.d.st.${g}`, { d: r[g].chemin }), true);
  } catch (e) {
    status(texteErreur(e), true);
  } finally {
    DOS.occupe = false;
    afficher();
  }
}

function carte(g: Genre, e: EtatDossier): HTMLElement {
  const c = el('div', 'li-row li-dos');
  c.dataset['genre'] = g;
  const texte = el('div', 'li-dos-t');
  const nom = el('b', undefined, TR(`li.d.${g}`));
  if (!choisi(g) || e.chemin === e.defaut) nom.append(el('small', 'li-dos-def', ` · ${TR('li.d.defaut')}`));
  const chemin = el('small', 'li-dos-chemin', e.chemin);
  chemin.title = e.chemin;
  texte.append(nom, chemin);
  if (e.hors_choix) texte.append(el('small', 'lg-refus', TR('li.d.indispo', { d: choisi(g) ?? '' })));
  const boutons = el('div', 'li-dos-b');
  const bouton = (cle: CleTexte, f: () => void, actif = true): void => {
    const b = el('button', 'btn', TR(cle));
    b.type = 'button';
    b.dataset['action'] = cle;
    b.disabled = !actif;
    b.addEventListener('click', f);
    boutons.append(b);
  };
  bouton('li.d.changer', () => void changer(g), !DOS.occupe);
  bouton('li.d.ouvrir', () => {
    appel('extraction_montrer', { chemin: e.chemin, dossier: false }).catch((x: unknown) => status(texteErreur(x), true));
  });
  bouton(
    'li.d.parDefaut',
    () => {
      regler(g, '');
      status(TR(`li.d.st.${g}`, { d: e.defaut }), true);
      void rafraichir();
    },
    choisi(g) !== null,
  );
  c.append(texte, boutons);
  return c;
}

function afficher(): void {
  const boite = $('#liDos');
  if (!boite) return;
  boite.replaceChildren();
  if (!NATIVE || DOS.ancien) {
    boite.append(el('p', 'lg-note', TR(NATIVE ? 'lg.ancien' : 'lg.exeSeul')));
    return;
  }
  const r = DOS.etat;
  if (!r) return;
  for (const g of ['enregistrements', 'extraits', 'videos'] as const) if (r[g]) boite.append(carte(g, r[g]));
}

export function installerDossiers(): void {
  const boite = el('div', 'li-dossiers');
  boite.id = 'liDos';
  declarerSection('dos', 'li.h.dos', boite);
  afficher();
  busCadre.sur('langue', afficher);
  if (!NATIVE) return;
  busCadre.sur('reglagesOuverts', () => void rafraichir());
  void rafraichir();
}

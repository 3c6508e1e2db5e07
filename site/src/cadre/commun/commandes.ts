// The back end's commands as the page calls them: for each name, where the back
// end runs it, the arguments object the page sends and the answer it receives.
// The back end's dispatcher holds the same names with the same modes (a back-end
// test reads this file and compares). Every command is here, also those whose
// body a build lacks: such a call rejects with "Command … not found".
//
// Arguments: a member marked `?` may be left out; `| null` where the back end
// also takes null for "absent". Integers are JSON numbers; the back end refuses
// a fraction or a negative one where its reader is unsigned.

/** Where the back end runs a command. */
export type Mode =
  | 'immediat' // on the user-interface thread, answered at once
  | 'tache' // a task of the runtime (engine requests wait there for the engine thread)
  | 'bloquant' // on the blocking pool
  | 'dialogue'; // a modal dialog on the user-interface thread, awaited on the blocking pool

/** One row: mode, what the page sends (undefined: no arguments; Uint8Array: a raw body), answer. */
export interface Ligne<M extends Mode, A extends object | undefined, R> {
  mode: M;
  args: A;
  reponse: R;
}

/**
 * A binary answer as the web view delivers it (an ArrayBuffer, a view on one,
 * or an array of byte values): read it through `binOf`, then check its length
 * against the layout's header.
 */
export type Binaire = ArrayBuffer | ArrayBufferView | readonly number[];

// --- Argument records ---

/** Output format of an extraction or a conversion; every member has a default. */
export interface Options {
  freq?: number;
  bits?: number;
  mono?: boolean;
  vitesse?: number;
}

/** Format of the samples the page sends while it records. */
export interface FormatPage {
  freq: number;
  canaux: number;
}

/** One global shortcut. */
export interface Raccourci {
  id: number;
  mods: number;
  vk: number;
  ordre: string;
}

/** One MIDI mapping. */
export interface Association {
  action: string;
  genre: 'note' | 'cc' | 'pb';
  canal: number;
  numero: number;
}

/** What a transfer does when the target name exists. */
export type Conflit = 'ignorer' | 'remplacer' | 'renommer';

/** A range in seconds: start, end. */
export type Plage = [debut: number, fin: number];

// --- Answer records (every member is always written; an absent value is null) ---

/** A root, folder or file of a listing. */
export interface ElementDossier {
  name: string;
  path: string;
  /** Bytes; 0 for folders and roots. */
  size: number;
  /** `lister_tout` only: the folder relative to the listed one, " / " between names; else empty. */
  sub: string;
}

export interface ContenuDossier {
  dossiers: ElementDossier[];
  fichiers: ElementDossier[];
}

export interface ContenuArborescence {
  fichiers: ElementDossier[];
  tronque: boolean;
}

export interface EtatDossier {
  /** The folder that will be used. */
  chemin: string;
  defaut: string;
  /** The chosen folder could not be used. */
  hors_choix: boolean;
}

export interface DossiersTravail {
  enregistrements: EtatDossier;
  extraits: EtatDossier;
  videos: EtatDossier;
}

export interface FichierTransfere {
  source: string;
  cible: string;
  nom: string;
  octets: number;
  remplace: boolean;
}

export interface EchecTransfert {
  source: string;
  erreur: string;
}

export interface BilanTransfert {
  faits: FichierTransfere[];
  ignores: string[];
  erreurs: EchecTransfert[];
  corbeille: string[];
}

/** One file's tags and technical values. */
export interface Fiche {
  chemin: string;
  titre: string | null;
  artiste: string | null;
  album: string | null;
  annee: number | null;
  genre: string | null;
  bpm: number | null;
  tonalite: string | null;
  commentaire: string | null;
  description: string | null;
  /** Seconds. */
  duree: number | null;
  frequence: number | null;
  canaux: number | null;
  resolution: number | null;
  /** kbit/s. */
  debit: number | null;
  erreur: string | null;
}

export interface Technique {
  conteneur: string | null;
  codec: string | null;
  codec_code: string | null;
  frequence: number | null;
  bits: number | null;
  bits_valides: number | null;
  canaux: number | null;
  disposition: string | null;
  mode: string | null;
  debit: number | null;
  duree: number | null;
  images: number | null;
  octets_audio: number | null;
  bloc_octets: number | null;
}

export interface FamilleEtiquettes {
  genre: string;
  champs: { cle: string; nom: string | null; valeur: string }[];
}

export interface Bext {
  description: string | null;
  auteur: string | null;
  reference: string | null;
  date: string | null;
  heure: string | null;
  reference_temporelle: number;
  reference_secondes: number | null;
  version: number;
  umid: string | null;
  sonie: number | null;
  plage_sonie: number | null;
  crete_vraie: number | null;
  sonie_max_momentanee: number | null;
  sonie_max_court_terme: number | null;
  historique: string | null;
}

export interface Acid {
  boucle: boolean;
  note_midi: number | null;
  temps: number;
  mesure: string | null;
  tempo: number | null;
  etirement: boolean;
}

export interface Echantillonneur {
  note_midi: number;
  cents: number;
  periode_ns: number;
  fabricant: number;
  produit: number;
  smpte_format: number;
  smpte_decalage: number;
}

export interface Instrument {
  note_midi: number;
  desaccord: number;
  gain: number;
  note_basse: number;
  note_haute: number;
  velocite_basse: number;
  velocite_haute: number;
}

export interface Marqueur {
  id: number;
  genre: 'marqueur' | 'region' | 'boucle';
  debut: number;
  fin: number | null;
  secondes: number | null;
  fin_secondes: number | null;
  nom: string | null;
  note: string | null;
  origine: string;
  sens: string | null;
  repetitions: number | null;
}

/** The inspection report of one file. */
export interface FicheDetaillee {
  chemin: string;
  nom: string;
  taille: number | null;
  /** Milliseconds since 1970. */
  modifie: number | null;
  erreur: string | null;
  technique: Technique;
  etiquettes: FamilleEtiquettes[];
  bext: Bext | null;
  xml: { bloc: string; texte: string; tronque: boolean }[];
  acid: Acid | null;
  marqueurs: Marqueur[];
  echantillonneur: Echantillonneur | null;
  instrument: Instrument | null;
  blocs: { id: string; taille: number; lu: boolean; tronque: boolean }[];
  avertissements: { code: string; bloc: string | null; attendu: number | null; present: number | null; texte: string | null }[];
}

export interface FichierExtrait {
  chemin: string;
  nom: string;
  dossier: string;
  /** Seconds. */
  duree: number;
  octets: number;
  freq: number;
  bits: number;
  flottant: boolean;
  canaux: number;
  converti: boolean;
  repli: boolean;
  hors_choix: boolean;
}

export interface EtatEnregistrement {
  actif: boolean;
  page: boolean;
  attente: boolean;
  duree: number;
  freq: number;
  canaux: number;
  perdus: number;
  fini: boolean;
  raison: string | null;
  chemin: string;
  dossier: string;
  hors_choix: boolean;
}

export interface EnregistrementFini {
  chemin: string;
  nom: string;
  dossier: string;
  duree: number;
  octets: number;
  freq: number;
  canaux: number;
  /** Seconds lost. */
  perdus: number;
  raison: string | null;
  hors_choix: boolean;
}

/** The engine's snapshot. */
export interface EtatMoteur {
  /** Seconds. */
  position: number;
  /** Seconds; null when not finite. */
  duree: number | null;
  lecture: boolean;
  fini: boolean;
  erreur: string | null;
  sortie: string | null;
  repli: boolean;
  chemin: string | null;
  enchaine: number;
  prochain: string | null;
  evenement: number;
  mode: string;
  mode_erreur: string | null;
  normalisation: number | null;
  norm_attente: boolean;
}

export interface InfoMorceau {
  /** Seconds; 0 when the file does not tell, null when not finite. */
  duree: number | null;
  freq: number;
  canaux: number;
}

export interface ModeSortie {
  id: string;
  nom: string;
  dispo: boolean;
  note: string | null;
}

export interface ListeSorties {
  sorties: string[];
  defaut: string | null;
  choix: string | null;
  actuelle: string | null;
  repli: boolean;
  mode: string;
  mode_ouvert: string;
  mode_erreur: string | null;
  modes: ModeSortie[];
}

/** Per-channel meters: three arrays of one length, one entry per channel. */
export interface VumetresCanaux {
  noms: string[];
  cretes: number[];
  rms: number[];
}

export interface SonieFichier {
  lufs: number | null;
  crete: number | null;
  duree: number;
  /** dB. */
  gain: number;
}

export interface EtatSoundFont {
  chemin: string | null;
  nom: string | null;
  octets: number;
  presets: number;
  source: 'reglage' | 'exe' | 'integree';
  erreur: string | null;
  dossier: string | null;
}

export interface ResultatRaccourci {
  id: number;
  ok: boolean;
  raison: string | null;
}

export interface EtatMidi {
  appareils: string[];
  ouverts: string[];
  refuses: string[];
  erreur: string | null;
}

/** The report service's answer, as it came: status and body. */
export interface RetourPoste {
  statut: number;
  corps: string;
}

export interface EtatMiseAJour {
  disponible: string | null;
  connecte: boolean;
  lue: boolean;
}

export interface VideoOuverte {
  chemin: string;
  hors_choix: boolean;
}

export interface Identite {
  identifiant: string;
  nom: string | null;
  ulma: boolean;
}

/** A launch request of the back end: audio files and the folder to show. */
export interface Ouverture {
  fichiers: string[];
  dossier: string | null;
}

// --- The table: one line a command, name then mode first (the back-end test reads them). ---

type Aucun = undefined;
type Texte = string | null;

export interface Commandes {
  barre_progression: Ligne<'immediat', { etat: string; valeur?: number | null }, null>;
  enregistrement_demarrer: Ligne<'immediat', { nom: string; page?: FormatPage | null; vers?: Texte }, EtatEnregistrement>;
  enregistrement_dossier: Ligne<'immediat', { vers?: Texte }, string>;
  enregistrement_etat: Ligne<'immediat', Aucun, EtatEnregistrement>;
  extraction_dossier: Ligne<'immediat', { vers?: Texte }, string>;
  extraction_montrer: Ligne<'immediat', { chemin: string; dossier: boolean }, null>;
  fenetre_plein_ecran: Ligne<'immediat', { plein: boolean }, null>;
  fenetre_taille: Ligne<'immediat', { largeur?: number | null; hauteur?: number | null; maximise?: boolean | null }, null>;
  fenetre_titre: Ligne<'immediat', { titre: string }, null>;
  fichiers_corbeille_attente: Ligne<'immediat', { chemins: string[] }, null>;
  glisser_fichiers: Ligne<'immediat', { chemins: string[] }, null>;
  maj_page: Ligne<'immediat', { version: string }, null>;
  midi_apprendre: Ligne<'immediat', { action?: Texte }, null>;
  moteur_album: Ligne<'immediat', { chemins: string[] }, null>;
  moteur_canaux: Ligne<'immediat', Aucun, VumetresCanaux>;
  moteur_ecoute: Ligne<'immediat', { mode: string; attenuation: boolean; crossfeed: boolean; gain: number; pause?: number | null }, null>;
  moteur_etat: Ligne<'immediat', Aucun, EtatMoteur>;
  moteur_normalisation: Ligne<'immediat', { actif: boolean; cible: number; album: boolean }, null>;
  moteur_volume: Ligne<'immediat', { v: number }, null>;
  ouverture_demandee: Ligne<'immediat', Aucun, Ouverture | null>;
  telecommande_sync: Ligne<'immediat', { etat: string }, string[]>;
  ulma_identite: Ligne<'immediat', Aucun, Identite>;
  video_fermer: Ligne<'immediat', { garder: boolean }, string | null>;
  video_montrer: Ligne<'immediat', { chemin: string; ouvrir: boolean }, null>;
  video_ouvrir: Ligne<'immediat', { vers?: Texte; nom: string }, VideoOuverte>;

  /** Raw body: 32-bit float samples, little-endian. */
  enregistrement_page: Ligne<'tache', Uint8Array, null>;
  midi_soundfont_etat: Ligne<'tache', Aucun, EtatSoundFont>;
  midi_soundfont_regler: Ligne<'tache', { chemin?: Texte }, EtatSoundFont>;
  moteur_aller: Ligne<'tache', { secondes: number }, null>;
  moteur_arreter: Ligne<'tache', Aucun, null>;
  moteur_charger: Ligne<'tache', { chemin: string }, InfoMorceau>;
  moteur_choisir_sortie: Ligne<'tache', { nom?: Texte }, ListeSorties>;
  moteur_lire: Ligne<'tache', Aucun, null>;
  moteur_mode: Ligne<'tache', { mode: string }, ListeSorties>;
  moteur_pause: Ligne<'tache', Aucun, null>;
  moteur_prochain: Ligne<'tache', { chemins: string[] }, null>;
  moteur_signal: Ligne<'tache', { depuis: number }, Binaire>;
  moteur_sorties: Ligne<'tache', Aucun, ListeSorties>;
  moteur_vitesse: Ligne<'tache', { v: number }, null>;
  ulma_derriere: Ligne<'tache', Aucun, boolean>;
  /** Raw body: the file position (unsigned 64-bit, little-endian), then the bytes to write there. */
  video_ecrire: Ligne<'tache', Uint8Array, null>;

  lister: Ligne<'bloquant', { chemin: string }, ContenuDossier>;
  lister_tout: Ligne<'bloquant', { chemin: string }, ContenuArborescence>;
  metadonnees: Ligne<'bloquant', { chemins: string[] }, Fiche[]>;
  metadonnees_detail: Ligne<'bloquant', { chemin: string }, FicheDetaillee>;
  metadonnees_oublier: Ligne<'bloquant', Aucun, null>;
  /** Answers at the next engine event after `vu`, or after `ms` (default 25,000, at most 60,000). */
  moteur_attendre: Ligne<'bloquant', { vu: number; ms?: number | null }, EtatMoteur>;
  moteur_cretes: Ligne<'bloquant', { chemin: string; n: number }, Binaire>;
  moteur_pcm22: Ligne<'bloquant', { chemin: string; debut?: number | null; taille?: number | null }, Binaire>;
  racines: Ligne<'bloquant', Aucun, ElementDossier[]>;
  sonie_mesure: Ligne<'bloquant', { chemin: string }, SonieFichier | null>;
  dossiers_etat: Ligne<'bloquant', { enregistrements?: Texte; extraits?: Texte; videos?: Texte }, DossiersTravail>;
  enregistrement_arreter: Ligne<'bloquant', Aucun, EnregistrementFini>;
  extraction_cretes: Ligne<'bloquant', { chemin: string; debut: number; fin: number; n: number }, Binaire>;
  extraction_extraire: Ligne<'bloquant', { chemin: string; debut: number; fin: number; options: Options; vers?: Texte }, FichierExtrait>;
  extraction_rogner: Ligne<'bloquant', { chemin: string; debut: number; fin: number; vers?: Texte }, FichierExtrait>;
  extraction_tranches: Ligne<'bloquant', { chemin: string; plages: Plage[]; options: Options; dossier: boolean; vers?: Texte }, FichierExtrait[]>;
  /** Answers the paths sent, once every one is in the wastebasket. */
  fichiers_corbeille: Ligne<'bloquant', { chemins: string[] }, string[]>;
  /** One flag per path: it names an existing folder. */
  fichiers_dossiers_etat: Ligne<'bloquant', { chemins: string[] }, boolean[]>;
  fichiers_renommer: Ligne<'bloquant', { chemin: string; nom: string }, FichierTransfere>;
  fichiers_transferer: Ligne<'bloquant', { sources: string[]; dossier: string; conflit: Conflit; deplacer: boolean; wav?: Options | null }, BilanTransfert>;
  pcm_plein: Ligne<'bloquant', { chemin: string; debut?: number | null; taille?: number | null; de?: number | null; a?: number | null }, Binaire>;
  video_dossier: Ligne<'bloquant', { vers?: Texte }, EtatDossier>;
  maj_verifier: Ligne<'bloquant', { version: string }, EtatMiseAJour>;
  midi_appareils: Ligne<'bloquant', Aucun, string[]>;
  midi_regler: Ligne<'bloquant', { actif: boolean; appareil?: Texte; associations: Association[] }, EtatMidi>;
  /** One result per binding sent, the refused ones first. */
  raccourcis_regler: Ligne<'bloquant', { liste: Raccourci[] }, ResultatRaccourci[]>;
  reprise_ecrire: Ligne<'bloquant', { etat: string }, null>;
  /** The resume text, or null when none was written. */
  /** Posts a report document (JSON text) to the report service; rejects when no answer came. */
  retour_envoyer: Ligne<'bloquant', { corps: string }, RetourPoste>;
  reprise_lire: Ligne<'bloquant', Aucun, string | null>;
  /** The mailbox's messages, oldest first; empty after `ms` (default 25,000, at most 60,000) with none. */
  telecommande_attendre: Ligne<'bloquant', { ms?: number | null; page?: string | null }, string[]>;

  dossier_choisir: Ligne<'dialogue', { titre?: Texte; depart?: Texte }, string | null>;
  /** The chosen files' paths; empty when nothing was chosen. */
  fichiers_choisir: Ligne<'dialogue', { titre?: Texte; depart?: Texte }, string[]>;
  midi_soundfont_choisir: Ligne<'dialogue', Aucun, string | null>;
}

export type NomCommande = keyof Commandes;
export type ArgsDe<C extends NomCommande> = Commandes[C]['args'];
export type ReponseDe<C extends NomCommande> = Commandes[C]['reponse'];

/**
 * What follows the name in a call: nothing for a command without arguments, an
 * optional object when every member may be left out, else the object or body.
 */
export type ParametresDe<C extends NomCommande> =
  ArgsDe<C> extends undefined ? [] : ArgsDe<C> extends Uint8Array ? [corps: ArgsDe<C>] : object extends ArgsDe<C> ? [args?: ArgsDe<C>] : [args: ArgsDe<C>];

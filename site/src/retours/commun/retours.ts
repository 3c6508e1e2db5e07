// Problem and idea reports without the document: the choice lists, the reproducibility
// rule, the report document in its key order, its preview, the sizes of a sent image, the
// reading of the service's answer, and the sent list.

export const RT_GRAV = ['plante', 'bloque', 'gene', 'detail'] as const;
export const RT_REPRO = ['toujours', 'souvent', 'parfois', 'rarement', 'unefois', 'pasessaye'] as const;
export const RT_DEPUIS = ['maj', 'toujours', 'saispas'] as const;
export const RT_ZONES = ['lecture', 'liste', 'viz', 'scene', 'atelier', 'reglages', 'autre'] as const;
export const RT_IMPORT = ['bien', 'utile', 'besoin'] as const;

/** Images per form, the longer side of a sent image (px) and its largest size (bytes). */
export const RT_IMG_MAX = 4;
export const RT_IMG_PX = 1600;
export const RT_IMG_OCTETS = 480_000;
/** Sent entries kept. */
export const RT_ENVOIS_MAX = 60;

/** The reproducibility choice that x times out of y tries means; null when it means none. */
export function choixRepro(x: number | null, y: number | null): (typeof RT_REPRO)[number] | null {
  if (x === null || y === null || y <= 0 || x > y || x < 0) return null;
  if (x === y) return 'toujours';
  if (x === 0) return 'unefois';
  const r = x / y;
  return r >= 0.5 ? 'souvent' : r >= 0.2 ? 'parfois' : 'rarement';
}

/** The rate shown beside x and y: "= 75 %", "plus" when x > y, nothing otherwise. */
export function tauxRepro(x: number | null, y: number | null): { pct: number } | 'plus' | null {
  if (x === null || y === null || y <= 0) return null;
  if (x > y) return 'plus';
  return { pct: Math.round((x / y) * 100) };
}

/** A number field's value: a whole number 0 to 999, or null. */
export function lireEntier(t: string): number | null {
  const s = t.trim();
  if (!/^\d{1,3}$/.test(s)) return null;
  return Number(s);
}

export interface Image {
  type: string;
  data: string;
  w: number;
  h: number;
  quoi: 'image' | 'capture' | 'visualisation';
}

export interface ChampsProbleme {
  titre: string;
  gravite: string | null;
  zone: string | null;
  choix: string | null;
  x: number | null;
  y: number | null;
  etapes: string[];
  obtenu: string;
  attendu: string;
  depuis: string | null;
  contournement: string;
  contact: string;
  ouvertLe: string | null;
  joint: boolean;
  avecNom: boolean;
  images: Image[];
}

export interface ChampsIdee {
  titre: string;
  description: string;
  besoin: string;
  importance: string | null;
  zone: string | null;
  contact: string;
  images: Image[];
}

export interface Commun {
  version: string;
  langue: string;
  /** ISO 8601 date and time of the attempt. */
  le: string;
}

const contact = (c: string): string | null => (c.trim() === '' ? null : c.trim());
const images = (l: readonly Image[]) => l.map(({ type, data, w, h, quoi }) => ({ type, data, w, h, quoi }));

/** Whether a form holds anything to send. */
export function rienAEnvoyer(f: ChampsProbleme | ChampsIdee, type: 'bug' | 'idee'): boolean {
  if (f.images.length) return false;
  if (type === 'idee') {
    const i = f as ChampsIdee;
    return [i.titre, i.description, i.besoin].every((t) => t.trim() === '');
  }
  const p = f as ChampsProbleme;
  return [p.titre, p.obtenu, p.attendu, p.contournement, ...p.etapes].every((t) => t.trim() === '') && p.gravite === null && p.choix === null && p.x === null;
}

/**
 * The problem document, keys in their order. `tech` is attached only when the user left
 * the state box ticked; the track's name only when, in addition, the name box is ticked.
 */
export function documentProbleme(c: Commun, f: ChampsProbleme, tech: Record<string, unknown> | null, nom: string | null): Record<string, unknown> {
  const d: Record<string, unknown> = {
    v: 1,
    type: 'bug',
    version: c.version,
    langue: c.langue,
    envoye_le: c.le,
    titre: f.titre.trim(),
    gravite: f.gravite,
    zone: f.zone,
    repro: { choix: f.choix, x: f.x, y: f.y, mesure: null },
    etapes: f.etapes.map((e) => e.trim()).filter((e) => e !== ''),
    obtenu: f.obtenu.trim(),
    attendu: f.attendu.trim(),
    depuis: f.depuis,
    contournement: f.contournement.trim(),
    contact: contact(f.contact),
    ouvert_le: f.ouvertLe,
    joint: f.joint,
    images: images(f.images),
  };
  if (f.joint && tech) d['tech'] = tech;
  if (f.joint && f.avecNom && nom) d['nom_du_morceau'] = nom;
  return d;
}

/** The idea document: only the version and the language are attached. */
export function documentIdee(c: Commun, f: ChampsIdee): Record<string, unknown> {
  return {
    v: 1,
    type: 'idee',
    version: c.version,
    langue: c.langue,
    envoye_le: c.le,
    titre: f.titre.trim(),
    description: f.description.trim(),
    besoin: f.besoin.trim(),
    importance: f.importance,
    zone: f.zone,
    contact: contact(f.contact),
    images: images(f.images),
  };
}

/** The exact document as shown before sending: indented by two, each image as "[image W×H, N Ko]". */
export function apercu(doc: Record<string, unknown>): string {
  const montre = {
    ...doc,
    images: ((doc['images'] as Image[] | undefined) ?? []).map((i) => `[image ${i.w}×${i.h}, ${Math.round((i.data.length * 0.75) / 1024)} Ko]`),
  };
  return JSON.stringify(montre, null, 2);
}

/** The size an image is first encoded at: its longer side at most `RT_IMG_PX`, never enlarged. */
export function tailleEnvoi(w: number, h: number): { w: number; h: number } {
  const k = Math.min(1, RT_IMG_PX / Math.max(w, h, 1));
  return { w: Math.max(1, Math.round(w * k)), h: Math.max(1, Math.round(h * k)) };
}

/** The quality of attempt n (0 to 5): WebP .9 for the first two, .8 after; JPEG .88 then .78. */
export const qualiteEssai = (n: number, webp: boolean): number => (webp ? (n < 2 ? 0.9 : 0.8) : n < 2 ? 0.88 : 0.78);

/** Attempts made before the sixth is kept whatever its size. */
export const RT_ESSAIS = 6;

export type Poste =
  | { genre: 'ok'; ref: string; jeton: string | null }
  | { genre: 'trop' }
  | { genre: 'serveur'; statut: number }
  | { genre: 'reseau'; erreur: string }
  | { genre: 'refuse'; statut: number; message: string };

/** What the service's answer means: a success needs a 2xx JSON body with `ref`. */
export function lirePoste(r: { statut: number; corps: string } | { erreur: string }): Poste {
  if ('erreur' in r) return { genre: 'reseau', erreur: r.erreur };
  const { statut } = r;
  let j: Record<string, unknown> | null = null;
  try {
    const v: unknown = JSON.parse(r.corps);
    if (v !== null && typeof v === 'object' && !Array.isArray(v)) j = v as Record<string, unknown>;
  } catch {
    // not JSON
  }
  if (statut >= 200 && statut < 300 && j && typeof j['ref'] === 'string' && j['ref'] !== '') {
    return { genre: 'ok', ref: j['ref'], jeton: typeof j['jeton'] === 'string' ? j['jeton'] : null };
  }
  if (statut === 429) return { genre: 'trop' };
  if (statut >= 500 || statut === 404 || statut === 0) return { genre: 'serveur', statut };
  const m = j?.['message'] ?? j?.['erreur'];
  return { genre: 'refuse', statut, message: typeof m === 'string' && m.trim() !== '' ? m : String(statut) };
}

export interface Envoi {
  ref?: string | null;
  jeton?: string | null;
  id?: string;
  type: 'bug' | 'idee';
  titre: string;
  le: string;
  etat: 'envoye' | 'attente' | 'refuse';
  erreur?: string | null;
}

/** The sent list after `e`: an entry with an id updates that entry, another goes first; 60 kept. */
export function noterEnvoi(liste: readonly Envoi[], e: Envoi): Envoi[] {
  const i = e.id ? liste.findIndex((x) => x.id === e.id) : -1;
  if (i >= 0) return liste.map((x, k) => (k === i ? { ...x, ...e } : x));
  return [e, ...liste].slice(0, RT_ENVOIS_MAX);
}

/** A queue entry's id: "f" and the time in ms in base 36. */
export const idFile = (ms: number): string => `f${Math.floor(ms).toString(36)}`;

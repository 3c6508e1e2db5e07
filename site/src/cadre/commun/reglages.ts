// The settings record and its load rules, without the browser: the store works
// over any storage with getItem/setItem, the load takes the stored text and the
// window's size and gives the record with what must be saved.

/** Prefix of every key the page keeps in local storage. */
export const PREFIXE = 'ulma:';

export interface Stockage {
  getItem(cle: string): string | null;
  setItem(cle: string, valeur: string): void;
}

export interface Store {
  /** The stored JSON value of "ulma:" + k, or d when absent or unreadable. */
  get<T>(k: string, d: T): T;
  /** Writes v as JSON under "ulma:" + k; a failure (quota, no storage) is ignored. */
  set(k: string, v: unknown): void;
}

export function creerStore(stockage: () => Stockage | null | undefined): Store {
  return {
    get<T>(k: string, d: T): T {
      try {
        const texte = stockage()?.getItem(PREFIXE + k);
        if (texte === null || texte === undefined) return d;
        return JSON.parse(texte) as T;
      } catch {
        return d;
      }
    },
    set(k: string, v: unknown): void {
      try {
        stockage()?.setItem(PREFIXE + k, JSON.stringify(v));
      } catch {
        // settings are comfort: a failed write is dropped
      }
    },
  };
}

/**
 * The settings record. The frame declares its own keys here; each area adds
 * its keys to this interface (declaration merging, `declare module` on this
 * file) in a file of its own, with the rules of those keys in a table it
 * registers (`declarerReglages`). A key no area declares is a type error.
 *
 * An optional key is absent until first written. A key with a rule holds a
 * value its rule accepts once the record is loaded; the others hold what the
 * page wrote or what storage gave back, and their readers check it.
 */
export interface Reglages extends ReglagesCadre {}

/** The frame's own keys. */
export interface ReglagesCadre {
  fadeStop: boolean;
  waveVz: number;
  showSilence: boolean;
  greyPlayed: boolean;
  listMarks: boolean;
  keepPos: boolean;
  skin: string;
  accent: string;
  wave: string | null;
  waveStyle: string;
  singleClick: boolean;
  fontSize: number;
  treeW: number;
  showTree: boolean;
  volume: number;
  shuffle: boolean;
  autoNext: boolean;
  recursive: boolean;
  viz: string;
  meter: boolean;
  playA: string;
  playB: string;
  waveA: string;
  waveB: string;
  gradMode: string;
  volA: string | null;
  volB: string | null;
  waveH: number | null;
  moteur: string;
  moteurChoisi: boolean;
  sortie: string | null;
  /** Output mode asked of the engine: "partage", "exclusif" or "asio". */
  modeSortie: string;
  sortieAsio: string | null;
  npShow: string;
  npPos: string;
  npScale: number;
  listZoom: number;
  listAlign: string;
  titlePos: string;
  titleScale: number;
  autoViz: string;
  autoPool: string;
  /** The interface language's code; absent: the system's. */
  lang?: string | null;
  /** Layouts of the player (`lay`) and of the compact window (`layC`): the panels' tree. */
  lay?: unknown;
  layC?: unknown;
  /** Where the visualisation goes in the default layout. */
  dock?: string;
  /** Heights and widths of the default layout, as fractions of the window. */
  waveHf?: number | null;
  vizWf?: number | null;
  /** A width in pixels of old records, turned into `vizWf`. */
  vizW?: number | null;
  /** Widths of the bar's blocks by block key. */
  wid?: unknown;
  barLock?: boolean;
  barZoom?: number;
  treeZoom?: number;
  /** The settings panel's open category and folded sections; the panels' own sizes. */
  setCat?: string;
  setFold?: Record<string, boolean> | null;
  tailles?: Record<string, unknown> | null;
  /** The metadata panel is in the layout. */
  showMeta: boolean;
  /** One-time reviews of old records, done. */
  silencesRevus: boolean;
  loTailleVue: boolean;
  /** The video export's format, frame rate and span. */
  exFmt: string;
  exFps: number;
  exPas: string;
}

/** A key of the settings record. */
export type CleReglage = keyof Reglages & string;

/**
 * The rule of one key: a loaded value that `valide` refuses becomes `defaut`;
 * an absent one too, unless `siPresent` (then it stays absent).
 */
export interface Regle<T> {
  defaut: T;
  valide(v: unknown): boolean;
  siPresent?: true;
}

/** The rules of some keys, each with a default of the key's type. */
export type TableReglages<K extends CleReglage = CleReglage> = { readonly [C in K]: Regle<Exclude<Reglages[C], undefined>> };

/** Rule helpers: a value among `liste`; a value of the default's JSON kind. */
export const parmi = <T>(liste: readonly T[], defaut: T): Regle<T> => ({ defaut, valide: (v) => (liste as readonly unknown[]).includes(v) });
export const duType = <T extends boolean | string | number>(defaut: T): Regle<T> => ({ defaut, valide: (v) => typeof v === typeof defaut });
export const objetRegle = <T extends Record<string, unknown>>(defaut: () => T): Regle<T> => ({
  get defaut() {
    return defaut();
  },
  valide: (v) => estObjet(v),
});
export const listeRegle = <T>(): Regle<T[]> => ({
  get defaut() {
    return [] as T[];
  },
  valide: Array.isArray,
});

/** Applies `table`'s rules to `cfg` in place. */
export function validerReglages(cfg: Record<string, unknown>, table: Readonly<Record<string, Regle<unknown>>>): void {
  for (const [k, r] of Object.entries(table)) {
    if (r.siPresent && !(k in cfg)) continue;
    if (!r.valide(cfg[k])) cfg[k] = r.defaut;
  }
}

// The rules registered so far, and the loaded record they apply to. Written
// while the page's modules load (each area registers once), read-only after.
const REGLES = new Map<string, Regle<unknown>>();
let charge: Record<string, unknown> | null = null;

/**
 * Registers an area's rules: they apply to the record at once when it is
 * loaded already, else when it loads. A key registered twice is a fault.
 */
export function declarerReglages<K extends CleReglage>(table: TableReglages<K>): void {
  for (const k of Object.keys(table)) if (REGLES.has(k)) throw new Error(`réglage déclaré deux fois : ${k}`);
  for (const [k, r] of Object.entries(table) as [string, Regle<unknown>][]) REGLES.set(k, r);
  if (charge) validerReglages(charge, table as Readonly<Record<string, Regle<unknown>>>);
}

/** The frame's keys that a rule or a load step sets: no default here. */
type CleChargee = 'showMeta' | 'silencesRevus' | 'loTailleVue' | 'exFmt' | 'exFps' | 'exPas';

/** Every frame setting that is always present, with its default, in declaration order. */
export const DEFAULTS: Readonly<Omit<ReglagesCadre, CleChargee>> = Object.freeze({
  fadeStop: true,
  waveVz: 1,
  showSilence: false,
  greyPlayed: true,
  listMarks: true,
  keepPos: false,
  skin: 'graphite',
  accent: '#f240a8',
  wave: null,
  waveStyle: 'mirror',
  singleClick: true,
  fontSize: 14,
  treeW: 240,
  showTree: true,
  volume: 0.8,
  shuffle: false,
  autoNext: true,
  recursive: false,
  viz: 'wave',
  meter: false,
  playA: '#f5ac4d',
  playB: '#6f1282',
  waveA: '#6546a0',
  waveB: '#2d76ae',
  gradMode: 'follow',
  volA: null,
  volB: null,
  waveH: null,
  moteur: 'natif',
  moteurChoisi: false,
  sortie: null,
  modeSortie: 'partage',
  sortieAsio: null,
  npShow: 'stage',
  npPos: 'bl',
  npScale: 1,
  listZoom: 1,
  listAlign: 'left',
  titlePos: 'bar',
  titleScale: 1,
  autoViz: 'off',
  autoPool: 'all',
});

/** The settings record: the declared keys plus every key the feature areas keep in it. */
export type Cfg = Reglages;

export const AUTO_VIZ = ['off', 'track', 't3', 't5', '60', '300', '900', '1800', '3600'] as const;
export const EC_MODES = ['stereo', 'mono', 'gauche', 'droite', 'mid', 'side'] as const;
export const NORM_CIBLES = [-14, -16, -18, -23] as const;
export const NP_POS = ['tl', 't', 'tr', 'l', 'c', 'r', 'bl', 'b', 'br'] as const;
export const NP_SCALES = [0.6, 0.7, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 3.5, 4] as const;

/** What the load needs from the page: the window's size and the registered visualisations. */
export interface ContexteChargement {
  largeur: number;
  hauteur: number;
  /** True for the identifier of a registered visualisation (built-in or "u:" + creation id). */
  vizConnue(id: unknown): boolean;
}

export interface Chargement {
  cfg: Cfg;
  /** A load rule asks for the record to be saved now. */
  aSauver: boolean;
}

const dans = <T>(liste: readonly T[], v: unknown): v is T => (liste as readonly unknown[]).includes(v);

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The rules of the frame's keys. */
export const REGLES_CADRE: TableReglages<'autoViz' | 'showMeta' | 'exFmt' | 'exFps' | 'exPas'> = {
  autoViz: parmi(AUTO_VIZ as readonly string[], 'off'),
  showMeta: duType(false),
  exFmt: parmi(['169', '916', '11', '4k', ''], ''),
  exFps: parmi([30, 60], 60),
  exPas: parmi(['tout', 'ab', 'x15', 'x30', 'x60'], 'tout'),
};

/**
 * `DEFAULTS` overlaid by the stored record (a shallow merge: stored keys win,
 * undeclared ones stay), then the load rules in page order and the frame's
 * rules. A stored text that is not a JSON object reads as an empty record.
 * The areas' rules apply once the record is attached (`attacherReglages`).
 */
export function chargerCfg(stocke: unknown, ctx: ContexteChargement): Chargement {
  const enregistre = estObjet(stocke) ? stocke : {};
  const cfg = { ...DEFAULTS, ...enregistre } as Cfg;
  // Keys of old records, read and written as stored data.
  const brut = cfg as unknown as Record<string, unknown>;
  let aSauver = false;

  // A former default engine that the user never chose.
  if (cfg.moteur !== 'natif' && !cfg.moteurChoisi) cfg.moteur = 'natif';

  // End-of-file mode of old records.
  if ('endMode' in brut) {
    if (brut['endMode'] === 'random') cfg.shuffle = true;
    else if (brut['endMode'] === 'stop') cfg.autoNext = false;
    delete brut['endMode'];
  }

  // Single waveform colour of old records.
  if (cfg.wave && !enregistre['waveA']) {
    cfg.waveA = cfg.wave;
    cfg.waveB = cfg.wave;
  }
  delete brut['wave'];

  if (!ctx.vizConnue(cfg.viz)) cfg.viz = 'wave';

  if (!cfg.silencesRevus) {
    cfg.showSilence = false;
    cfg.silencesRevus = true;
    aSauver = true;
  }

  if (cfg.waveH && !cfg.waveHf) {
    cfg.waveHf = Math.min(0.5, Number(cfg.waveH) / Math.max(700, ctx.hauteur));
    cfg.waveH = null;
    aSauver = true;
  }
  if (cfg.vizW && !cfg.vizWf) {
    cfg.vizWf = Math.min(0.5, Number(cfg.vizW) / Math.max(1100, ctx.largeur));
    cfg.vizW = null;
    aSauver = true;
  }

  if (cfg.modeSortie === 'exclusif') {
    cfg.modeSortie = 'partage';
    aSauver = true;
  }

  if (!cfg.loTailleVue) {
    cfg.loTailleVue = true;
    const tailles = cfg.tailles;
    const panneau = estObjet(tailles) ? tailles['reglages'] : undefined;
    if (estObjet(panneau) && typeof panneau['w'] === 'number' && panneau['w'] < 640) delete panneau['w'];
    aSauver = true;
  }

  if (cfg.viz === 'harmo') cfg.viz = 'wave';

  Object.assign(brut, { vtVer: 'o', vzAv: 1, vaAv: 0, synVer: 'vv', synAv: 0, synVar: 3, synFreq: 0 });

  validerReglages(brut, REGLES_CADRE);

  return { cfg, aSauver };
}

/** Makes `cfg` the loaded record: the rules registered so far apply now, later ones when registered. */
export function attacherReglages(cfg: Cfg): void {
  charge = cfg as unknown as Record<string, unknown>;
  for (const [k, r] of REGLES) validerReglages(charge, { [k]: r });
}

/** A stored name place outside the nine reads as "bl". */
export function npPos(v: unknown): (typeof NP_POS)[number] {
  return dans(NP_POS, v) ? v : 'bl';
}

/** A stored name size clamped to 0.6 … 4 (1 when not a number). */
export function npScale(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? Math.min(4, Math.max(0.6, v)) : 1;
}

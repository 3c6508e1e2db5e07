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

/** The declared settings. */
export interface Reglages {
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
}

/** Every declared setting with its default, in declaration order. */
export const DEFAULTS: Readonly<Reglages> = Object.freeze({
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
export type Cfg = Reglages & Record<string, unknown>;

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
/** Defaults of the global-shortcut and MIDI settings. */
export const LG_DEF: Readonly<Record<string, boolean | string | Record<string, never>>> = { lgMedia: true, lgRacc: {}, lgMidi: false, lgMidiApp: '', lgMidiMap: {}, piedRaccOff: false };

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * `DEFAULTS` overlaid by the stored record (a shallow merge: stored keys win,
 * undeclared ones stay), then the load rules in page order. A stored text that
 * is not a JSON object reads as an empty record.
 */
export function chargerCfg(stocke: unknown, ctx: ContexteChargement): Chargement {
  const enregistre = estObjet(stocke) ? stocke : {};
  const cfg = { ...DEFAULTS, ...enregistre } as Cfg;
  let aSauver = false;

  // A former default engine that the user never chose.
  if (cfg.moteur !== 'natif' && !cfg.moteurChoisi) cfg.moteur = 'natif';

  // End-of-file mode of old records.
  if ('endMode' in cfg) {
    if (cfg['endMode'] === 'random') cfg.shuffle = true;
    else if (cfg['endMode'] === 'stop') cfg.autoNext = false;
    delete cfg['endMode'];
  }

  // Single waveform colour of old records.
  if (cfg.wave && !enregistre['waveA']) {
    cfg.waveA = cfg.wave;
    cfg.waveB = cfg.wave;
  }
  delete (cfg as Record<string, unknown>)['wave'];

  if (!ctx.vizConnue(cfg.viz)) cfg.viz = 'wave';
  if (!dans(AUTO_VIZ, cfg.autoViz)) cfg.autoViz = 'off';

  if ('ecMode' in cfg && !dans(EC_MODES, cfg['ecMode'])) cfg['ecMode'] = 'stereo';
  if ('normCible' in cfg && !dans(NORM_CIBLES, cfg['normCible'])) cfg['normCible'] = -18;

  if (!cfg['silencesRevus']) {
    cfg.showSilence = false;
    cfg['silencesRevus'] = true;
    aSauver = true;
  }

  if (cfg.waveH && !cfg['waveHf']) {
    cfg['waveHf'] = Math.min(0.5, Number(cfg.waveH) / Math.max(700, ctx.hauteur));
    cfg.waveH = null;
    aSauver = true;
  }
  if (cfg['vizW'] && !cfg['vizWf']) {
    cfg['vizWf'] = Math.min(0.5, Number(cfg['vizW']) / Math.max(1100, ctx.largeur));
    cfg['vizW'] = null;
    aSauver = true;
  }

  if (!dans([44100, 48000, 88200, 96000], cfg['lbcFreq'])) cfg['lbcFreq'] = 48000;
  if (!dans([16, 24, 32], cfg['lbcBits'])) cfg['lbcBits'] = 24;
  if (typeof cfg['lbcMono'] !== 'boolean') cfg['lbcMono'] = false;
  if (typeof cfg['lbcBande'] !== 'boolean') cfg['lbcBande'] = true;

  if (!Array.isArray(cfg['ldCibles'])) cfg['ldCibles'] = [];
  if (typeof cfg['ldcOuvert'] !== 'boolean') cfg['ldcOuvert'] = true;

  if (typeof cfg['showMeta'] !== 'boolean') cfg['showMeta'] = false;
  if (!Array.isArray(cfg['mfFermes'])) cfg['mfFermes'] = [];
  if (typeof cfg['filtreNoms'] !== 'boolean') cfg['filtreNoms'] = false;

  if (typeof cfg['lhSf'] !== 'string') cfg['lhSf'] = '';

  for (const k of ['dosEnr', 'dosExt', 'dosVid']) if (typeof cfg[k] !== 'string') cfg[k] = '';
  // Global shortcuts and MIDI control: a value of another type than its default takes the default.
  for (const [k, d] of Object.entries(LG_DEF)) {
    const v = cfg[k];
    if (typeof d === 'object' ? !estObjet(v) : typeof v !== typeof d) cfg[k] = typeof d === 'object' ? {} : d;
  }
  if (cfg['modeSortie'] === 'exclusif') {
    cfg['modeSortie'] = 'partage';
    aSauver = true;
  }

  if (!cfg['loTailleVue']) {
    cfg['loTailleVue'] = true;
    const tailles = cfg['tailles'];
    const panneau = estObjet(tailles) ? tailles['reglages'] : undefined;
    if (estObjet(panneau) && typeof panneau['w'] === 'number' && panneau['w'] < 640) delete panneau['w'];
    aSauver = true;
  }

  if (cfg.viz === 'harmo') cfg.viz = 'wave';

  Object.assign(cfg, { vtVer: 'o', vzAv: 1, vaAv: 0, synVer: 'vv', synAv: 0, synVar: 3, synFreq: 0 });

  if (!dans(['169', '916', '11', '4k'], cfg['exFmt'])) cfg['exFmt'] = '';
  if (cfg['exFps'] !== 30 && cfg['exFps'] !== 60) cfg['exFps'] = 60;
  if (!dans(['tout', 'ab', 'x15', 'x30', 'x60'], cfg['exPas'])) cfg['exPas'] = 'tout';

  return { cfg, aSauver };
}

/** A stored name place outside the nine reads as "bl". */
export function npPos(v: unknown): (typeof NP_POS)[number] {
  return dans(NP_POS, v) ? v : 'bl';
}

/** A stored name size clamped to 0.6 … 4 (1 when not a number). */
export function npScale(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? Math.min(4, Math.max(0.6, v)) : 1;
}

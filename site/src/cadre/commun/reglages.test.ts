import { describe, expect, it } from 'vitest';
import { chargerCfg, creerStore, DEFAULTS, npPos, npScale, type Stockage } from './reglages.ts';

const ctx = { largeur: 1200, hauteur: 1000, vizConnue: (id: unknown) => id === 'wave' || id === 'spectre' };
const charger = (stocke: unknown, c = ctx) => chargerCfg(stocke, c);

/** What the load rules add to a record that had nothing. */
const POSES = {
  silencesRevus: true,
  loTailleVue: true,
  vtVer: 'o',
  vzAv: 1,
  vaAv: 0,
  synVer: 'vv',
  synAv: 0,
  synVar: 3,
  synFreq: 0,
  showMeta: false,
  exFmt: '',
  exFps: 60,
  exPas: 'tout',
};

describe('settings load', () => {
  it('starts from the defaults without `wave`, plus what the rules set, and asks for a save', () => {
    const { cfg, aSauver } = charger(undefined);
    const { wave: _sans, ...declares } = DEFAULTS;
    expect(cfg).toEqual({ ...declares, ...POSES });
    expect('wave' in cfg).toBe(false);
    expect(aSauver).toBe(true);
  });

  it.each([
    ['not an object', 'texte'],
    ['an array', [1, 2]],
    ['null', null],
  ])('reads a stored record that is %s as empty', (_nom, stocke) => {
    expect(charger(stocke).cfg.volume).toBe(0.8);
  });

  it('keeps stored keys, declared or not', () => {
    const { cfg } = charger({ volume: 0.3, favs: [{ path: '/m', name: 'm' }], inconnu: 7 });
    expect(cfg.volume).toBe(0.3);
    expect((cfg as unknown as Record<string, unknown>)['favs']).toEqual([{ path: '/m', name: 'm' }]);
    expect((cfg as unknown as Record<string, unknown>)['inconnu']).toBe(7);
  });

  it.each([
    [{ endMode: 'random' }, { shuffle: true, autoNext: true }],
    [{ endMode: 'stop' }, { shuffle: false, autoNext: false }],
    [{ endMode: 'autre' }, { shuffle: false, autoNext: true }],
  ])('migrates the end-of-file mode %j', (stocke, attendu) => {
    const { cfg } = charger(stocke);
    expect(cfg).toMatchObject(attendu);
    expect('endMode' in cfg).toBe(false);
  });

  it.each([
    [{ wave: '#112233' }, '#112233', '#112233'],
    [{ wave: '#112233', waveA: '#445566' }, '#445566', DEFAULTS.waveB],
    [{ wave: '#112233', waveA: '#445566', waveB: '#778899' }, '#445566', '#778899'],
    [{ wave: null }, DEFAULTS.waveA, DEFAULTS.waveB],
  ])('migrates the single waveform colour of %j', (stocke, a, b) => {
    const { cfg } = charger(stocke);
    expect([cfg.waveA, cfg.waveB]).toEqual([a, b]);
    expect('wave' in cfg).toBe(false);
  });

  it.each([
    [{ moteur: 'edge' }, 'natif'],
    [{ moteur: 'edge', moteurChoisi: true }, 'edge'],
    [{ moteur: 'natif' }, 'natif'],
  ])('engine of %j becomes %s', (stocke, moteur) => {
    expect(charger(stocke).cfg.moteur).toBe(moteur);
  });

  it.each([
    [1000, 0.35],
    [500, 0.5],
    [2000, 0.175],
  ])('converts an old waveform height of 350 px in a window %i px high to %s', (hauteur, fraction) => {
    const { cfg, aSauver } = charger({ waveH: 350, silencesRevus: true, loTailleVue: true }, { ...ctx, hauteur });
    expect(cfg['waveHf']).toBeCloseTo(fraction);
    expect(cfg.waveH).toBeNull();
    expect(aSauver).toBe(true);
  });

  it('converts an old visualisation width and keeps a fraction already there', () => {
    expect(charger({ vizW: 550 }, { ...ctx, largeur: 1000 }).cfg['vizWf']).toBeCloseTo(0.5);
    const garde = charger({ waveH: 350, waveHf: 0.2 }).cfg;
    expect([garde['waveHf'], garde.waveH]).toEqual([0.2, 350]);
  });

  it.each([
    ['viz', 'inconnue', 'wave'],
    ['viz', 'spectre', 'spectre'],
    ['viz', 'harmo', 'wave'],
    ['autoViz', 't7', 'off'],
    ['autoViz', '900', '900'],
    ['showMeta', 'x', false],
    ['modeSortie', 'exclusif', 'partage'],
    ['exFmt', '43', ''],
    ['exFmt', '4k', '4k'],
    ['exFps', 25, 60],
    ['exFps', 30, 30],
    ['exPas', 'x45', 'tout'],
  ])('repairs %s = %j to %j', (cle, valeur, attendu) => {
    expect((charger({ [cle]: valeur }).cfg as unknown as Record<string, unknown>)[cle]).toEqual(attendu);
  });

  it('pins the visualisation versions whatever was stored', () => {
    expect(charger({ vtVer: 'n', synVar: 9 }).cfg).toMatchObject({ vtVer: 'o', synVar: 3 });
  });

  it('reviews silences once, forgets a narrow settings panel once', () => {
    const premier = charger({ showSilence: true, tailles: { reglages: { w: 500, h: 700 } } });
    expect(premier.cfg.showSilence).toBe(false);
    expect(premier.cfg['tailles']).toEqual({ reglages: { h: 700 } });
    const ensuite = charger({ showSilence: true, silencesRevus: true, loTailleVue: true, tailles: { reglages: { w: 500 } } });
    expect(ensuite.cfg.showSilence).toBe(true);
    expect(ensuite.cfg['tailles']).toEqual({ reglages: { w: 500 } });
    expect(ensuite.aSauver).toBe(false);
  });

  it('reads the name place and size defensively', () => {
    expect([npPos('tr'), npPos('zz'), npPos(3)]).toEqual(['tr', 'bl', 'bl']);
    expect([npScale(9), npScale(0.1), npScale('2'), npScale(1.5)]).toEqual([4, 0.6, 1, 1.5]);
  });
});

/** A storage that may refuse to be reached, to be read or to be written. */
function stockage(options: { plein?: boolean } = {}): Stockage & { donnees: Map<string, string> } {
  const donnees = new Map<string, string>();
  return {
    donnees,
    getItem: (k) => donnees.get(k) ?? null,
    setItem: (k, v) => {
      if (options.plein) throw new Error('QuotaExceededError');
      donnees.set(k, v);
    },
  };
}

describe('store', () => {
  it('keeps JSON under the "ulma:" prefix', () => {
    const s = stockage();
    const store = creerStore(() => s);
    store.set('settings', { a: 1 });
    expect(s.donnees.get('ulma:settings')).toBe('{"a":1}');
    expect(store.get('settings', null)).toEqual({ a: 1 });
  });

  it('gives the default for an absent or unreadable item, or without storage', () => {
    const s = stockage();
    s.donnees.set('ulma:settings', '{pas du json');
    expect(creerStore(() => s).get('settings', 'd')).toBe('d');
    expect(creerStore(() => s).get('absent', 5)).toBe(5);
    expect(creerStore(() => null).get('settings', 'd')).toBe('d');
    const refuse = creerStore(() => {
      throw new Error('SecurityError');
    });
    expect(refuse.get('x', 1)).toBe(1);
    expect(() => refuse.set('x', 1)).not.toThrow();
  });

  it('drops a write that fails and keeps working', () => {
    const s = stockage({ plein: true });
    const store = creerStore(() => s);
    expect(() => store.set('settings', { a: 1 })).not.toThrow();
    expect(store.get('settings', 'rien')).toBe('rien');
  });
});

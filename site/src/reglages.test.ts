// The settings as the page loads them: the frame's load rules, then every
// area's declared rules, as the areas register them when their modules load.
import { describe, expect, it } from 'vitest';
import { attacherReglages, chargerCfg, declarerReglages, DEFAULTS, type CleReglage } from './cadre/commun/reglages.ts';
import './bibliotheque/commun/reglages.ts';
import './extraction/commun/reglages.ts';
import './lecture/commun/reglages.ts';
import './metadonnees/commun/reglages.ts';
import './telecommande/commun/reglages.ts';

const ctx = { largeur: 1200, hauteur: 1000, vizConnue: (id: unknown) => id === 'wave' };
const charger = (stocke: unknown): Record<string, unknown> => {
  const { cfg } = chargerCfg(stocke, ctx);
  attacherReglages(cfg);
  return cfg as unknown as Record<string, unknown>;
};

describe('areas’ settings rules', () => {
  it('give a record that had nothing exactly the defaults of the keys they rule, beside the frame’s', () => {
    const { wave: _sans, ...cadre } = DEFAULTS;
    expect(charger(undefined)).toEqual({
      ...cadre,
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
      lbcFreq: 48000,
      lbcBits: 24,
      lbcMono: false,
      lbcBande: true,
      ldCibles: [],
      ldcOuvert: true,
      mfFermes: [],
      filtreNoms: false,
      lhSf: '',
      dosEnr: '',
      dosExt: '',
      dosVid: '',
      lgMedia: true,
      lgRacc: {},
      lgMidi: false,
      lgMidiApp: '',
      lgMidiMap: {},
      piedRaccOff: false,
    });
  });

  it.each([
    ['ecMode', 'quad', 'stereo'],
    ['ecMode', 'side', 'side'],
    ['normCible', -20, -18],
    ['normCible', -23, -23],
    ['lbcFreq', 22050, 48000],
    ['lbcBits', 8, 24],
    ['lbcMono', 'oui', false],
    ['lbcBande', 0, true],
    ['ldCibles', 'x', []],
    ['ldcOuvert', 1, true],
    ['ldcH', 'x', null],
    ['ldcH', -5, null],
    ['ldcH', 180, 180],
    ['mfFermes', {}, []],
    ['lhSf', 3, ''],
    ['dosVid', null, ''],
    ['lgMedia', 'oui', true],
    ['lgMedia', false, false],
    ['lgRacc', [], {}],
    ['lgRacc', 'x', {}],
    ['lgMidi', 1, false],
    ['lgMidiApp', null, ''],
    ['lgMidiMap', { volume: { genre: 'cc', canal: 0, numero: 7 } }, { volume: { genre: 'cc', canal: 0, numero: 7 } }],
  ])('repair %s = %j to %j', (cle, valeur, attendu) => {
    expect(charger({ [cle]: valeur })[cle]).toEqual(attendu);
  });

  it('leave a key ruled only when present absent', () => {
    const cfg = charger({});
    expect(['ecMode' in cfg, 'normCible' in cfg, 'ldcH' in cfg]).toEqual([false, false, false]);
  });

  it('give each repaired object key an object of its own', () => {
    const a = charger({});
    const b = charger({});
    expect(a['lgRacc']).not.toBe(b['lgRacc']);
  });

  it('apply at once to the loaded record when registered after the load, and a key is registered once', () => {
    const cfg = charger({ essaiTardif: 'x' });
    const cle = 'essaiTardif' as CleReglage;
    declarerReglages({ [cle]: { defaut: 5, valide: (v: unknown) => typeof v === 'number' } } as never);
    expect(cfg['essaiTardif']).toBe(5);
    expect(() => declarerReglages({ lhSf: { defaut: '', valide: () => true } })).toThrow('réglage déclaré deux fois : lhSf');
  });
});

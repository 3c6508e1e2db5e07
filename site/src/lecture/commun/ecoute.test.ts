import { describe, expect, it } from 'vitest';
import {
  albumDe,
  argsEcoute,
  cleAlbum,
  ecouteNeutre,
  gainSonie,
  gainUtilisateur,
  lireEcoute,
  lireNorm,
  matriceMode,
  mesureAlbum,
  MESURES_MAX,
  deplacerMode,
  modeSuivant,
  modesRetires,
  type ModeEcoute,
  noterMesure,
  sonderMaintenant,
  type FichierAlbum,
  type Mesure,
} from './ecoute.ts';

describe('listening settings read back', () => {
  it.each<[string, Record<string, unknown>, Partial<ReturnType<typeof lireEcoute>>, Partial<ReturnType<typeof lireNorm>>]>([
    [
      'an empty record takes the defaults',
      {},
      { mode: 'stereo', attenuation: false, crossfeed: false, gain: 0, pause: 0 },
      { actif: false, cible: -18, album: false },
    ],
    ['an unknown mode is stereo', { ecMode: 'surround' }, { mode: 'stereo' }, {}],
    ['a target outside the list is −18', { normCible: -20 }, {}, { cible: -18 }],
    ['a kept target', { normCible: -23, norm: true }, {}, { cible: -23, actif: true }],
    ['a gain out of range is clamped', { ecGain: 40, ecPause: -3 }, { gain: 12, pause: 0 }, {}],
    ['a gain that is not a number is 0', { ecGain: 'fort' }, { gain: 0 }, {}],
  ])('%s', (_cas, c, ecoute, normalisation) => {
    expect(lireEcoute(c)).toMatchObject(ecoute);
    expect(lireNorm(c)).toMatchObject(normalisation);
  });

  it('sends the pause in seconds, as the engine reads it', () => {
    expect(argsEcoute({ mode: 'mono', attenuation: true, crossfeed: false, gain: -3.5, pause: 2.5 })).toEqual({
      mode: 'mono',
      attenuation: true,
      crossfeed: false,
      gain: -3.5,
      pause: 2.5,
    });
  });

  it('is neutral only in stereo with nothing added', () => {
    const n = { mode: 'stereo' as const, attenuation: false, crossfeed: false, gain: 0, pause: 3 };
    expect([ecouteNeutre(n), ecouteNeutre({ ...n, mode: 'side' }), ecouteNeutre({ ...n, gain: 0.5 }), ecouteNeutre({ ...n, crossfeed: true })]).toEqual([
      true,
      false,
      false,
      false,
    ]);
  });
});

describe('browser path graph', () => {
  it.each([
    ['stereo', [1, 0, 0, 1]],
    ['mono', [0.5, 0.5, 0.5, 0.5]],
    ['mid', [0.5, 0.5, 0.5, 0.5]],
    ['gauche', [1, 0, 1, 0]],
    ['droite', [0, 1, 0, 1]],
    ['side', [0.5, -0.5, 0.5, -0.5]],
  ] as const)('the %s matrix', (m, attendu) => {
    expect(matriceMode(m)).toEqual(attendu);
  });

  it('takes 20 dB off with the attenuation', () => {
    expect(gainUtilisateur(0, false)).toBe(1);
    expect(gainUtilisateur(0, true)).toBeCloseTo(0.1, 12);
    expect(gainUtilisateur(6, true)).toBeCloseTo(10 ** (-14 / 20), 12);
  });
});

describe('order of the modes', () => {
  it.each<[string, Parameters<typeof modeSuivant>, string]>([
    ['next', ['stereo', 1], 'mono'],
    ['wraps forward', ['side', 1], 'stereo'],
    ['wraps backward', ['stereo', -1], 'side'],
    ['in the user’s order', ['gauche', 1, ['stereo', 'gauche', 'mono']], 'mono'],
    ['hidden modes skipped', ['stereo', 1, ['stereo', 'gauche', 'mono'], new Set(['gauche'])], 'mono'],
    ['modes missing from a saved order follow it in their own order', ['mono', 1, ['stereo', 'mono']], 'gauche'],
    ['unknown and repeated saved modes are ignored', ['mono', 1, ['mono', 'surround', 'mono', 'stereo']], 'stereo'],
    ['from a removed mode, the step starts at its place', ['gauche', 1, null, new Set(['gauche'])], 'droite'],
    ['backward from a removed mode', ['gauche', -1, null, new Set(['gauche', 'mono'])], 'stereo'],
    ['every other mode removed', ['stereo', 1, null, new Set(['mono', 'gauche', 'droite', 'mid', 'side'])], 'stereo'],
  ])('%s', (_cas, args, attendu) => {
    expect(modeSuivant(...args)).toBe(attendu);
  });

  it.each<[string, unknown, ModeEcoute, number, ModeEcoute[]]>([
    ['to the first place', null, 'side', 0, ['side', 'stereo', 'mono', 'gauche', 'droite', 'mid']],
    ['past the end is the end', ['mono', 'stereo'], 'mono', 99, ['stereo', 'gauche', 'droite', 'mid', 'side', 'mono']],
    ['at its own place nothing moves', null, 'mono', 1, ['stereo', 'mono', 'gauche', 'droite', 'mid', 'side']],
  ])('moving a mode %s', (_cas, ordre, mode, place, attendu) => {
    expect(deplacerMode(ordre, mode, place)).toEqual(attendu);
  });

  it('stereo is never removed', () => {
    expect([...modesRetires(['stereo', 'mono', 'x', 'mono'])]).toEqual(['mono']);
  });
});

describe('album of a file', () => {
  const f = (id: string, dossier: string | null, album: string | null): FichierAlbum => ({ id, path: dossier ? `${dossier}/${id}` : null, dossier, album });
  const a1 = f('a1.flac', '/m/A', 'Un');
  const a2 = f('a2.flac', '/m/A', 'Un');
  const autre = f('b.flac', '/m/A', 'Deux');
  const ailleurs = f('a3.flac', '/m/B', 'Un');
  const on = { actif: true, cible: -18, album: true };
  it.each<[string, FichierAlbum, FichierAlbum[], typeof on, boolean, string[]]>([
    ['two files of one folder and tag', a1, [a1, a2, autre], on, false, ['a1.flac', 'a2.flac']],
    ['shuffle on empties it', a1, [a1, a2], on, true, []],
    ['one file in its folder', a1, [a1, autre], on, false, []],
    ['the same tag in another folder is no album', a1, [a1, ailleurs], on, false, []],
    ['album mode off', a1, [a1, a2], { ...on, album: false }, false, []],
    ['normalisation off', a1, [a1, a2], { ...on, actif: false }, false, []],
    ['no tag', f('x', '/m/A', null), [a1, a2], on, false, []],
  ])('%s', (_cas, fichier, liste, n, alea, ids) => {
    expect(albumDe(fichier, liste, n, alea).map((x) => x.id)).toEqual(ids);
  });

  it('keys an album by its paths, or ids without a path', () => {
    expect(cleAlbum([a1, { id: 'x', path: null, dossier: 'n', album: 'Un' }])).toBe('/m/A/a1.flac\nx');
    expect(cleAlbum([])).toBe('');
  });
});

describe('state poll', () => {
  it.each<[string, Parameters<typeof sonderMaintenant>, boolean]>([
    ['playing with normalisation on', [true, true, false, false, false], true],
    ['paused with a gain shown', [true, true, false, true, false], false],
    ['paused while the measurement is pending', [true, true, false, true, true], true],
    ['a poll running', [true, true, true, false, false], false],
    ['normalisation off', [false, true, false, false, false], false],
    ['no track', [true, false, false, false, false], false],
  ])('%s', (_cas, args, attendu) => {
    expect(sonderMaintenant(...args)).toBe(attendu);
  });
});

describe('normalisation gain', () => {
  it.each<[string, number | null, number, number, number]>([
    ['a loud track is lowered', -8, -0.5, -18, -10],
    ['a quiet track is raised within its headroom', -30, -6, -18, 5],
    ['raising stops 1 dB under full scale', -25, -3.2, -18, 2.2],
    ['a peak already over −1 dBTP: no raise', -25, 0.5, -18, 0],
    ['no peak known: at most 12 dB', -40, -Infinity, -18, 12],
    ['no loudness: 0', null, -6, -18, 0],
    ['halves round upwards', -18.005, -20, -18, 0.01],
    ['negative halves round upwards too', -17.995, -20, -18, 0],
  ])('%s', (_cas, lufs, crete, cible, gain) => {
    expect(gainSonie(lufs, crete, cible)).toBeCloseTo(gain, 9);
  });

  it('merges an album by energy over duration, with the highest peak', () => {
    const m: Mesure[] = [
      { lufs: -10, crete: -1, duree: 100 },
      { lufs: -20, crete: -3, duree: 100 },
      { lufs: null, crete: -0.5, duree: 50 },
    ];
    const a = mesureAlbum(m);
    expect(a.lufs).toBeCloseTo(10 * Math.log10((10 ** -1 + 10 ** -2) / 2), 9);
    expect(a.crete).toBe(-0.5);
    expect(mesureAlbum([{ lufs: null, crete: -2, duree: 10 }]).lufs).toBeNull();
  });

  it('keeps the newest measurements, dropping the oldest first', () => {
    const mes = new Map<string, Mesure>();
    for (let i = 0; i <= MESURES_MAX; i++) noterMesure(mes, `f${i}`, { lufs: -i, crete: 0, duree: 1 });
    noterMesure(mes, 'f1', { lufs: 1, crete: 0, duree: 1 });
    expect(mes.has('f0')).toBe(false);
    expect([...mes.keys()].at(-1)).toBe('f1');
    expect(mes.size).toBe(MESURES_MAX);
  });
});

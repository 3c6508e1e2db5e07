import { describe, expect, it } from 'vitest';
import { entreesSortie, ligneEtatSortie, modesProposes, pasMenu, placerMenuSortie, texteChoix, texteMode, vueSortie } from './sortie.ts';

describe('status after a choice of output', () => {
  it.each([
    ['default, open device known', null, { actuelle: 'HDMI' }, { cle: 'so.suitDefaut', valeurs: { now: 'HDMI' } }],
    ['default, no device open', null, { actuelle: null }, { cle: 'so.suitDefaut0' }],
    ['a device that is missing', 'Casque', { actuelle: 'HDMI', repli: true }, { cle: 'so.absente', valeurs: { want: 'Casque', now: 'HDMI' } }],
    ['a device now open', 'Casque', { actuelle: 'Casque', repli: false }, { cle: 'so.part', valeurs: { now: 'Casque' } }],
    ['nothing open yet', 'Casque', { actuelle: null }, { cle: 'so.retenue', valeurs: { want: 'Casque' } }],
  ])('%s', (_cas, nom, r, attendu) => {
    expect(texteChoix(nom, r)).toEqual(attendu);
  });
});

describe('open device seen in a state', () => {
  it.each([
    ['first report: noted, nothing said', null, 'HDMI', false, null, { montree: 'HDMI', texte: null }],
    ['same device', 'HDMI', 'HDMI', false, null, null],
    ['no device', 'HDMI', null, false, null, null],
    ['another device', 'HDMI', 'Casque', false, null, { montree: 'Casque', texte: { cle: 'so.partMaint', valeurs: { now: 'Casque' } } }],
    [
      'a fallback while the chosen one is missing',
      'Casque',
      'HDMI',
      true,
      'Casque',
      { montree: 'HDMI', texte: { cle: 'so.absente', valeurs: { want: 'Casque', now: 'HDMI' } } },
    ],
  ])('%s', (_cas, montree, sortie, repli, voulue, attendu) => {
    expect(vueSortie(montree, sortie, repli, voulue)).toEqual(attendu);
  });
});

describe('output menu items', () => {
  const r = { sorties: ['HDMI', 'Casque'], actuelle: 'HDMI' };
  const resume = (e: ReturnType<typeof entreesSortie>) => e.map((x) => [x.texte.cle, x.nom, x.coche, x.sous ?? null]);
  it.each([
    [
      'default chosen: the open device under it',
      r,
      null,
      true,
      [
        ['so.defaut', null, true, 'HDMI'],
        ['so.nom', 'HDMI', false, null],
        ['so.nom', 'Casque', false, null],
      ],
    ],
    [
      'a listed device chosen',
      r,
      'Casque',
      true,
      [
        ['so.defaut', null, false, null],
        ['so.nom', 'HDMI', false, null],
        ['so.nom', 'Casque', true, null],
      ],
    ],
    [
      'a configured device not listed',
      r,
      'USB',
      true,
      [
        ['so.defaut', null, false, null],
        ['so.nom', 'HDMI', false, null],
        ['so.nom', 'Casque', false, null],
        ['so.absenteNom', 'USB', true, null],
      ],
    ],
    [
      'the element playing: nothing configured is checked',
      r,
      'Casque',
      false,
      [
        ['so.defaut', null, true, null],
        ['so.nom', 'HDMI', false, null],
        ['so.nom', 'Casque', false, null],
      ],
    ],
    ['no answer', null, null, true, [['so.defaut', null, true, null]]],
  ])('%s', (_cas, rep, voulue, natif, attendu) => {
    expect(resume(entreesSortie(rep, voulue, natif, false))).toEqual(attendu);
  });

  it('names the first ASIO driver as the default in the ASIO mode', () => {
    expect(entreesSortie(r, null, true, true)[0]).toEqual({ texte: { cle: 'so.asio1' }, nom: null, coche: true });
  });
});

describe('output menu placement', () => {
  const bouton = { left: 900, right: 930, top: 700, bottom: 730 };
  it.each([
    ['above the button, right-aligned', bouton, 200, 150, { left: 730, top: 542 }],
    ['below when there is no room above', { left: 900, right: 930, top: 60, bottom: 90 }, 200, 150, { left: 730, top: 98 }],
    ['kept 8 px inside on the left', { left: 20, right: 50, top: 700, bottom: 730 }, 200, 150, { left: 8, top: 542 }],
    ['kept 8 px inside on the right', { left: 1010, right: 1040, top: 700, bottom: 730 }, 200, 150, { left: 816, top: 542 }],
  ])('%s', (_cas, b, w, h, attendu) => {
    expect(placerMenuSortie(b, w, h, 1024, 768)).toEqual(attendu);
  });
});

describe('output menu keys', () => {
  it.each([
    ['ArrowDown', 3, 5, 4],
    ['ArrowDown', 4, 5, 0],
    ['ArrowUp', 0, 5, 4],
    ['ArrowUp', -1, 5, 4],
    ['ArrowDown', -1, 5, 0],
    ['Home', 3, 5, 0],
    ['End', 1, 5, 4],
    ['a', 1, 5, null],
    ['ArrowDown', -1, 0, null],
  ])('%s from %d of %d goes to %j', (cle, i, n, attendu) => {
    expect(pasMenu(cle, i, n)).toBe(attendu);
  });
});

describe('output state line of the settings', () => {
  it.each([
    ['without the engine, whatever it reports', false, { actuelle: 'HDMI' }, null, ['so.e.sansMoteur']],
    ['before the first track', true, { actuelle: null }, 'Casque', ['so.e.premier']],
    ['no answer from the engine', true, null, null, ['so.e.premier']],
    ['in fallback', true, { actuelle: 'HDMI', repli: true }, 'Casque', ['so.e.absente:Casque>HDMI']],
    ['fallback flag without a chosen device', true, { actuelle: 'HDMI', repli: true }, null, ['so.e.part:HDMI']],
    ['open device', true, { actuelle: 'Casque' }, 'Casque', ['so.e.part:Casque']],
    ['a mode error', true, { actuelle: 'HDMI', mode_erreur: 'pilote absent' }, null, ['so.e.part:HDMI', 'so.e.erreur:pilote absent', 'so.e.partage']],
    ['an empty mode error says nothing', true, { actuelle: 'HDMI', mode_erreur: '' }, null, ['so.e.part:HDMI']],
  ])('%s', (_cas, moteur, r, voulue, attendu) => {
    const court = ligneEtatSortie(moteur, r, voulue).map((t) => {
      const v = t.valeurs ?? {};
      if ('want' in v) return `${t.cle}:${String(v['want'])}>${String(v['now'])}`;
      if ('now' in v) return `${t.cle}:${String(v['now'])}`;
      if ('e' in v) return `${t.cle}:${String(v['e'])}`;
      return t.cle;
    });
    expect(court).toEqual(attendu);
  });
});

describe('modes offered by the mode selector', () => {
  it.each([
    ['no list', {}, []],
    ['shared only', { modes: [{ id: 'partage', nom: 'Partagé', dispo: true }] }, ['partage']],
    [
      'exclusive is never offered',
      {
        modes: [
          { id: 'partage', nom: 'Partagé' },
          { id: 'exclusif', nom: 'Exclusif' },
          { id: 'asio', nom: 'ASIO' },
        ],
      },
      ['partage', 'asio'],
    ],
    [
      'an unavailable mode or a malformed entry is left out',
      { modes: [{ id: 'partage', nom: 'P' }, { id: 'asio', nom: 'A', dispo: false }, { id: 3 }, null] },
      ['partage'],
    ],
  ])('%s', (_cas, r, attendu) => {
    expect(modesProposes(r).map((m) => m.id)).toEqual(attendu);
  });

  it('says the mode chosen, or the failure', () => {
    expect(texteMode('partage', null)).toEqual({ cle: 'so.m.partage' });
    expect(texteMode('asio', null)).toEqual({ cle: 'so.m.asio' });
    expect(texteMode('asio', 'refusé')).toEqual({ cle: 'so.m.err', valeurs: { e: 'refusé' } });
  });
});

import { describe, expect, it } from 'vitest';
import {
  apprendre,
  donner,
  juger,
  lgAssociations,
  lgCombo,
  lgListe,
  Limiteur,
  lireAppris,
  ordreDeId,
  texteControle,
  texteRefus,
  type Capture,
  type Controles,
  type Touche,
} from './liaisons.ts';

const touche = (vk: number, key: string, m = ''): Touche => ({
  vk,
  key,
  ctrl: m.includes('c'),
  alt: m.includes('a'),
  maj: m.includes('s'),
  superTouche: m.includes('w'),
});

describe('capturing a key combination', () => {
  it.each<[string, Touche, boolean, Capture]>([
    ['Shift+F13 needs no Ctrl, Alt or Super', touche(0x7c, 'F13', 's'), true, { genre: 'liaison', liaison: { mods: 4, vk: 0x7c, lab: '' } }],
    ['Shift+A alone would be taken from every application', touche(0x41, 'A', 's'), true, { genre: 'refus', cle: 'lg.r.seule' }],
    ['a plain letter is refused', touche(0x50, 'p'), true, { genre: 'refus', cle: 'lg.r.seule' }],
    ['Ctrl+Alt+P, the character in capitals', touche(0x50, 'p', 'ca'), true, { genre: 'liaison', liaison: { mods: 3, vk: 0x50, lab: 'P' } }],
    ['Super+Shift+F5', touche(0x74, 'F5', 'ws'), true, { genre: 'liaison', liaison: { mods: 12, vk: 0x74, lab: '' } }],
    ['a modifier alone keeps the capture open', touche(0x11, 'Control', 'c'), true, { genre: 'modificateur', mods: 2 }],
    ['Escape cancels', touche(0x1b, 'Escape'), true, { genre: 'annuler' }],
    ['Ctrl+Escape is a combination', touche(0x1b, 'Escape', 'c'), true, { genre: 'liaison', liaison: { mods: 2, vk: 0x1b, lab: '' } }],
    ['Backspace removes', touche(0x08, 'Backspace'), true, { genre: 'retirer' }],
    ['Delete removes', touche(0x2e, 'Delete'), true, { genre: 'retirer' }],
    ['a key without code', touche(0, 'Unidentified', 'c'), true, { genre: 'refus', cle: 'lg.cap.code' }],
    ['a code above 254', touche(255, 'x', 'c'), true, { genre: 'refus', cle: 'lg.cap.code' }],
    ['the play key while the media keys are on', touche(0xb3, 'MediaPlayPause'), true, { genre: 'refus', cle: 'lg.cap.media' }],
    ['the play key while they are off', touche(0xb3, 'MediaPlayPause'), false, { genre: 'liaison', liaison: { mods: 0, vk: 0xb3, lab: '' } }],
    ['volume up needs no modifier', touche(0xaf, 'AudioVolumeUp'), true, { genre: 'liaison', liaison: { mods: 0, vk: 0xaf, lab: '' } }],
  ])('%s', (_n, t, media, attendu) => expect(juger(t, media)).toEqual(attendu));
});

describe('bindings', () => {
  it('a combination given to another order moves', () => {
    const p = { mods: 3, vk: 0x50, lab: 'P' };
    const { racc, avant } = donner({ suivant: p, stop: { mods: 2, vk: 0x53, lab: 'S' } }, 'stop', p);
    expect(avant).toBe('suivant');
    expect(racc).toEqual({ stop: p });
  });

  it('the same key with other modifiers stays where it is', () => {
    const { racc, avant } = donner({ suivant: { mods: 3, vk: 0x50, lab: 'P' } }, 'stop', { mods: 2, vk: 0x50, lab: 'P' });
    expect(avant).toBeNull();
    expect(Object.keys(racc).sort()).toEqual(['stop', 'suivant']);
  });

  it('the list: media keys first when on, then bound orders with their ids; malformed entries skipped', () => {
    const racc = {
      suivant: { mods: 3, vk: 0x50, lab: 'P' },
      stop: { mods: 2, vk: 'x' },
      inconnu: { mods: 2, vk: 0x41 },
      'ecoute/mode': { mods: 18, vk: 0x4f },
    };
    expect(lgListe(true, racc).map((r) => [r.id, r.mods, r.vk, r.ordre])).toEqual([
      [1, 0, 0xb3, 'basculer'],
      [2, 0, 0xb0, 'suivant'],
      [3, 0, 0xb1, 'precedent'],
      [4, 0, 0xb2, 'stop'],
      [13, 3, 0x50, 'suivant'],
    ]);
    expect(lgListe(false, racc).map((r) => r.id)).toEqual([13]);
  });

  it.each<[number, string | null]>([
    [1, 'basculer'],
    [4, 'stop'],
    [5, null],
    [11, 'basculer'],
    [20, 'ecoute/mode'],
    [21, null],
  ])('id %i → %s', (id, ordre) => expect(ordreDeId(id)).toBe(ordre));

  it.each<[string, string, Record<string, string | number> | undefined]>([
    ['pris', 'lg.r.pris', undefined],
    ['double', 'lg.r.double', undefined],
    ['indisponible', 'lg.r.indisponible', undefined],
    ['code 1409', 'lg.r.code', { c: '1409' }],
    ['invalide', 'lg.r.code', { c: 'invalide' }],
  ])('refusal %s', (raison, cle, valeurs) => expect(texteRefus(raison)).toEqual(valeurs ? { cle, valeurs } : { cle }));
});

describe('combination names', () => {
  const tr = (k: string): string =>
    ({
      'lg.k.ctrl': 'Ctrl',
      'lg.k.alt': 'Alt',
      'lg.k.maj': 'Maj',
      'lg.k.super': 'Super',
      'lg.k.pave': 'Pavé num.',
      'lg.k.espace': 'Espace',
      'lg.k.haut': '↑',
      'lg.k.volhaut': 'Volume +',
    })[k] ?? `?${k}`;
  it.each<[number, number, string, string]>([
    [3, 0x50, 'P', 'Ctrl + Alt + P'],
    [15, 0x37, '7', 'Ctrl + Alt + Maj + Super + 7'],
    [4, 0x7c, '', 'Maj + F13'],
    [2, 0x87, '', 'Ctrl + F24'],
    [2, 0x63, '', 'Ctrl + Pavé num. 3'],
    [2, 0x6b, '', 'Ctrl + Pavé num. +'],
    [1, 0x20, ' ', 'Alt + Espace'],
    [2, 0x26, '', 'Ctrl + ↑'],
    [0, 0xaf, '', 'Volume +'],
    [2, 0xba, 'É', 'Ctrl + É'],
    [2, 0xdf, '', 'Ctrl + #223'],
  ])('mods %i key %i', (mods, vk, lab, nom) => expect(lgCombo({ mods, vk, lab }, tr)).toBe(nom));
});

describe('MIDI learning', () => {
  it('a control another action uses moves to the learned action', () => {
    const map: Controles = { volume: { genre: 'cc', canal: 0, numero: 7 }, stop: { genre: 'note', canal: 9, numero: 36 } };
    const { map: m, avant } = apprendre(map, 'position', { genre: 'cc', canal: 0, numero: 7 });
    expect(avant).toBe('volume');
    expect(m).toEqual({ stop: { genre: 'note', canal: 9, numero: 36 }, position: { genre: 'cc', canal: 0, numero: 7 } });
  });

  it.each<[string, { genre: 'cc' | 'note' | 'pb'; canal: number; numero: number }, boolean]>([
    ['same CC on another channel', { genre: 'cc', canal: 1, numero: 7 }, false],
    ['a note of the same number', { genre: 'note', canal: 0, numero: 7 }, false],
    ['pitch bend of the channel, whatever its number', { genre: 'pb', canal: 0, numero: 5 }, true],
  ])('%s', (_n, c, prise) => {
    const map: Controles = { volume: c.genre === 'pb' ? { genre: 'pb', canal: 0, numero: 0 } : { genre: 'cc', canal: 0, numero: 7 } };
    expect(apprendre(map, 'position', c).avant).toBe(prise ? 'volume' : null);
  });

  it.each<[string, ReturnType<typeof lireAppris>]>([
    ['cc:0:7', { genre: 'cc', canal: 0, numero: 7 }],
    ['note:9:36', { genre: 'note', canal: 9, numero: 36 }],
    ['pb:15:0', { genre: 'pb', canal: 15, numero: 0 }],
    ['cc:16:7', null],
    ['cc:0:128', null],
    ['sysex:0:1', null],
    ['cc:0', null],
  ])('learned %s', (texte, c) => expect(lireAppris(texte)).toEqual(c));

  it('the associations sent: MIDI actions only, whole numbers', () => {
    expect(
      lgAssociations({ volume: { genre: 'cc', canal: 0.2, numero: 7.4 }, 'volume/haut': { genre: 'cc', canal: 0, numero: 1 }, stop: { genre: 'x' } }),
    ).toEqual([{ action: 'volume', genre: 'cc', canal: 0, numero: 7 }]);
  });

  it.each<[Parameters<typeof texteControle>[0], ReturnType<typeof texteControle>]>([
    [
      { genre: 'cc', canal: 0, numero: 7 },
      { cle: 'lg.m.cc', valeurs: { n: 7, c: 1 } },
    ],
    [
      { genre: 'note', canal: 9, numero: 36 },
      { cle: 'lg.m.note', valeurs: { n: 36, c: 10 } },
    ],
    [
      { genre: 'pb', canal: 2, numero: 0 },
      { cle: 'lg.m.pb', valeurs: { c: 3 } },
    ],
  ])('control text %j', (c, t) => expect(texteControle(c)).toEqual(t));
});

describe('position fader throttle', () => {
  it('a burst of 50 positions gives one seek per 60 ms, the last at the latest value', () => {
    let t = 0;
    const minuteurs: { quand: number; f: () => void }[] = [];
    const appliques: [number, number][] = [];
    const l = new Limiteur(
      60,
      (v) => appliques.push([t, v]),
      (f, ms) => minuteurs.push({ quand: t + ms, f }),
      () => t,
    );
    for (let k = 0; k < 50; k++) {
      t = k * 2;
      l.proposer(k / 49);
      for (let i = minuteurs.findIndex((m) => m.quand <= t); i >= 0; i = minuteurs.findIndex((m) => m.quand <= t)) minuteurs.splice(i, 1)[0]!.f();
    }
    for (const m of minuteurs.splice(0)) {
      t = m.quand;
      m.f();
    }
    // 0 to 98 ms: at once, then at 60 and 120 ms with what came last by then.
    expect(appliques).toEqual([
      [0, 0],
      [60, 30 / 49],
      [120, 1],
    ]);
  });
});

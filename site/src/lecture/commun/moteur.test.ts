import { describe, expect, it } from 'vitest';
import {
  annonceAFaire,
  cheminDeAdresse,
  delaiRegard,
  etatNatif,
  MESSAGE_REPARTI,
  NAT_ABSENT,
  NAT_ILLISIBLE,
  pourNatif,
  suiteNative,
  suivreEtat,
  tempsCourant,
  type EtatMoteur,
  type EtatNatif,
} from './moteur.ts';

const JETON = '0123456789abcdef0123456789abcdef';
const BASE = `http://127.0.0.1:40123/${JETON}`;
/** The address the bridge builds: every component encoded on its own. */
const adresse = (chemin: string): string => BASE + chemin.split('/').map(encodeURIComponent).join('/');

describe('local-file addresses', () => {
  it.each([['/home/u/Music/a.flac'], ['/home/u/Music/été 2020/piste #1?.flac'], ['/home/u/a%20b/100%.wav'], ['/home/u/日本/曲.mp3'], ['/x/a+b&c=d;e.ogg']])(
    '%j comes back from its address',
    (chemin) => {
      expect(cheminDeAdresse(adresse(chemin))).toBe(chemin);
    },
  );

  it.each([
    ['blob:ulma://localhost/8c1f', null],
    ['ulma://localhost/Ulma.html', null],
    [`http://127.0.0.1:40123/${JETON}`, null],
    [`http://127.0.0.1:40123/deadbeef/home/a.wav`, null],
    [`http://example.org/${JETON}/home/a.wav`, null],
    [`http://127.0.0.1:40123/${JETON}/home/%E0%A4.wav`, null],
    [`http://localhost:9/${JETON}/a.wav`, '/a.wav'],
    ['', null],
  ])('%j reads as %j', (u, attendu) => {
    expect(cheminDeAdresse(u)).toBe(attendu);
  });
});

describe('which player takes an address', () => {
  const rien = new Set<string>();
  it.each([
    ['a FLAC once the engine answered', adresse('/m/a.flac'), true, rien, true],
    ['a WebM, even with the engine working', adresse('/m/a.webm'), true, rien, false],
    ['an Opus file', adresse('/m/a.OPUS'), true, rien, false],
    ['a WebA file', adresse('/m/a.weba'), true, rien, false],
    ['before the engine answered', adresse('/m/a.flac'), null, rien, false],
    ['with the engine missing', adresse('/m/a.flac'), false, rien, false],
    ['an address the engine already failed on', adresse('/m/a.flac'), true, new Set([adresse('/m/a.flac')]), false],
    ['an address that names no file', 'blob:ulma://localhost/1', true, rien, false],
  ])('%s', (_cas, u, natOK, tentes, attendu) => {
    expect(pourNatif(u, natOK, tentes)).toBe(attendu);
  });

  it('announces only up to the first file the engine cannot take', () => {
    const a = adresse('/m/a.flac');
    const b = adresse('/m/b.wav');
    const c = adresse('/m/c.webm');
    const d = adresse('/m/d.flac');
    expect(suiteNative([a, b, c, d], new Set())).toEqual([a, b]);
    expect(suiteNative([a, b, d], new Set([b]))).toEqual([a]);
    expect(suiteNative([c, a], new Set())).toEqual([]);
  });
});

describe('engine errors', () => {
  it.each([
    ['Format non pris en charge', true, false],
    ['« x.flac » : Aucune piste audio lisible', true, false],
    ['Rien à décoder', true, false],
    ['Commande inconnue', true, true],
    ['Command moteur_charger not found', true, true],
    ['Unknown command', true, true],
    ['FORMAT NON PRIS EN CHARGE', true, false],
    ['Sortie audio perdue', false, false],
    [MESSAGE_REPARTI, false, false],
    ['Fichier introuvable : « a.flac »', false, false],
  ])('%j: unreadable %s, engine missing %s', (texte, illisible, absent) => {
    expect([NAT_ILLISIBLE.test(texte), NAT_ABSENT.test(texte)]).toEqual([illisible, absent]);
  });
});

/** A native state with a file loaded at time 0, playing or not. */
function charge(joue: boolean, change: Partial<EtatNatif> = {}): EtatNatif {
  const st = etatNatif(0);
  st.path = '/m/a.flac';
  st.src = adresse(st.path);
  st.dur = 200;
  st.ready = 4;
  st.ench = 0;
  st.paused = !joue;
  return Object.assign(st, change);
}

const snap = (e: Partial<EtatMoteur>): EtatMoteur => ({
  position: 0,
  duree: 200,
  lecture: true,
  fini: false,
  erreur: null,
  chemin: '/m/a.flac',
  enchaine: 0,
  prochain: null,
  ...e,
});

describe('one engine state applied', () => {
  it('is not applied without a file or with a command in flight', () => {
    expect(suivreEtat(etatNatif(0), snap({}), 0, 10)).toBeNull();
    expect(suivreEtat(charge(true, { pending: true }), snap({}), 0, 10)).toBeNull();
  });

  it.each<[string, Partial<EtatNatif>, Partial<EtatMoteur>, number, Partial<EtatNatif>, string[]]>([
    ['a playing position is followed', { pos: 10, at: 0 }, { position: 10.4 }, 900, { pos: 10.4, at: 1000, paused: false }, ['timeupdate']],
    ['the engine paused on its own', { pos: 10 }, { position: 10.2, lecture: false }, 900, { paused: true, pos: 10.2 }, ['pause', 'timeupdate']],
    [
      'a state asked before the play order was answered does not pause',
      { pos: 10, lireAt: 950 },
      { position: 3, lecture: false },
      900,
      { paused: false, pos: 10 },
      ['timeupdate'],
    ],
    ['a stale end does not end', { pos: 10, lireAt: 950 }, { position: 200, lecture: false, fini: true }, 900, { paused: false, ended: false }, ['timeupdate']],
    ['the end', { pos: 199 }, { position: 200, lecture: false, fini: true }, 900, { ended: true, paused: true, pos: 200 }, ['pause', 'ended', 'timeupdate']],
    [
      'a jump back without a seek is a restart, not followed',
      { pos: 60, seekAt: -5000 },
      { position: 0.3 },
      900,
      { pos: 60, err: { code: 2, message: MESSAGE_REPARTI } },
      ['error', 'timeupdate'],
    ],
    [
      'a state asked before a seek forward was answered is no restart and keeps the target',
      { pos: 60, seekAt: -5000, ordreAt: 950 },
      { position: 0.3 },
      900,
      { pos: 60, err: null },
      ['timeupdate'],
    ],
    [
      'a state asked while a seek is in flight is no restart',
      { pos: 60, seekAt: -5000, ordres: 1 },
      { position: 0.3 },
      900,
      { pos: 60, err: null },
      ['timeupdate'],
    ],
    ['a jump back just after a seek is followed', { pos: 60, seekAt: 500 }, { position: 0.3 }, 900, { pos: 0.3, err: null }, ['timeupdate']],
    ['a small step back is followed', { pos: 10 }, { position: 9 }, 900, { pos: 9, err: null }, ['timeupdate']],
    [
      'a new engine error',
      {},
      { erreur: 'Sortie audio perdue' },
      900,
      { err: { code: 4, message: 'Sortie audio perdue' }, lastErr: 'Sortie audio perdue' },
      ['error', 'timeupdate'],
    ],
    ['the same engine error again is not repeated', { lastErr: 'x' }, { erreur: 'x' }, 900, { err: null }, ['timeupdate']],
    ['an older switch count is ignored entirely', { ench: 3, pos: 10 }, { enchaine: 2, lecture: false }, 900, { paused: false, pos: 10 }, []],
    ['a duration the engine learns', { dur: Number.NaN }, { duree: 123.5, position: 1 }, 900, { dur: 123.5 }, ['timeupdate']],
    ['a following file reported', { vuProchain: false }, { prochain: '/m/b.flac' }, 900, { vuProchain: true }, ['timeupdate']],
    ['no following file reported', { vuProchain: true }, { prochain: null }, 900, { vuProchain: false }, ['timeupdate']],
  ])('%s', (_cas, avant, e, t0, apres, evenements) => {
    const st = charge(true, avant);
    const r = suivreEtat(st, snap(e), t0, 1000);
    expect(r?.evenements ?? []).toEqual(evenements);
    expect(st).toMatchObject(apres);
  });

  it.each<[string, Partial<EtatNatif>, Partial<EtatMoteur>, number]>([
    ['takes where the engine stopped once its orders are answered', { ordreAt: 800 }, { position: 7, lecture: false }, 7],
    ['keeps its time for a state asked before the last order was answered', { ordreAt: 950 }, { position: 7, lecture: false }, 5],
    ['keeps its time while a seek or pause order is in flight', { ordres: 1 }, { position: 7, lecture: false }, 5],
    ['keeps its time while the engine still plays', {}, { position: 7 }, 5],
    ['keeps the end once ended', { ended: true }, { position: 7, lecture: false }, 5],
    ['keeps its time over an engine at the end', {}, { position: 200, lecture: false, fini: true }, 5],
  ])('a paused player %s', (_cas, avant, e, pos) => {
    const st = charge(false, { pos: 5, ...avant });
    expect(suivreEtat(st, snap(e), 900, 1000)?.evenements).toEqual(['timeupdate']);
    expect(st).toMatchObject({ pos, paused: true });
  });

  it('an end with loop on asks for a new start instead of ending', () => {
    const st = charge(true, { pos: 199, loop: true });
    const r = suivreEtat(st, snap({ position: 200, lecture: false, fini: true }), 900, 1000);
    expect(r).toEqual({ evenements: ['timeupdate'], boucle: true });
    expect(st).toMatchObject({ pos: 0, ended: false, paused: false });
  });

  it('a restart is reported once, and the played time runs on meanwhile', () => {
    const st = charge(true, { pos: 60, at: 0, seekAt: -5000 });
    expect(suivreEtat(st, snap({ position: 0.3 }), 900, 1000)?.evenements).toEqual(['error', 'timeupdate']);
    expect(suivreEtat(st, snap({ position: 0.35 }), 950, 1050)?.evenements).toEqual(['timeupdate']);
    expect(tempsCourant(st, 2000)).toBeCloseTo(62);
  });

  it('the first answer only takes the switch count', () => {
    const st = charge(true, { ench: -1, pos: 1 });
    st.urls.set('/m/b.flac', adresse('/m/b.flac'));
    expect(suivreEtat(st, snap({ enchaine: 7, chemin: '/m/b.flac', position: 1.1 }), 900, 1000)?.evenements).toEqual(['timeupdate']);
    expect(st).toMatchObject({ ench: 7, path: '/m/a.flac' });
  });

  it('a switch to an announced file is followed', () => {
    const b = adresse('/m/b.flac');
    const st = charge(true, { pos: 199.9, ann: '/m/b.flac', err: { code: 4, message: 'x' }, lastErr: 'x' });
    st.urls.set('/m/b.flac', b);
    const r = suivreEtat(st, snap({ enchaine: 1, chemin: '/m/b.flac', duree: 30, position: 0.2 }), 900, 1000);
    expect(r?.evenements).toEqual(['enchaine', 'loadedmetadata', 'timeupdate']);
    expect(st).toMatchObject({ src: b, path: '/m/b.flac', dur: 30, pos: 0.2, seekAt: 1000, ench: 1, ann: '', err: null, lastErr: null });
  });

  it('a switch to a file this page did not announce is not followed', () => {
    const st = charge(true, { pos: 12 });
    st.urls.set('/m/b.flac', adresse('/m/b.flac'));
    const r = suivreEtat(st, snap({ enchaine: 1, chemin: '/m/x.flac', duree: 30, position: 0.2 }), 900, 1000);
    expect(r?.evenements).toEqual(['timeupdate']);
    expect(st).toMatchObject({ path: '/m/a.flac', src: adresse('/m/a.flac'), ench: 1 });
  });
});

describe('played time', () => {
  it.each([
    ['paused', { paused: true, pos: 5, at: 0 }, 5],
    ['playing', { paused: false, pos: 5, at: 0 }, 7],
    ['playing at speed 1.5', { paused: false, pos: 5, at: 0, rate: 1.5 }, 8],
    ['never past the duration', { paused: false, pos: 199, at: 0 }, 200],
    ['unknown duration', { paused: false, pos: 199, at: 0, dur: Number.NaN }, 201],
  ])('%s', (_cas, change, attendu) => {
    expect(tempsCourant(charge(false, change), 2000)).toBeCloseTo(attendu);
  });
});

describe('rhythm of the looks at the engine', () => {
  it.each<[string, Partial<EtatNatif>, boolean, number, number | null]>([
    ['no file: nothing is looked at', { path: '' }, true, 0, null],
    ['paused, the long poll hears the events: nothing is looked at', { paused: true }, true, 0, null],
    ['playing, the long poll hears the events', { paused: false }, true, 0, 1000],
    ['playing without the long poll: the end of a file is seen only by looking', { paused: false }, false, 0, 50],
    ['just paused, until the position holds', { paused: true }, true, 3, 50],
    ['paused without the long poll', { paused: true }, false, 0, 1000],
  ])('%s', (_cas, change, attente, arret, attendu) => {
    expect(delaiRegard(charge(false, change), attente, arret)).toBe(attendu);
  });
});

describe('announcing the following files', () => {
  const b = adresse('/m/b.flac');
  const c = adresse('/m/c.flac');
  it.each<[string, Partial<EtatNatif>, string[], number, string | null]>([
    ['a new list is sent', {}, [b, c], 100, '/m/b.flac\n/m/c.flac'],
    ['addresses of no file are left out', {}, ['blob:x', b], 100, '/m/b.flac'],
    ['the same list while the engine has a following file', { ann: '/m/b.flac', annAt: 0, vuProchain: true }, [b], 9000, null],
    ['the same list without one, within 5 s', { ann: '/m/b.flac', annAt: 0, vuProchain: false }, [b], 4000, null],
    ['the same list without one, after 5 s', { ann: '/m/b.flac', annAt: 0, vuProchain: false }, [b], 6000, '/m/b.flac'],
    ['an empty list once', {}, [], 100, null],
    ['an empty list after a non-empty one', { ann: '/m/b.flac' }, [], 100, ''],
    ['a back end without following files', { sansSuite: true }, [b], 100, null],
    ['no file loaded', { path: '' }, [b], 100, null],
  ])('%s', (_cas, change, urls, t, cle) => {
    expect(annonceAFaire(charge(true, change), urls, t)?.cle ?? null).toBe(cle);
  });
});

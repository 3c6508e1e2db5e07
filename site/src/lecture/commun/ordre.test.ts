import { describe, expect, it } from 'vitest';
import {
  cleBarre,
  compterEcoute,
  creerEcoute,
  creerHistorique,
  debutAleatoire,
  etatBarre,
  goNext,
  goPrev,
  HIST_MAX,
  noteHist,
  positionGardee,
  randomId,
  repriseApplicable,
  step,
  suiteIds,
  type Contexte,
  type ContexteSuite,
  type Historique,
  type Lecture,
} from './ordre.ts';

/** A reproducible source in [0, 1). */
function graine(n: number): () => number {
  let x = n >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>> 0) / 2 ** 32;
  };
}

const VUE = ['a', 'b', 'c', 'd', 'e'];

function ctx(p: Partial<Contexte> = {}): Contexte {
  return { vue: VUE, courant: null, selId: null, nChoisis: 0, aleatoire: false, h: creerHistorique(), tire: null, ...p };
}

function suite(p: Partial<ContexteSuite> = {}): ContexteSuite {
  return { ...ctx(), boucle: false, autoNext: true, region: false, finMinuterie: false, ...p };
}

function histoire(ids: string[], hpos = ids.length - 1, hist0 = 0): Historique {
  return { hist: [...ids], hpos, hist0 };
}

describe('history', () => {
  it('a repeat of the current entry is nothing; noting after going back drops what lay ahead', () => {
    const h = histoire(['a', 'b', 'c']);
    noteHist(h, 'c');
    expect(h).toEqual(histoire(['a', 'b', 'c']));
    h.hpos = 0;
    noteHist(h, 'd');
    expect(h).toEqual(histoire(['a', 'd']));
  });

  it('keeps the last 1,000 entries and moves the shuffle start back with them', () => {
    const h = creerHistorique();
    for (let i = 0; i < HIST_MAX; i++) noteHist(h, `f${i}`);
    h.hist0 = 10;
    for (let i = HIST_MAX; i < HIST_MAX + 4; i++) noteHist(h, `f${i}`);
    expect(h.hist.length).toBe(HIST_MAX);
    expect(h.hist[0]).toBe('f4');
    expect(h.hpos).toBe(HIST_MAX - 1);
    expect(h.hist0).toBe(6);
    for (let i = 0; i < 20; i++) noteHist(h, `g${i}`);
    expect(h.hist0).toBe(0);
  });
});

describe('random draw', () => {
  it('over five files never replays one of the last four drawn', () => {
    const h = creerHistorique();
    const hasard = graine(7);
    let courant = 'a';
    noteHist(h, courant);
    for (let i = 0; i < 200; i++) {
      const id = randomId(VUE, courant, h.hist, hasard)!;
      expect(h.hist.slice(-4)).not.toContain(id);
      noteHist(h, id);
      courant = id;
    }
  });

  it.each([
    { vue: ['a'], courant: 'a', hist: ['a'], attendu: ['a'] },
    { vue: ['a', 'b'], courant: 'a', hist: ['b', 'a'], attendu: ['b'] },
    { vue: [], courant: null, hist: [], attendu: [null] },
    // every other file is recent: any but the current
    { vue: ['a', 'b', 'c'], courant: 'a', hist: ['b', 'c', 'b', 'c', 'a'], attendu: ['b', 'c'] },
  ])('among $vue from $courant after $hist: one of $attendu', ({ vue, courant, hist, attendu }) => {
    const hasard = graine(3);
    for (let i = 0; i < 20; i++) expect(attendu).toContain(randomId(vue, courant, hist, hasard));
  });
});

describe('next, previous and step', () => {
  it.each([
    { nom: 'end of a file: the next one in list order', c: { courant: 'b', selId: 'b' }, fromEnd: true, attendu: { quoi: 'id', id: 'c', garderChoix: false } },
    { nom: 'end of the last file wraps to the first', c: { courant: 'e', selId: 'e' }, fromEnd: true, attendu: { quoi: 'id', id: 'a', garderChoix: false } },
    { nom: 'end of the only shown file stops', c: { vue: ['a'], courant: 'a' }, fromEnd: true, attendu: { quoi: 'arret' } },
    {
      nom: 'end with several selected keeps the selection',
      c: { courant: 'b', selId: 'd', nChoisis: 3 },
      fromEnd: true,
      attendu: { quoi: 'id', id: 'c', garderChoix: true },
    },
    { nom: 'button: one step from the selected file', c: { courant: 'b', selId: 'd' }, fromEnd: false, attendu: { quoi: 'id', id: 'e', garderChoix: false } },
    { nom: 'button at the last file stays on it', c: { courant: 'e', selId: 'e' }, fromEnd: false, attendu: { quoi: 'id', id: 'e', garderChoix: false } },
    {
      nom: 'button with several selected steps from the current file',
      c: { courant: 'b', selId: 'd', nChoisis: 2 },
      fromEnd: false,
      attendu: { quoi: 'id', id: 'c', garderChoix: false },
    },
    {
      nom: 'shuffle replays the history ahead first',
      c: { aleatoire: true, courant: 'b', h: histoire(['a', 'b', 'x', 'd'], 1) },
      fromEnd: true,
      attendu: { quoi: 'hist', k: 3 },
    },
    {
      nom: 'shuffle takes the file drawn in advance',
      c: { aleatoire: true, courant: 'b', tire: 'e', h: histoire(['b']) },
      fromEnd: false,
      attendu: { quoi: 'id', id: 'e', garderChoix: false },
    },
    {
      nom: 'shuffle over one file stops at its end',
      c: { aleatoire: true, vue: ['a'], courant: 'a', h: histoire(['a']) },
      fromEnd: true,
      attendu: { quoi: 'arret' },
    },
    {
      nom: 'shuffle at the end keeps several selected',
      c: { aleatoire: true, courant: 'b', tire: 'e', nChoisis: 2, h: histoire(['b']) },
      fromEnd: true,
      attendu: { quoi: 'id', id: 'e', garderChoix: true },
    },
  ])('$nom', ({ c, fromEnd, attendu }) => {
    expect(goNext(ctx(c as Partial<Contexte>), fromEnd, graine(1))).toEqual(attendu);
  });

  it.each([
    { d: -1, c: { selId: 'a' }, attendu: 'a' },
    { d: 1, c: {}, attendu: 'a' },
    { d: 2, c: { selId: 'd' }, attendu: 'e' },
    { d: -1, c: { courant: 'c' }, attendu: 'b' },
  ])('a step of $d from $c reaches $attendu', ({ d, c, attendu }) => {
    expect(step(ctx(c), d)).toBe(attendu);
  });

  it('previous in shuffle never goes back before shuffle was switched on', () => {
    const h = histoire(['a', 'b', 'c']);
    debutAleatoire(h, 'c');
    noteHist(h, 'e');
    noteHist(h, 'a');
    const c = (courant: string) => ctx({ aleatoire: true, courant, h });
    const existe = () => true;
    expect(goPrev(c('a'), existe)).toEqual({ quoi: 'hist', k: 3 });
    h.hpos = 3;
    expect(goPrev(c('e'), existe)).toEqual({ quoi: 'hist', k: 2 });
    h.hpos = 2;
    expect(goPrev(c('c'), existe)).toEqual({ quoi: 'courant' });
    // switched on while the current file was not the current history entry
    const g = histoire(['a', 'b'], 0);
    debutAleatoire(g, 'z');
    expect(g.hist0).toBe(1);
  });

  it('previous in shuffle skips files that no longer exist; without shuffle it steps up', () => {
    const h = histoire(['a', 'gone', 'c']);
    expect(goPrev(ctx({ aleatoire: true, courant: 'c', h }), (id) => id !== 'gone')).toEqual({ quoi: 'hist', k: 0 });
    expect(goPrev(ctx({ courant: 'c', selId: 'c' }), () => true)).toEqual({ quoi: 'id', id: 'b' });
  });
});

describe('following files', () => {
  it.each([
    { nom: 'a looped file four times', c: { boucle: true, courant: 'b' }, ids: ['b', 'b', 'b', 'b'] },
    { nom: 'an A-B region: nothing', c: { region: true, courant: 'b' }, ids: [] },
    { nom: 'follow-on off: nothing', c: { autoNext: false, courant: 'b' }, ids: [] },
    { nom: 'sleep timer at the end of the track: nothing', c: { finMinuterie: true, courant: 'b' }, ids: [] },
    { nom: 'the next three, wrapping', c: { courant: 'd' }, ids: ['e', 'a', 'b'] },
    { nom: 'two shown: the other one', c: { vue: ['a', 'b'], courant: 'b' }, ids: ['a'] },
    { nom: 'the only shown file is the current: nothing', c: { vue: ['a'], courant: 'a' }, ids: [] },
    { nom: 'no current file: nothing', c: {}, ids: [] },
    { nom: 'shuffle: the history ahead', c: { aleatoire: true, courant: 'a', h: histoire(['a', 'x', 'c'], 0) }, ids: ['c'], tireHist: 2 },
    { nom: 'shuffle: the file drawn in advance', c: { aleatoire: true, courant: 'a', tire: 'd', h: histoire(['a']) }, ids: ['d'], tire: 'd' },
  ])('$nom', ({ c, ids, tireHist, tire }) => {
    const r = suiteIds(suite(c as Partial<ContexteSuite>), graine(5));
    expect(r.ids).toEqual(ids);
    if (tireHist !== undefined) expect(r.tireHist).toBe(tireHist);
    if (tire !== undefined) expect(r.tire).toBe(tire);
  });

  it('a shuffle draw stays the same while it is still shown, and is drawn anew when filtered out', () => {
    const c = suite({ aleatoire: true, courant: 'a', h: histoire(['a']) });
    const premier = suiteIds(c, graine(9));
    expect(premier.ids).toEqual([premier.tire]);
    expect(suiteIds({ ...c, tire: premier.tire }, graine(11)).tire).toBe(premier.tire);
    const autre = suiteIds({ ...c, tire: premier.tire, vue: VUE.filter((id) => id !== premier.tire) }, graine(11));
    expect(autre.tire).not.toBe(premier.tire);
    expect(autre.tire).not.toBe('a');
  });
});

describe('kept position', () => {
  const de = { keepPos: true, enLecture: true, duree: 200, position: 90, fini: false };
  it.each([
    { nom: '1:30 into a 3-minute file starts at 1:30', d: de, duree: 180, attendu: 90 },
    { nom: '1:30 into a 1-minute file starts at 0', d: de, duree: 60, attendu: 0 },
    { nom: 'setting off', d: { ...de, keepPos: false }, duree: 180, attendu: 0 },
    { nom: 'nothing was playing', d: { ...de, enLecture: false }, duree: 180, attendu: 0 },
    { nom: 'the old file had ended', d: { ...de, fini: true }, duree: 180, attendu: 0 },
    { nom: 'old duration unknown', d: { ...de, duree: Number.NaN }, duree: 180, attendu: 0 },
    { nom: 'at the very start', d: { ...de, position: 0.04 }, duree: 180, attendu: 0 },
    { nom: 'in the last quarter second', d: { ...de, position: 199.8 }, duree: 300, attendu: 0 },
  ])('$nom', ({ d, duree, attendu }) => {
    const r = positionGardee(d);
    expect(repriseApplicable(r, duree) ? r : 0).toBe(attendu);
  });
});

describe('taskbar progress', () => {
  const base: Lecture = { fichier: true, erreur: false, wantPlay: true, paused: false, readyState: 4, lu: true, arret: false, position: 30, duree: 120 };
  it.each([
    { nom: 'playing', l: base, etat: 'lecture', valeur: 0.25 },
    { nom: 'paused after playing', l: { ...base, paused: true, wantPlay: false }, etat: 'pause', valeur: 0.25 },
    { nom: 'waiting for data', l: { ...base, paused: true, readyState: 2 }, etat: 'attente', valeur: 0.25 },
    { nom: 'loaded, never played', l: { ...base, paused: true, wantPlay: false, lu: false }, etat: 'aucun', valeur: 0.25 },
    { nom: 'stopped', l: { ...base, paused: true, wantPlay: false, arret: true, position: 0 }, etat: 'aucun', valeur: 0 },
    { nom: 'no file', l: { ...base, fichier: false }, etat: 'aucun', valeur: 0.25 },
    { nom: 'error', l: { ...base, erreur: true, paused: true }, etat: 'erreur', valeur: 0.25 },
    { nom: 'no duration', l: { ...base, duree: Number.NaN }, etat: 'lecture', valeur: 0 },
    { nom: 'past the end', l: { ...base, position: 130 }, etat: 'lecture', valeur: 1 },
  ])('$nom', ({ l, etat, valeur }) => {
    expect(etatBarre(l)).toEqual({ etat, valeur });
  });

  it('is sent once per state and thousandth of progress', () => {
    const envois: string[] = [];
    let dernier = '';
    const poser = (l: Lecture) => {
      const { etat, valeur } = etatBarre(l);
      const k = cleBarre(etat, valeur);
      if (k !== dernier) envois.push((dernier = k));
    };
    // 0.01 s steps through 1 s of a 100 s file: ten thousandths
    for (let t = 0; t <= 100; t++) poser({ ...base, position: 10 + t / 100, duree: 100 });
    poser({ ...base, paused: true, readyState: 1, position: 11 });
    poser({ ...base, paused: true, readyState: 1, position: 12 });
    expect(envois).toEqual([...Array.from({ length: 11 }, (_, i) => `lecture:${100 + i}`), 'attente']);
  });
});

describe('already played', () => {
  /** Feeds positions in turn; the first position where the file counts as played, or null. */
  function marque(positions: readonly number[], duree: number, enLecture = true): number | null {
    const e = creerEcoute();
    for (const p of positions) if (compterEcoute(e, 'f', p, enLecture, duree)) return p;
    return null;
  }
  it.each([
    { nom: '0.3 s of a long file is not marked', pos: [0, 0.1, 0.2, 0.3], duree: 180, attendu: null },
    { nom: '0.5 s of a long file is marked', pos: [0, 0.2, 0.4, 0.5], duree: 180, attendu: 0.5 },
    { nom: 'a 0.4 s file played to its end is marked', pos: [0, 0.1, 0.2, 0.3, 0.4], duree: 0.4, attendu: 0.2 },
    { nom: 'a jump forward counts one second at most', pos: [0, 0.3, 60], duree: 180, attendu: 60 },
    { nom: 'a move back counts nothing', pos: [10, 10.2, 0, 0.2], duree: 180, attendu: null },
  ])('$nom', ({ pos, duree, attendu }) => {
    expect(marque(pos, duree)).toBe(attendu);
  });

  it('nothing counts while paused, and a new file starts from nothing', () => {
    expect(marque([0, 1, 2], 180, false)).toBeNull();
    const e = creerEcoute();
    compterEcoute(e, 'a', 0, true, 180);
    compterEcoute(e, 'a', 0.4, true, 180);
    expect(compterEcoute(e, 'b', 0.5, true, 180)).toBe(false);
    expect(compterEcoute(e, 'b', 0.9, true, 180)).toBe(false);
    expect(compterEcoute(e, 'b', 1.1, true, 180)).toBe(true);
  });
});

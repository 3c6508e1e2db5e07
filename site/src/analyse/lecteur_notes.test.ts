import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Fichier } from '../bibliotheque/index.ts';
import type { ProtocoleLecteur } from './commun/lecteur_protocole.ts';

vi.mock('../cadre/index.ts', () => ({ NATIVE: true, pont: { application: { processeurs: 6 } } }));
vi.mock('../lecture/index.ts', () => ({ lecture: { current: null }, audio: { currentTime: 0, paused: true, duration: NaN } }));
vi.mock('../visualisations/commun/index.ts', () => ({ vzxLnR: () => null }));
vi.mock('./sources.ts', () => ({ vtPassageBrut: () => Promise.resolve(null), vtSondeCadence: () => Promise.resolve(null) }));

/** Workers that hand the whole file's channels back with its mono, unless `muets`; each request is noted. */
let muets = false;
const demandes: string[] = [];
vi.mock('./ouvriers.ts', () => ({
  nouveauLecteur: () => ({
    hors: false,
    arreter() {},
    demander<K extends keyof ProtocoleLecteur & string>(genre: K, charge: ProtocoleLecteur[K]['demande']) {
      demandes.push(genre);
      if (genre === 'mono') {
        const { ch } = charge as ProtocoleLecteur['mono']['demande'];
        if (muets) return new Promise(() => {});
        return Promise.resolve({ x: new Float32Array(ch[0]!.length), ch });
      }
      return new Promise(() => {});
    },
  }),
}));

const { LN } = await import('./commun/ordonnance.ts');
const { lnDebut, lnDemarrer, lnEntier, lnLong } = await import('./lecteur_notes.ts');

const SR = 22050;
let n = 0;
const fichier = (f: Partial<Fichier> = {}): Fichier => ({
  id: `f${++n}`,
  name: 'a.wav',
  ext: 'wav',
  size: 10_000_000,
  path: `/m/${n}.wav`,
  file: null,
  handle: null,
  node: null,
  sub: null,
  duration: 60,
  info: null,
  channels: 2,
  ...f,
});
const canaux = (s: number) => [new Float32Array(s * SR), new Float32Array(s * SR)];

beforeEach(() => {
  muets = false;
  demandes.length = 0;
  LN.cache.clear();
});
afterEach(() => vi.useRealTimers());

describe('the note reader starts with the track and reads the sound decoded for it', () => {
  it.each([
    ['an ordinary file waits for the sound', {}, 'lire', false],
    ['a file over 200 MiB goes to the long path', { size: 300 * 1048576 }, 'long', true],
    ['a file over 25 minutes goes to the long path', { duration: 1800 }, 'long', true],
  ])('%s', (_n, f, etat, long) => {
    const rec = fichier(f);
    const tok = LN.tok;
    expect(lnDemarrer(rec)).toBe(etat);
    expect(LN.rec === rec && LN.tok > tok && LN.long === long).toBe(true);
    // The same record again keeps its reading.
    const lu = LN.tok;
    expect(lnDemarrer(rec)).toBe(etat);
    expect(LN.tok).toBe(lu);
  });

  it('takes a cached reading at once', () => {
    const rec = fichier();
    LN.cache.set(rec, { notes: [], fr: new Float32Array(76 * 10), repart: null, couv: 60, plage: null });
    expect(lnDemarrer(rec)).toBe('lu');
    expect([LN.rec, LN.fait]).toEqual([rec, 1]);
  });

  it('hands the whole file’s very copies back once its worker made the mono', async () => {
    const rec = fichier();
    lnDemarrer(rec);
    lnDebut(rec, canaux(9), SR);
    const ch = canaux(60);
    const rendu = await lnEntier(rec, ch, SR);
    expect(rendu?.length).toBe(2);
    expect(rendu![0] === ch[0] && rendu![1] === ch[1]).toBe(true);
    expect(demandes).toContain('mono');
  });

  it('answers null when nothing came back within 5 s, so that the caller copies the sound again', async () => {
    vi.useFakeTimers();
    muets = true;
    const rec = fichier();
    lnDemarrer(rec);
    let rendu: Float32Array[] | null | undefined;
    void lnEntier(rec, canaux(30), SR).then((r) => (rendu = r));
    await vi.advanceTimersByTimeAsync(4900);
    expect(rendu).toBeUndefined();
    await vi.advanceTimersByTimeAsync(200);
    expect(rendu).toBeNull();
  });

  it.each([
    ['another record is read', (r: Fichier) => (lnDemarrer(fichier()), r)],
    ['the reading is finished', (r: Fichier) => (lnDemarrer(r), (LN.fait = 1), r)],
    ['the file is read by the long path', (r: Fichier) => (lnDemarrer(r), lnLong(r), r)],
  ])('gives the copies back at once, untouched, when %s', async (_n, avant) => {
    const rec = avant(fichier());
    const ch = canaux(30);
    const rendu = await lnEntier(rec, ch, SR);
    expect(rendu === ch).toBe(true);
    expect(demandes).not.toContain('mono');
  });

  it('sends a file the page cannot decode to the long path once, never a file without a path nor one read whole', () => {
    const rec = fichier();
    lnDemarrer(rec);
    lnLong(rec);
    const tok = LN.tok;
    expect(LN.long).toBe(true);
    lnLong(rec);
    expect(LN.tok).toBe(tok);
    const sans = fichier({ path: '' });
    lnDemarrer(sans);
    lnLong(sans);
    expect(LN.long).toBe(false);
    // A reading taken whole from the cache stays.
    const lu = fichier();
    LN.cache.set(lu, { notes: [], fr: new Float32Array(76 * 10), repart: null, couv: 60, plage: null });
    lnDemarrer(lu);
    lnLong(lu);
    expect([LN.long, LN.fait]).toEqual([false, 1]);
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Fichier } from '../bibliotheque/index.ts';
import { bloc, reponseCretes } from './commun/essai_cretes.ts';

/** The back end: each command answers through `reponses`; every call is noted. */
const appels: [string, Record<string, number | string>][] = [];
let reponses: Record<string, (a: Record<string, number | string>) => Promise<unknown>> = {};
let octets: (f: Fichier, max?: number) => Promise<Uint8Array> = () => Promise.reject(new Error('pas de lecture'));
const lus: (number | undefined)[] = [];
vi.mock('../cadre/index.ts', async () => ({
  NATIVE: true,
  binOf: (await import('../cadre/commun/pont.ts')).binOf,
  appel: (c: string, a: Record<string, number | string>) => {
    appels.push([c, a]);
    const r = reponses[c];
    return r ? r(a) : Promise.reject(new Error(`Command ${c} not found`));
  },
}));
vi.mock('../bibliotheque/index.ts', () => ({
  bytesOf: (f: Fichier, max?: number) => (lus.push(max), octets(f, max)),
}));
vi.mock('../lecture/index.ts', () => ({ lecture: { wantPlay: false }, audio: { currentTime: 0 } }));

/** The web view's audio buffer and offline context, reduced to what the readers touch. */
class TamponFactice {
  readonly numberOfChannels: number;
  readonly length: number;
  readonly sampleRate: number;
  private readonly canaux: Float32Array[];
  constructor(o: { numberOfChannels: number; length: number; sampleRate: number }) {
    this.numberOfChannels = o.numberOfChannels;
    this.length = o.length;
    this.sampleRate = o.sampleRate;
    this.canaux = Array.from({ length: o.numberOfChannels }, () => new Float32Array(o.length));
  }
  getChannelData(c: number): Float32Array {
    return this.canaux[c]!;
  }
}
let decoder: (o: ArrayBuffer) => Promise<unknown> = () => Promise.reject(new Error('illisible'));
vi.stubGlobal('AudioBuffer', TamponFactice);
vi.stubGlobal(
  'OfflineAudioContext',
  class {
    decodeAudioData(o: ArrayBuffer) {
      return decoder(o);
    }
  },
);

const { RefusDecodage, VT_HOTE, vtPassageBrut, vtPassageMono, vtPassageStereo, vtPcmNatif, vtSondeCadence } = await import('./sources.ts');

const fichier = (f: Partial<Fichier>): Fichier => ({
  id: 'f1',
  name: 'a.flac',
  ext: 'flac',
  size: 10_000_000,
  path: '/m/a.flac',
  file: null,
  handle: null,
  node: null,
  sub: null,
  duration: 60,
  info: null,
  channels: 2,
  ...f,
});

/** moteur_pcm22 over a blob, answering each slice from `debut` for `taille` bytes. */
const parTranches = (b: Uint8Array, taille?: number) => (a: Record<string, number | string>) => {
  const d = a.debut as number;
  return Promise.resolve(b.slice(d, d + (taille ?? (a.taille as number))));
};

beforeEach(() => {
  appels.length = 0;
  lus.length = 0;
  reponses = {};
  octets = () => Promise.reject(new Error('pas de lecture'));
  decoder = () => Promise.reject(new Error('illisible'));
});

describe('vtPcmNatif', () => {
  const n = 600_000;
  const gauche = Array.from({ length: n }, (_, i) => ((i * 7) % 65535) - 32767);
  const droite = gauche.map((v) => -v);

  it('joins slices cut anywhere into one buffer at the blob rate, each sample × scale', async () => {
    const b = bloc(22050, 2, [gauche, droite], 2 / 32767);
    // Slices of a size that is neither a multiple of 4 nor of the header.
    reponses.moteur_pcm22 = parTranches(b, 1_000_003);
    const t = (await vtPcmNatif(fichier({})))!;
    expect([t.numberOfChannels, t.length, t.sampleRate]).toEqual([2, n, 22050]);
    const e = Math.fround(2 / 32767);
    for (const i of [0, 1, 249_999, 250_001, n - 1]) {
      expect(t.getChannelData(0)[i]).toBe(Math.fround(gauche[i]! * e));
      expect(t.getChannelData(1)[i]).toBe(Math.fround(droite[i]! * e));
    }
    expect(appels.map(([, a]) => a.debut)).toEqual([0, 1_000_003, 2_000_006]);
  });

  it.each([
    ['a mono source gives one channel', 1, 1],
    ['a 5.1 source gives its two planes', 6, 2],
  ])('%s', async (_, canaux, attendu) => {
    reponses.moteur_pcm22 = parTranches(bloc(44100, canaux, [[1, 2, 3]], 1));
    const t = (await vtPcmNatif(fichier({})))!;
    expect([t.numberOfChannels, t.sampleRate, [...t.getChannelData(0)]]).toEqual([attendu, 44100, [1, 2, 3]]);
  });

  it.each([
    ['the header rate is 0', () => parTranches(bloc(0, 2, [[1, 2, 3]], 1))],
    ['fewer than 16 bytes', () => () => Promise.resolve(new Uint8Array(15))],
    ['the command fails', () => () => Promise.reject(new Error('« a.flac » dure plus de 25 minutes'))],
    [
      'a later slice fails',
      () => (a: Record<string, number | string>) => (a.debut === 0 ? parTranches(bloc(22050, 2, [gauche], 1), 1_000_000)(a) : Promise.reject(new Error('non'))),
    ],
    ['a later slice is empty', () => (a: Record<string, number | string>) => parTranches(bloc(22050, 2, [gauche], 1), a.debut === 0 ? 1_000_000 : 0)(a)],
  ])('gives null when %s', async (_, reponse) => {
    reponses.moteur_pcm22 = reponse();
    expect(await vtPcmNatif(fichier({}))).toBeNull();
  });

  it('stops between slices once the read is no longer wanted', async () => {
    reponses.moteur_pcm22 = parTranches(bloc(22050, 2, [gauche], 1), 1_000_000);
    let vivant = true;
    const p = vtPcmNatif(fichier({}), () => vivant);
    vivant = false;
    expect(await p).toBeNull();
    expect(appels).toHaveLength(1);
  });
});

describe('VT_HOTE', () => {
  it('reads the start of a large file with the clamped count and decodes it', async () => {
    const rendu = new TamponFactice({ numberOfChannels: 2, length: 9 * 22050, sampleRate: 22050 });
    octets = (_, max) => Promise.resolve(new Uint8Array(max!));
    decoder = (o) => (o.byteLength === 4_194_304 ? Promise.resolve(rendu) : Promise.reject(new Error('taille')));
    expect(await VT_HOTE.debut(fichier({ ext: 'wav', size: 96000 * 6 * 60 + 44, duration: 60 }))).toBe(rendu);
  });

  it('does not read the start of a file about to be decoded whole', async () => {
    expect(await VT_HOTE.debut(fichier({ size: 1_000_000, duration: null }))).toBeNull();
    expect(lus).toEqual([]);
  });

  it.each([
    ['larger than 200 MiB', { size: 200 * 1_048_576 + 1 }, 'taille'],
    ['longer than 25 minutes', { duration: 1500.1 }, 'duree'],
  ])('refuses a whole decode %s before reading anything', async (_, f, motif) => {
    await expect(VT_HOTE.decode(fichier(f))).rejects.toMatchObject({ motif });
    expect([lus, appels]).toEqual([[], []]);
  });

  it('sends a back-end-only extension to the back end alone', async () => {
    reponses.moteur_pcm22 = parTranches(bloc(22050, 2, [[4, 5]], 1));
    const t = await VT_HOTE.decode(fichier({ ext: 'AIFF', name: 'a.AIFF', path: '/m/a.AIFF' }));
    expect([...t.getChannelData(0)]).toEqual([4, 5]);
    expect(lus).toEqual([]);
    reponses.moteur_pcm22 = () => Promise.reject(new Error('non'));
    await expect(VT_HOTE.decode(fichier({ ext: 'wv' }))).rejects.toBeInstanceOf(RefusDecodage);
    expect(lus).toEqual([]);
  });

  it('falls back to the back end when the page cannot decode the file, and fails when neither can', async () => {
    octets = () => Promise.resolve(new Uint8Array(100));
    reponses.moteur_pcm22 = parTranches(bloc(22050, 1, [[7]], 1));
    expect([...(await VT_HOTE.decode(fichier({}))).getChannelData(0)]).toEqual([7]);
    expect(lus).toEqual([undefined]);
    reponses.moteur_pcm22 = parTranches(bloc(0, 1, [[7]], 1));
    await expect(VT_HOTE.decode(fichier({}))).rejects.toMatchObject({ motif: 'illisible' });
  });

  it('does not try the back end once the read is abandoned', async () => {
    octets = () => Promise.reject(new Error('abandon'));
    await expect(VT_HOTE.decode(fichier({}), () => false)).rejects.toMatchObject({ motif: 'abandon' });
    expect(appels).toEqual([]);
  });

  it('does not decode a file whose read ended after the track was left', async () => {
    let vivant = true;
    let decodes = 0;
    octets = () => ((vivant = false), Promise.resolve(new Uint8Array(100)));
    decoder = () => (decodes++, Promise.resolve(new TamponFactice({ numberOfChannels: 1, length: 1, sampleRate: 22050 })));
    await expect(VT_HOTE.decode(fichier({}), () => vivant)).rejects.toMatchObject({ motif: 'abandon' });
    expect([decodes, appels]).toEqual([0, []]);
  });
});

describe('passages through the peaks', () => {
  it('probes the rate with one bin over one sample period', async () => {
    reponses.extraction_cretes = () => {
      const o = new ArrayBuffer(40);
      new DataView(o).setFloat64(8, 1 / 48000, true);
      return Promise.resolve(o);
    };
    expect(await vtSondeCadence('/m/a.flac')).toBe(48000);
    expect(appels).toEqual([['extraction_cretes', { chemin: '/m/a.flac', debut: 0, fin: 1e-9, n: 1 }]]);
    reponses.extraction_cretes = () => Promise.reject(new Error('illisible'));
    expect(await vtSondeCadence('/m/a.flac')).toBeNull();
  });

  /** A file of `total` frames whose left sample i is i ÷ 2^20 and right is its negation, beyond the end nothing. */
  const fichierCretes = (total: number) => (a: Record<string, number | string>) => {
    const n = a.n as number,
      i0 = Math.round((a.debut as number) * 1000 - 0.25);
    const g = Array.from({ length: n }, (_, k) => (i0 + k < total ? (i0 + k) / 2 ** 20 : 1));
    const vide = Array.from({ length: n }, (_, k) => (i0 + k < total ? g[k]! : 0));
    return Promise.resolve(
      reponseCretes([
        [g, vide],
        [g.map((v) => -v), vide.map((v) => -v)],
      ]),
    );
  };

  it('reads a passage longer than one request, the frames past the end as silence', async () => {
    reponses.extraction_cretes = fichierCretes(70_000);
    const x = (await vtPassageMono('/m/a.flac', 1000, 65_000, 10_000))!;
    expect(x).toHaveLength(10_000);
    expect([x[0], x[4_999], x[5_000]]).toEqual([0, 0, 0]);
    const s = (await vtPassageStereo('/m/a.flac', 1000, 65_000, 10_000))!;
    expect([s.g[0], s.g[535], s.g[536], s.g[4_999], s.g[5_000]]).toEqual([65_000, 65_535, 65_536, 69_999, 0].map((v) => v / 2 ** 20));
    expect(s.d[4_999]).toBe(-69_999 / 2 ** 20);
  });

  it('sends the requests of a note-reader passage together, and those of a stereo read by groups of 8', async () => {
    let enVol = 0,
      pic = 0;
    const lent = fichierCretes(10_000_000);
    reponses.extraction_cretes = async (a) => {
      pic = Math.max(pic, ++enVol);
      await new Promise((ok) => setTimeout(ok, 1));
      enVol--;
      return lent(a);
    };
    expect(await vtPassageBrut('/m/a.flac', 1000, 0, 20 * 65_536)).toHaveLength(20);
    expect(pic).toBe(20);
    pic = 0;
    expect((await vtPassageStereo('/m/a.flac', 1000, 0, 20 * 65_536))!.g).toHaveLength(20 * 65_536);
    expect(pic).toBe(8);
  });

  it.each([
    ['a request fails', () => Promise.reject(new Error('non'))],
    ['a reply is shortened', () => Promise.resolve(reponseCretes([[[0], [0]]]).slice(0, 28))],
    ['a reply holds other bins than asked', () => Promise.resolve(reponseCretes([[[0], [0]]]))],
  ])('gives nothing when %s', async (_, r) => {
    reponses.extraction_cretes = r;
    expect(await vtPassageBrut('/m/a.flac', 1000, 0, 2)).toBeNull();
    expect(await vtPassageMono('/m/a.flac', 1000, 0, 2)).toBeNull();
    expect(await vtPassageStereo('/m/a.flac', 1000, 0, 2)).toBeNull();
  });
});

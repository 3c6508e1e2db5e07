import { describe, expect, it } from 'vitest';
import type { ResultatPiste } from './analyse.ts';
import type { DemandePiste } from './protocole.ts';
import { creerSuivi, type HotePiste, type Ouvrier, type Son } from './suivi.ts';
import { bpmAffichage, valeurBpm, vtBarDur, vtCouvreR, vtDecale, vtFusion, vtPhase } from './temps.ts';

const SR = 22050;
const { setTimeout } = globalThis as unknown as { setTimeout: (f: () => void, ms: number) => unknown };

/** A result of `dur` seconds with empty events and per-frame arrays of the right lengths. */
function resultat(dur: number, fin: 0 | 1, beats: number[] = []): ResultatPiste {
  const nL = Math.floor((dur * SR) / 512) + 1,
    nF = Math.floor((dur * SR) / 256) + 1,
    nI = Math.floor(dur * 60);
  return {
    ok: 1,
    fin,
    ev: Float32Array.of(1, 0.1, 1, -1, 0.5, 0.04, 0, 1),
    en: new Uint8Array(0),
    eo: Int32Array.of(-1),
    ec: Int32Array.of(0),
    hn: Uint8Array.of(0),
    hs: Float32Array.of(0),
    par: new Uint8Array(Math.ceil(dur * 2)),
    dur,
    enHz: 21.5,
    beats: Float32Array.from(beats),
    bpm: 120,
    bpmA: 120,
    bpmC: 0.5,
    mes: 4,
    bar0: 0,
    conf: 0.8,
    hb: new Float32Array(beats.length * 12),
    pal: new Float32Array(12),
    fpsC: SR / 512,
    loud: new Float32Array(nL).fill(0.5),
    air: new Float32Array(nL),
    low: new Float32Array(nL),
    drops: new Float32Array(0),
    sal: new Uint8Array(nL * 81),
    salP0: 28,
    salNP: 81,
    salHz: SR / 512,
    od: new Uint8Array(nF),
    odHz: SR / 256,
    sn: Float32Array.of(2, 0.5, 60, 0.5),
    sne: new Uint8Array(0),
    sno: Int32Array.of(0),
    snc: Int32Array.of(0),
    snv: Uint8Array.of(0),
    sgFps: 60,
    sg: new Uint8Array(nI * 72),
    sgPl: -60,
    sgE: new Uint8Array(nI),
    sgE5: -60,
    sgE95: -10,
    sgL: new Uint8Array(nI * 72),
    sgN: new Uint8Array(nI * 72),
    sgK: new Uint8Array(nI * 3),
    svN: 108,
    sv: new Uint8Array(nI * 108),
    svPb: new Int16Array(108),
    svTop: 200,
  };
}

const son = (s: number): Son => ({ ch: [new Float32Array(Math.round(s * SR))] });

interface Banc {
  hote: HotePiste<string>;
  t: { pos: number; ms: number };
  fenetres: { a: number; b: number }[];
  demandes: DemandePiste[];
  /** Answers the whole-file requests held back. */
  lacher(): void;
  decodes: number;
}

/**
 * A host whose worker answers at once (the clock moves by `secondes` of work per request),
 * except the whole-file request, held until `lacher`.
 */
function banc(duree: number, secondes = 30): Banc {
  const t = { pos: 0, ms: 0 };
  const tenus: (() => void)[] = [];
  const b: Banc = {
    t,
    fenetres: [],
    demandes: [],
    decodes: 0,
    lacher: () => tenus.splice(0).forEach((f) => f()),
    hote: {
      maintenant: () => t.ms,
      position: () => t.pos,
      duree: () => duree,
      debut: async () => son(9),
      decode: async () => {
        b.decodes++;
        if (duree > 1500) throw new Error('trop long');
        return son(duree);
      },
      passage: async (_r, i, m) => {
        b.fenetres.push({ a: i / SR, b: (i + m) / SR });
        return son(m / SR);
      },
      ouvrier: (): Ouvrier => ({
        analyser: (d) => {
          b.demandes.push(d);
          const n = d.ch[0]!.length / SR;
          const lim = d.tete ?? (d.part === 1 ? 16 : Infinity);
          const dur = Math.min(n, lim);
          const fin = d.tete !== undefined || d.part === 1 ? 0 : 1;
          t.ms += secondes * 1000;
          const r = resultat(dur, fin);
          if (fin === 1 && dur >= duree - 0.5) return new Promise((ok) => tenus.push(() => ok(r)));
          return Promise.resolve(r);
        },
        arreter: () => undefined,
      }),
    },
  };
  return b;
}

const attendre = async () => {
  for (let i = 0; i < 20; i++) await new Promise<void>((ok) => setTimeout(ok, 0));
};

describe('whole-track analysis on the page: windows and coverage', () => {
  it('analyses a 30-minute file by windows from the back end: the first from 0, the next before the end of the first', async () => {
    const b = banc(1800);
    const S = creerSuivi(b.hote);
    S.vtLance('long');
    await attendre();
    expect(b.decodes).toBe(0);
    expect(S.VTF.long).toBe(true);
    S.vtChoisit(0);
    await attendre();
    expect(b.fenetres[0]).toEqual({ a: 0, b: 240 });
    // The window took 30 s: the next is asked 2.5 × 30 + 15 = 90 s before its end.
    b.t.pos = 9;
    S.vtChoisit(9);
    expect(S.VT.r?.fen).toBe(1);
    b.t.pos = 149;
    S.vtChoisit(149);
    expect(b.fenetres).toHaveLength(1);
    b.t.pos = 151;
    S.vtChoisit(151);
    await attendre();
    expect(b.fenetres).toHaveLength(2);
    const a = (Math.floor((210 * SR) / 1024) * 1024) / SR;
    expect(b.fenetres[1]!.a).toBeCloseTo(a, 6);
    expect(b.fenetres[1]!.b).toBeCloseTo(a + 240, 6);
    b.t.pos = 400;
    expect(S.vtCouvre(400, 'long')).toBe(true);
    expect(S.VT.r?.a).toBeCloseTo(a, 6);
  });

  it('covers a jump to 10:00 in a 20-minute track from 9:58 by a 64 s window until the whole result arrives', async () => {
    const b = banc(1200, 2);
    const S = creerSuivi(b.hote);
    S.vtLance('piste');
    await attendre();
    expect(b.demandes.some((d) => d.ch[0]!.length === 1200 * SR)).toBe(true);
    b.t.pos = 600;
    S.vtChoisit(600);
    await attendre();
    const a = (Math.floor((590 * SR) / 1024) * 1024) / SR;
    const r = S.VT.r!;
    expect(r.fen).toBe(1);
    expect(r.a).toBeCloseTo(a, 9);
    expect(r.couv).toBeCloseTo(a + 64, 6);
    expect(S.vtCouvre(597.9, 'piste')).toBe(false);
    expect(S.vtCouvre(598, 'piste')).toBe(true);
    expect(S.vtCouvre(620, 'piste')).toBe(true);
    b.lacher();
    await attendre();
    expect(S.VT.r!.fin).toBe(1);
    expect(S.VTF.L).toEqual([S.VT.r]);
  });

  it('puts a finished result back at once when the track comes again, without decoding it', async () => {
    const b = banc(100, 1);
    const S = creerSuivi(b.hote);
    S.vtLance('a');
    await attendre();
    b.lacher();
    await attendre();
    const r = S.VT.r;
    expect(r?.fin).toBe(1);
    S.vtLance('b');
    await attendre();
    const decodes = b.decodes;
    S.vtLance('a');
    expect(S.VT.r).toBe(r);
    expect(S.VT.st).toBe(2);
    await attendre();
    expect(b.decodes).toBe(decodes);
  });

  it('drops an answer for a track that is no longer loaded', async () => {
    const b = banc(100, 1);
    const S = creerSuivi(b.hote);
    S.vtLance('a');
    S.vtLance('b');
    await attendre();
    b.lacher();
    await attendre();
    expect(S.VT.rec).toBe('b');
    expect(S.VT.cache.has('a')).toBe(false);
    expect(S.VT.cache.has('b')).toBe(true);
  });
});

/** A promise settled from outside. */
function attente<T>() {
  let ok!: (v: T) => void, ko!: (e: unknown) => void;
  const p = new Promise<T>((a, b) => ((ok = a), (ko = b)));
  return { p, ok, ko };
}

interface Partage {
  hote: HotePiste<string>;
  S: ReturnType<typeof creerSuivi<string>>;
  /** Whole decodes asked, by record, each settled by the test. */
  decodes: { rec: string; vivant: () => boolean; fin: ReturnType<typeof attente<Son>> }[];
  /** What the note reader was given and asked. */
  lecteur: { demarrer: string[]; debut: string[]; entier: { rec: string; son: Son; rendre: ReturnType<typeof attente<Son | null>> }[]; long: string[] };
  demandes: DemandePiste[];
  ouvriers: number;
  passages: number;
}

/**
 * The analysis with the note reader as its host's reader: `etat` tells what the reader
 * answers when a reading starts; the worker answers at once with a result as long as the
 * sound it is given, final for the whole track.
 */
function partage(duree: number, etat: (rec: string) => 'lu' | 'long' | 'lire' = () => 'lire', encore = false): Partage {
  const b = {
    decodes: [],
    lecteur: { demarrer: [], debut: [], entier: [], long: [] },
    demandes: [],
    ouvriers: 0,
    passages: 0,
  } as unknown as Partage;
  b.hote = {
    maintenant: () => 0,
    position: () => 0,
    duree: () => duree,
    debut: async () => son(9),
    decode: (rec, vivant) => {
      const fin = attente<Son>();
      b.decodes.push({ rec, vivant, fin });
      return fin.p;
    },
    passage: async (_r, _i, m) => (b.passages++, son(m / SR)),
    ouvrier: (): Ouvrier => {
      b.ouvriers++;
      return {
        analyser: (d) => {
          b.demandes.push(d);
          const n = d.ch[0]!.length / SR;
          const dur = Math.min(n, d.tete ?? (d.part === 1 ? 16 : Infinity));
          return Promise.resolve(resultat(dur, d.tete !== undefined || d.part === 1 ? 0 : 1));
        },
        arreter: () => undefined,
      };
    },
    notes: {
      demarrer: (rec) => (b.lecteur.demarrer.push(rec), etat(rec)),
      debut: (rec) => void b.lecteur.debut.push(rec),
      entier: (rec, s) => {
        const rendre = attente<Son | null>();
        b.lecteur.entier.push({ rec, son: s, rendre });
        return rendre.p;
      },
      long: (rec) => void b.lecteur.long.push(rec),
    },
    encore: () => encore,
  };
  b.S = creerSuivi(b.hote);
  return b;
}

const entiers = (b: Partage) => b.demandes.filter((d) => d.part !== 1 && d.tete === undefined && d.ch[0]!.length === Math.round(60 * SR));

describe('one decode of a track for the note reader and the whole-track analysis', () => {
  it('decodes once: the reader reads the start and the whole copy, and the copy it hands back is the one analysed', async () => {
    const b = partage(60);
    b.S.vtLance('a');
    await attendre();
    expect(b.lecteur.demarrer).toEqual(['a']);
    expect(b.lecteur.debut).toEqual(['a']);
    expect(b.decodes.map((d) => d.rec)).toEqual(['a']);
    const entier = son(60);
    b.decodes[0]!.fin.ok(entier);
    await attendre();
    expect(b.lecteur.entier).toHaveLength(1);
    const copie = b.lecteur.entier[0]!.son;
    expect(copie.ch[0] === entier.ch[0]).toBe(false);
    // Nothing is posted while the reader holds the copy.
    expect(entiers(b)).toHaveLength(0);
    b.lecteur.entier[0]!.rendre.ok(copie);
    await attendre();
    const analyses = entiers(b);
    expect(analyses).toHaveLength(1);
    expect(analyses[0]!.ch[0] === copie.ch[0]).toBe(true);
    expect(b.S.VT.r?.fin).toBe(1);
    expect(b.S.VTF.buf).toBeNull();
    expect(b.decodes).toHaveLength(1);
  });

  it('analyses a fresh copy when nothing is handed back in time', async () => {
    const b = partage(60);
    b.S.vtLance('a');
    await attendre();
    b.decodes[0]!.fin.ok(son(60));
    await attendre();
    b.lecteur.entier[0]!.rendre.ok(null);
    await attendre();
    const analyses = entiers(b);
    expect(analyses).toHaveLength(1);
    expect(analyses[0]!.ch[0] === b.lecteur.entier[0]!.son.ch[0]).toBe(false);
    expect(b.S.VT.r?.fin).toBe(1);
  });

  it('drops the decode of a track left for another: only the new one is handed over and kept', async () => {
    const b = partage(60);
    b.S.vtLance('a');
    await attendre();
    b.S.vtLance('b');
    await attendre();
    expect(b.decodes.map((d) => [d.rec, d.vivant()])).toEqual([
      ['a', false],
      ['b', true],
    ]);
    b.decodes[0]!.fin.ok(son(60));
    await attendre();
    expect(b.lecteur.entier).toHaveLength(0);
    expect(b.S.VTF.buf).toBeNull();
    const sb = son(60);
    b.decodes[1]!.fin.ok(sb);
    await attendre();
    expect(b.lecteur.entier.map((e) => e.rec)).toEqual(['b']);
    expect(b.S.VTF.buf).toBe(sb);
  });

  it.each([
    ['refused', 'a', ['a'], true, 'lire' as const],
    ['refused, the reader having its notes', 'a', [], true, 'lu' as const],
    ['abandoned for the next track', 'b', [], false, 'lire' as const],
  ])('a whole decode %s', async (_n, suivante, longs, refus, etat) => {
    const b = partage(60, () => etat);
    b.S.vtLance('a');
    await attendre();
    if (suivante !== 'a') {
      b.S.vtLance(suivante);
      await attendre();
    }
    b.decodes[0]!.fin.ko(new Error(refus ? 'illisible' : 'abandon'));
    await attendre();
    // Refused: the reader goes to its long path and the analysis to the back end's windows,
    // its start result still in place. Abandoned: the next track is read as if nothing happened.
    expect(b.lecteur.long).toEqual(longs);
    expect(b.S.VTF.long).toBe(refus);
    expect(b.S.VT.st).toBe(2);
    if (refus) {
      b.S.vtChoisit(20);
      await attendre();
      expect(b.passages).toBeGreaterThan(0);
      return;
    }
    b.decodes[1]!.fin.ok(son(60));
    await attendre();
    b.lecteur.entier[0]!.rendre.ok(b.lecteur.entier[0]!.son);
    await attendre();
    expect(b.lecteur.entier.map((e) => e.rec)).toEqual(['b']);
    expect(b.S.VT.r?.fin).toBe(1);
    expect(b.S.VT.cache.has('b')).toBe(true);
  });

  it('sends a file the reader reads by passages to the windows without any decode or start for the reader', async () => {
    const b = partage(600, () => 'long');
    b.S.vtLance('a');
    await attendre();
    expect(b.decodes).toHaveLength(0);
    expect(b.lecteur.debut).toEqual([]);
    expect(b.lecteur.long).toEqual(['a']);
    expect(b.S.VTF.long).toBe(true);
  });

  it.each([
    ['the reader has its notes', 'lu' as const, false, 0, 0],
    ['the reader lost its notes', 'lire' as const, false, 1, 1],
    ['another analysis wants the sound', 'lu' as const, true, 1, 0],
  ])('with the analysis cached, decodes again only when %s, and analyses nothing', async (_n, etat, encore, decodes, remis) => {
    let premier = true;
    const b = partage(60, () => (premier ? 'lire' : etat), encore);
    b.S.vtLance('a');
    await attendre();
    b.decodes[0]!.fin.ok(son(60));
    await attendre();
    b.lecteur.entier[0]!.rendre.ok(null);
    await attendre();
    const r = b.S.VT.r;
    expect(r?.fin).toBe(1);
    b.S.vtLance('b');
    premier = false;
    const avant = { decodes: b.decodes.length, ouvriers: b.ouvriers, demandes: b.demandes.length, entier: b.lecteur.entier.length };
    b.S.vtLance('a');
    expect(b.S.VT.r).toBe(r);
    await attendre();
    b.decodes.at(-1)?.fin.ok(son(60));
    await attendre();
    expect(b.decodes.length - avant.decodes).toBe(decodes);
    expect(b.lecteur.entier.length - avant.entier).toBe(remis);
    expect([b.ouvriers, b.demandes.length]).toEqual([avant.ouvriers, avant.demandes]);
    expect(b.S.VTF.buf).toBeNull();
    expect(b.S.VT.r).toBe(r);
  });
});

describe('window results in track time', () => {
  it('moves times by the window start and precedes every per-frame array by its zeros', () => {
    const a = (1024 * 100) / SR;
    const r = vtDecale(resultat(20, 0, [1, 1.5]), a, 300);
    expect(r.ev[0]).toBeCloseTo(1 + a, 5);
    expect(r.sn[0]).toBeCloseTo(2 + a, 5);
    expect(r.beats[0]).toBeCloseTo(1 + a, 5);
    expect(r.loud.length).toBe(Math.floor((20 * SR) / 512) + 1 + 200);
    expect(r.od.length).toBe(Math.floor((20 * SR) / 256) + 1 + 400);
    expect(r.sal.length).toBe(r.loud.length * 81);
    expect(r.sg.length).toBe(Math.floor(20 * 60) * 72 + Math.round(a * 60) * 72);
    expect(r.loud[199]).toBe(0);
    expect(r.loud[200]).toBe(0.5);
    expect([r.deb, r.couv, r.dur]).toEqual([a + 8, a + 20, 300]);
    expect(vtCouvreR(r, a + 7.9)).toBe(false);
    expect(vtCouvreR(r, a + 19.6)).toBe(true);
    expect(vtCouvreR(r, a + 19.8)).toBe(false);
  });
});

describe('musical time and the BPM shown', () => {
  const grille = (n: number) => Array.from({ length: n }, (_, i) => 1 + 0.5 * i);
  it.each([
    ['a clear pulse, on a downbeat', grille(20), 0.8, 3, 0],
    ['a clear pulse, half a beat after the second', grille(20), 0.8, 1.75, (1 + 0.5) / 4],
    ['before the first beat, beats continue at the first interval', grille(20), 0.8, 0.75, (3 + 0.5) / 4],
    ['7 beats: a fixed 2.6 s bar', grille(7), 0.8, 3.9, 0.5],
    ['a low confidence: a fixed 2.6 s bar', grille(20), 0.2, 1.3, 0.5],
  ])('places %s', (_n, beats, conf, t, phase) => {
    const r = resultat(30, 1, beats);
    r.conf = conf;
    expect(vtPhase(r, t)).toBeCloseTo(phase, 6);
    expect(vtBarDur(r, t)).toBeCloseTo(beats.length >= 8 && conf >= 0.3 ? 2 : 2.6, 6);
  });

  it.each([
    [92.5, null, { bpm: 92.5, ecrit: true }],
    [null, 127.97, { bpm: 128, ecrit: false }],
    [null, 127.8, { bpm: 127.8, ecrit: false }],
    [0, 120.05, { bpm: 120, ecrit: false }],
  ])('shows tag %s, detected %s as %o', (tag, detecte, attendu) => {
    const r = detecte === null ? null : resultat(30, 1);
    if (r && detecte !== null) r.bpmA = detecte;
    expect(bpmAffichage(tag, r)).toEqual(attendu);
  });

  it('shows no detected BPM before the final result, nor an unclear one', () => {
    const r = resultat(30, 0);
    expect(bpmAffichage(null, r)).toBeNull();
    r.fin = 1;
    r.bpmC = 0.05;
    expect(bpmAffichage(null, r)).toBeNull();
    expect(valeurBpm(91.84)).toBe(91.8);
  });
});

describe('the note reader’s notes merged into the events', () => {
  /** Events [start, kind, pitch] with hn, hs. */
  function avec(evs: [number, number, number, number, number][]): ResultatPiste {
    const r = resultat(20, 1);
    r.ev = new Float32Array(evs.length * 8);
    evs.forEach(([t, k, p], i) => r.ev.set([t, 0.2, k, p, 0.5, 0.5, 0, 0], i * 8));
    r.hn = Uint8Array.from(evs, (e) => e[3]);
    r.hs = Float32Array.from(evs, (e) => e[4]);
    r.eo = new Int32Array(evs.length).fill(-1);
    r.ec = new Int32Array(evs.length);
    return r;
  }
  it('replaces the notes read, drops the hits on a read note but a bass jump, keeps the rest', () => {
    const r = avec([
      [1, 0, 60, 0, 0], // a note before the read time: replaced
      [2, 1, -2, 0, 0], // a middle hit on a read note: dropped
      [3, 1, -1, 0, 0.6], // a low hit with a bass jump on a read note: kept
      [4, 1, -3, 0, 0], // a hit alone: kept
      [12, 0, 64, 0, 0], // a note after the read time: kept
      [13, 1, -3, 1, 0], // a hit after the read time on a note start: dropped
    ]);
    r.par[Math.floor(5 * 2)] = 1; // speech from 5 s to 5.5 s
    const f = vtFusion(r, {
      notes: [
        [2.01, 62, 0.5, 0.8],
        [3.01, 40, 0.5, 0.8],
        [5.1, 67, 1, 0.8],
      ],
      fait: 0.5,
      trames: 20 * 86.1328125,
      long: false,
      tok: 1,
    })!;
    const evs = Array.from({ length: f.ev.length / 8 }, (_, i) => [f.ev[i * 8]!, f.ev[i * 8 + 2]!, f.ev[i * 8 + 3]!].map((v) => Math.round(v * 100) / 100));
    expect(evs).toEqual([
      [2.01, 0, 62],
      [3, 1, -1],
      [3.01, 0, 40],
      [4, 1, -3],
      [5.1, 2, 67],
      [12, 0, 64],
    ]);
    expect(f.lu).toBeCloseTo(10, 6);
    expect(vtFusion(r, { notes: [], fait: 0.5, trames: 1000, long: true, tok: 1 })).toBeNull();
  });
});

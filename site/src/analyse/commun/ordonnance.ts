// The note reader's scheduling: the reading of the loaded track cut into slices and spread
// over a pool of workers. An ordinary file is read from its start decode first (1.25 s
// slices with a provisional level reference), then whole by 5 s slices with the true
// reference, re-reading what was read with another; a long file is read by passages around
// the play position. The record `LN` is what the rest of the page reads. DOM-free: the page
// gives the workers, the clock, the play position and the back end's passages (`HoteLn`).

import type { ProtocoleLecteur } from './lecteur_protocole.ts';
import { lnPlage, notesDe, REGLAGES_NOTES, type Note } from './notes.ts';
import { LNC } from './spectre.ts';

/** Slice lengths in frames: 108, 107, then 430 (1.25 s, 1.24 s, then 5 s); margins of network and of spectrum context. */
export const LN_TRANCHES = { premieres: [108, 107], pas: 430, M: 12, MS: 16 } as const;

const NP = LNC.np;
const FPS = LNC.fps;
const SR = LNC.sr;
/** Seconds of sound the provisional reference is taken from. */
const SECONDES_REF = 20;
/** A queued slice is pressing when it starts less than this after the play position, s. */
const PRESSANT = 6;
const PERIODE_MS = 250;
const ESSAIS_MAX = 480;

/** A note-reader worker as the scheduler uses it (the page's `Travailleur<ProtocoleLecteur>`). */
export interface Ouvrier {
  demander<K extends keyof ProtocoleLecteur & string>(
    genre: K,
    charge: ProtocoleLecteur[K]['demande'],
    options?: { transferer?: ArrayBuffer[] },
  ): Promise<ProtocoleLecteur[K]['reponse']>;
  readonly hors: boolean;
  arreter(): void;
}

/** What the page gives the scheduler. */
export interface HoteLn {
  /** A new warmed worker, or null when the page cannot start one. */
  nouvel(): Ouvrier | null;
  /** Logical processors the process may use; null when unknown. */
  coeurs(): number | null;
  /** The play position of the loaded track, s. */
  position(): number;
  /** The loaded track plays (a paused long file is looked at less often). */
  joue(): boolean;
  minuterie(f: () => void, ms: number): unknown;
  annuler(h: unknown): void;
  /** The source rate as the back end reads the file; null when it cannot. */
  sonde(chemin: string): Promise<number | null>;
  /** Source frames i..i + m as one-bin-per-frame replies, all requests together; null on a failure. */
  passage(chemin: string, rate: number, i: number, m: number): Promise<ArrayBuffer[] | null>;
}

/** A cached reading: everything a later play of the same track needs at once. */
export interface LectureCachee {
  notes: Note[];
  fr: Float32Array;
  repart: number[] | null;
  couv: number;
  plage: [number, number] | null;
}

interface Place {
  o: Ouvrier;
  occupe: boolean;
}

interface Tache {
  pompe(): void;
  arreter(): void;
}

/** The note reader's record: one per page. */
export const LN = {
  rec: null as object | null,
  /** Incremented at every new reading: answers of an older one are dropped. */
  tok: 0,
  job: null as Tache | null,
  pool: [] as Place[],
  /** Requests in flight. */
  vol: 0,
  /** Frame and onset probabilities, frames × 76, frame 0 being frame `fr0` of the file. */
  fr: null as Float32Array | null,
  on: null as Float32Array | null,
  fr0: 0,
  /** Gap-free span read, s: `deb`..`couv` (deb 0 for ordinary files), and the same in frames of `fr`. */
  couv: 0,
  deb: 0,
  couvT: 0,
  debT: 0,
  /** Share read, 0..1; 1 only when everything was read with the true reference. */
  fait: 0,
  repart: null as number[] | null,
  plage: null as [number, number] | null,
  long: false,
  frappes: [] as number[],
  vf: 0,
  cache: new Map<object, LectureCachee>(),
  pre: null as unknown,
  secours: null as object | null,
  notesLues: [] as Note[],
  notesSales: true,
};

let HOTE: HoteLn | null = null;

/** Gives the scheduler its host (once, at start-up; the tests give their own). */
export function lnInstaller(h: HoteLn): void {
  HOTE = h;
}

const notesDeProbas = (fr: Float32Array, on: Float32Array, T: number): Note[] => {
  const r = REGLAGES_NOTES;
  return notesDe(fr, on, T, r.fps, r.sOn, r.sFr, r.dmin, r.tenue, r.tS, r.tMin);
};

/** The notes read so far (decoded from the probabilities only when read after a change). */
export function lnNotes(): Note[] {
  if (!LN.notesSales) return LN.notesLues;
  LN.notesSales = false;
  const { fr, on } = LN;
  if (!fr || !on || LN.couvT <= LN.debT) return (LN.notesLues = []);
  const a = LN.debT * NP,
    b = LN.couvT * NP;
  const notes = notesDeProbas(fr.subarray(a, b), on.subarray(a, b), LN.couvT - LN.debT);
  const decale = (LN.fr0 + LN.debT) / FPS;
  if (decale) for (const n of notes) n[0] += decale;
  return (LN.notesLues = notes);
}

/** Slice bounds of a sound of T frames: 0, 108, 215, 645, … T. */
export function bornesTranches(T: number): number[] {
  const b = [0];
  for (let k = 0; b[k]! < T; k++) b.push(Math.min(T, b[k]! + (LN_TRANCHES.premieres[k] ?? LN_TRANCHES.pas)));
  return b;
}

/** Bounds of the whole slices of a start decode of n samples: each ends 12 + 16 + 4 frames inside it. */
export function bornesDebut(n: number): number[] {
  const T = Math.floor(n / LNC.pas);
  const b = [0];
  for (let k = 0; ; k++) {
    const e = b[k]! + (LN_TRANCHES.premieres[k] ?? LN_TRANCHES.pas);
    if (e + LN_TRANCHES.M + LN_TRANCHES.MS + 4 > T) return b;
    b.push(e);
  }
}

/**
 * The sound sent for frames a..b of a sound x of `total` frames: from frame
 * max(0, a − 12) − 16 to min(total, b + 12) + 16 plus one hop (zeros outside x), with the
 * frames to compute in it and the first of them to keep.
 */
export function extrait(x: Float32Array, a: number, b: number, total: number): { x: Float32Array; a: number; b: number; garde: number } {
  const { M, MS } = LN_TRANCHES;
  const c0 = Math.max(0, a - M),
    c1 = Math.min(total, b + M);
  const f0 = c0 - MS,
    s0 = f0 * LNC.pas,
    s1 = (c1 + MS) * LNC.pas + LNC.pas;
  const y = new Float32Array(s1 - s0);
  const d = Math.max(0, s0),
    e = Math.min(x.length, s1);
  if (e > d) y.set(x.subarray(d, e), d - s0);
  return { x: y, a: c0 - f0, b: c1 - f0, garde: a - c0 };
}

/** Pool size: logical processors − 2, between 1 and 4 (4 processors when unknown). */
export function taillePool(coeurs: number | null): number {
  return Math.min(4, Math.max(1, (coeurs ?? 4) - 2));
}

/** Makes the pool: replaced at a new track with messages in flight; new workers are warmed by the host. */
export function lnReserve(neuf: boolean): void {
  if (!HOTE) return;
  if (neuf && LN.vol > 0) {
    for (const p of LN.pool) p.o.arreter();
    LN.pool = [];
    LN.vol = 0;
  }
  LN.pool = LN.pool.filter((p) => !p.o.hors);
  const n = taillePool(HOTE.coeurs());
  while (LN.pool.length < n) {
    const o = HOTE.nouvel();
    if (!o) break;
    LN.pool.push({ o, occupe: false });
  }
  while (LN.pool.length > n) LN.pool.pop()!.o.arreter();
}

const libre = (): Place | undefined => LN.pool.find((p) => !p.occupe && !p.o.hors);

/** Runs `travail` on a worker; the worker is freed when it ends, and the job looks for work again. */
function occuper(p: Place, travail: (o: Ouvrier, vivant: () => boolean) => Promise<unknown>): void {
  p.occupe = true;
  LN.vol++;
  const tok = LN.tok;
  const vivant = () => LN.tok === tok;
  travail(p.o, vivant)
    .catch(() => {})
    .finally(() => {
      if (LN.pool.includes(p) && p.occupe) {
        p.occupe = false;
        LN.vol = Math.max(0, LN.vol - 1);
      }
      if (vivant()) LN.job?.pompe();
    });
}

function cacher(rec: object): void {
  if (!LN.fr || !LN.on) return;
  LN.cache.delete(rec);
  LN.cache.set(rec, { notes: lnNotes(), fr: LN.fr, repart: LN.repart, couv: LN.couv, plage: LN.plage });
  while (LN.cache.size > 8) LN.cache.delete(LN.cache.keys().next().value!);
}

/** A new reading of `rec`: new token, everything read before forgotten. */
export function lnNouveau(rec: object | null): void {
  LN.job?.arreter();
  Object.assign(LN, {
    rec,
    tok: LN.tok + 1,
    job: null,
    fr: null,
    on: null,
    fr0: 0,
    couv: 0,
    deb: 0,
    couvT: 0,
    debT: 0,
    fait: 0,
    repart: null,
    plage: null,
    long: false,
    frappes: [],
    secours: null,
    notesLues: [],
    notesSales: true,
  });
}

/** The whole file as the caller holds it: copies of up to two channels at their rate. */
export interface SourceEntiere {
  ch: Float32Array[];
  sr: number;
}

/**
 * Starts or extends the reading of `rec`. Without a buffer: the cached reading, if any
 * (true). With `debut`: `buffer` is the mono start at 22,050 Hz (its first 24 s) and a job
 * starts on it unless one runs for this record. Otherwise the whole file: the job takes it,
 * a worker makes its mono and hands the channel copies back through `rendre` ("pris").
 */
export function lnLance(rec: object, buffer: Float32Array | SourceEntiere | null, debut = false, rendre?: (ch: Float32Array[]) => void): boolean | 'pris' {
  if (!buffer) {
    const c = LN.cache.get(rec);
    if (!c) return false;
    lnNouveau(rec);
    LN.cache.delete(rec);
    LN.cache.set(rec, c);
    Object.assign(LN, {
      fr: c.fr,
      on: null,
      couvT: c.fr.length / NP,
      couv: c.couv,
      repart: c.repart,
      plage: c.plage,
      fait: 1,
      notesLues: c.notes,
      notesSales: false,
    });
    return true;
  }
  if (LN.rec !== rec) lnNouveau(rec);
  if (!(LN.job instanceof TacheCourte)) {
    lnReserve(false);
    LN.job = new TacheCourte(rec);
  }
  const job = LN.job as TacheCourte;
  if (debut) {
    job.debut(buffer as Float32Array);
    return true;
  }
  job.entier(buffer as SourceEntiere, rendre ?? (() => {}));
  return 'pris';
}

interface EtatTranche {
  /** Reference it was read with; null: not read. */
  ref: number | null;
  vol: boolean;
}

/** The job of an ordinary file. */
export class TacheCourte implements Tache {
  private x: Float32Array | null = null;
  private entierConnu = false;
  private source: { s: SourceEntiere; rendre: (ch: Float32Array[]) => void } | null = null;
  private monoDemande = false;
  private T = 0;
  private bornes: number[] = [0];
  private etats: EtatTranche[] = [];
  private file: number[] = [];
  private refQ: number | null = null;
  private refQDemandee = false;
  /** The provisional reference in flight is taken from the whole sound of a file of at most 20 s: it is the true one. */
  private refQVraie = false;
  private ref: number | null = null;
  private refDemandee = false;
  private echantillon = new Set<number>();
  private echantillonFini = false;
  private minuteur: unknown = null;
  private essais = 0;
  private fini = false;
  private readonly tok = LN.tok;

  constructor(private readonly rec: object) {}

  arreter(): void {
    this.fini = true;
    if (this.minuteur !== null) HOTE?.annuler(this.minuteur);
    this.minuteur = null;
  }

  /** x: the mono start at 22,050 Hz. */
  debut(x: Float32Array): void {
    if (this.entierConnu || this.x) return;
    this.x = x;
    this.bornes = bornesDebut(x.length);
    this.T = Math.floor(x.length / LNC.pas);
    this.etats = this.bornes.slice(1).map(() => ({ ref: null, vol: false }));
    this.file = this.etats.map((_, k) => k).slice(1);
    this.agrandir(this.T);
    this.pompe();
    this.battre();
  }

  entier(s: SourceEntiere, rendre: (ch: Float32Array[]) => void): void {
    if (this.entierConnu || this.source) return;
    this.source = { s, rendre };
    this.pompe();
    this.battre();
  }

  private vivant(): boolean {
    return !this.fini && LN.tok === this.tok && LN.job === this;
  }

  private battre(): void {
    if (this.minuteur !== null || !HOTE) return;
    const f = () => {
      this.minuteur = null;
      if (!this.vivant() || this.ref !== null || ++this.essais > ESSAIS_MAX) return;
      this.pompe();
      this.minuteur = HOTE!.minuterie(f, PERIODE_MS);
    };
    this.minuteur = HOTE.minuterie(f, PERIODE_MS);
  }

  /** LN.fr and LN.on hold T frames, what was read kept. */
  private agrandir(T: number): void {
    const n = T * NP;
    if (LN.fr && LN.fr.length >= n) return;
    const fr = new Float32Array(n),
      on = new Float32Array(n);
    if (LN.fr && LN.on) (fr.set(LN.fr), on.set(LN.on));
    LN.fr = fr;
    LN.on = on;
  }

  private debutS = (k: number) => this.bornes[k]! / FPS;
  private finS = (k: number) => this.bornes[k + 1]! / FPS;
  private pressante = (k: number) => this.debutS(k) < HOTE!.position() + PRESSANT;

  private enFile(k: number, devant: boolean): void {
    const i = this.file.indexOf(k);
    if (i >= 0) this.file.splice(i, 1);
    if (devant) this.file.unshift(k);
    else this.file.push(k);
  }

  /** Gives every free worker its next job, in the order of the rules. */
  pompe(): void {
    while (this.vivant()) {
      const p = libre();
      if (!p || !this.choisir(p)) return;
    }
  }

  private choisir(p: Place): boolean {
    const x = this.x;
    if (this.source && !this.monoDemande) {
      this.monoDemande = true;
      const { s, rendre } = this.source;
      occuper(p, async (o, vivant) => {
        const m = await o.demander('mono', { ch: s.ch, sr: s.sr }, { transferer: s.ch.map((c) => c.buffer as ArrayBuffer) });
        rendre(m.ch);
        if (!vivant()) return;
        this.monoArrive(m.x);
        // A file longer than the provisional reference's 20 s: the same worker finds the true one.
        if (this.ref === null && !this.refDemandee && m.x.length > SECONDES_REF * SR) {
          this.refDemandee = true;
          const xr = m.x.slice();
          const r = await o.demander('reference', { xr, a: 0, b: 0 }, { transferer: [xr.buffer] });
          if (vivant()) this.refArrive(r.ref);
        }
      });
      return true;
    }
    if (!x || this.etats.length === 0) return false;
    const e0 = this.etats[0]!;
    if (this.refQ === null && !this.refQDemandee) {
      this.refQDemandee = true;
      this.lireTranche(p, 0, null);
      return true;
    }
    if (this.entierConnu && this.ref === null && !this.refDemandee && !(this.refQVraie && e0.vol)) {
      if (LN.pool.length >= 2 || !this.file.some((k) => this.pressante(k))) {
        this.refDemandee = true;
        const xr = x.slice();
        occuper(p, async (o, vivant) => {
          const r = await o.demander('reference', { xr, a: 0, b: 0 }, { transferer: [xr.buffer] });
          if (vivant()) this.refArrive(r.ref);
        });
        return true;
      }
    }
    if (e0.ref === null) return false;
    const i = this.file.findIndex((k) => !this.etats[k]!.vol && (this.ref !== null || !this.entierConnu || this.pressante(k)));
    if (i < 0) return false;
    const [k] = this.file.splice(i, 1);
    this.lireTranche(p, k!, this.ref ?? this.refQ);
    return true;
  }

  /** Slice k read with `ref`; null: slice 0 with the provisional reference of the first 20 s. */
  private lireTranche(p: Place, k: number, ref: number | null): void {
    const x = this.x!,
      a = this.bornes[k]!,
      b = this.bornes[k + 1]!;
    const e = extrait(x, a, b, this.T);
    const etat = this.etats[k]!;
    etat.vol = true;
    const i = this.file.indexOf(k);
    if (i >= 0) this.file.splice(i, 1);
    const vraie = ref === null && this.entierConnu && x.length <= SECONDES_REF * SR;
    if (ref === null) this.refQVraie = vraie;
    occuper(p, async (o, vivant) => {
      try {
        let r: { ref: number; fr: Float32Array; on: Float32Array };
        if (ref === null) {
          const xr = x.slice(0, SECONDES_REF * SR);
          const q = await o.demander('reference', { xr, x: e.x, a: e.a, b: e.b }, { transferer: [xr.buffer, e.x.buffer as ArrayBuffer] });
          r = { ref: q.ref, fr: q.fr!, on: q.on! };
        } else r = await o.demander('tranche', { x: e.x, a: e.a, b: e.b, ref }, { transferer: [e.x.buffer as ArrayBuffer] });
        // The whole file's bounds keep those of the start's slices; a slice they changed is read again.
        const memes = this.bornes[k] === a && this.bornes[k + 1] === b && this.etats[k] === etat;
        if (!vivant()) return;
        if (ref === null) {
          this.refQ = r.ref;
          if (vraie && this.ref === null) this.ref = r.ref;
        }
        if (memes) this.garder(k, e.garde, r.ref, r.fr, r.on);
        else this.enFile(k, true);
      } finally {
        etat.vol = false;
      }
    });
  }

  private garder(k: number, garde: number, ref: number, fr: Float32Array, on: Float32Array): void {
    const a = this.bornes[k]!,
      n = (this.bornes[k + 1]! - a) * NP;
    LN.fr!.set(fr.subarray(garde * NP, garde * NP + n), a * NP);
    LN.on!.set(on.subarray(garde * NP, garde * NP + n), a * NP);
    this.etats[k]!.ref = ref;
    LN.notesSales = true;
    if (this.ref !== null && ref !== this.ref) this.enFile(k, this.echantillon.has(k) || this.finS(k) > HOTE!.position());
    this.suivre();
  }

  private monoArrive(x: Float32Array): void {
    this.entierConnu = true;
    this.source = null;
    this.x = x;
    this.T = Math.floor(x.length / LNC.pas) + 1;
    const anciens = this.etats;
    this.bornes = bornesTranches(this.T);
    const n = this.bornes.length - 1;
    this.etats = Array.from({ length: n }, (_, k) => anciens[k] ?? { ref: null, vol: false });
    this.agrandir(this.T);
    const de = (q: number) => Math.max(0, this.bornes.findIndex((b) => b > q * this.T) - 1);
    this.echantillon = new Set([0, de(0.25), de(0.5), de(0.75)]);
    const ouvert = (k: number) => this.etats[k]!.ref === null && !this.etats[k]!.vol;
    const autres = [...Array(n).keys()].filter((k) => !this.echantillon.has(k) && ouvert(k));
    const ech = [...this.echantillon].filter((k) => k !== 0 && ouvert(k));
    const file: number[] = this.echantillon.has(0) && ouvert(0) ? [0] : [];
    for (let i = 0; i < Math.max(autres.length, ech.length); i++) {
      if (i < autres.length) file.push(autres[i]!);
      if (i < ech.length) file.push(ech[i]!);
    }
    this.file = file;
    this.suivre();
  }

  private refArrive(ref: number): void {
    this.ref = ref;
    const pos = HOTE!.position();
    const autre = (k: number) => this.etats[k]!.ref !== null && this.etats[k]!.ref !== ref && !this.etats[k]!.vol;
    const ks = this.etats.map((_, k) => k).filter(autre);
    const devant = ks.filter((k) => this.finS(k) > pos),
      passes = ks.filter((k) => this.finS(k) <= pos);
    this.file = [...devant, ...this.file.filter((k) => !ks.includes(k)), ...passes];
    this.suivre();
  }

  /** After every result: the sample, the gap-free prefix, completion. */
  private suivre(): void {
    while (this.entierConnu && this.ref !== null && !this.echantillonFini) {
      const ech = [...this.echantillon];
      if (!ech.every((k) => this.etats[k]!.ref === this.ref)) break;
      const notes = ech.flatMap((k) => this.notesTranche(k));
      if (notes.length >= 8 || this.echantillon.size >= this.etats.length) {
        this.echantillonFini = true;
        LN.repart = notes.map((n) => n[1]).sort((a, b) => a - b);
        LN.plage = lnPlage(notes.sort((a, b) => a[0] - b[0] || a[1] - b[1]));
        break;
      }
      // One more slice joins the sample: read first unless it already is with the true reference.
      const k = this.etats.findIndex((_, j) => !this.echantillon.has(j));
      this.echantillon.add(k);
      if (this.etats[k]!.ref !== this.ref && !this.etats[k]!.vol) this.enFile(k, true);
    }
    let k = 0;
    while (k < this.etats.length && this.etats[k]!.ref !== null) k++;
    LN.couvT = this.bornes[k]!;
    LN.couv = LN.couvT / FPS;
    const tout = this.entierConnu && this.ref !== null && this.etats.every((e) => e.ref === this.ref);
    LN.fait = tout ? 1 : Math.min(0.999, this.entierConnu ? LN.couvT / this.T : 0);
    if (tout && !this.fini) {
      const p = lnPlage(lnNotes());
      const q = LN.plage;
      if (p && (!q || p[0] <= q[0] - 3 || p[1] >= q[1] + 3)) LN.plage = p;
      cacher(this.rec);
      this.arreter();
      LN.job = null;
    }
  }

  private notesTranche(k: number): Note[] {
    const a = this.bornes[k]!,
      b = this.bornes[k + 1]!;
    const notes = notesDeProbas(LN.fr!.subarray(a * NP, b * NP), LN.on!.subarray(a * NP, b * NP), b - a);
    for (const n of notes) n[0] += a / FPS;
    return notes;
  }
}

/** Long files: a file with a path over 200 MiB or 25 minutes, read by passages around the play position. */
export const LN_LONG = { memoire: 64, devant: 44, derriere: 6, prises: 16, prise: 65_536, echecsMax: 8 } as const;

/** The memory's first slice once the position's slice is p: unchanged while p stays in [base + 2 (base at the start), base + 44]. */
export function baseFenetre(base: number, p: number, n: number): number {
  const bas = base === 0 ? 0 : base + 2;
  if (p >= bas && p <= base + LN_LONG.devant) return base;
  return Math.max(0, Math.min(p - LN_LONG.derriere, n - LN_LONG.memoire));
}

/** Source frames of the 16 takes of the long-file reference, each 65,536 frames centred at (j + 0.5) ÷ 16 of the file. */
export function prisesReference(N: number): number[] {
  const { prises, prise } = LN_LONG;
  return Array.from({ length: prises }, (_, j) => Math.max(0, Math.min(N - prise, Math.round(((j + 0.5) / prises) * N - prise / 2))));
}

/**
 * The source frames a long-file slice (frames a..b at 22,050 Hz of a file of T frames)
 * needs: its sound from frame max(0, a − 12) − 16 to min(T, b + 12) + 16 plus one hop,
 * mapped back to the source with a margin of ⌈16 × max(1, fs ÷ 22,050)⌉ + 2 frames.
 */
export function sonLong(a: number, b: number, T: number, fs: number): { i0: number; m: number; y0: number; ny: number; a: number; b: number; garde: number } {
  const { M, MS } = LN_TRANCHES;
  const c0 = Math.max(0, a - M),
    c1 = Math.min(T, b + M);
  const g0 = c0 - MS;
  const y0 = g0 * LNC.pas,
    ny = (c1 + MS - g0) * LNC.pas + LNC.pas;
  const marge = Math.ceil(16 * Math.max(1, fs / SR)) + 2;
  const i0 = Math.max(0, Math.floor((y0 * fs) / SR) - marge),
    i1 = Math.ceil(((y0 + ny) * fs) / SR) + marge;
  return { i0, m: i1 - i0, y0, ny, a: c0 - g0, b: c1 - g0, garde: a - c0 };
}

/** Slice states of the long job. */
const L = { rien: 0, vol: 1, lu: 2, luQ: 3, relire: 4, relu: 5 } as const;

/** The job of a long file, living while its record is the loaded track. */
export class TacheLongue implements Tache {
  private rate: number | null = null;
  private sondee = false;
  private echecs = 0;
  readonly T: number;
  readonly n: number;
  base = 0;
  etats: Uint8Array = new Uint8Array(LN_LONG.memoire);
  private ref: number | null = null;
  private refDemandee = false;
  private echantillon: number[] = [];
  private echLus = new Map<number, Note[]>();
  private echVol = new Set<number>();
  private echPlus = false;
  private echFini = false;
  private minuteur: unknown = null;
  private fini = false;
  private readonly tok = LN.tok;

  constructor(
    private readonly chemin: string,
    duree: number,
  ) {
    this.T = Math.floor((duree * SR) / LNC.pas) + 1;
    this.n = Math.ceil(this.T / LN_TRANCHES.pas);
    LN.long = true;
    LN.fr = new Float32Array(LN_LONG.memoire * LN_TRANCHES.pas * NP);
    LN.on = new Float32Array(LN_LONG.memoire * LN_TRANCHES.pas * NP);
    const q = (f: number) => Math.min(this.n - 1, Math.floor(f * this.n));
    this.echantillon = [...new Set([0, q(0.25), q(0.5), q(0.75)])];
    this.fenetre();
    const f = () => {
      this.minuteur = null;
      if (!this.vivant()) return;
      this.fenetre();
      this.pompe();
      this.minuteur = HOTE!.minuterie(f, HOTE!.joue() ? PERIODE_MS : 4 * PERIODE_MS);
    };
    this.minuteur = HOTE!.minuterie(f, PERIODE_MS);
  }

  arreter(): void {
    this.fini = true;
    if (this.minuteur !== null) HOTE?.annuler(this.minuteur);
    this.minuteur = null;
  }

  private vivant(): boolean {
    return !this.fini && LN.tok === this.tok && LN.job === this;
  }

  private tranchePos(): number {
    return Math.max(0, Math.min(this.n - 1, Math.floor((HOTE!.position() * FPS) / LN_TRANCHES.pas)));
  }

  /** Moves the memory with the play position (its overlap kept), then the shown span. */
  fenetre(): void {
    const nouvelle = baseFenetre(this.base, this.tranchePos(), this.n);
    if (nouvelle !== this.base) {
      const d = nouvelle - this.base,
        S = LN_TRANCHES.pas * NP,
        mem = LN_LONG.memoire;
      const etats = new Uint8Array(mem),
        fr = new Float32Array(LN.fr!.length),
        on = new Float32Array(LN.on!.length);
      for (let k = 0; k < mem; k++) {
        const j = k + d;
        if (j < 0 || j >= mem || this.etats[j] === L.vol || this.etats[j] === L.relu) continue;
        etats[k] = this.etats[j]!;
        fr.set(LN.fr!.subarray(j * S, (j + 1) * S), k * S);
        on.set(LN.on!.subarray(j * S, (j + 1) * S), k * S);
      }
      this.base = nouvelle;
      this.etats = etats;
      LN.fr = fr;
      LN.on = on;
      LN.fr0 = nouvelle * LN_TRANCHES.pas;
    }
    this.etendue();
  }

  private lu = (k: number) => this.etats[k]! >= L.lu;

  /** The gap-free run of read slices around the position's slice, and the share read. */
  private etendue(): void {
    const p = this.tranchePos() - this.base;
    let a = p,
      b = p;
    if (p < 0 || p >= LN_LONG.memoire || !this.lu(p)) {
      a = b = Math.max(0, Math.min(LN_LONG.memoire - 1, p));
      if (!this.lu(a)) [LN.debT, LN.couvT] = [0, 0];
    }
    if (this.lu(a)) {
      while (a > 0 && this.lu(a - 1)) a--;
      while (b + 1 < LN_LONG.memoire && this.lu(b + 1)) b++;
      const d = a * LN_TRANCHES.pas,
        c = Math.min(this.T - LN.fr0, (b + 1) * LN_TRANCHES.pas);
      if (d !== LN.debT || c !== LN.couvT) LN.notesSales = true;
      [LN.debT, LN.couvT] = [d, c];
    }
    LN.deb = (LN.fr0 + LN.debT) / FPS;
    LN.couv = LN.couvT > LN.debT ? (LN.fr0 + LN.couvT) / FPS : 0;
    let lus = 0;
    for (let k = 0; k < LN_LONG.memoire; k++) if (this.lu(k)) lus++;
    LN.fait = Math.min(0.999, lus / this.n);
  }

  pompe(): void {
    if (!this.vivant() || this.echecs > LN_LONG.echecsMax) return;
    if (this.rate === null) {
      if (!this.sondee) {
        this.sondee = true;
        void HOTE!.sonde(this.chemin).then((r) => {
          if (!this.vivant()) return;
          if (r === null) this.echecs = LN_LONG.echecsMax + 1;
          else ((this.rate = r), this.pompe());
        });
      }
      return;
    }
    for (let p = libre(); p && this.vivant(); p = libre()) if (!this.choisir(p)) return;
  }

  private choisir(p: Place): boolean {
    const pos = this.tranchePos() - this.base,
      mem = LN_LONG.memoire;
    const posLue = pos >= 0 && pos < mem && this.lu(pos);
    if (this.ref === null && !this.refDemandee && (LN.pool.length >= 2 || posLue)) {
      this.refDemandee = true;
      this.lireReference(p);
      return true;
    }
    const dans = (k: number) => k >= 0 && k < mem && this.base + k < this.n;
    if (this.ref !== null) {
      let meilleur = -1;
      for (let k = 0; k < mem; k++) if (this.etats[k] === L.relire && (meilleur < 0 || Math.abs(k - pos) < Math.abs(meilleur - pos))) meilleur = k;
      if (meilleur >= 0) return (this.lireTranche(p, meilleur), true);
    }
    let luDevant = 0;
    for (let k = Math.max(0, pos); dans(k); k++) {
      if (this.ref === null && k - pos >= 2) break;
      if (this.etats[k] === L.rien) return (this.lireTranche(p, k), true);
      if (this.lu(k) && ++luDevant >= 2 && !this.echFini) {
        const e = this.prochainEchantillon();
        if (e !== null) return (this.lireEchantillon(p, e), true);
      }
    }
    if (this.ref === null) return false;
    const e = this.prochainEchantillon();
    if (e !== null) return (this.lireEchantillon(p, e), true);
    for (let k = Math.min(pos, mem - 1); k >= 0; k--) if (this.etats[k] === L.rien && dans(k)) return (this.lireTranche(p, k), true);
    return false;
  }

  private prochainEchantillon(): number | null {
    if (this.echFini || this.ref === null) return null;
    return this.echantillon.find((k) => !this.echLus.has(k) && !this.echVol.has(k)) ?? null;
  }

  private async son(k: number): Promise<{ pcm: ArrayBuffer[]; s: ReturnType<typeof sonLong> } | null> {
    const a = k * LN_TRANCHES.pas,
      b = Math.min(this.T, a + LN_TRANCHES.pas);
    const s = sonLong(a, b, this.T, this.rate!);
    const pcm = await HOTE!.passage(this.chemin, this.rate!, s.i0, s.m);
    return pcm ? { pcm, s } : null;
  }

  private lireTranche(p: Place, k: number): void {
    const abs = this.base + k,
      relu = this.etats[k] === L.relire;
    this.etats[k] = relu ? L.relu : L.vol;
    const ref = this.ref;
    occuper(p, async (o, vivant) => {
      const ici = () => vivant() && this.vivant() && this.base + k === abs;
      const rendre = () => {
        if (ici() && (this.etats[k] === L.vol || this.etats[k] === L.relu)) this.etats[k] = relu ? L.relire : L.rien;
      };
      try {
        const son = await this.son(abs);
        if (!son) {
          this.echecs++;
          return rendre();
        }
        const { pcm, s } = son;
        const r = await o.demander('long', { pcm, fs: this.rate!, i0: s.i0, y0: s.y0, ny: s.ny, a: s.a, b: s.b, ref, frappes: null }, { transferer: pcm });
        // A slice that left the memory meanwhile is dropped.
        const j = abs - this.base;
        if (!vivant() || !this.vivant() || j < 0 || j >= LN_LONG.memoire) return;
        const S = LN_TRANCHES.pas * NP,
          n = (Math.min(this.T, (abs + 1) * LN_TRANCHES.pas) - abs * LN_TRANCHES.pas) * NP;
        LN.fr!.fill(0, j * S, (j + 1) * S);
        LN.on!.fill(0, j * S, (j + 1) * S);
        LN.fr!.set(r.fr.subarray(s.garde * NP, s.garde * NP + n), j * S);
        LN.on!.set(r.on.subarray(s.garde * NP, s.garde * NP + n), j * S);
        this.etats[j] = ref === null ? (this.ref === null ? L.luQ : L.relire) : ref === this.ref ? L.lu : L.relire;
        LN.notesSales = true;
        this.etendue();
      } catch {
        this.echecs++;
        rendre();
      }
    });
  }

  private lireEchantillon(p: Place, k: number): void {
    this.echVol.add(k);
    const ref = this.ref!;
    occuper(p, async (o, vivant) => {
      try {
        const son = await this.son(k);
        if (!son) return void this.echecs++;
        const { pcm, s } = son;
        const r = await o.demander('long', { pcm, fs: this.rate!, i0: s.i0, y0: s.y0, ny: s.ny, a: s.a, b: s.b, ref, frappes: null }, { transferer: pcm });
        if (!vivant() || !this.vivant()) return;
        const a = k * LN_TRANCHES.pas,
          t = Math.min(this.T, a + LN_TRANCHES.pas) - a;
        const notes = notesDeProbas(r.fr.subarray(s.garde * NP, (s.garde + t) * NP), r.on.subarray(s.garde * NP, (s.garde + t) * NP), t);
        for (const n of notes) n[0] += a / FPS;
        this.echLus.set(k, notes);
        this.suivreEchantillon();
      } catch {
        this.echecs++;
      } finally {
        this.echVol.delete(k);
      }
    });
  }

  /** Once the sample is read: `repart` and `plage`; fewer than 8 notes add the slices at the odd eighths once. */
  private suivreEchantillon(): void {
    if (!this.echantillon.every((k) => this.echLus.has(k))) return;
    const notes = this.echantillon.flatMap((k) => this.echLus.get(k)!).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    if (notes.length < 8 && !this.echPlus) {
      this.echPlus = true;
      const q = (f: number) => Math.min(this.n - 1, Math.floor(f * this.n));
      this.echantillon = [...new Set([...this.echantillon, q(1 / 8), q(3 / 8), q(5 / 8), q(7 / 8)])];
      if (this.echantillon.every((k) => this.echLus.has(k))) this.suivreEchantillon();
      return;
    }
    this.echFini = true;
    LN.repart = notes.map((n) => n[1]).sort((a, b) => a - b);
    LN.plage = lnPlage(notes);
  }

  private lireReference(p: Place): void {
    occuper(p, async (o, vivant) => {
      const N = Math.round((this.T - 1) * LNC.pas * (this.rate! / SR));
      const prises = prisesReference(N);
      const pcm: ArrayBuffer[] = [];
      for (const i of prises) {
        const r = await HOTE!.passage(this.chemin, this.rate!, i, Math.min(LN_LONG.prise, N - i));
        if (!r) {
          this.echecs++;
          this.refDemandee = false;
          return;
        }
        pcm.push(...r);
      }
      if (!vivant() || !this.vivant()) return;
      const r = await o.demander('refp', { pcm, fs: this.rate! }, { transferer: pcm });
      if (!vivant() || !this.vivant()) return;
      this.ref = r.ref;
      for (let k = 0; k < LN_LONG.memoire; k++) if (this.etats[k] === L.luQ) this.etats[k] = L.relire;
    });
  }
}

/** Starts the long job of `rec` (file `chemin` of `duree` s) after replacing the pool; false when it cannot. */
export function lnLanceLong(rec: object, chemin: string, duree: number | null): boolean {
  if (!HOTE || !chemin || !(duree !== null && duree > 0)) return false;
  lnNouveau(rec);
  lnReserve(true);
  if (LN.pool.length === 0) return false;
  const job = new TacheLongue(chemin, duree);
  LN.job = job;
  job.pompe();
  return true;
}

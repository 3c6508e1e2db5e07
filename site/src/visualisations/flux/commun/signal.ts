// The page's reader of the engine's signal feed: at most one `moteur_signal` request in
// flight, its reply copied into two fixed 8,192-frame rings, the late-request and
// frozen-counter watches. DOM-free: the clock, the command, the journal and the player's
// pause state come from the caller.

/** Frames kept by the page (one analysis frame). */
export const N_TRAME = 8192;
const ATTENTE_LIMITE = 400; // ms before a pending request may be abandoned, and between forced re-requests
const RETARD_JOURNAL = 1000; // ms: a request pending longer is journalled once
const FIGE_JOURNAL = 1000; // ms: a counter still longer is journalled once
/** Typed arrays read the reply's little-endian floats as they lie. */
const PETIT_BOUTIEN = new Uint8Array(Float32Array.of(1).buffer)[3] === 0x3f;

export interface EtatNat {
  /** Sample rate in Hz (the last non-zero one the engine sent). */
  sr: number;
  /** Counter of the last reply. */
  n: number;
  L: Float32Array;
  R: Float32Array;
  /** Next write index into `L` and `R`. */
  w: number;
  busy: boolean;
  tok: number;
  /** Start time of the current request, ms. */
  t0: number;
  /** Time of the last forced re-request, ms. */
  relance: number;
  /** A late request was journalled. */
  retard: boolean;
  /** Time the counter was first seen still, 0 while it moves. */
  fige: number;
  figeVu: boolean;
}

export function natNouveau(): EtatNat {
  return {
    sr: 48000,
    n: 0,
    L: new Float32Array(N_TRAME),
    R: new Float32Array(N_TRAME),
    w: 0,
    busy: false,
    tok: 0,
    t0: 0,
    relance: -Infinity,
    retard: false,
    fige: 0,
    figeVu: false,
  };
}

export interface EnvironnementNat {
  maintenant(): number;
  /** `moteur_signal` with `depuis`; the bridge's binary answer. */
  demander(depuis: number): Promise<unknown>;
  /** Turns the bridge's answer into bytes (a buffer, a view or an array of byte values), else null. */
  octets(b: unknown): ArrayBuffer | null;
  journal(genre: string, detail: string): void;
  /** The pending calls, for the journal. */
  enAttente(): string;
  enPause(): boolean;
  texteErreur(e: unknown): string;
}

const s1 = (ms: number): string => `${(Math.round(ms / 100) / 10).toFixed(1)} s`;

/**
 * Reads one `ReponseSignal` into the rings: counter (u64), rate (u32), n (u32), then n
 * left and n right f32, little-endian. Only the last 8,192 frames are kept. Returns the
 * counter, or null for a reply too short for what it states (the rings are untouched).
 */
export function lireReponse(nat: EtatNat, buf: ArrayBuffer): number | null {
  if (buf.byteLength < 16) return null;
  const v = new DataView(buf);
  const compteur = v.getUint32(0, true) + v.getUint32(4, true) * 2 ** 32;
  const sr = v.getUint32(8, true);
  const n = v.getUint32(12, true);
  if (buf.byteLength < 16 + 8 * n) return null;
  if (sr !== 0) nat.sr = sr;
  const garde = Math.min(n, N_TRAME);
  const dG = 16 + 4 * (n - garde);
  const dD = 16 + 4 * n + 4 * (n - garde);
  if (PETIT_BOUTIEN) {
    // The samples as they lie in the reply (offsets are multiples of 4), copied by runs into the rings.
    const g = new Float32Array(buf, dG, garde);
    const d = new Float32Array(buf, dD, garde);
    const tete = Math.min(garde, N_TRAME - nat.w);
    nat.L.set(g.subarray(0, tete), nat.w);
    nat.R.set(d.subarray(0, tete), nat.w);
    nat.L.set(g.subarray(tete), 0);
    nat.R.set(d.subarray(tete), 0);
    nat.w = (nat.w + garde) % N_TRAME;
    return compteur;
  }
  for (let k = 0; k < garde; k++) {
    nat.L[nat.w] = v.getFloat32(dG + 4 * k, true);
    nat.R[nat.w] = v.getFloat32(dD + 4 * k, true);
    nat.w = (nat.w + 1) % N_TRAME;
  }
  return compteur;
}

/** Issues at most one `moteur_signal` request at a time (abandoning one pending for more than 400 ms, at most every 400 ms). */
export function natFetch(nat: EtatNat, env: EnvironnementNat): void {
  const t = env.maintenant();
  if (nat.busy) {
    if (t - nat.t0 > RETARD_JOURNAL && !nat.retard) {
      env.journal('Signal en retard', `appels en attente : ${env.enAttente()}`);
      nat.retard = true;
    }
    if (t - nat.t0 < ATTENTE_LIMITE || t - nat.relance < ATTENTE_LIMITE) return;
    nat.relance = t;
  } else {
    nat.t0 = t;
  }
  nat.busy = true;
  const tok = ++nat.tok;
  const courant = (): boolean => tok === nat.tok;
  const apres = (): void => {
    if (!courant()) return;
    if (nat.retard) env.journal('Signal revenu', `après ${s1(env.maintenant() - nat.t0)}`);
    nat.retard = false;
    nat.busy = false;
  };
  env.demander(nat.n).then(
    (b) => {
      if (!courant()) return;
      const buf = env.octets(b);
      const compteur = buf ? lireReponse(nat, buf) : null;
      if (compteur !== null) {
        surveillerCompteur(nat, env, compteur);
        nat.n = compteur;
      }
      apres();
    },
    (e: unknown) => {
      if (courant()) env.journal('Signal en erreur', env.texteErreur(e));
      apres();
    },
  );
}

function surveillerCompteur(nat: EtatNat, env: EnvironnementNat, compteur: number): void {
  const t = env.maintenant();
  if (compteur === nat.n && !env.enPause()) {
    if (nat.fige === 0) nat.fige = t;
    if (t - nat.fige > FIGE_JOURNAL && !nat.figeVu) {
      env.journal('Signal immobile', `le moteur ne rend plus d’images · appels en attente : ${env.enAttente()}`);
      nat.figeVu = true;
    }
  } else if (compteur !== nat.n && nat.fige !== 0) {
    if (nat.figeVu) env.journal('Signal reparti', `après ${s1(t - nat.fige)}`);
    nat.fige = 0;
    nat.figeVu = false;
  }
}

/** Copies the rings into `tdL` and `tdR` in time order (oldest first). */
export function copierTrame(nat: EtatNat, tdL: Float32Array, tdR: Float32Array): void {
  const fin = N_TRAME - nat.w;
  tdL.set(nat.L.subarray(nat.w), 0);
  tdL.set(nat.L.subarray(0, nat.w), fin);
  tdR.set(nat.R.subarray(nat.w), 0);
  tdR.set(nat.R.subarray(0, nat.w), fin);
}

/** Mono repair of the browser path: a silent right channel beside a sounding left one gets the left samples. */
export function reparerMono(tdL: Float32Array, tdR: Float32Array): void {
  let g = 0;
  let d = 0;
  for (let i = 0; i < tdL.length; i += 16) {
    g += tdL[i]! * tdL[i]!;
    d += tdR[i]! * tdR[i]!;
  }
  if (d < 1e-9 && g > 1e-7) tdR.set(tdL);
}

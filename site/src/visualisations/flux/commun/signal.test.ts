import { describe, expect, it } from 'vitest';

import { copierTrame, lireReponse, N_TRAME, natFetch, natNouveau, reparerMono, type EnvironnementNat } from './signal.ts';

/** A `ReponseSignal` whose frame f has left = f mod 10⁶ and right = −(f mod 10⁶). */
function reponse(compteur: number, n: number, opts: { sr?: number; couper?: number } = {}): ArrayBuffer {
  const b = new ArrayBuffer(16 + 8 * n - (opts.couper ?? 0));
  const v = new DataView(b);
  v.setUint32(0, compteur % 2 ** 32, true);
  v.setUint32(4, Math.floor(compteur / 2 ** 32), true);
  v.setUint32(8, opts.sr ?? 44100, true);
  v.setUint32(12, n, true);
  const premiere = compteur - n;
  for (let k = 0; k < n; k++) {
    if (16 + 4 * n + 4 * k + 4 > b.byteLength) break;
    v.setFloat32(16 + 4 * k, (premiere + k) % 1e6, true);
    v.setFloat32(16 + 4 * n + 4 * k, -((premiere + k) % 1e6), true);
  }
  return b;
}

describe('lireReponse', () => {
  it('keeps the last 8,192 frames of a longer reply, in time order, and the 64-bit counter', () => {
    const nat = natNouveau();
    expect(lireReponse(nat, reponse(2 ** 33 + 12000, 12000))).toBe(2 ** 33 + 12000);
    expect(nat.sr).toBe(44100);
    const g = new Float32Array(N_TRAME);
    const d = new Float32Array(N_TRAME);
    copierTrame(nat, g, d);
    const f = (x: number) => x % 1e6;
    expect(g[0]).toBe(f(2 ** 33 + 12000 - 8192));
    expect(g[N_TRAME - 1]).toBe(f(2 ** 33 + 11999));
    expect(d[N_TRAME - 1]).toBe(-g[N_TRAME - 1]!);
    // A short reply after it: the ring wraps, the newest frame stays last.
    expect(lireReponse(nat, reponse(2 ** 33 + 12100, 100, { sr: 0 }))).toBe(2 ** 33 + 12100);
    expect(nat.sr).toBe(44100);
    copierTrame(nat, g, d);
    expect(g[N_TRAME - 1]).toBe(f(2 ** 33 + 12099));
    expect(g[0]).toBe(f(2 ** 33 + 12100 - 8192));
  });

  it.each([
    ['shorter than its header', new ArrayBuffer(15)],
    ['n above the bytes present', reponse(500, 100, { couper: 4 })],
  ])('drops a reply %s and leaves the rings alone', (_nom, b) => {
    const nat = natNouveau();
    lireReponse(nat, reponse(10, 10));
    const avant = nat.L.slice();
    expect(lireReponse(nat, b)).toBeNull();
    expect(nat.L).toEqual(avant);
    expect(nat.w).toBe(10);
  });
});

describe('natFetch', () => {
  function banc() {
    const journal: string[] = [];
    const appels: { depuis: number; repondre: (b: unknown) => void; echouer: (e: unknown) => void }[] = [];
    let t = 1000;
    let pause = false;
    const env: EnvironnementNat = {
      maintenant: () => t,
      demander: (depuis) =>
        new Promise((repondre, echouer) => {
          appels.push({ depuis, repondre, echouer });
        }),
      octets: (b) => (b instanceof ArrayBuffer ? b : null),
      journal: (k, w) => journal.push(`${k} | ${w}`),
      enAttente: () => 'moteur_signal 1.2 s',
      enPause: () => pause,
      texteErreur: (e) => String(e),
    };
    const nat = natNouveau();
    return {
      nat,
      env,
      journal,
      appels,
      avancer: (ms: number) => (t += ms),
      pauser: (p: boolean) => (pause = p),
      etape: () => natFetch(nat, env),
    };
  }
  /** Lets the settled promises run their handlers. */
  const tic = async (): Promise<void> => {
    for (let i = 0; i < 4; i++) await Promise.resolve();
  };

  it('sends one request at a time from the last counter, and abandons a stalled one at most every 400 ms', async () => {
    const b = banc();
    b.etape();
    b.etape();
    expect(b.appels.map((a) => a.depuis)).toEqual([0]);
    b.appels[0]!.repondre(reponse(3000, 3000));
    await tic();
    b.etape();
    expect(b.appels.map((a) => a.depuis)).toEqual([0, 3000]);
    b.avancer(399);
    b.etape();
    expect(b.appels).toHaveLength(2);
    b.avancer(2);
    b.etape();
    expect(b.appels).toHaveLength(3);
    b.avancer(300);
    b.etape();
    expect(b.appels).toHaveLength(3);
    b.avancer(400);
    b.etape();
    expect(b.appels).toHaveLength(4);
    expect(b.journal).toEqual(['Signal en retard | appels en attente : moteur_signal 1.2 s']);
    // The abandoned request's late answer changes nothing; the newest one settles the delay.
    b.appels[1]!.repondre(reponse(9000, 6000));
    await tic();
    expect(b.nat.n).toBe(3000);
    expect(b.nat.busy).toBe(true);
    b.avancer(50);
    b.appels[3]!.repondre(reponse(4000, 1000));
    await tic();
    expect(b.nat.n).toBe(4000);
    expect(b.nat.busy).toBe(false);
    expect(b.journal[1]).toBe('Signal revenu | après 1.2 s');
  });

  it('journals a counter that stops while playing, not while paused, and its restart', async () => {
    const b = banc();
    const repondre = async (c: number) => {
      b.etape();
      b.appels.at(-1)!.repondre(reponse(c, 0));
      await tic();
    };
    await repondre(100);
    b.pauser(true);
    b.avancer(2000);
    await repondre(100);
    expect(b.journal).toEqual([]);
    b.pauser(false);
    await repondre(100);
    b.avancer(1001);
    await repondre(100);
    b.avancer(500);
    await repondre(100);
    await repondre(200);
    expect(b.journal).toEqual(['Signal immobile | le moteur ne rend plus d’images · appels en attente : moteur_signal 1.2 s', 'Signal reparti | après 1.5 s']);
  });

  it('journals a failed request and asks again from the same counter', async () => {
    const b = banc();
    b.etape();
    b.appels[0]!.echouer(new Error('Le moteur audio ne répond pas.'));
    await tic();
    b.etape();
    expect(b.journal).toEqual(['Signal en erreur | Error: Le moteur audio ne répond pas.']);
    expect(b.appels.map((a) => a.depuis)).toEqual([0, 0]);
  });
});

describe('reparerMono', () => {
  it.each([
    ['silent right beside a sounding left', 0.5, 0, 0.5],
    ['both sounding', 0.5, 0.2, 0.2],
    ['both silent', 0, 0, 0],
  ])('%s', (_nom, g, d, attendu) => {
    const L = new Float32Array(N_TRAME).fill(g);
    const R = new Float32Array(N_TRAME).fill(d);
    reparerMono(L, R);
    expect(R[77]).toBeCloseTo(attendu, 6);
  });
});

import { describe, expect, it } from 'vitest';
import { REESSAI_MS, TEXTE_FERMEE, VoieSocket, type RappelsSocket } from './voie_socket.ts';

/** A socket the test drives: what the page sent, and the shell's side of the events. */
class Banc {
  t = 0;
  ouvertures = 0;
  envoyes: string[] = [];
  rappels: RappelsSocket | null = null;
  voie = new VoieSocket(
    'ws://127.0.0.1:1/jeton',
    (adresse, r) => {
      expect(adresse).toBe('ws://127.0.0.1:1/jeton');
      this.ouvertures++;
      this.rappels = r;
      return { send: (texte) => this.envoyes.push(texte), close: () => {} };
    },
    () => this.t,
  );
  ouvrir(): void {
    this.rappels?.ouverte();
  }
  recevoir(...trames: unknown[]): void {
    for (const d of trames) this.rappels?.message(d);
  }
}

async function issue(p: Promise<unknown>): Promise<{ ok: unknown } | { erreur: unknown }> {
  try {
    return { ok: await p };
  } catch (e) {
    return { erreur: e };
  }
}

describe('VoieSocket', () => {
  it('is not used before the connection opens, then sends "<id> <command>\\n<JSON>"', async () => {
    const b = new Banc();
    expect(b.ouvertures).toBe(1);
    expect(b.voie.prete()).toBe(false);
    await expect(b.voie.invoquer('x', {})).rejects.toBe(TEXTE_FERMEE);
    b.ouvrir();
    expect(b.voie.prete()).toBe(true);
    void b.voie.invoquer('moteur_volume', { v: 0.5 });
    void b.voie.invoquer('ulma_identite', undefined);
    expect(b.envoyes).toEqual(['1 moteur_volume\n{"v":0.5}', '2 ulma_identite\n{}']);
  });

  it('settles each call by its id, whatever the order of the answers', async () => {
    const b = new Banc();
    b.ouvrir();
    const octets = new Uint8Array([1, 2, 3]).buffer;
    const appels = ['a', 'b', 'c', 'a', 'a'].map((c) => issue(b.voie.invoquer(c, {})));
    b.recevoir('3 b', octets, '1 j\n{"a":[1,"é"]}', '5 j\n', '2 e\nVolume invalide.', '4 e\nligne 1\nligne 2');
    const r = await Promise.all(appels);
    expect(r[0]).toEqual({ ok: { a: [1, 'é'] } });
    expect(r[1]).toEqual({ erreur: 'Volume invalide.' });
    expect(r[2]).toEqual({ ok: octets });
    expect((r[2] as { ok: unknown }).ok).toBe(octets); // the frame's own buffer, not a copy
    expect(r[3]).toEqual({ erreur: 'ligne 1\nligne 2' });
    expect(r[4]).toEqual({ ok: null });
    expect(Object.fromEntries(b.voie.repondus)).toEqual({ a: 3, b: 1, c: 1 });
  });

  it('ignores frames that answer no waiting call', async () => {
    const b = new Banc();
    b.ouvrir();
    const p = issue(b.voie.invoquer('c', {}));
    b.recevoir('9 j\n1', new ArrayBuffer(4), 'x j\n2', ' j\n3', '1 j\n"le bon"', '1 j\n"deux fois"');
    expect(await p).toEqual({ ok: 'le bon' });
    expect(Object.fromEntries(b.voie.repondus)).toEqual({ c: 1 });
  });

  it('rejects a JSON answer that does not parse', async () => {
    const b = new Banc();
    b.ouvrir();
    const p = issue(b.voie.invoquer('c', {}));
    b.recevoir('1 j\n{');
    expect(String(((await p) as { erreur: unknown }).erreur)).toMatch(/^IPC: /);
  });

  it('rejects the waiting calls when the connection closes, and opens again only on a later call after the wait', async () => {
    const b = new Banc();
    b.ouvrir();
    const p = issue(b.voie.invoquer('c', {}));
    b.recevoir('1 b'); // the bytes never come
    b.rappels?.fermee();
    expect(await p).toEqual({ erreur: TEXTE_FERMEE });
    expect(b.voie.estOuverte).toBe(false);
    expect(b.ouvertures).toBe(1); // nothing is tried while no call is made
    b.t = REESSAI_MS - 1;
    expect(b.voie.prete()).toBe(false);
    expect(b.ouvertures).toBe(1);
    b.t = REESSAI_MS;
    expect(b.voie.prete()).toBe(false);
    expect(b.ouvertures).toBe(2);
    b.ouvrir();
    expect(b.voie.prete()).toBe(true);
    // The new connection's binary frame is not taken for the old call's.
    const q = issue(b.voie.invoquer('c', {}));
    b.recevoir('2 j\n7');
    expect(await q).toEqual({ ok: 7 });
  });

  it('waits twice as long after each connection that never opened, up to the max, and from the start once one opens', () => {
    const b = new Banc();
    const attentes: number[] = [];
    for (let i = 0; i < 8; i++) {
      b.rappels?.fermee();
      const avant = b.ouvertures;
      const debut = b.t;
      while (b.ouvertures === avant) {
        b.t += 500;
        b.voie.prete();
      }
      attentes.push(b.t - debut);
    }
    expect(attentes).toEqual([2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000]);
    b.ouvrir();
    b.rappels?.fermee();
    const debut = b.t;
    b.t = debut + REESSAI_MS;
    b.voie.prete();
    expect(b.ouvertures).toBe(10);
  });

  it('counts a socket that cannot be made as a connection that never opened', () => {
    let essais = 0;
    let t = 0;
    const voie = new VoieSocket(
      'ws://x',
      () => {
        essais++;
        throw new Error('SecurityError');
      },
      () => t,
    );
    expect(voie.estOuverte).toBe(false);
    t = 2 * REESSAI_MS - 1;
    expect(voie.prete()).toBe(false);
    expect(essais).toBe(1);
    t = 2 * REESSAI_MS;
    voie.prete();
    expect(essais).toBe(2);
  });

  it('ignores the events of a connection it has given up', async () => {
    const b = new Banc();
    const ancienne = b.rappels!;
    ancienne.fermee();
    b.t = 10 * REESSAI_MS;
    b.voie.prete();
    ancienne.ouverte();
    expect(b.voie.estOuverte).toBe(false);
    b.ouvrir();
    const p = issue(b.voie.invoquer('c', {}));
    ancienne.message('1 j\n"vieux"');
    ancienne.fermee();
    b.recevoir('1 j\n"neuf"');
    expect(await p).toEqual({ ok: 'neuf' });
  });
});

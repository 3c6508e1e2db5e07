import { describe, expect, it } from 'vitest';
import { avecTransfert, creerCanal, DemandePerimee, EchecTravailleur, servir, type Port } from './travailleurs.ts';

type PortNode = Port & { start(): void; close(): void };
const { MessageChannel, setTimeout } = globalThis as unknown as {
  MessageChannel: new () => { port1: PortNode; port2: PortNode };
  setTimeout: (f: () => void, ms: number) => unknown;
};

type Essai = {
  doubler: { demande: { octets: ArrayBuffer }; reponse: { octets: ArrayBuffer } };
  attendre: { demande: { ms: number; n: number }; reponse: number };
  casser: { demande: string; reponse: never };
};

/** A page side and a worker side over a real message channel (structured clone and transfer as in the web view). */
function paire(traitants: Parameters<typeof servir<Essai>>[1]) {
  const { port1, port2 } = new MessageChannel();
  servir<Essai>(port2, traitants);
  const canal = creerCanal<Essai>(port1);
  port1.start();
  port2.start();
  return { canal, fermer: () => (port1.close(), port2.close()) };
}

const dormir = (ms: number) => new Promise<void>((f) => setTimeout(f, ms));
const traitants = {
  doubler: ({ octets }: { octets: ArrayBuffer }) => {
    const r = new Uint8Array(octets).map((x) => x * 2).buffer;
    return avecTransfert({ octets: r }, [r]);
  },
  attendre: async ({ ms, n }: { ms: number; n: number }) => (await dormir(ms), n),
  casser: (texte: string): never => {
    throw new Error(texte);
  },
};

describe('worker channel', () => {
  it('matches each answer to its request by token, also when they come back out of order', async () => {
    const { canal, fermer } = paire(traitants);
    const r = await Promise.all([
      canal.demander('attendre', { ms: 60, n: 1 }),
      canal.demander('attendre', { ms: 0, n: 2 }),
      canal.demander('attendre', { ms: 20, n: 3 }),
    ]);
    expect(r).toEqual([1, 2, 3]);
    expect(canal.enAttente()).toBe(0);
    fermer();
  });

  it('moves the listed buffers both ways: the sender’s copy is detached', async () => {
    const { canal, fermer } = paire(traitants);
    const envoye = new Uint8Array([1, 2, 3]).buffer;
    const attente = canal.demander('doubler', { octets: envoye }, { transferer: [envoye] });
    expect(envoye.byteLength).toBe(0);
    expect([...new Uint8Array((await attente).octets)]).toEqual([2, 4, 6]);
    fermer();
  });

  it('a request of the same subject supersedes the pending one, whose late answer is dropped', async () => {
    const { canal, fermer } = paire(traitants);
    const vieille = canal.demander('attendre', { ms: 40, n: 1 }, { sujet: 'piste' });
    const autre = canal.demander('attendre', { ms: 40, n: 2 }, { sujet: 'autre' });
    const neuve = canal.demander('attendre', { ms: 0, n: 3 }, { sujet: 'piste' });
    await expect(vieille).rejects.toBeInstanceOf(DemandePerimee);
    expect(await neuve).toBe(3);
    expect(await autre).toBe(2);
    await dormir(60);
    expect(canal.enAttente()).toBe(0);
    fermer();
  });

  it.each([
    ['a body that throws', 'casser', 'cassé', 'cassé'],
    ['an unknown kind', 'inconnu', '', 'genre de demande inconnu : inconnu'],
  ])('%s rejects its request with the worker’s text, and the channel goes on', async (_cas, genre, charge, texte) => {
    const { canal, fermer } = paire(traitants);
    const r = canal.demander(genre as 'casser', charge);
    await expect(r).rejects.toBeInstanceOf(EchecTravailleur);
    await expect(r).rejects.toThrow(texte);
    expect(await canal.demander('attendre', { ms: 0, n: 7 })).toBe(7);
    fermer();
  });

  it('a failure of the channel rejects every pending request and drops their answers', async () => {
    const { canal, fermer } = paire(traitants);
    const a = canal.demander('attendre', { ms: 20, n: 1 });
    const b = canal.demander('attendre', { ms: 0, n: 2 });
    canal.echouer(new EchecTravailleur('mort'));
    await expect(a).rejects.toThrow('mort');
    await expect(b).rejects.toThrow('mort');
    await dormir(40);
    expect(canal.enAttente()).toBe(0);
    fermer();
  });
});

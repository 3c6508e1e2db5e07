import { afterEach, describe, expect, it } from 'vitest';
import { creerCanal, servir, type Canal, type Port } from '../../cadre/commun/index.ts';
import { lnCadence, lnMono } from './cadence.ts';
import { reponseCretes } from './essai_cretes.ts';
import { LN_P } from './ln_poids.ts';
import { TRAITANTS_LECTEUR, type ProtocoleLecteur } from './lecteur_protocole.ts';
import { lirePoids } from './reseau.ts';
import { referenceDe } from './spectre.ts';
import { lireTranche } from './travailleur.ts';

type PortNode = Port & { start(): void; close(): void };
const ouverts: PortNode[] = [];

function canal(): Canal<ProtocoleLecteur> {
  const { port1, port2 } = new (globalThis as unknown as { MessageChannel: new () => { port1: PortNode; port2: PortNode } }).MessageChannel();
  servir<ProtocoleLecteur>(port2, TRAITANTS_LECTEUR);
  port1.start();
  port2.start();
  ouverts.push(port1, port2);
  return creerCanal<ProtocoleLecteur>(port1);
}

afterEach(() => {
  for (const p of ouverts.splice(0)) p.close();
});

const accord = (n: number, sr: number) =>
  Float32Array.from({ length: n }, (_, i) => 0.2 * Math.sin((2 * Math.PI * 220 * i) / sr) + 0.1 * Math.sin((2 * Math.PI * 330 * i) / sr));

describe('note-reader worker', () => {
  const r = lirePoids(LN_P)!;

  it('warms up, and reads a slice as the page would in place, its buffers moved both ways', async () => {
    const c = canal();
    expect(await c.demander('chauffe', {})).toEqual({ chaud: 1 });
    const x = accord(22050, 22050);
    const attendu = lireTranche(r, x, 20, 40, -12);
    const envoye = x.slice();
    const t = await c.demander('tranche', { x: envoye, a: 20, b: 40, ref: -12 }, { transferer: [envoye.buffer] });
    expect(envoye.length).toBe(0);
    expect(t).toEqual({ ref: -12, ...attendu });
  });

  it('hands the channels back with the mono, and finds the reference of a copy of it', async () => {
    const c = canal();
    const ch = [accord(44100, 44100), accord(44100, 44100).map((v) => -v / 2)];
    const attendu = lnMono(ch, 44100);
    const envoyes = ch.map((v) => v.slice());
    const m = await c.demander('mono', { ch: envoyes, sr: 44100 }, { transferer: envoyes.map((v) => v.buffer) });
    expect(m.x).toEqual(attendu);
    expect(m.ch).toEqual(ch);
    const copie = m.x.slice();
    expect(await c.demander('reference', { xr: copie, a: 0, b: 0 }, { transferer: [copie.buffer] })).toEqual({ ref: referenceDe(attendu) });
  });

  it('reads a long-file slice from peak replies and answers no drum hits', async () => {
    const c = canal();
    const x = Array.from(accord(8000, 22050));
    const rep = reponseCretes([[x, x]]);
    const l = await c.demander('long', { pcm: [rep], fs: 22050, i0: 0, y0: 0, ny: 8000, a: 2, b: 20, ref: -10, frappes: null }, { transferer: [rep] });
    expect(l).toEqual({ ...lireTranche(r, lnCadence(Float32Array.from(x), 22050, 0, 0, 8000), 2, 20, -10), fk: null });
    expect(await c.demander('refp', { pcm: [reponseCretes([[[0.5], [0.5]]])], fs: 22050 })).toEqual({ ref: -20 });
  });

  it('answers a malformed request with a failure rather than no answer', async () => {
    const c = canal();
    await expect(c.demander('mono', { ch: null as unknown as Float32Array[], sr: 22050 })).rejects.toThrow();
  });
});

import { describe, expect, it } from 'vitest';
import { LABELS_CALQUE_ULMA } from '../textes.ts';
import { creationReparee, cvLayer, SCENES_ULMA, typeCalque } from './index.ts';

describe('the scene layer', () => {
  const d = typeCalque('ulma')!;

  it('adds its light by default, and offers the eight scenes by their view ids', () => {
    const L = cvLayer('ulma');
    expect([L['blend'], L['viz'], L['own']]).toEqual(['add', 'aurora', false]);
    expect(SCENES_ULMA.map(([, lab]) => lab)).toEqual(['Aurore', 'Singularité', 'Ferrofluide', 'Fumée d’Ulma', 'Synapses', 'Pulsar', 'Horizon', 'Sable']);
    expect(d.ui?.[0]).toEqual(['viz', 'Visualisation', SCENES_ULMA]);
  });

  it('keeps a known scene through a repair and drops another', () => {
    const brut = (viz: unknown) => ({ layers: [{ type: 'ulma', viz, own: 'yes' }] });
    const lu = (viz: unknown) => creationReparee(brut(viz), { images: [] }, { sansNom: 'Sans nom' }).layers[0]!;
    expect(lu('bh')['viz']).toBe('bh');
    expect(lu('vitrail')['viz']).toBe('aurora');
    expect(lu('__proto__')['viz']).toBe('aurora');
    expect(lu('bh')['own']).toBe(false);
  });

  it('has every label it shows translated in the five other languages', () => {
    const labels = [d.lab, d.note!, ...d.ui!.map((r) => r[1]), ...SCENES_ULMA.map(([, lab]) => lab)];
    for (const code of ['en', 'de', 'es', 'pt-BR', 'ja']) for (const l of labels) expect(LABELS_CALQUE_ULMA[code]!.lab[l], `${code}: ${l}`).toBeTruthy();
  });
});

import { describe, expect, it } from 'vitest';
import { LUEUR_ATTENTE_MS, LUEUR_MS, lueurDue } from './lueur.ts';

describe('next level of the pulsing glow', () => {
  it.each<[string, number, boolean, boolean]>([
    ['too early, even with a drawing', LUEUR_MS - 1, true, false],
    ['due, with a drawing', LUEUR_MS, true, true],
    ['due, without a drawing: it waits for one', LUEUR_MS + LUEUR_ATTENTE_MS - 1, false, false],
    ['no drawing came in time: on its own', LUEUR_MS + LUEUR_ATTENTE_MS, false, true],
    ['long overdue (a stalled loop)', 10 * LUEUR_MS, false, true],
  ])('%s', (_cas, ecoule, libre, attendu) => {
    expect(lueurDue(ecoule, libre)).toBe(attendu);
  });
});

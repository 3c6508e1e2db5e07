import { describe, expect, it } from 'vitest';
import { PAS_TEMPS_MS, tempsRetenu } from './temps.ts';

describe('writes of the running position', () => {
  it.each<[string, number, boolean, number, boolean]>([
    ['hundredths, just written: it waits', 5, false, 50, true],
    ['hundredths, the gap just reached', 5, false, PAS_TEMPS_MS, false],
    ['hundredths, paused: at once', 5, true, 0, false],
    ['seconds (10 s and longer): whenever the text changes', 10, false, 0, false],
    ['seconds, a long file', 7200, false, 1, false],
    ['unknown duration', 0, false, 0, false],
    ['no finite duration', Number.NaN, false, 0, false],
  ])('%s', (_cas, duree, pause, depuis, attendu) => {
    expect(tempsRetenu(duree, pause, depuis)).toBe(attendu);
  });
});

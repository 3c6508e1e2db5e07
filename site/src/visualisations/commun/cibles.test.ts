import { describe, expect, it } from 'vitest';
import { effetCible } from './cibles.ts';

describe('what a published target does to the track', () => {
  it.each([
    ['not measured yet', -14, -Infinity, -3, false, { cle: 'aucun', d: 0 }],
    ['on target within 0.5 LU', -14, -14.4, -3, false, { cle: 'ok', d: 0 }],
    ['louder than the target: lowered', -14, -8, -0.5, false, { cle: 'baisse', d: 6 }],
    ['quieter, with room under the peak: raised by the whole gap', -14, -20, -10, false, { cle: 'monte', d: 6 }],
    ['quieter, the peak limits the rise', -14, -20, -4, false, { cle: 'monteCrete', d: 3 }],
    ['quieter, no room left under the peak', -14, -20, -1, false, { cle: 'pasMonte', d: 0 }],
    ['loud setting beyond the headroom: raised with the limiter', -11, -20, -4, true, { cle: 'monteLim', d: 9 }],
    ['loud setting within the headroom', -11, -20, -12, true, { cle: 'monte', d: 9 }],
    ['quiet setting, louder track', -19, -14, -1, false, { cle: 'baisse', d: 5 }],
  ])('%s', (_nom, cible, I, tp, eleve, attendu) => {
    const r = effetCible(cible, I, tp, eleve);
    expect(r.cle).toBe(attendu.cle);
    expect(r.d).toBeCloseTo(attendu.d, 6);
  });
});

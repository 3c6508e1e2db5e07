import { describe, expect, it } from 'vitest';
import { apresRapport, rapportDu, type CadenceRapports } from './cadence.ts';

/**
 * Ten seconds of reports with loop steps every `pas` ms (Infinity: none) and a jitter of
 * up to `bruit` ms on each step: the times of the reports, by steps or by the timer.
 */
function simuler(pas: number, bruit: number): { rapports: number[]; parPas: number } {
  const c: CadenceRapports = { du: 150 };
  let minuteur = 210;
  const rapports = [0];
  let parPas = 0;
  let g = 3;
  const alea = () => ((g = (g * 1103515245 + 12345) >>> 0) / 2 ** 32) * bruit;
  let etape = Number.isFinite(pas) ? pas + alea() : Infinity;
  for (;;) {
    const t = Math.min(etape, minuteur);
    if (t > 10_000) return { rapports, parPas };
    const etapeVenue = t === etape;
    if (etapeVenue) {
      etape += pas + alea();
      if (!rapportDu(c, t)) continue;
      parPas++;
    }
    rapports.push(t);
    minuteur = t + apresRapport(c, t, 150, etapeVenue);
  }
}

describe('the state reports ride on the loop steps, every 150 ms on average', () => {
  it.each([
    ['no step at all: the timer alone', Infinity, 0, 0],
    ['60 steps a second', 1000 / 60, 2, 0.99],
    ['steps every 100 ms (the mini spectrum with the waveform)', 100, 3, 0.99],
    ['steps every 150 ms (the mini spectrum with the panel hidden)', 150, 3, 0.99],
    ['steps every 250 ms (nothing else due)', 250, 3, 0.4],
  ])('%s', (_nom, pas, bruit, partPortee) => {
    const { rapports: r, parPas: portes } = simuler(pas, bruit);
    const ecarts = r.slice(1).map((t, i) => t - r[i]!);
    const moyen = (r.at(-1)! - r[0]!) / ecarts.length;
    expect(moyen).toBeGreaterThan(140);
    expect(moyen).toBeLessThan(160);
    expect(Math.max(...ecarts)).toBeLessThanOrEqual(260);
    // The share of reports that a step carried (no wake-up of their own).
    expect(portes / ecarts.length).toBeGreaterThanOrEqual(partPortee);
  });

  it('a report late by a long stall does not bring a burst of reports after it', () => {
    const c: CadenceRapports = { du: 150 };
    expect(apresRapport(c, 2000, 150, false)).toBe(100);
    expect(c.du).toBe(2040);
    expect(apresRapport(c, 4000, 150, true)).toBe(160);
    expect(c.du).toBe(4100);
    expect(rapportDu(c, 4020)).toBe(false);
    expect(rapportDu(c, 4050)).toBe(true);
  });
});

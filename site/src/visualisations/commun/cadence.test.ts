import { describe, expect, it } from 'vitest';
import { avancer, creerCadence, PERIODE } from './cadence.ts';

describe('step clock', () => {
  it.each([60, 75, 120, 144, 59.94])('on a %s Hz display, one second runs 60 steps within one', (hz) => {
    const c = creerCadence();
    let pas = 0;
    const images = Math.round(hz);
    for (let i = 0; i < images; i++) if (avancer(c, 1000 + (i * 1000) / hz)) pas++;
    expect(Math.abs(pas - 60)).toBeLessThanOrEqual(1);
  });

  it('a display slower than 60 Hz steps once per frame without piling owed time up', () => {
    const d = creerCadence();
    let pas = 0;
    for (let i = 0; i < 30; i++) if (avancer(d, i * 40)) pas++;
    // 25 Hz frames: one step each, the owed time capped instead of piling up.
    expect(pas).toBe(30);
    expect(d.acc).toBeLessThanOrEqual(2 * PERIODE);
  });

  it('after a 500 ms stall, one step in the next frame and no burst after', () => {
    const c = creerCadence();
    let t = 0;
    for (let i = 0; i < 60; i++) avancer(c, (t = i * PERIODE));
    t += 500;
    expect(avancer(c, t)).toBe(true);
    expect(c.acc).toBeLessThanOrEqual(PERIODE);
    // Back on a 144 Hz display: the owed period drains at one step per frame, then the rate is 60 again.
    let pas = 0;
    for (let i = 1; i <= 144; i++) if (avancer(c, t + (i * 1000) / 144)) pas++;
    expect(pas).toBeGreaterThanOrEqual(60);
    expect(pas).toBeLessThanOrEqual(61);
  });

  it('the step instant lies on a regular grid, never more than half a period ahead', () => {
    const c = creerCadence();
    const instants: number[] = [];
    for (let i = 0; i < 144; i++) {
      const now = (i * 1000) / 144;
      if (avancer(c, now)) {
        instants.push(c.virt);
        expect(c.virt - now).toBeLessThanOrEqual(PERIODE / 2 + 1e-9);
      }
    }
    const ecarts = instants.slice(1).map((v, i) => v - instants[i]!);
    for (const e of ecarts.slice(2)) expect(Math.abs(e - PERIODE)).toBeLessThan(1.5);
  });
});

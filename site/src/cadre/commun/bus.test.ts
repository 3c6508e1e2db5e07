import { describe, expect, it } from 'vitest';
import { creerBus } from './bus.ts';

interface Ev {
  a: number;
  b: void;
  question: { pris: boolean };
}

describe('event bus', () => {
  it('calls every listener in the order added, a second one loses none', () => {
    const bus = creerBus<Ev>((e) => {
      throw e;
    });
    const vu: string[] = [];
    bus.sur('a', (n) => vu.push(`1:${n}`));
    bus.sur('a', (n) => vu.push(`2:${n}`));
    bus.emettre('a', 7);
    expect(vu).toEqual(['1:7', '2:7']);
  });

  it('an event without listeners does nothing; ecoute says whether someone listens', () => {
    const bus = creerBus<Ev>(() => {});
    expect(() => bus.emettre('b')).not.toThrow();
    expect(bus.ecoute('b')).toBe(false);
    const off = bus.sur('b', () => {});
    expect(bus.ecoute('b')).toBe(true);
    off();
    expect(bus.ecoute('b')).toBe(false);
  });

  it('a throwing listener is reported and the next one still runs', () => {
    const erreurs: unknown[] = [];
    const bus = creerBus<Ev>((e) => erreurs.push(e));
    const vu: number[] = [];
    bus.sur('a', () => {
      throw new Error('x');
    });
    bus.sur('a', (n) => vu.push(n));
    bus.emettre('a', 1);
    expect(vu).toEqual([1]);
    expect(erreurs).toHaveLength(1);
  });

  it('a listener removed or added while emitting takes effect from the next emit', () => {
    const bus = creerBus<Ev>(() => {});
    const vu: string[] = [];
    let off2 = (): void => {};
    bus.sur('a', () => {
      vu.push('1');
      off2();
      bus.sur('a', () => vu.push('3'));
    });
    off2 = bus.sur('a', () => vu.push('2'));
    bus.emettre('a', 0);
    expect(vu).toEqual(['1', '2']);
    vu.length = 0;
    bus.emettre('a', 0);
    expect(vu).toEqual(['1', '3']);
  });

  it('a question is answered through its record', () => {
    const bus = creerBus<Ev>(() => {});
    const q = { pris: false };
    bus.emettre('question', q);
    expect(q.pris).toBe(false);
    bus.sur('question', (r) => (r.pris = true));
    bus.emettre('question', q);
    expect(q.pris).toBe(true);
  });
});

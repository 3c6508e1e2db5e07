import { describe, expect, it } from 'vitest';
import { entreesLisibles, ligneCoupure, minSec } from './coupures.ts';

const tr = (cle: string, v?: Record<string, unknown>) => `${cle}${v ? JSON.stringify(v) : ''}`;

describe('dropout journal lines', () => {
  const t = new Date(2026, 2, 7, 9, 5, 3).getTime();
  it('writes date, kind, reason, file at m:ss, engine, states, error, output and hidden page', () => {
    const { tete, ligne } = ligneCoupure(
      { t, k: 'coupure', w: 'stalled', f: 'a.flac', p: 75.4, m: 'natif', rs: 2, ns: 1, e: '3 decode', o: 'running', v: 'hidden' },
      tr,
    );
    expect(tete).toBe('jr.date{"d":"07","m":"03"} 09:05:03');
    expect(ligne).toBe(
      `${tete} · coupure (stalled) · jr.at{"f":"a.flac","t":"1:15"} · lt.jr.natif · jr.loaded{"r":"2/1"} · jr.err{"e":"3 decode"} · jr.out{"o":"running"} · jr.hidden`,
    );
  });
  it('leaves out what an entry lacks and names an unknown engine', () => {
    const { ligne } = ligneCoupure({ t, k: 'gel', m: 'autre', rs: 0, ns: 0, o: 'suspended', v: 'visible' }, tr);
    expect(ligne).not.toContain('jr.at');
    expect(ligne).not.toContain('jr.err');
    expect(ligne).not.toContain('jr.hidden');
    expect(ligne).toContain('jr.engine{"m":"autre"}');
  });
  it('skips unreadable store contents', () => {
    expect(entreesLisibles('x')).toEqual([]);
    expect(entreesLisibles([null, { t: 1 }, { t: 2, k: 'a' }])).toEqual([{ t: 2, k: 'a' }]);
  });
  it.each([
    [0, '0:00'],
    [59.9, '0:59'],
    [3600, '60:00'],
    [-3, '0:00'],
  ])('%d s → %s', (s, r) => expect(minSec(s)).toBe(r));
});

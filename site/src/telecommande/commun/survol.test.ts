import { describe, expect, it } from 'vitest';
import { Survol } from './survol.ts';

/** Runs the steps on a fake clock: "s" hovers, "q" leaves, "n" starts a new drag, a number advances the clock (ms). */
function derouler(pas: (string | number)[]): number[] {
  let t = 0;
  const minuteurs = new Map<number, { quand: number; f: () => void }>();
  let id = 0;
  const actes: number[] = [];
  const s = new Survol(
    () => actes.push(t),
    (f, ms) => (minuteurs.set(++id, { quand: t + ms, f }), id),
    (m) => minuteurs.delete(m as number),
  );
  for (const p of pas) {
    if (typeof p === 'number') {
      const fin = t + p;
      for (const [k, m] of [...minuteurs].sort((a, b) => a[1].quand - b[1].quand)) {
        if (m.quand > fin) continue;
        t = m.quand;
        minuteurs.delete(k);
        m.f();
      }
      t = fin;
    } else if (p === 's') s.survoler();
    else if (p === 'q') s.quitter();
    else s.nouveau();
  }
  return actes;
}

describe('drag-out band', () => {
  it.each<[string, (string | number)[], number[]]>([
    ['350 ms over the band sends the window behind', ['n', 's', 100, 's', 300], [350]],
    ['leaving through the top edge within 350 ms does not', ['n', 's', 200, 'q', 500], []],
    ['once per drag, however long it hovers', ['n', 's', 400, 'q', 's', 400], [350]],
    ['a new drag may do it again', ['n', 's', 400, 'q', 'n', 's', 400], [350, 750]],
    ['moves over the band do not restart the timer', ['n', 's', 300, 's', 60], [350]],
  ])('%s', (_n, pas, attendu) => expect(derouler(pas)).toEqual(attendu));
});

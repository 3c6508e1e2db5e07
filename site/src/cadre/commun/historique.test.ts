import { describe, expect, it } from 'vitest';
import { commettre, creerHistorique, instantane, LH_MAX, pas, sansPoint } from './historique.ts';

const CLES = ['lay', 'showTree', 'barZoom'];

function changer(H: ReturnType<typeof creerHistorique>, cfg: Record<string, unknown>, k: string, v: unknown, lab: string, tab = false) {
  const avant = instantane(cfg, CLES);
  cfg[k] = v;
  return commettre(H, avant, cfg, CLES, lab, tab);
}

describe('layout history', () => {
  it('records only changed keys; nothing changed records nothing', () => {
    const H = creerHistorique();
    const cfg: Record<string, unknown> = { lay: null, showTree: true, barZoom: 1 };
    expect(changer(H, cfg, 'barZoom', 1, 'x')).toBe(false);
    expect(changer(H, cfg, 'lay', { t: 'row' }, 'Tailles modifiées.')).toBe(true);
    expect(H.back[0]).toEqual({ b: { lay: null }, a: { lay: { t: 'row' } }, lab: 'Tailles modifiées.', tab: false });
  });

  it('after 61 changes 60 undo steps remain, then nothing', () => {
    const H = creerHistorique();
    const cfg: Record<string, unknown> = { barZoom: 1 };
    for (let i = 1; i <= 61; i++) changer(H, cfg, 'barZoom', 1 + i / 100, `n${i}`);
    expect(H.back.length).toBe(LH_MAX);
    let dernier: unknown = null;
    for (let i = 0; i < 60; i++) {
      const r = pas(H, false, false)!;
      Object.assign(cfg, r.valeurs);
      dernier = r.e.lab;
    }
    expect(dernier).toBe('n2');
    expect(cfg['barZoom']).toBe(1.01);
    expect(pas(H, false, false)).toBeNull();
    expect(pas(H, true, false)!.valeurs).toEqual({ barZoom: 1.02 });
  });

  it("undo skips the other tab; a new change clears only its own tab's redo", () => {
    const H = creerHistorique();
    const cfg: Record<string, unknown> = { lay: 1, layC: 1 };
    const cles = ['lay', 'layC'];
    const ch = (k: string, v: number, tab: boolean) => commettre(H, instantane(cfg, cles), Object.assign(cfg, { [k]: v }), cles, k, tab);
    ch('lay', 2, false);
    ch('layC', 2, true);
    expect(pas(H, false, false)!.valeurs).toEqual({ lay: 1 });
    expect(pas(H, false, true)!.valeurs).toEqual({ layC: 1 });
    expect(H.fwd.length).toBe(2);
    ch('lay', 3, false);
    expect(H.fwd.map((e) => e.tab)).toEqual([true]);
  });

  it('an entry with its own undo action runs it and goes nowhere', () => {
    const H = creerHistorique();
    let fait = 0;
    H.back.push({ b: {}, a: {}, lab: 'corbeille', tab: false, u: () => fait++ });
    const r = pas(H, false, false)!;
    r.e.u!();
    expect([fait, r.valeurs, H.fwd.length, H.back.length]).toEqual([1, null, 0, 0]);
    expect(sansPoint('Tailles modifiées.')).toBe('Tailles modifiées');
  });
});

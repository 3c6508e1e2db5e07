import { describe, expect, it } from 'vitest';
import { cycleVk, deplacerVk, formeVk, ordreViz, retireesViz, suivanteVk } from './ordre_viz.ts';

const REG = ['wave', 'log', 'lin', 'notes', 'u:1', 'u:2'];

describe("the user's order of the visualisations", () => {
  it.each([
    ['nothing saved: the registry', null, REG],
    ['unknown and repeated ids are dropped', ['lin', 'zzz', 'lin', 'wave'], ['lin', 'notes', 'wave', 'log', 'u:1', 'u:2']],
    ['a built-in missing goes just after the one before it in the registry', ['notes', 'wave', 'lin'], ['notes', 'wave', 'log', 'lin', 'u:1', 'u:2']],
    ['creations missing go last; a first built-in missing goes first', ['u:2', 'log'], ['wave', 'u:2', 'log', 'lin', 'notes', 'u:1']],
  ])('%s', (_nom, sauve, attendu) => expect(ordreViz(sauve, REG)).toEqual(attendu));

  it('the cycle skips the removed ones, and holds all when every one is removed', () => {
    const o = ordreViz(null, REG);
    expect(cycleVk(o, new Set(['log', 'u:1']))).toEqual(['wave', 'lin', 'notes', 'u:2']);
    expect(cycleVk(o, new Set(REG))).toEqual(REG);
  });

  it.each([
    ['the next visible one', 'wave', 1, 'lin'],
    ['wrapping forwards', 'notes', 1, 'wave'],
    ['wrapping backwards', 'wave', -1, 'notes'],
    ['from a removed one, from its place', 'log', 1, 'lin'],
    ['from an id outside the order: the first of the pool', 'zzz', 1, 'wave'],
    ['... or the last backwards', 'zzz', -1, 'notes'],
  ] as const)('next: %s', (_nom, cur, d, attendu) => {
    expect(suivanteVk(['wave', 'log', 'lin', 'notes'], ['wave', 'lin', 'notes'], cur, d)).toBe(attendu);
  });

  it('an empty pool has no next', () => expect(suivanteVk(REG, [], 'wave', 1)).toBeNull());

  it('is stored as null when it equals the registry, with removed ids that exist', () => {
    expect(formeVk(REG, new Set(), REG)).toEqual({ vizOrdre: null, vizRetirees: null });
    expect(formeVk(['log', 'wave', 'lin', 'notes', 'u:1', 'u:2'], new Set(['lin', 'gone']), REG)).toEqual({
      vizOrdre: ['log', 'wave', 'lin', 'notes', 'u:1', 'u:2'],
      vizRetirees: ['lin'],
    });
    expect([...retireesViz(['lin', 'gone', 3], REG)]).toEqual(['lin']);
  });

  it('a move counts places among the visible ones; the removed keep theirs', () => {
    const o = ['wave', 'log', 'lin', 'notes'];
    expect(deplacerVk(o, new Set(['log']), 'notes', 0)).toEqual(['notes', 'wave', 'log', 'lin']);
    expect(deplacerVk(o, new Set(['log']), 'wave', 2)).toEqual(['log', 'lin', 'notes', 'wave']);
    expect(deplacerVk(o, new Set(['log']), 'wave', 1)).toEqual(['log', 'lin', 'wave', 'notes']);
  });
});

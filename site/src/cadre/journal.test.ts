import { describe, expect, it, vi } from 'vitest';
import page from '../../index.html?raw';

interface Entree {
  t: number;
  m: string;
  s: string;
  n: number;
}
interface Journal {
  err: Entree[];
  pousser(m: unknown, s?: unknown): void;
}
type Ecouteur = (e: unknown) => void;

/** Runs the document's head script over a stand-in window; gives the journal and the window's listeners. */
function installer() {
  const texte = /<script>([\s\S]*?)<\/script>/.exec(page)?.[1];
  if (!texte) throw new Error('no head script');
  const ecouteurs = new Map<string, Ecouteur>();
  const sorties: unknown[][] = [];
  let maintenant = 0;
  const fenetre: Record<string, unknown> = {
    performance: { now: () => ++maintenant },
    addEventListener: (type: string, f: Ecouteur) => ecouteurs.set(type, f),
    console: {
      error: (...a: unknown[]) => sorties.push(['error', ...a]),
      warn: (...a: unknown[]) => sorties.push(['warn', ...a]),
    },
  };
  new Function('window', texte)(fenetre);
  const J = fenetre['__RT0'] as Journal;
  return { J, fenetre, ecouteurs, sorties, console: fenetre['console'] as Record<string, (...a: unknown[]) => void> };
}

describe('early error journal', () => {
  it('folds 1000 identical errors into one entry n=1000', () => {
    const { J, ecouteurs, fenetre } = installer();
    const erreur = ecouteurs.get('error')!;
    for (let k = 0; k < 1000; k++) {
      erreur({ target: fenetre, message: 'boom', filename: 'ulma://localhost/assets/x.js', lineno: 3, colno: 7 });
    }
    expect(J.err).toHaveLength(1);
    expect(J.err[0]).toMatchObject({ m: 'boom', s: 'x.js:3:7', n: 1000 });
  });

  it('keeps the 60 latest of 61 distinct entries, and alternating ones each', () => {
    const { J } = installer();
    for (let k = 0; k < 61; k++) J.pousser(`e${k}`, '');
    expect(J.err).toHaveLength(60);
    expect(J.err[0]!.m).toBe('e1');
    expect(J.err[59]!.m).toBe('e60');
    const alterne = installer().J;
    for (let k = 0; k < 10; k++) alterne.pousser(k % 2 ? 'a' : 'b');
    expect(alterne.err.map((e) => e.n)).toEqual(Array(10).fill(1));
  });

  it('cuts messages to 400 and sources to 200 characters, refreshes t on a repeat', () => {
    const { J } = installer();
    J.pousser('x'.repeat(500), 'y'.repeat(300));
    const t = J.err[0]!.t;
    J.pousser('x'.repeat(450), 'y'.repeat(250));
    expect(J.err).toHaveLength(1);
    expect(J.err[0]!.m).toHaveLength(400);
    expect(J.err[0]!.s).toHaveLength(200);
    expect(J.err[0]!.t).toBeGreaterThan(t);
  });

  it.each([
    ['a resource that fails', { target: { nodeType: 1, tagName: 'IMG' } }, 'ressource illisible', 'img'],
    ['an error without a message', { target: 'fenetre' }, null, null],
  ])('%s', (_nom, evenement, m, s) => {
    const { J, ecouteurs, fenetre } = installer();
    const e = evenement as { target: unknown };
    ecouteurs.get('error')!({ ...e, target: e.target === 'fenetre' ? fenetre : e.target });
    if (m === null) expect(J.err).toHaveLength(0);
    else expect(J.err[0]).toMatchObject({ m, s });
  });

  it.each([
    ['an Error', new Error('non'), 'promesse rejetée : non'],
    ['a code', { code: 42 }, 'promesse rejetée : 42'],
    ['a bare value', 'texte', 'promesse rejetée : texte'],
  ])('records an unhandled rejection of %s', (_nom, raison, m) => {
    const { J, ecouteurs } = installer();
    ecouteurs.get('unhandledrejection')!({ reason: raison });
    expect(J.err[0]!.m).toBe(m);
    expect(typeof J.err[0]!.s).toBe('string');
  });

  it('records console errors and warnings and still calls the console', () => {
    const { J, sorties, console } = installer();
    const cyclique: Record<string, unknown> = {};
    cyclique['moi'] = cyclique;
    console['error']!('a', 1, { b: 2 }, cyclique);
    console['warn']!('attention');
    expect(J.err.map((e) => e.m)).toEqual(['a 1 {"b":2} [object Object]', 'avertissement : attention']);
    expect(sorties).toHaveLength(2);
    const err = new Error('cassé');
    err.stack = 'Error: cassé\n    at f (x.js:1:2)';
    console['error']!(err);
    expect(J.err[2]!.m).toBe('cassé @ at f (x.js:1:2)');
  });

  it('cannot be replaced by page code', () => {
    const { fenetre, J } = installer();
    expect(() => {
      'use strict';
      fenetre['__RT0'] = {};
    }).toThrow();
    expect(fenetre['__RT0']).toBe(J);
    vi.restoreAllMocks();
  });
});

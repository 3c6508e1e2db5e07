import { describe, expect, it } from 'vitest';
import { creerMusique, musFeed, musNew, noteFr } from './musique.ts';
import { sinus, trameA } from './essai_signal.ts';
import { creerTrame } from './trame.ts';

const SR = 48000;
const PAS = SR / 60;
const f = (m: number) => 440 * 2 ** ((m - 69) / 12);

function accord(notes: number[], secondes: number, R?: 'inverse'): [Float32Array, Float32Array] {
  const n = Math.round(SR * secondes);
  const L = new Float32Array(n);
  for (const m of notes) {
    const s = sinus(n, SR, f(m), 0.2);
    for (let i = 0; i < n; i++) L[i] = L[i]! + s[i]!;
  }
  return [L, R === 'inverse' ? L.map((v) => -v) : L];
}

/**
 * Plays the signal through the measures in 60 Hz frames, the notes measured on the
 * frames `notes` says (all when it is not given); the last frame's record.
 */
function jouer(L: Float32Array, R: Float32Array, notes?: (k: number) => boolean) {
  const A = creerTrame();
  A.sr = SR;
  const M = creerMusique(SR);
  let c = 0;
  for (let fin = PAS, k = 0; fin <= L.length; fin += PAS, k++) {
    trameA(A, L, R, fin);
    const now = 1000 + (k * 1000) / 60;
    c += PAS;
    if (notes) musFeed(M, A, now, musNew(M, c, now), 'piste', 0, notes(k));
    else musFeed(M, A, now, musNew(M, c, now), 'piste', 0);
  }
  return M;
}

describe('chord, note and key', () => {
  it.each([
    ['C major', [60, 64, 67], 0, 0],
    ['A minor', [57, 60, 64], 21, 9],
    ['F major, spread over two octaves', [53, 69, 72], 5, 5],
    ['a single tone: no chord', [69], -1, 9],
  ])('%s', (_nom, notes, chord, pc) => {
    const [L, R] = accord(notes, 1);
    const M = jouer(L, R);
    expect(M.chord).toBe(chord);
    if (chord >= 0) expect(M.chordQ).toBeGreaterThan(0.72);
    expect(notes.map((m) => m % 12)).toContain(M.pc);
    if (notes.length === 1) expect(M.pc).toBe(pc);
  });

  it('a held C major chord settles on a key with C as a member after three seconds', () => {
    const [L, R] = accord([60, 64, 67], 4);
    const M = jouer(L, R);
    expect(M.key).toBeGreaterThanOrEqual(0);
    expect([0, 4, 7, 9, 12 + 4, 12 + 9]).toContain(M.key);
  });

  it('stereo: a mono signal is narrow and centred, an inverted channel is wide', () => {
    const [L, R] = accord([60, 64, 67], 1);
    const mono = jouer(L, R);
    expect(mono.width).toBeLessThan(0.05);
    expect(Math.abs(mono.pan)).toBeLessThan(0.05);
    const [L2, R2] = accord([60, 64, 67], 1, 'inverse');
    expect(jouer(L2, R2).width).toBeGreaterThan(0.9);
  });

  it('the first frame and the frame after a gap count no new samples', () => {
    const M = creerMusique();
    expect(musNew(M, 800, 0)).toBe(0);
    expect(musNew(M, 1600, 16)).toBe(800);
    expect(musNew(M, 1600, 33)).toBe(0);
    expect(musNew(M, 100000, 2000)).toBe(0);
    expect(musNew(M, 200000, 2016)).toBe(8192);
  });

  it.each([
    [10, -1, 'Si♭'],
    [10, 2, 'La♯'],
    [10, 5, 'Si♭'],
    [3, 12 + 2, 'Mi♭'],
    [1, 12 + 9, 'Do♯'],
  ])('pitch class %s in key %s is %s', (pc, key, nom) => {
    const noms = {
      plain: 'Do,Do♯,Ré,Mi♭,Mi,Fa,Fa♯,Sol,La♭,La,Si♭,Si'.split(','),
      sharp: 'Do,Do♯,Ré,Ré♯,Mi,Fa,Fa♯,Sol,Sol♯,La,La♯,Si'.split(','),
      flat: 'Do,Ré♭,Ré,Mi♭,Mi,Fa,Sol♭,Sol,La♭,La,Si♭,Si'.split(','),
    };
    expect(noteFr(pc, key, noms)).toBe(nom);
  });
});

describe('loudness alone', () => {
  it('a step without the notes feeds the loudness record as fully and leaves the note measures as they were', () => {
    const [L, R] = accord([60, 64, 67], 4);
    const tout = jouer(L, R);
    // The notes measured for the first second only, as a module view shown then left.
    const partiel = jouer(L, R, (k) => k < 60);
    expect(partiel.lu).toEqual(tout.lu);
    const seconde = jouer(L.subarray(0, SR), R.subarray(0, SR));
    expect(partiel.chK).toEqual(seconde.chK);
    expect([partiel.chord, partiel.pc, partiel.width]).toEqual([seconde.chord, seconde.pc, seconde.width]);
    expect(tout.key).toBeGreaterThanOrEqual(0);
    expect(partiel.key).toBe(-1);
  });
});

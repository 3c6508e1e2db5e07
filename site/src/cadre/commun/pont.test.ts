import { describe, expect, it } from 'vitest';
import { binOf, commandeAbsente, texteErreur } from './pont.ts';

const octets = (b: ArrayBuffer | null) => (b ? [...new Uint8Array(b)] : null);

describe('binOf', () => {
  it('returns an ArrayBuffer as it is', () => {
    const b = new ArrayBuffer(8);
    expect(binOf(b)).toBe(b);
  });

  it('copies exactly the bytes a view looks at', () => {
    const grand = Uint8Array.from({ length: 64 }, (_, i) => i);
    const cas: [ArrayBufferView, number[]][] = [
      [grand.subarray(16, 32), Array.from({ length: 16 }, (_, i) => 16 + i)],
      [new DataView(grand.buffer, 5, 3), [5, 6, 7]],
      [new Float32Array(grand.buffer, 8, 1), [8, 9, 10, 11]],
    ];
    for (const [vue, attendu] of cas) {
      const b = binOf(vue);
      expect(b).not.toBe(grand.buffer);
      expect(octets(b)).toEqual(attendu);
    }
  });

  it('makes bytes of a plain array of numbers', () => {
    expect(octets(binOf([0, 1, 254, 255]))).toEqual([0, 1, 254, 255]);
  });

  it.each([null, undefined, 42, 'abc', {}, ['1', '2'], { byteLength: 4 }])('gives null for %j', (v) => {
    expect(binOf(v)).toBeNull();
  });
});

describe('failure texts', () => {
  it.each<[unknown, string]>([
    ['Fichier introuvable.', 'Fichier introuvable.'],
    [new Error('Le moteur audio ne répond pas.'), 'Le moteur audio ne répond pas.'],
    [{ message: 'Volume invalide.' }, 'Volume invalide.'],
    [new Error(''), 'Error'],
    [42, '42'],
    [undefined, 'undefined'],
  ])('texteErreur(%j) is %j', (e, texte) => {
    expect(texteErreur(e)).toBe(texte);
  });

  // Only the dispatcher's answer for a command it does not have switches a feature off.
  it.each<[unknown, boolean]>([
    ['Command x not found', true],
    ['Command midi_ports not found', true],
    [new Error('Command moteur_sorties not found'), true],
    ['Fichier unknown.wav introuvable', false],
    ['not found', false],
    ['unknown command', false],
    ['Dossier not found: /music', false],
    ['Command  not found', false],
    ['Erreur : Command x not found', false],
    ['command x not found', false],
    [undefined, false],
  ])('commandeAbsente(%j) is %s', (e, absente) => {
    expect(commandeAbsente(e)).toBe(absente);
  });
});

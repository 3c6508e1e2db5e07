import { describe, expect, it } from 'vitest';
import type { BilanTransfert } from '../../cadre/commun/index.ts';
import { composer, traduire } from '../../cadre/commun/langues.ts';
import { TABLES } from '../../langues/index.ts';
import { baseEtExtension, filtrerNom, messageTransfert, nomNettoye, refusNom } from './operations.ts';

const fr = (cle: string, v?: Record<string, unknown>) =>
  traduire(
    composer('fr', (c) => TABLES.find((t) => t.code === c)?.bloc ?? null),
    cle,
    v,
  );

describe('file operations', () => {
  it.each([
    ['a:b', 'ab', true],
    ['a\tb', 'ab', true],
    ['Été à Noël', 'Été à Noël', false],
  ])('typing %j keeps %j', (t, attendu, retire) => expect(filtrerNom(t)).toEqual({ texte: attendu, retire }));

  it.each([
    ['song.mp3', 'song', 'mp3'],
    ['.hidden', '.hidden', ''],
    ['a.b.flac', 'a.b', 'flac'],
    ['sans', 'sans', ''],
  ])('%s splits into base and extension', (nom, base, ext) => expect(baseEtExtension(nom)).toEqual({ base, ext }));

  it.each([
    ['blanks and a final point', '  New Name . ', 'New Name', null],
    ['only blanks and points', ' . ', '', 'ld.ren.vide'],
    ['a reserved device name', 'CON', 'CON', 'ld.ren.reserve'],
    ['a reserved name before a point', 'com1.live', 'com1.live', 'ld.ren.reserve'],
    ['201 characters', 'n'.repeat(201), 'n'.repeat(201), 'ld.ren.long'],
    ['200 characters', 'n'.repeat(200), 'n'.repeat(200), null],
  ])('%s: cleaned, then refused or not', (_, t, propre, cle) => {
    expect(nomNettoye(t)).toBe(propre);
    expect(refusNom(propre)?.cle ?? null).toBe(cle);
  });

  it('reports what a paste did, each part in turn', () => {
    const b: BilanTransfert = {
      faits: [
        { source: '/a/x.mp3', cible: '/b/x (2).mp3', nom: 'x (2).mp3', octets: 1, remplace: false },
        { source: '/a/y.mp3', cible: '/b/y.mp3', nom: 'y.mp3', octets: 1, remplace: true },
      ],
      ignores: [],
      erreurs: [{ source: '/a/z.mp3', erreur: 'Introuvable : « z.mp3 »' }],
      corbeille: [],
    };
    expect(messageTransfert(b, 'copie', '/b', fr)).toBe(
      '2 fichiers copiés dans « b ». Déjà présent : copié sous « x (2).mp3 ». Un fichier existant a été remplacé. Un échec : Introuvable : « z.mp3 »',
    );
    expect(messageTransfert({ faits: [], ignores: ['/a/x.mp3'], erreurs: [], corbeille: [] }, 'copie', '/b', fr)).toBe(
      "Rien n'a été copié dans « b ». Un fichier déjà présent a été laissé de côté.",
    );
  });
});

import { describe, expect, it } from 'vitest';
import { marques } from '../cadre/commun/langues.ts';
import { TABLES } from './index.ts';

const fr = TABLES.find((t) => t.code === 'fr')!.bloc;

describe('language tables', () => {
  it('are the six of this version', () => {
    expect(TABLES.map((t) => t.code).sort()).toEqual(['de', 'en', 'es', 'fr', 'ja', 'pt-BR']);
  });

  it.each(TABLES.filter((t) => t.code !== 'fr').map((t) => [t.code, t.bloc] as const))(
    '%s has the keys of French, each with the same placeholders',
    (_code, bloc) => {
      expect(Object.keys(bloc.ui).sort()).toEqual(Object.keys(fr.ui).sort());
      for (const [cle, texte] of Object.entries(fr.ui)) {
        expect([cle, marques(bloc.ui[cle]!)]).toEqual([cle, marques(texte)]);
      }
    },
  );

  it.each(TABLES.map((t) => [t.code, t.bloc] as const))('%s has no empty text and plural entries with "other"', (_code, bloc) => {
    for (const [cle, texte] of Object.entries(bloc.ui)) {
      if (typeof texte === 'string') expect([cle, texte.trim() !== '']).toEqual([cle, true]);
      else expect([cle, typeof texte.other]).toEqual([cle, 'string']);
    }
  });

  it('name no Windows component', () => {
    for (const t of TABLES) for (const texte of Object.values(t.bloc.ui)) expect(JSON.stringify(texte)).not.toMatch(/Windows|Explorer|Explorateur/);
  });
});

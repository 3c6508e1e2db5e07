import { describe, expect, it } from 'vitest';
import { composer, traduire } from './commun/langues.ts';
import { cleDe, langLoad, TR } from './langues.ts';

const tr = (code: string, cle: string, v?: Record<string, unknown>) => traduire(composer(code, langLoad), cle, v);

describe('the page tables', () => {
  it.each([
    ['fr', 1, '1 fichier trouvé.'],
    ['fr', 1234, '1\u202f234 fichiers trouvés.'],
    ['en', 1, '1 file found.'],
    ['de', 1234, '1.234 Dateien gefunden.'],
    ['pt-BR', 2, '2 arquivos encontrados.'],
    ['ja', 1, '1 件のファイルが見つかりました。'],
    ['ja', 1234, '1,234 件のファイルが見つかりました。'],
  ])('st.found in %s with n = %i', (code, n, texte) => {
    expect(tr(code, 'st.found', { n })).toBe(texte);
  });

  it('keeps {name} in fav.on without a value, writes 0 with one', () => {
    expect(tr('fr', 'fav.on')).toBe('Ajouter « {name} » aux favoris');
    expect(tr('fr', 'fav.on', {})).toBe('Ajouter « {name} » aux favoris');
    expect(tr('fr', 'fav.on', { name: 0 })).toBe('Ajouter « 0 » aux favoris');
  });
});

describe('text keys', () => {
  it('refuses, at compile time, a key no table has and a family no key begins', () => {
    const jamaisAppele = () => {
      // @ts-expect-error a key of no table
      TR('cle.absente');
      // @ts-expect-error a family that begins no key
      cleDe('famille.absente.', 'x');
      // A key of an area's further table, and a family of the frame's.
      TR('lbc.open');
      TR(cleDe('pnl.n.', 'tree'));
    };
    expect(typeof jamaisAppele).toBe('function');
  });
});

import { describe, expect, it, vi } from 'vitest';
import { composer, traduire } from './commun/langues.ts';
import { langLoad, langSet, nodeName } from './langues.ts';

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

  it('reads the French names of the back end’s roots in the current language', () => {
    // In English, so that a name returned unread cannot pass for a translation.
    vi.stubGlobal('document', { documentElement: {} });
    langSet('en');
    try {
      const racine = (name: string) => ({ name, parent: null, native: true, kind: null });
      expect(nodeName(racine('Musique'))).toBe('Music');
      expect(nodeName(racine('Téléchargements'))).toBe('Downloads');
      expect(nodeName(racine('Disque /media/clé'))).toBe('Drive /media/clé');
      expect(nodeName(racine('Musique classique'))).toBe('Musique classique');
      expect(nodeName({ ...racine('Musique'), kind: 'fav' })).toBe('Musique');
      expect(nodeName({ name: 'Musique', parent: {}, native: true })).toBe('Musique');
      expect(nodeName({ name: 'Musique', parent: null, native: false })).toBe('Musique');
    } finally {
      langSet('fr');
      vi.unstubAllGlobals();
    }
  });
});

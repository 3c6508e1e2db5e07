import { describe, expect, it } from 'vitest';
import { composer, traduire } from '../../cadre/commun/langues.ts';
import { TABLES } from '../../langues/index.ts';
import { nomNoeud } from './noms.ts';

const tr = (code: string, cle: string, v?: Record<string, unknown>) =>
  traduire(
    composer(code, (c) => TABLES.find((t) => t.code === c)?.bloc ?? null),
    cle,
    v,
  );
const fr = (cle: string, v?: Record<string, unknown>) => tr('fr', cle, v);

describe('folder names', () => {
  it('reads the French names of the back end’s roots in the current language', () => {
    // In English, so that a name returned unread cannot pass for a translation.
    const en = (cle: string, v?: Record<string, unknown>) => tr('en', cle, v);
    const racine = (name: string) => ({ name, parent: null, native: true, kind: null });
    expect(nomNoeud(racine('Musique'), en)).toBe('Music');
    expect(nomNoeud(racine('Téléchargements'), en)).toBe('Downloads');
    expect(nomNoeud(racine('Disque /media/clé'), en)).toBe('Drive /media/clé');
    expect(nomNoeud(racine('Musique classique'), en)).toBe('Musique classique');
    expect(nomNoeud({ ...racine('Musique'), kind: 'fav' }, en)).toBe('Musique');
    expect(nomNoeud({ name: 'Musique', parent: {}, native: true }, en)).toBe('Musique');
    expect(nomNoeud({ name: 'Musique', parent: null, native: false }, en)).toBe('Musique');
    expect(nomNoeud(racine('Musique'), fr)).toBe('Musique');
  });
});

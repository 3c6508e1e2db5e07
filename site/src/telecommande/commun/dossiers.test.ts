import { describe, expect, it } from 'vitest';
import { valeurDossier } from './dossiers.ts';

describe('a chosen work folder', () => {
  const defaut = '/home/u/Musique/Ulma';
  it.each<[string, string, { chemin: string; defaut: string; hors_choix: boolean }, string | null]>([
    ['the default folder stores an empty text', defaut, { chemin: defaut, defaut, hors_choix: false }, ''],
    ['the default folder with a trailing slash too', `${defaut}/`, { chemin: defaut, defaut, hors_choix: false }, ''],
    ['a writable folder stores its path', '/data/enr', { chemin: '/data/enr', defaut, hors_choix: false }, '/data/enr'],
    ['a folder that cannot be written keeps the old setting', '/proc', { chemin: defaut, defaut, hors_choix: true }, null],
  ])('%s', (_n, chemin, etat, v) => expect(valeurDossier(chemin, etat)).toBe(v));
});

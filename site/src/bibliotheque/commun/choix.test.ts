import { describe, expect, it } from 'vitest';
import { composer, traduire } from '../../cadre/commun/langues.ts';
import { fr } from '../../langues/fr.ts';
import { resumeChoix } from './choix.ts';

const I = composer('fr', (code) => (code === 'fr' ? fr : null));
const tr = (cle: string, v?: Record<string, unknown>) => traduire(I, cle, v);

describe('the selection in the summary', () => {
  it.each<[string, (number | null)[], string | null]>([
    ['nothing selected', [], null],
    ['one file: no item', [5_000_000], null],
    ['two files: their total size', [1024 * 1024, 1024 * 1024], '2 sélectionnés (2 Mo)'],
    ['an unknown size counts for nothing', [1536, null, 512], '3 sélectionnés (2 Ko)'],
    ['no size known: the count alone', [null, null], '2 sélectionnés'],
    ['thousands of files', Array.from({ length: 1234 }, () => 1024 * 1024 * 1024), '1\u202f234 sélectionnés (1\u202f234 Go)'],
  ])('%s', (_n, tailles, attendu) => {
    expect(resumeChoix(tailles, tr)).toBe(attendu);
  });
});

import { describe, expect, it } from 'vitest';
import { cleDe, codeValide, composer, etiquette, fusionner, guill, langAuto, lc1, marques, traduire, type Bloc } from './langues.ts';
import type { Traduire } from './format.ts';

const BLOCS: Record<string, Bloc> = {
  fr: {
    ui: {
      'st.found': { one: '{n} fichier trouvé.', other: '{n} fichiers trouvés.' },
      'fav.on': 'Ajouter « {name} » aux favoris',
      'seul.fr': 'Seulement en français',
      'fr.en': 'Français',
      vide: { one: 'un' },
      taille: '{n} Mo',
    },
  },
  en: {
    ui: { 'st.found': { one: '{n} file found.', other: '{n} files found.' }, 'fr.en': 'English', 'fav.on': 'Add “{name}”' },
    lab: { Vague: 'Wave', Spectre: 'Spectrum' },
  },
  ja: { ui: { 'st.found': '{n} 件のファイル' }, lab: { Vague: '波形' } },
  de: { ui: { 'st.found': { one: '{n} Datei', other: '{n} Dateien' } }, _lcfirst: false },
};
const bloc = (code: string) => BLOCS[code] ?? null;

describe('lookups', () => {
  it('falls back from the language to English, then French; French never shows English', () => {
    const ja = composer('ja', bloc);
    expect(traduire(ja, 'fr.en')).toBe('English');
    expect(traduire(ja, 'seul.fr')).toBe('Seulement en français');
    expect(traduire(composer('fr', bloc), 'fr.en')).toBe('Français');
    expect(traduire(ja, 'cle.absente')).toBe('cle.absente');
  });

  it.each([
    ['fr', 1, '1 fichier trouvé.'],
    ['fr', 0, '0 fichier trouvé.'],
    ['fr', 1234, '1\u202f234 fichiers trouvés.'],
    ['en', 1, '1 file found.'],
    ['en', 1234, '1,234 files found.'],
    ['de', 1234, '1.234 Dateien'],
    ['ja', 1, '1 件のファイル'],
    ['ja', 1234, '1,234 件のファイル'],
  ])('st.found in %s with n = %i', (code, n, texte) => {
    expect(traduire(composer(code, bloc), 'st.found', { n })).toBe(texte);
  });

  it('chooses the form of n = 0 when n is not a number, "other" when the form is missing, else ""', () => {
    const fr = composer('fr', bloc);
    expect(traduire(fr, 'st.found', { n: 'beaucoup' })).toBe('beaucoup fichier trouvé.');
    expect(traduire(fr, 'vide', { n: 5 })).toBe('');
    expect(traduire(fr, 'vide', { n: 1 })).toBe('un');
  });

  it('replaces placeholders only with values that are there', () => {
    const fr = composer('fr', bloc);
    expect(traduire(fr, 'fav.on')).toBe('Ajouter « {name} » aux favoris');
    expect(traduire(fr, 'fav.on', {})).toBe('Ajouter « {name} » aux favoris');
    expect(traduire(fr, 'fav.on', { name: null })).toBe('Ajouter « {name} » aux favoris');
    expect(traduire(fr, 'fav.on', { name: 0 })).toBe('Ajouter « 0 » aux favoris');
    expect(traduire(fr, 'fav.on', { name: '<b>x</b>' })).toBe('Ajouter « <b>x</b> » aux favoris');
    expect(traduire(fr, 'taille', { n: 2.5 })).toBe('2,5 Mo');
  });

  it('gives the decimal separator and lower-first rule of the language', () => {
    expect(composer('fr', bloc).dec).toBe(',');
    expect(composer('en', bloc).dec).toBe('.');
    expect(lc1(composer('fr', bloc), 'Vague')).toBe('vague');
    expect(lc1(composer('de', bloc), 'Welle')).toBe('Welle');
    expect(lc1(composer('fr', bloc), '')).toBe('');
  });

  it('translates table labels, English first, the label itself without one', () => {
    expect(etiquette(composer('ja', bloc), 'Vague')).toBe('波形');
    expect(etiquette(composer('ja', bloc), 'Spectre')).toBe('Spectrum');
    expect(etiquette(composer('fr', bloc), 'Vague')).toBe('Vague');
    expect(etiquette(composer('en', bloc), 'Inconnu')).toBe('Inconnu');
  });

  it('falls back to English rules for a code the platform does not know', () => {
    const L = composer('zz-invalide!', bloc);
    expect(L.pr.resolvedOptions().locale).toBe('en');
    expect(traduire(L, 'st.found', { n: 1 })).toBe('1 file found.');
  });

  it.each([
    ['fr', '« x »'],
    ['es', '«x»'],
    ['de', '„x“'],
    ['ja', '「x」'],
    ['en', '“x”'],
    ['pt-BR', '“x”'],
  ])('quotes in %s as %s', (code, texte) => {
    expect(guill(code, 'x')).toBe(texte);
  });
});

describe('choice of the language', () => {
  const codes = ['fr', 'de', 'en', 'es', 'ja', 'pt-BR'];
  it.each([
    [['pt-PT', 'en-US'], undefined, 'pt-BR'],
    [['pt_PT'], undefined, 'pt-BR'],
    [['C', 'pt_PT.UTF-8@euro'], undefined, 'pt-BR'],
    [['zh_CN.UTF-8', 'zh_CN', 'zh', 'C'], 'en-US', 'en'],
    [['de-AT'], undefined, 'de'],
    [['zh-CN'], 'zh-CN', 'en'],
    [['zh-CN', 'ja-JP'], undefined, 'ja'],
    [[], 'es-MX', 'es'],
    [['PT-br'], undefined, 'pt-BR'],
    [['fr-CA', 'de'], undefined, 'fr'],
    [[], undefined, 'en'],
  ])('%j then %s chooses %s', (liste, une, attendu) => {
    expect(langAuto(liste, une, codes)).toBe(attendu);
  });

  it('chooses French without an English block', () => {
    expect(langAuto(['zh'], undefined, ['fr', 'de'])).toBe('fr');
  });

  it('replaces a code without a block by French', () => {
    expect(codeValide('it', codes)).toBe('fr');
    expect(codeValide(null, codes)).toBe('fr');
    expect(codeValide('ja', codes)).toBe('ja');
    expect(codeValide('xx', ['de', 'en'])).toBe('de');
  });
});

describe('tables', () => {
  it('lists the placeholders of a text or of every plural form', () => {
    expect(marques('{n} de {total}, {n}')).toEqual(['n', 'total']);
    expect(marques({ one: '{n} fichier', other: '{n} fichiers dans {name}' })).toEqual(['n', 'name']);
  });

  it('merges a further table: adds missing keys, appends "+" keys once', () => {
    const b: Bloc = { ui: { a: 'A', 'foot.hints': 'Espace' } };
    fusionner(b, { a: 'autre', nouveau: 'N', 'foot.hints+': ' · M : muet' });
    fusionner(b, { 'foot.hints+': ' · M : muet', 'absent+': 'x' });
    expect(b.ui).toEqual({ a: 'A', nouveau: 'N', 'foot.hints': 'Espace · M : muet' });
  });

  it('merges further labels under "lab" beside the block\'s own, which stay', () => {
    const propres = { Vague: 'Wave' };
    const b: Bloc = { ui: {}, lab: propres };
    fusionner(b, { lab: { Vague: 'Autre', Tunnel: 'Tunnel', faux: 3 } });
    fusionner(b, { lab: { Rayon: 'Radius' } });
    expect(b.lab).toEqual({ Vague: 'Wave', Tunnel: 'Tunnel', Rayon: 'Radius' });
    expect(b.ui).toEqual({});
    // The language's own table is not changed.
    expect(propres).toEqual({ Vague: 'Wave' });
    expect(
      etiquette(
        composer('de', (c) => (c === 'de' ? b : null)),
        'Rayon',
      ),
    ).toBe('Radius');
  });
});

describe('text keys without the document', () => {
  it('refuses, at compile time, a key no table has in the translator DOM-free code is given', () => {
    const jamaisAppele = (tr: Traduire) => {
      // @ts-expect-error a key of no table
      tr('cle.absente');
      // @ts-expect-error a family that begins no key
      tr(cleDe('famille.absente.', 'x'));
      // A key of the language tables, one of an area's further table, a family of keys.
      tr('fmt.kb');
      tr('lbc.open');
      tr(cleDe('skin.', 'graphite'));
    };
    expect(cleDe('skin.', 'graphite')).toBe('skin.graphite');
    expect(typeof jamaisAppele).toBe('function');
  });
});

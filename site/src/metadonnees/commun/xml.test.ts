import { describe, expect, it } from 'vitest';
import { morceauxXml } from './xml.ts';

describe('XML colouring', () => {
  it('covers the text exactly, with classes for tags, attributes, values and comments', () => {
    const t = '<?xml version="1.0"?>\n<a x="1" y=\'2\'>t<!-- c --><![CDATA[<b>]]></a>';
    const m = morceauxXml(t);
    expect(m.map((x) => x.texte).join('')).toBe(t);
    expect(m).toContainEqual({ cls: 'x-c', texte: '<?xml version="1.0"?>' });
    expect(m).toContainEqual({ cls: 'x-a', texte: 'x' });
    expect(m).toContainEqual({ cls: 'x-v', texte: '"1"' });
    expect(m).toContainEqual({ cls: 'x-v', texte: "'2'" });
    expect(m.filter((x) => x.cls === 'x-c').map((x) => x.texte)).toContain('<!-- c --><![CDATA[<b>]]>');
  });
  it.each(['<script>alert(1)</script>', '<img src=x onerror="alert(1)">', '<a b="unterminated', '<!-- never closed', 'plain < text & more'])(
    'hostile or broken text %j stays the same text',
    (t) => {
      expect(
        morceauxXml(t)
          .map((x) => x.texte)
          .join(''),
      ).toBe(t);
    },
  );
});

import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { poserPolitique } from './politique-securite.mjs';

const sha256 = (texte) => 'sha256-' + createHash('sha256').update(Buffer.from(texte, 'utf8')).digest('base64');

/** The policy of a document, directive name → its sources. */
function lirePolitique(html) {
  const metas = [...html.matchAll(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/g)];
  expect(metas).toHaveLength(1);
  return new Map(
    metas[0][1].split(';').map((d) => {
      const [nom, ...sources] = d.trim().split(/\s+/);
      return [nom, sources];
    }),
  );
}

const page = [
  '<!doctype html><html lang="fr"><head>',
  '<meta charset="utf-8">',
  '<title>Ulma</title>',
  '<script type="module" crossorigin>const a = "é";\r\nconsole.log(a < 2);</script>',
  '<style>body{margin:0}</style>',
  '</head><body><main id="app">Ulma</main>',
  '<script>globalThis.x = 1</script >',
  '</body></html>',
].join('\n');

describe('poserPolitique', () => {
  it('admits exactly the inline scripts, hashed as the browser parses them', () => {
    const { html } = poserPolitique(page);
    const politique = lirePolitique(html);
    expect(politique.get('script-src')).toEqual(["'self'", `'${sha256('const a = "é";\nconsole.log(a < 2);')}'`, `'${sha256('globalThis.x = 1')}'`]);
    expect(html.indexOf('Content-Security-Policy')).toBeLessThan(html.indexOf('<script'));
    expect(html.replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, '')).toBe(page);
  });

  it('sets the whole policy, with nothing that lets other script run', () => {
    const politique = lirePolitique(poserPolitique(page).html);
    expect(Object.fromEntries([...politique].filter(([nom]) => nom !== 'script-src'))).toEqual({
      'default-src': ["'self'"],
      'style-src': ["'self'", "'unsafe-inline'"],
      'img-src': ["'self'", 'data:', 'blob:'],
      'font-src': ["'self'", 'data:'],
      'media-src': ["'self'", 'blob:', 'http://127.0.0.1:*'],
      'connect-src': ["'self'", 'ulma://localhost', 'http://127.0.0.1:*', 'ws://127.0.0.1:*'],
      'worker-src': ["'self'", 'blob:'],
      'object-src': ["'none'"],
      'base-uri': ["'none'"],
      'frame-src': ["'none'"],
      'form-action': ["'none'"],
    });
  });

  it('replaces a policy already there instead of adding a second', () => {
    const avecAncienne = page.replace('<title>', `<meta http-equiv="Content-Security-Policy" content="default-src *"><title>`);
    const une = poserPolitique(page).html;
    expect(poserPolitique(avecAncienne).html).toBe(une);
    expect(poserPolitique(une).html).toBe(une);
  });

  it.each([
    ['an external script', '<script type="module" src="/assets/index.js"></script>'],
    ['an external style sheet', '<link rel="stylesheet" href="/assets/index.css">'],
    ['a script the parser could end elsewhere', '<script>const s = "<!--<script>";</script>'],
  ])('refuses a document with %s', (_, element) => {
    expect(() => poserPolitique(page.replace('</head>', `${element}</head>`))).toThrow();
  });
});

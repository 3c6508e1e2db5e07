// Gives the built page its content security policy: a
// <meta http-equiv="Content-Security-Policy"> at the top of <head> whose
// script-src admits exactly the inline scripts of the document, by their
// sha256 hashes. Run after `vite build`:
//   node scripts/politique-securite.mjs dist/Ulma.html
// Fails when the document is not self-contained or when a script could be
// parsed differently from what was hashed.

import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

/** The page's origin: the back end serves it on its own scheme. */
export const ORIGINE = 'ulma://localhost';

/** The loopback servers of the back end: local files and the remote control. */
const BOUCLE_LOCALE = 'http://127.0.0.1:*';

/** The back end's command socket, on the loopback too. */
const SOCKET_LOCALE = 'ws://127.0.0.1:*';

/** @param {string[]} empreintes 'sha256-…' sources of the inline scripts */
export function politique(empreintes) {
  return [
    "default-src 'self'",
    ["script-src 'self'", ...empreintes.map((e) => `'${e}'`)].join(' '),
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob:",
    "font-src 'self' data:",
    `media-src 'self' blob: ${BOUCLE_LOCALE}`,
    `connect-src 'self' ${ORIGINE} ${BOUCLE_LOCALE} ${SOCKET_LOCALE}`,
    "worker-src 'self' blob:",
    "object-src 'none'",
    "base-uri 'none'",
    "frame-src 'none'",
    "form-action 'none'",
  ].join('; ');
}

const ATTRIBUTS = String.raw`((?:[^>"']|"[^"]*"|'[^']*')*)`;
// A script element ends at the first "</script" followed by a blank, "/" or ">".
const SCRIPT = new RegExp(String.raw`<script\b${ATTRIBUTS}>([\s\S]*?)</script(?=[\s/>])`, 'gi');
const LIEN = new RegExp(String.raw`<link\b${ATTRIBUTS}>`, 'gi');
const META_POLITIQUE = new RegExp(String.raw`<meta\b(?=[^>]*http-equiv\s*=\s*["']?content-security-policy)${ATTRIBUTS}>`, 'gi');

/**
 * The inline scripts of a document, as the browser hashes them: the text
 * between the tags, line ends normalised to LF as the HTML parser does.
 * @param {string} html
 * @returns {{ debut: number, texte: string }[]}
 */
export function scriptsEnLigne(html) {
  const scripts = [];
  for (const m of html.matchAll(SCRIPT)) {
    const [, attributs = '', texte = ''] = m;
    if (/\bsrc\s*=/i.test(attributs)) throw new Error(`script externe, la page doit être autonome : <script${attributs}>`);
    // "<!--" can put the parser in a state where the script ends elsewhere.
    if (texte.includes('<!--')) throw new Error('un script contient "<!--" : son texte analysé pourrait différer du texte haché');
    scripts.push({ debut: m.index, texte: texte.replace(/\r\n?/g, '\n') });
  }
  return scripts;
}

/** @param {string} texte */
export function empreinte(texte) {
  return 'sha256-' + createHash('sha256').update(texte, 'utf8').digest('base64');
}

/**
 * The document with its policy: an existing policy meta is replaced, else one
 * is inserted after <meta charset> (or at the start of <head>), so that it
 * comes before every script.
 * @param {string} html
 */
export function poserPolitique(html) {
  for (const [lien, attributs = ''] of html.matchAll(LIEN)) {
    const href = /\bhref\s*=\s*["']?([^"'\s>]*)/i.exec(attributs)?.[1];
    if (href !== undefined && !href.startsWith('data:')) throw new Error(`ressource externe, la page doit être autonome : ${lien}`);
  }
  const empreintes = [...new Set(scriptsEnLigne(html).map((s) => empreinte(s.texte)))];
  const meta = `<meta http-equiv="Content-Security-Policy" content="${politique(empreintes)}">`;
  let sortie = html.replace(META_POLITIQUE, '');
  const ancre = /<meta\s+charset\b[^>]*>/i.exec(sortie) ?? /<head\b[^>]*>/i.exec(sortie);
  if (!ancre) throw new Error('document sans <head>');
  const position = ancre.index + ancre[0].length;
  sortie = sortie.slice(0, position) + meta + sortie.slice(position);

  const premier = scriptsEnLigne(sortie)[0];
  if (premier && premier.debut < position) throw new Error('un script précède la politique de sécurité');
  return { html: sortie, empreintes };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const chemin = process.argv[2];
  if (!chemin) {
    console.error('usage : node scripts/politique-securite.mjs <page.html>');
    process.exit(2);
  }
  const { html, empreintes } = poserPolitique(readFileSync(chemin, 'utf8'));
  writeFileSync(chemin, html);
  console.log(`${chemin} : politique de sécurité posée, ${empreintes.length} script(s) en ligne`);
}

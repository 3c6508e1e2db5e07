// Start-up failure: with no display the program cannot open its window; it says so on
// standard error, in the desktop's language, and ends with code 1. No WebDriver here.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { lancer } from './processus.mjs';
import { variable } from './webdriver.mjs';

/** Runs the program with no display and the given LANG: {code, signal, stderr}. */
function lancerSansAffichage(lang) {
  const env = { ...process.env, LANG: lang };
  for (const v of ['DISPLAY', 'WAYLAND_DISPLAY', 'LC_ALL', 'LC_MESSAGES']) delete env[v];
  return new Promise((resolu, rejete) => {
    const p = lancer(variable('ULMA_BINAIRE'), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    p.stderr.setEncoding('utf8');
    p.stderr.on('data', (d) => (stderr += d));
    // A program that does not end is a failure of its own; it is not left running.
    const garde = setTimeout(() => p.kill('SIGKILL'), 20000);
    p.on('error', rejete);
    p.on('close', (code, signal) => {
      clearTimeout(garde);
      resolu({ code, signal, stderr });
    });
  });
}

const CAS = [
  {
    lang: 'fr_FR.UTF-8',
    titre: 'Ulma ne peut pas démarrer',
    texte: "Ulma n'a pas pu ouvrir sa fenêtre.\n\nDétail technique : ",
  },
  {
    lang: 'it_IT.UTF-8', // a language without its own texts: English
    titre: "Ulma can't start",
    texte: "Ulma couldn't open its window.\n\nTechnical details: ",
  },
];

for (const cas of CAS) {
  test(`with no display and LANG=${cas.lang} the start-up failure is told in its language`, async () => {
    const r = await lancerSansAffichage(cas.lang);
    assert.equal(r.signal, null, `the program was ended by ${r.signal}; stderr: ${r.stderr}`);
    assert.equal(r.code, 1, r.stderr);
    assert.ok(r.stderr.includes(`${cas.titre}\n`), r.stderr);
    const debut = r.stderr.indexOf(cas.texte);
    assert.ok(debut >= 0, r.stderr);
    // The shell's own error follows the label.
    const detail = r.stderr.slice(debut + cas.texte.length).split('\n')[0];
    assert.match(detail, /\S/, r.stderr);
  });
}

// What the window benches share: the programs they compare, the window they measure and
// the median they report.

import { join } from 'node:path';

import { ouvrirDossier } from '../e2e/outils.mjs';
import { variable } from '../e2e/webdriver.mjs';

/**
 * The programs to run, from ULMA_BENCH_BINAIRES ("before=/path/ulma after=/path/ulma"),
 * else the program of the environment as "programme".
 */
export const programmes = () =>
  (process.env.ULMA_BENCH_BINAIRES || `programme=${variable('ULMA_BINAIRE')}`)
    .split(/\s+/)
    .filter(Boolean)
    .map((p) => ({ nom: p.slice(0, p.indexOf('=')), binaire: p.slice(p.indexOf('=') + 1) }));

/** The median of the finite values (NaN when there is none). */
export const mediane = (v) => {
  const t = [...v].filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return t.length === 0 ? NaN : t.length % 2 ? t[(t.length - 1) / 2] : (t[t.length / 2 - 1] + t[t.length / 2]) / 2;
};

/**
 * Readies a new session's window for a bench: the engine's feed chosen (whatever engine an
 * earlier run of this profile chose, the views read it), 1280×720, the folder `dossier`
 * (under ~/Music) opened in the tree.
 */
export async function preparerFenetre(s, dossier) {
  await s.commande('POST', '/timeouts', { script: 300000 });
  await s.attendreDemarrage();
  await s.recharger(
    `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.moteur = 'natif'; c.moteurChoisi = true; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
  );
  await s.attendreDemarrage();
  await s.commande('POST', '/window/rect', { width: 1280, height: 720 });
  await ouvrirDossier(s, dossier, join(variable('HOME'), 'Music'), 1);
}

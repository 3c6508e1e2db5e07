// The note reader in the real window: one 5 s slice (430 frames and 12 frames of margin on
// each side, from its sound excerpt) through spectre, entree and passe with the page's
// weights, on the page's own thread. The anchor is the budget a whole 5-minute track gives
// a slice: 60 slices in 30 s on two workers, 1 s each. Printed as the slice's time and its
// ratio to that budget.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/lecteur_notes.mjs`.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Session } from '../e2e/webdriver.mjs';

const require = createRequire(new URL('../site/package.json', import.meta.url));
const swc = require('@swc/core');

// The modules as one plain script, in the order they import each other.
const js = ['spectre.ts', 'reseau.ts', 'ln_poids.ts']
  .map((f) => readFileSync(new URL(`../site/src/analyse/commun/${f}`, import.meta.url), 'utf8'))
  .map((source) => swc.transformSync(source, { jsc: { parser: { syntax: 'typescript' }, target: 'es2022' }, module: { type: 'es6' } }).code)
  .join('\n')
  .replace(/^import .*$/gm, '')
  .replace(/\bexport /g, '');

const s = await Session.ouvrir();
try {
  const r = await s.attendre(
    `${js}
     const x = new Float32Array((430 + 24 + 32 + 1) * 256);
     for (let i = 0; i < x.length; i++) {
       const t = i / 22050;
       x[i] = 0.1 * (Math.sin(2 * Math.PI * 220 * t) + Math.sin(2 * Math.PI * 277.2 * t) + Math.sin(2 * Math.PI * 329.6 * t)) * Math.exp(-2 * (t % 0.5));
     }
     const reseau = lirePoids(LN_P);
     const tranche = () => {
       const { S, T } = spectre(x, 16, 16 + 454);
       return passe(reseau, entree(S, T, -20), T);
     };
     tranche();
     const fois = [];
     for (let k = 0; k < 5; k++) {
       const t0 = performance.now();
       tranche();
       fois.push(performance.now() - t0);
     }
     const t0 = performance.now();
     spectre(x, 16, 16 + 454);
     const spectreSeul = performance.now() - t0;
     fois.sort((a, b) => a - b);
     return { tranche: fois[0], spectre: spectreSeul };`,
    [],
    300000,
  );
  if (r.erreur !== undefined) throw new Error(JSON.stringify(r.erreur));
  const { tranche, spectre } = r.ok;
  console.log('one 5 s slice of the note reader (454 frames), best of 5, on the page thread');
  console.log(`slice ${tranche.toFixed(0)} ms (spectrum ${spectre.toFixed(0)} ms): ratio ${(tranche / 1000).toFixed(2)} of the 1 s budget`);
} finally {
  await s.fermer();
}

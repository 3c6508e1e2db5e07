// The command round trip through the real bridge, in the window: the page's fetch to
// the private scheme, the shell, the dispatcher and back, for a small JSON reply
// (ulma_identite) and for a 128 KiB binary reply (essai_octets, n = 131072).
// Sequential awaited calls for DUREE_MS each; printed as calls per second and, against
// the anchor of one animation frame (16.7 ms), the round trip as a fraction of a frame.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/pont.mjs`.

import { Session } from '../e2e/webdriver.mjs';

const DUREE_MS = Number(process.env.ULMA_BENCH_DUREE_MS || 2000);
const CHAUFFE = 50; // calls before measuring
const IMAGE_MS = 1000 / 60; // the anchor: one animation frame

const CAS = [
  { nom: 'ulma_identite (JSON)', commande: 'ulma_identite', args: {} },
  { nom: 'essai_octets 128 KiB (binary)', commande: 'essai_octets', args: { n: 131072 } },
];

const s = await Session.ouvrir();
try {
  console.log(`bridge round trip, ${DUREE_MS} ms of sequential calls per case; anchor: one frame = ${IMAGE_MS.toFixed(1)} ms`);
  for (const cas of CAS) {
    const r = await s.attendre(
      `const [commande, args, chauffe, duree] = arguments;
       const invoquer = window.ulmaCoquille.noyau.invoquer;
       for (let i = 0; i < chauffe; i++) await invoquer(commande, args);
       let n = 0;
       const t0 = performance.now();
       let t = t0;
       while (t - t0 < duree) {
         await invoquer(commande, args);
         n++;
         t = performance.now();
       }
       return { n, ms: t - t0 };`,
      [cas.commande, cas.args, CHAUFFE, DUREE_MS],
      DUREE_MS + 30000,
    );
    if (r.erreur !== undefined) throw new Error(`${cas.commande}: ${JSON.stringify(r.erreur)}`);
    const { n, ms } = r.ok;
    const allerRetour = ms / n;
    console.log(
      `${cas.nom.padEnd(32)} ${(n / (ms / 1000)).toFixed(0).padStart(7)} calls/s   ` +
        `round trip ${allerRetour.toFixed(3)} ms = ${(allerRetour / IMAGE_MS).toFixed(4)} frame`,
    );
  }
} finally {
  await s.fermer();
}

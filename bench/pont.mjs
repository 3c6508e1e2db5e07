// The command round trip through the real bridge, in the window, by each way in one run:
// the private scheme (the shell's `invoquer`, a fetch per call), the command socket as a
// WebSocket (through WebKit's network process), the same socket through the web process's
// own connection (its extension), and the page's `appel`, which takes the fastest way open. Cases: a small JSON reply
// (ulma_identite), a 128 KiB binary reply and a 16 MiB one (essai_octets).
// Sequential awaited calls for DUREE_MS each (at least three), after a few unmeasured ones, in two rounds; printed as calls per second and as a ratio
// against the bridge's goals: 3,000 small calls/s, 400 binary 128 KiB calls/s, 16 MiB in
// 200 ms (a ratio above 1 meets the goal), and the socket against the scheme.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/pont.mjs`.

import { loadavg } from 'node:os';

import { Session } from '../e2e/webdriver.mjs';

const DUREE_MS = Number(process.env.ULMA_BENCH_DUREE_MS || 2000);

const CAS = [
  { nom: 'ulma_identite (JSON)', commande: 'ulma_identite', args: {}, objectif: 3000, chauffe: 50 },
  { nom: 'essai_octets 128 KiB', commande: 'essai_octets', args: { n: 131072 }, objectif: 400, chauffe: 20 },
  { nom: 'essai_octets 16 MiB', commande: 'essai_octets', args: { n: 16 << 20 }, objectif: 1000 / 200, chauffe: 1 },
];

const VOIES = [
  { nom: 'scheme', appel: 'window.ulmaCoquille.noyau.invoquer' },
  { nom: 'websocket', appel: "(c, a) => window.__ulma.appelPar('websocket', c, a)" },
  { nom: 'locale', appel: "(c, a) => window.__ulma.appelPar('locale', c, a)" },
  { nom: 'appel', appel: 'window.__ulma.appel' },
];

const SCRIPT_MS = 300000; // a loaded machine moves 16 MiB in seconds
const s = await Session.ouvrir();
try {
  await s.commande('POST', '/timeouts', { script: SCRIPT_MS });
  const ouverte = await s.attendre(`
    const deux = () => window.__ulma.voie().locale && window.__ulma.voie().websocket;
    for (let k = 0; k < 400 && !deux(); k++) await new Promise((f) => setTimeout(f, 50));
    return deux();`);
  if (ouverte.ok !== true) throw new Error(`the command socket's two ways did not open: ${JSON.stringify(ouverte)}`);
  console.log(`bridge round trip, 2 × ${DUREE_MS} ms of sequential calls per case and way; ratio = calls/s ÷ goal`);
  console.log(
    `load average at start ${loadavg()
      .map((x) => x.toFixed(1))
      .join(' ')}`,
  );
  for (const cas of CAS) {
    // Two rounds, the second in the reverse order, so that no way always runs after the
    // same one (the garbage of the way before is collected during the next): each way's
    // figure is its calls over its time in both rounds.
    const totaux = Object.fromEntries(VOIES.map((v) => [v.nom, { n: 0, ms: 0 }]));
    for (const voie of [...VOIES, ...[...VOIES].reverse()]) {
      const r = await s.attendre(
        `const [commande, args, chauffe, duree] = arguments;
         const appel = ${voie.appel};
         const taille = (v) => (v instanceof ArrayBuffer ? v.byteLength : -1);
         let octets = 0;
         for (let i = 0; i < chauffe; i++) octets = taille(await appel(commande, args));
         let n = 0;
         const t0 = performance.now();
         let t = t0;
         while (t - t0 < duree || n < 3) {
           await appel(commande, args);
           n++;
           t = performance.now();
         }
         return { n, ms: t - t0, octets };`,
        [cas.commande, cas.args, cas.chauffe, DUREE_MS],
        DUREE_MS + SCRIPT_MS,
      );
      if (r.erreur !== undefined) throw new Error(`${voie.nom} ${cas.commande}: ${JSON.stringify(r.erreur)}`);
      const { n, ms, octets } = r.ok;
      if (cas.args.n !== undefined && octets !== cas.args.n) throw new Error(`${voie.nom}: ${octets} bytes`);
      totaux[voie.nom].n += n;
      totaux[voie.nom].ms += ms;
    }
    const debits = {};
    for (const voie of VOIES) {
      const { n, ms } = totaux[voie.nom];
      const parSeconde = n / (ms / 1000);
      debits[voie.nom] = parSeconde;
      console.log(
        `${cas.nom.padEnd(22)} ${voie.nom.padEnd(9)} ${parSeconde.toFixed(1).padStart(8)} calls/s  ` +
          `${(ms / n).toFixed(3).padStart(8)} ms/call  ratio to goal ${(parSeconde / cas.objectif).toFixed(2)}`,
      );
    }
    console.log(
      `${cas.nom.padEnd(22)} locale ÷ websocket ${(debits.locale / debits.websocket).toFixed(2)}, ` +
        `locale ÷ scheme ${(debits.locale / debits.scheme).toFixed(2)}`,
    );
  }
  console.log(
    `load average at end ${loadavg()
      .map((x) => x.toFixed(1))
      .join(' ')}`,
  );
} finally {
  await s.fermer();
}

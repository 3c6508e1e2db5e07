// The program's side of bench/cpu_lecture.sh: starts the program under the test driver,
// opens the folder FOLDER in its tree and plays its first row from the list, as a user
// does; once the track sounds and its waveform is drawn, prints "pid N" (the program's
// process) and keeps the session until its standard input closes, then ends it.
// ULMA_BENCH_ENV ("NAME=value …") is added to the program's environment.
//   node bench/cpu_lecture_page.mjs FOLDER   (under scripts/environnement-test)
import { dirname } from 'node:path';
import { jouerPremiereLigne, ouvrirDossier } from '../e2e/outils.mjs';
import { lanceur, Session } from '../e2e/webdriver.mjs';

const dossier = process.argv[2];
if (!dossier) throw new Error('usage: cpu_lecture_page.mjs FOLDER');

const env = Object.fromEntries(
  (process.env.ULMA_BENCH_ENV ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .map((v) => [v.slice(0, v.indexOf('=')), v.slice(v.indexOf('=') + 1)]),
);

let s;
try {
  s = await Session.ouvrir(Object.keys(env).length ? { binaire: lanceur('cpu-lecture', { env }).chemin } : {});
  await s.attendreDemarrage();
  await ouvrirDossier(s, dossier, dirname(dossier), 1);
  const r = await jouerPremiereLigne(s);
  if (r !== true) throw new Error(`the track did not play with its waveform: ${JSON.stringify(r)}`);
  if (!s.pid) throw new Error('the program has no single process');
  console.log(`pid ${s.pid}`);
  // Held until the measuring script closes the pipe.
  await new Promise((fin) => {
    process.stdin.on('end', fin);
    process.stdin.on('close', fin);
    process.stdin.resume();
  });
} finally {
  await s?.fermer();
}

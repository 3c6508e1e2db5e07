// First play after start-up against later plays: the time from `moteur_lire` to the
// first frame taken by the output (the engine's position moves), through the test driver
// on the sound server of scripts/environnement-test. Each round starts a fresh driver,
// loads and plays one file, then plays two others; the later plays are the anchor.
// Two moments for the first play: as soon as the program answers, and after a pause
// that stands for the window coming up (the output's preparation has then ended).
//   scripts/environnement-test node bench/premiere_lecture.mjs [BUILD_DIR]
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const build = resolve(process.argv[2] ?? process.env.ULMA_BUILD ?? 'build');
const pilote = join(build, 'ulma-pilote');
const TOURS = 5;
const PAUSE_FENETRE_MS = 3000;

const dossier = mkdtempSync(join(tmpdir(), 'ulma-premiere-'));
const fichiers = ['a', 'b', 'c'].map((n) => join(dossier, `${n}.flac`));
for (const f of fichiers) {
  execFileSync('ffmpeg', [
    '-nostdin',
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'sine=frequency=440:sample_rate=44100:duration=30',
    '-ac',
    '2',
    '-c:a',
    'flac',
    f,
  ]);
}

const maintenant = () => Number(process.hrtime.bigint()) / 1e6;
const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

// One driver process; `appeler` sends a request and resolves with its reply.
function demarrer() {
  const p = spawn(pilote, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const attentes = [];
  createInterface({ input: p.stdout }).on('line', (l) => attentes.shift()?.(JSON.parse(l)));
  const appeler = (commande, args = {}) =>
    new Promise((r) => {
      attentes.push(r);
      p.stdin.write(JSON.stringify({ commande, arguments: args }) + '\n');
    });
  const fin = new Promise((r) => p.on('exit', r));
  return { p, appeler, fin };
}

// Milliseconds from `moteur_lire` to the first state whose position has moved.
async function jouer(appeler, fichier) {
  const charge = await appeler('moteur_charger', { chemin: fichier });
  if (!charge.ok) throw new Error(JSON.stringify(charge));
  const t0 = maintenant();
  await appeler('moteur_lire');
  for (;;) {
    const e = (await appeler('moteur_etat')).ok;
    if (e.position > 0) break;
    if (maintenant() - t0 > 10000) throw new Error('la position ne bouge pas');
  }
  const ms = maintenant() - t0;
  await appeler('moteur_arreter');
  return ms;
}

const mediane = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

async function mesurer(pause) {
  const premieres = [];
  const suivantes = [];
  for (let i = 0; i < TOURS; i++) {
    const { p, appeler, fin } = demarrer();
    try {
      await appeler('moteur_etat');
      if (pause > 0) await attendre(pause);
      premieres.push(await jouer(appeler, fichiers[0]));
      suivantes.push(await jouer(appeler, fichiers[1]), await jouer(appeler, fichiers[2]));
    } finally {
      p.stdin.end();
      const fini = await Promise.race([fin.then(() => true), attendre(5000).then(() => false)]);
      if (!fini) p.kill('SIGKILL');
    }
  }
  return { premiere: mediane(premieres), suivante: mediane(suivantes), premieres };
}

try {
  for (const [nom, pause] of [
    ['dès la première réponse', 0],
    [`après ${PAUSE_FENETRE_MS} ms`, PAUSE_FENETRE_MS],
  ]) {
    const r = await mesurer(pause);
    console.log(
      `première lecture ${nom} : ${r.premiere.toFixed(0)} ms (tours : ${r.premieres.map((x) => x.toFixed(0)).join(', ')}), ` +
        `lectures suivantes ${r.suivante.toFixed(0)} ms, rapport ${(r.premiere / r.suivante).toFixed(2)} ` +
        `(objectif : au plus 2 et moins de 150 ms)`,
    );
  }
} finally {
  rmSync(dossier, { recursive: true, force: true });
}

// The program ends when its window closes, whatever closes it: the automation driver at
// the end of a session (while the page loads, once it is ready, while work is pending),
// the page's window.close(), a window manager's close button. Each program runs behind a
// launcher, so the driver ends only the launcher: the program has to end on its own. A
// program left running would take every later launch on the session bus.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { demanderFermetureX, fenetresDuProcessus } from './outils.mjs';
import { attendre, attendreFin } from './processus.mjs';
import { lanceur, pidsProgramme, Session, variable } from './webdriver.mjs';

const WAV = join(variable('ULMA_ENV_ESSAI'), 'fermeture.wav');
execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', WAV, 'synth', '30', 'sine', '440', 'vol', '0.1']);

/** Sessions in a row that the driver ends, the moments taken in turn. */
const SESSIONS = 6;

/** When the driver ends the session. */
const MOMENTS = [
  { nom: 'while the page loads', page: false, avant: async () => {} },
  { nom: 'once the page is ready', page: true, avant: (s) => s.attendreDemarrage() },
  {
    nom: 'while a long poll waits on the pool and a file plays',
    page: true,
    avant: async (s) => {
      await s.attendreDemarrage();
      await s.executer(`window.ulmaCoquille.noyau.invoquer('telecommande_attendre', { ms: 60000 }); return true;`);
      const charge = await s.invoquer('moteur_charger', { chemin: WAV });
      assert.ok('ok' in charge, JSON.stringify(charge));
      assert.deepEqual(await s.invoquer('moteur_lire', {}), { ok: null });
    },
  },
];

/**
 * Waits until the program of `s` has ended on its own (the launcher then writes its exit
 * code): its exit code, or the programs still running when it does not end.
 */
async function finPropre(s, code) {
  const fini = await attendreFin(s.pids, 20000);
  for (const fin = Date.now() + 5000; fini && !existsSync(code) && Date.now() < fin;) await attendre(25);
  const restants = await pidsProgramme();
  return { fini, code: existsSync(code) ? readFileSync(code, 'utf8').trim() : null, restants };
}

test(`${SESSIONS} sessions in a row, each ended by the driver: the program ends with each`, async () => {
  for (let i = 0; i < SESSIONS; i++) {
    const moment = MOMENTS[i % MOMENTS.length];
    const l = lanceur(`fermeture-${i}`);
    const s = await Session.ouvrir({ binaire: l.chemin, page: moment.page });
    try {
      assert.equal(s.pids.length, 1, `session ${i}: the program behind the launcher`);
      await moment.avant(s);
      await s.commande('DELETE', '', undefined, 30000).catch(() => {});
      assert.deepEqual(await finPropre(s, l.code), { fini: true, code: '0', restants: [] }, `session ${i}, ${moment.nom}`);
    } finally {
      await s.fermer();
    }
  }
});

test("the page's window.close() and a window manager's close button end the program", async () => {
  const fermetures = [
    // The view may go before the script's answer does: the program's end is what counts.
    ['window.close()', (s) => s.executer('setTimeout(() => window.close(), 0); return true;').catch(() => {})],
    [
      'WM_DELETE_WINDOW',
      async (s) => {
        const ids = await fenetresDuProcessus(s.pid);
        assert.equal(ids.length, 1, `the program's window: ${ids}`);
        await demanderFermetureX(ids[0]);
      },
    ],
  ];
  for (const [nom, fermer] of fermetures) {
    const l = lanceur(`fermeture-${nom.replace(/\W/g, '')}`);
    const s = await Session.ouvrir({ binaire: l.chemin });
    try {
      await s.attendreDemarrage();
      await fermer(s);
      assert.deepEqual(await finPropre(s, l.code), { fini: true, code: '0', restants: [] }, nom);
    } finally {
      await s.fermer();
    }
  }
});

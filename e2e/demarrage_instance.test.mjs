// Start-up of the real program: the launch's files, later launches handed to the running
// window (one "ouvrir:" message per group of launches started within 300 ms), the end of the session by SIGTERM (a running recording finished), and
// the data folders of the old identifier carried over.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { attendre, lancer as lancerProcessus } from './processus.mjs';
import { lanceur, Session, variable } from './webdriver.mjs';

const BINAIRE = variable('ULMA_BINAIRE');
const ESSAI = variable('ULMA_ENV_ESSAI');
const DIR = join(ESSAI, 'dir');

function wav(chemin, secondes = 1) {
  execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', chemin, 'trim', '0', String(secondes)]);
}

mkdirSync(DIR, { recursive: true });
for (const n of ['a.flac', 'b.mp3', 'c.flac', 'd.flac']) writeFileSync(join(DIR, n), 'x');
wav(join(DIR, 'a.wav'));

/** A later launch: its exit code and how long it took. */
function lancer(args, cwd = DIR, env = {}) {
  return new Promise((resolu, rejete) => {
    const debut = Date.now();
    const p = lancerProcessus(BINAIRE, args, { cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
    let erreurs = '';
    p.stderr.on('data', (d) => (erreurs += d));
    const delai = setTimeout(() => {
      p.kill('SIGKILL');
      rejete(new Error(`launch ${args} did not end: ${erreurs}`));
    }, 20000);
    p.on('exit', (code, signal) => {
      clearTimeout(delai);
      resolu({ code, signal, ms: Date.now() - debut, erreurs });
    });
  });
}

/**
 * Every mailbox message the page received after the first `deja` ones, for `ms` after
 * the first new one (or after `premierMs` without any): the page's order executor takes them from the mailbox, and keeps the
 * texts it received for the tests.
 */
async function messages(s, deja, ms = 1500, premierMs = 10000) {
  const r = await s.attendre(
    `const recus = () => globalThis.__ulmaTelecommande?.recus ?? [];
     const debut = arguments[0].deja;
     const fin = Date.now() + arguments[0].premierMs;
     while (recus().length <= debut && Date.now() < fin) await new Promise((f) => setTimeout(f, 20));
     const t = Date.now() + arguments[0].ms;
     while (Date.now() < t) await new Promise((f) => setTimeout(f, 20));
     return recus().slice(debut);`,
    [{ deja, ms, premierMs }],
    30000,
  );
  assert.ok('ok' in r, JSON.stringify(r));
  return r.ok;
}

/** How many texts the page has received so far. */
function dejaRecus(s) {
  return s.executer('return (globalThis.__ulmaTelecommande?.recus ?? []).length;');
}

/** A session of the program, ended (the program behind its launcher too) when `corps` ends. */
async function avec(options, corps) {
  const s = await Session.ouvrir(options);
  try {
    return await corps(s);
  } finally {
    await s.fermer();
  }
}

test('launch files, then later launches handed to the running window', async (t) => {
  const l = lanceur('depuis-dir', { dossier: DIR });
  await avec({ binaire: l.chemin, args: [join(DIR, 'a.wav'), '-x', 'b.mp3'] }, async (s) => {
    // The page took the launch request at its start: it shows the file's folder.
    const etat = await s.attendre(`
      for (let k = 0; k < 200; k++) {
        const c = document.querySelector('#tree [aria-current="true"]');
        if (c) return c.title;
        await new Promise((f) => setTimeout(f, 50));
      }
      return null;`);
    assert.deepEqual(etat, { ok: DIR });
    assert.deepEqual(await s.invoquer('ouverture_demandee', {}), { ok: null }, 'taken once, by the page');
    assert.deepEqual(await s.invoquer('telecommande_attendre', { ms: 200 }), { ok: [] });

    // The same command line from a later launch: exit 0, one message with the exact request.
    let avant = await dejaRecus(s);
    let r = await lancer([join(DIR, 'a.flac'), '-x', 'b.mp3']);
    assert.equal(r.code, 0, r.erreurs);
    console.log(`second launch ended in ${r.ms} ms`);
    assert.deepEqual(await messages(s, avant), [`ouvrir:${JSON.stringify({ fichiers: [join(DIR, 'a.flac'), join(DIR, 'b.mp3')], dossier: DIR })}`]);

    avant = await dejaRecus(s);
    r = await lancer(['c.flac']);
    assert.equal(r.code, 0, r.erreurs);
    assert.deepEqual(await messages(s, avant), [`ouvrir:${JSON.stringify({ fichiers: [join(DIR, 'c.flac')], dossier: DIR })}`]);
    // The running window opened it: c.flac is the one file selected in the list.
    const choisi = await s.attendre(`
      for (let k = 0; k < 400; k++) {
        const l = [...document.querySelectorAll('#rows tr[aria-selected="true"]')].map((tr) => tr.textContent);
        if (l.length === 1 && l[0].includes('c.flac')) return l;
        await new Promise((f) => setTimeout(f, 50));
      }
      return [...document.querySelectorAll('#rows tr[aria-selected="true"]')].map((tr) => tr.textContent);`);
    assert.equal(choisi.ok?.length, 1, JSON.stringify(choisi));
    assert.match(choisi.ok[0], /c\.flac/);

    // Two launches 100 ms apart: one message. They are grouped by when each started,
    // which its hand-over tells, so a slower start-up of the later one does not split them,
    // up to twice the first one's start-up. On a loaded machine one start-up can outlast
    // even that: the pair is tried up to three times, every message of a try gathered
    // before the next, and one try at least must give one message.
    await t.test('two launches 100 ms apart give one message', async () => {
      const essais = [];
      for (let k = 0; k < 3; k++) {
        const avant = await dejaRecus(s);
        const un = lancer(['c.flac']);
        await attendre(100);
        const deux = lancer(['"d.flac"', 'c.flac', 'notes.txt']);
        const [r1, r2] = await Promise.all([un, deux]);
        assert.equal(r1.code, 0, r1.erreurs);
        assert.equal(r2.code, 0, r2.erreurs);
        const recus = await messages(s, avant);
        const fichiers = () => new Set(recus.flatMap((m) => JSON.parse(m.slice('ouvrir:'.length)).fichiers));
        for (let fin = Date.now() + 20000; !fichiers().has(join(DIR, 'd.flac')) && Date.now() < fin;) {
          recus.push(...(await messages(s, avant + recus.length, 500, 2000)));
        }
        essais.push({ ms: [r1.ms, r2.ms], recus });
        console.log(`two launches 100 ms apart ended in ${r1.ms} and ${r2.ms} ms; messages: ${JSON.stringify(recus)}`);
        assert.ok(recus.length >= 1, 'the launches are delivered');
        if (recus.length > 1) continue;
        // One message with both files, in the order the launches reached the window.
        const o = JSON.parse(recus[0].slice('ouvrir:'.length));
        assert.deepEqual([...o.fichiers].sort(), [join(DIR, 'c.flac'), join(DIR, 'd.flac')]);
        assert.equal(o.dossier, DIR);
        return;
      }
      assert.fail(`never grouped in one message: ${JSON.stringify(essais)}`);
    });
    // Nothing is left behind in the mailbox, however the launches were grouped.
    avant = await dejaRecus(s);
    assert.deepEqual(await messages(s, avant, 0, 500), []);

    // Without files, or with nothing usable: the window comes forward, nothing is posted.
    for (const args of [[], ['--automation'], ['absent.flac', 'file:///nulle%00.flac']]) {
      r = await lancer(args);
      assert.equal(r.code, 0, r.erreurs);
    }
    assert.deepEqual(await messages(s, avant, 0, 1000), []);

    // A folder and a file URL: the file's folder is shown.
    avant = await dejaRecus(s);
    r = await lancer([DIR, `file://${DIR}/a%2Ewav`]);
    assert.equal(r.code, 0, r.erreurs);
    assert.deepEqual(await messages(s, avant, 500), [`ouvrir:${JSON.stringify({ fichiers: [join(DIR, 'a.wav')], dossier: DIR })}`]);
  });
});

test('SIGTERM runs the close steps, finishes a running recording and ends with 0', async () => {
  const l = lanceur('avec-code');
  await avec({ binaire: l.chemin }, async (s) => {
    const pid = s.pid;
    assert.ok(pid, 'program not found');
    const f1 = join(ESSAI, 'corbeille 1.wav');
    const f2 = join(ESSAI, 'corbeille-2.flac');
    wav(f1);
    writeFileSync(f2, 'x');
    const r = await s.invoquer('fichiers_corbeille_attente', { chemins: [f1, f2] });
    assert.ok(!('erreur' in r) || /not found/.test(r.erreur), JSON.stringify(r));
    // A recording of the engine's output, running while the session ends.
    const piste = join(ESSAI, 'fin-enregistrement.wav');
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', piste, 'synth', '20', 'sine', '440', 'vol', '0.3']);
    const prises = join(ESSAI, 'prises-fin');
    rmSync(prises, { recursive: true, force: true });
    mkdirSync(prises);
    assert.ok('ok' in (await s.invoquer('moteur_charger', { chemin: piste })));
    const depart = await s.invoquer('enregistrement_demarrer', { nom: 'Fin', page: null, vers: prises });
    assert.ok('ok' in depart, JSON.stringify(depart));
    assert.ok('ok' in (await s.invoquer('moteur_lire', {})));
    let prise = {};
    for (const fin = Date.now() + 30000; Date.now() < fin && !(prise.duree >= 0.5); await attendre(50))
      prise = (await s.invoquer('enregistrement_etat', {})).ok ?? {};
    assert.ok(prise.duree >= 0.5, `recording: ${JSON.stringify(prise)}`);
    const debut = Date.now();
    process.kill(pid, 'SIGTERM');
    while (!existsSync(l.code) && Date.now() - debut < 10000) await attendre(50);
    assert.ok(existsSync(l.code), 'the program did not end');
    assert.equal(readFileSync(l.code, 'utf8').trim(), '0');
    console.log(`SIGTERM to exit: ${Date.now() - debut} ms`);
    // The recording was finished: its header counts every frame the file holds.
    const o = readFileSync(prise.chemin);
    assert.equal(o.toString('latin1', 0, 4), 'RIFF');
    assert.equal(o.readUInt32LE(4), o.length - 8, 'RIFF size');
    let donnees = null;
    let fact = null;
    for (let i = 12; i + 8 <= o.length && donnees === null;) {
      const id = o.toString('latin1', i, i + 4);
      const n = o.readUInt32LE(i + 4);
      if (id === 'data') donnees = { debut: i + 8, n };
      if (id === 'fact') fact = o.readUInt32LE(i + 8);
      i += 8 + n + (n & 1);
    }
    assert.ok(donnees, 'a data chunk');
    assert.equal(donnees.debut + donnees.n, o.length, 'data size');
    const bloc = 4 * prise.canaux;
    assert.equal(donnees.n % bloc, 0);
    if (fact !== null) assert.equal(fact, donnees.n / bloc, 'fact frames');
    assert.ok(donnees.n / bloc / prise.freq >= prise.duree, `${donnees.n / bloc} frames, ${prise.duree} s seen before the end`);
    if ('erreur' in r) return; // no pending Trash list in this build
    const corbeille = join(variable('XDG_DATA_HOME'), 'Trash');
    assert.ok(existsSync(join(corbeille, 'files', 'corbeille 1.wav')));
    const partis = [f1, f2].filter((f) => !existsSync(f));
    const trashinfo = existsSync(join(corbeille, 'info')) ? readdirSync(join(corbeille, 'info')) : [];
    assert.deepEqual(partis, [f1, f2], 'the pending files were not moved to the Trash');
    assert.ok(trashinfo.includes('corbeille 1.wav.trashinfo'), String(trashinfo));
    assert.ok(trashinfo.includes('corbeille-2.flac.trashinfo'), String(trashinfo));
  });
});

test('the old data folders are carried over once, without their links', async () => {
  const maison = join(ESSAI, 'ancien-profil');
  rmSync(maison, { recursive: true, force: true });
  const config = join(maison, '.config');
  const donnees = join(maison, '.local', 'share');
  const vieux = (b) => join(b, 'fr.jorv.ulma');
  // What the links point to: a file and a folder of this test's own, outside the old folders.
  const ailleurs = join(maison, 'ailleurs');
  mkdirSync(join(ailleurs, 'dossier'), { recursive: true });
  writeFileSync(join(ailleurs, 'fichier'), 'hors du dossier');
  writeFileSync(join(ailleurs, 'dossier', 'c.txt'), 'hors du dossier');
  for (const b of [config, donnees]) {
    mkdirSync(join(vieux(b), 'sous'), { recursive: true });
    writeFileSync(join(vieux(b), 'a.txt'), `contenu de ${b}`);
    writeFileSync(join(vieux(b), 'sous', 'b.bin'), Buffer.alloc(70000, 7));
    symlinkSync(join(ailleurs, 'fichier'), join(vieux(b), 'lien'));
    symlinkSync(join(ailleurs, 'dossier'), join(vieux(b), 'lien-dossier'));
  }
  writeFileSync(join(vieux(donnees), 'reprise.json'), '{"chemin":"/x.wav","t":1}');
  const inventaire = (d) =>
    readdirSync(d, { recursive: true })
      .map(String)
      .sort()
      .map((n) => {
        const st = lstatSync(join(d, n));
        return `${n}:${st.isSymbolicLink() ? 'lien' : st.isDirectory() ? 'dossier' : readFileSync(join(d, n)).length}`;
      });
  const avant = [config, donnees].map((b) => inventaire(vieux(b)));

  const l = lanceur('profil-ancien', {
    env: { HOME: maison, XDG_CONFIG_HOME: config, XDG_DATA_HOME: donnees, XDG_CACHE_HOME: join(maison, '.cache') },
  });
  await avec({ binaire: l.chemin }, async (s) => {
    // The resume file came over with the local folder.
    assert.deepEqual(await s.invoquer('reprise_lire', {}), { ok: '{"chemin":"/x.wav","t":1}' });
  });
  for (const [i, b] of [config, donnees].entries()) {
    const nouveau = join(b, 'com.brisvanestudios.ulma');
    assert.equal(readFileSync(join(nouveau, 'a.txt'), 'utf8'), `contenu de ${b}`);
    assert.equal(readFileSync(join(nouveau, 'sous', 'b.bin')).length, 70000);
    assert.ok(!existsSync(join(nouveau, 'lien')) && !existsSync(join(nouveau, 'lien-dossier')), 'a link was followed');
    let lien = true;
    try {
      lstatSync(join(nouveau, 'lien'));
    } catch {
      lien = false;
    }
    assert.equal(lien, false, 'a link was copied');
    assert.ok(!existsSync(`${nouveau}.copie`));
    assert.deepEqual(inventaire(vieux(b)), avant[i], 'the old folder changed');
  }
});

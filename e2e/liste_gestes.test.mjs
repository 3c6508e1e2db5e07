// The list's and the transport's gestures in the real window: "Ajouter des
// fichiers" through the system's file dialog (driven from the keyboard under
// the test's X server), the summary of a multiple selection, the wheel over the
// time, a click on the track title, Ctrl + Shift + C and Ctrl + W.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { attendreEtat, ouvrirDossier as ouvrirEtAttendre, accord as accordDans, sessionEnFrancais } from './outils.mjs';
import { lancer } from './processus.mjs';
import { variable } from './webdriver.mjs';

const MUSIQUE = join(variable('HOME'), 'Music');
const A = join(MUSIQUE, 'Gestes A');
const B = join(MUSIQUE, 'Gestes B');

let s;

/** Ends the process group of `p` (a shell script and its xdotool commands). */
function finir(p) {
  try {
    process.kill(-p.pid, 'SIGKILL');
  } catch {
    // already gone
  }
}

/** Runs `script` (xdotool commands) to its end; its whole group is ended on time-out. */
function clavierX(script, ms = 30000) {
  return new Promise((resolu, rejete) => {
    // Its own process group, ended with the test if it is still running then.
    const p = lancer('sh', ['-c', script], { detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
    let erreur = '';
    p.stderr.on('data', (d) => (erreur += d));
    const t = setTimeout(() => {
      finir(p);
      rejete(new Error(`xdotool did not finish: ${script}`));
    }, ms);
    p.once('exit', (code) => {
      clearTimeout(t);
      if (code === 0) resolu();
      else rejete(new Error(`xdotool ended with ${code}: ${erreur}`));
    });
  });
}

/** Waits for the dialog titled `titre`, focuses it, then sends `touches` (xdotool commands). */
function dansDialogue(titre, touches) {
  return clavierX(`
    for i in $(seq 400); do w=$(xdotool search --name '^${titre}$' 2>/dev/null | head -n1); [ -n "$w" ] && break; sleep 0.05; done
    [ -n "$w" ] || exit 3
    sleep 0.7
    xdotool windowactivate --sync $w >/dev/null 2>&1; xdotool windowfocus --sync $w 2>/dev/null
    ${touches}`);
}

before(async () => {
  for (const d of [A, B]) {
    rmSync(d, { recursive: true, force: true });
    mkdirSync(d, { recursive: true });
  }
  const son = (chemin, secondes) =>
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', chemin, 'synth', String(secondes), 'sine', '440', 'vol', '0.3']);
  son(join(A, 'a.wav'), 8);
  son(join(B, 'c.wav'), 8);
  son(join(B, 'd.wav'), 8);
  son(join(B, 'e.flac'), 8);
  writeFileSync(join(B, 'notes.txt'), 'x');
  s = await sessionEnFrancais();
  await ouvrirDossier(A);
});

after(async () => {
  await s?.fermer();
  for (const d of [A, B]) rmSync(d, { recursive: true, force: true });
});

const ouvrirDossier = (chemin) => ouvrirEtAttendre(s, chemin, MUSIQUE);

/** The page as the tests look at it. */
const ETAT = `
  const etat = () => {
    const tr = document.querySelector('#rows tr.en-cours');
    return {
      dossier: document.querySelector('#tree [aria-current="true"]')?.title ?? null,
      nom: document.getElementById('trkName').textContent,
      ligne: tr ? tr.querySelector('td').textContent : null,
      choisies: [...document.querySelectorAll('#rows tr[aria-selected="true"]')].map((tr) => tr.querySelector('td').textContent).sort(),
      focus: document.querySelector('#rows tr.focus td')?.textContent ?? null,
      lecture: document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause',
      stat: document.getElementById('stat').textContent,
      resume: document.getElementById('statSum').title,
      temps: document.getElementById('tPos').textContent,
    };
  };`;

/** Waits until `condition` (a JS expression over `e`, the state) holds; returns the last state. */
const attendre = (condition, ms) => attendreEtat(s, ETAT, condition, ms);

const accord = (...valeurs) => accordDans(s, ...valeurs);
const CTRL = '\uE009';
const MAJ = '\uE008';

/**
 * A wheel turn over an element: `deltaY` pixels, negative upward. Dispatched in the page:
 * the driver's wheel source gives a turn relative to the turns before it, not as asked.
 */
function molette(css, deltaY) {
  return s.executer(
    `document.querySelector(arguments[0]).dispatchEvent(new WheelEvent('wheel', { deltaY: arguments[1], deltaMode: 0, bubbles: true, cancelable: true }));`,
    [css, deltaY],
  );
}

/** The player's position as the page holds it (the engine lands its seeks within a few blocks). */
const position = () => s.executer(`return window.__ulmaLecteur.audio.currentTime;`);

test('"Ajouter des fichiers": a file typed in the dialog opens its folder and plays', async () => {
  await s.executer(`document.getElementById('addFiles').click();`);
  await dansDialogue(
    'Ajouter des fichiers',
    `xdotool key ctrl+l && sleep 0.3 && xdotool type --delay 20 '${join(B, 'd.wav')}' && sleep 0.3 && xdotool key Return`,
  );
  const e = await attendre(`e.dossier === arguments[1] && e.nom === 'd.wav' && e.ligne === 'd.wav' && e.lecture`.replace('arguments[1]', JSON.stringify(B)));
  assert.deepEqual(e.choisies, ['d.wav']);
});

test('"Ajouter des fichiers": several files become the selection, the summary gives their count and size', async () => {
  // The dialog starts in the folder shown; its filter shows the audio files only.
  await s.executer(`document.getElementById('addFiles').click();`);
  await dansDialogue('Ajouter des fichiers', `xdotool key ctrl+a && sleep 0.3 && xdotool key Return`);
  const e = await attendre(`e.choisies.length === 3 && e.lecture && e.choisies.includes(e.ligne) && e.focus === e.ligne`);
  assert.deepEqual(e.choisies, ['c.wav', 'd.wav', 'e.flac']);
  const r = await attendre(`/ · 3 sélectionnés \\([\\d,]+ (Ko|Mo)\\)$/.test(e.resume)`);
  assert.match(r.resume, /^3 fichiers · /);
});

test('the wheel over the time seeks 2 s a notch, upward forward, from either time', async () => {
  // Paused past 2 s, so that every turn below lands inside the track.
  await s.attendre(`while (window.__ulmaLecteur.audio.currentTime < 2.5) await new Promise((f) => setTimeout(f, 50)); return true;`);
  await s.executer(`document.getElementById('playBtn').click();`);
  await attendre(`!e.lecture`);
  // Paused, the page takes the time where the engine stopped: its own estimate ran on
  // until the order reached the engine, and the turns below count from it.
  let arret = { page: NaN, moteur: NaN };
  for (const fin = Date.now() + 5000; Date.now() < fin && !(Math.abs(arret.page - arret.moteur) < 0.005);) {
    arret = { page: await position(), moteur: (await s.invoquer('moteur_etat', {})).ok.position };
  }
  assert.ok(Math.abs(arret.page - arret.moteur) < 0.005, `paused: page at ${arret.page}, engine at ${arret.moteur}`);
  const t0 = await position();
  await molette('#tPos', -100);
  await s.attendre(`await new Promise((f) => setTimeout(f, 300)); return true;`);
  const t1 = await position();
  assert.ok(Math.abs(t1 - (t0 + 2)) < 0.05, `${t0} -> ${t1}`);
  await molette('#tDur', 100);
  await molette('#tDur', 100);
  await s.attendre(`await new Promise((f) => setTimeout(f, 300)); return true;`);
  const t2 = await position();
  assert.ok(Math.abs(t2 - Math.max(0, t1 - 4)) < 0.05, `${t1} -> ${t2}`);
  // A fine wheel (a touchpad) adds its small turns up to a notch.
  await molette('#tPos', -25);
  await molette('#tPos', -25);
  await s.attendre(`await new Promise((f) => setTimeout(f, 300)); return true;`);
  const t3 = await position();
  assert.ok(Math.abs(t3 - (t2 + 2)) < 0.05, `${t2} -> ${t3}`);
  const moteur = (await s.invoquer('moteur_etat', {})).ok.position;
  assert.ok(Math.abs(moteur - t3) < 0.005, `engine at ${moteur}, page at ${t3}`);
  const montre = await attendre(`e.temps !== ''`);
  const [m, sec] = montre.temps.split(':').map(Number);
  assert.ok(Math.abs(m * 60 + sec - t3) < 0.05, `shown ${montre.temps}, engine ${t3}`);
});

test('a click on the track title opens its folder in the list and selects it', async () => {
  const joue = (await attendre(`e.ligne !== null`)).ligne;
  await ouvrirDossier(A);
  await attendre(`e.ligne === null && e.nom === ${JSON.stringify(joue)}`);
  await s.executer(`document.getElementById('trkName').click();`);
  const e = await attendre(`e.dossier === ${JSON.stringify(B)} && e.ligne === ${JSON.stringify(joue)} && e.focus === ${JSON.stringify(joue)}`);
  assert.deepEqual(e.choisies, [joue]);
});

test('Ctrl + Shift + C copies the path of the focused file', async () => {
  const joue = (await attendre(`e.focus !== null`)).focus;
  await s.executer(`document.getElementById('listTable').focus();`);
  await accord(CTRL, MAJ, 'c');
  await attendre(`e.stat === '1 chemin copié.'`);
  const r = await s.attendre(`return await navigator.clipboard.readText();`);
  if (r.ok !== undefined) assert.equal(r.ok, join(B, joue));
});

test('Ctrl + W closes the loaded file: "Fichier fermé."', async () => {
  await s.executer(`document.getElementById('playBtn').click();`);
  await attendre(`e.lecture`);
  await s.executer(`document.getElementById('listTable').focus();`);
  await accord(CTRL, 'w');
  const e = await attendre(`e.stat === 'Fichier fermé.' && e.nom === 'Aucun fichier' && e.ligne === null && !e.lecture && e.temps === '0:00'`);
  assert.ok(e.choisies.length === 1, JSON.stringify(e));
  const m = (await s.invoquer('moteur_etat', {})).ok;
  assert.equal(m.lecture, false, JSON.stringify(m));
  // With nothing loaded the window does no work: nothing on the page is rewritten (but the
  // first-run glow's still levels, until the visualisation chooser is clicked).
  const calme = await s.attendre(
    `const lueur = (m) => m.target.id === 'vizBox' && m.attributeName === 'data-lueur';
     const garde = (m) => !lueur(m) && !m.target.closest?.('#toast, footer.status') && !m.target.parentElement?.closest('#toast, footer.status');
     let n = 0;
     const quoi = [];
     const o = new MutationObserver((l) => { for (const m of l) if (garde(m)) { n++; quoi.push(m.target.id || m.target.nodeName); } });
     o.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
     await new Promise((f) => setTimeout(f, 2500));
     o.disconnect();
     return { n, quoi: quoi.slice(-10) };`,
    [],
    10000,
  );
  assert.equal(calme.ok?.n, 0, JSON.stringify(calme));
  // The window is still there and plays again.
  await s.executer(`document.getElementById('playBtn').click();`);
  await attendre(`e.lecture && e.ligne !== null`);
});

/**
 * A middle click at the centre of an element, sent by the X server (the driver's pointer
 * releases a middle button as the left one, so the page would never see the release).
 */
async function clicMilieu(css) {
  const c = await s.executer(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2 + outerWidth - innerWidth), y: Math.round(r.top + r.height / 2 + outerHeight - innerHeight) };`,
    [css],
  );
  assert.ok(s.pid !== undefined, "the program's process is not known");
  await clavierX(
    `w=$(xdotool search --onlyvisible --pid ${s.pid} 2>/dev/null | head -n1); [ -n "$w" ] || exit 3; xdotool mousemove --window $w ${c.x} ${c.y} click 2`,
  );
}

test('a middle click on the visualisation pauses and plays again', async () => {
  await attendre(`e.lecture`);
  await clicMilieu('#wave');
  await attendre(`!e.lecture && e.ligne !== null`);
  await clicMilieu('#wave');
  await attendre(`e.lecture`);
});

test('Ctrl + P opens and closes the settings; Ctrl + F1 opens the About box; Ctrl + Shift + F1 copies the version', async () => {
  const ouvert = () => s.executer(`return !document.getElementById('settings').hidden;`);
  assert.equal(await ouvert(), false);
  await s.executer(`document.getElementById('listTable').focus();`);
  await accord(CTRL, 'p');
  assert.equal(await ouvert(), true);
  await accord(CTRL, 'p');
  assert.equal(await ouvert(), false);
  const apropos = () => s.executer(`return document.getElementById('aboutDlg')?.open ?? false;`);
  await accord(CTRL, '\uE031');
  await attendre(`document.getElementById('aboutDlg')?.open === true`);
  await s.executer(`document.querySelector('#aboutDlg .btn').click(); document.getElementById('listTable').focus();`);
  assert.equal(await apropos(), false);
  await accord(CTRL, MAJ, '\uE031');
  const e = await attendre(`e.stat.startsWith('Version copiée : ')`);
  const v = e.stat.slice('Version copiée : '.length);
  assert.match(v, /^\d+\.\d+/);
  const r = await s.attendre(`return await navigator.clipboard.readText();`);
  if (r.ok !== undefined) assert.equal(r.ok, `Version ${v}`);
});

// The remote control driving the real window: the server's answers to curl, orders that
// play, skip, change the volume and seek, another user's connection refused, and a long
// run of requests and slow connections that leaves the program answering with flat memory.

import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { fenetresX } from './outils.mjs';
import { attendre } from './processus.mjs';
import { lanceur, Session, variable } from './webdriver.mjs';

const executer = promisify(execFile);
const DOSSIER = join(variable('ULMA_ENV_ESSAI'), 'musique-distante');
const FICHIERS = ['a.wav', 'b.wav', 'c.wav'];

/** A port nobody listens on now: each program of the tests gets its own. */
function portLibre() {
  return new Promise((ok, ko) => {
    const srv = createServer();
    srv.on('error', ko);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
  });
}

let s;
let port;
/** The profile's volume when the file began: the orders change it, the file puts it back. */
let volumeTrouve;

/** curl's status line and body; `args` before the address. */
async function curl(chemin, args = ['-H', 'X-Ulma: 1']) {
  const { stdout } = await executer('curl', ['-s', '-m', '10', '-w', '\n%{http_code}', ...args, `http://127.0.0.1:${port}${chemin}`]);
  const i = stdout.lastIndexOf('\n');
  return { statut: Number(stdout.slice(i + 1)), corps: stdout.slice(0, i) };
}

/** The state the page reported, as the server answers it. */
async function etat() {
  const r = await curl('/etat');
  assert.equal(r.statut, 200, r.corps);
  return JSON.parse(r.corps);
}

/** Waits until the reported state meets `condition`; the last state when it does not. */
async function attendreEtatDistant(condition, ms = 20000) {
  const fin = Date.now() + ms;
  let e = await etat();
  while (!condition(e) && Date.now() < fin) {
    await attendre(100);
    e = await etat();
  }
  return e;
}

before(async () => {
  rmSync(DOSSIER, { recursive: true, force: true });
  mkdirSync(DOSSIER, { recursive: true });
  for (const nom of FICHIERS) {
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', join(DOSSIER, nom), 'synth', '20', 'sine', '440', 'vol', '0.2']);
  }
  execFileSync('sox', ['-n', '-r', '44100', '-c', '6', '-b', '16', join(DOSSIER, 'd.wav'), 'synth', '20', 'sine', '440', 'vol', '0.2']);
  // A sub-folder for the tree's keys.
  mkdirSync(join(DOSSIER, 'sous'));
  execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', join(DOSSIER, 'sous', 'e.wav'), 'synth', '5', 'sine', '440', 'vol', '0.2']);
  port = await portLibre();
  const l = lanceur('telecommande', { dossier: DOSSIER, env: { ULMA_TELECOMMANDE_PORT: String(port) } });
  s = await Session.ouvrir({ binaire: l.chemin, args: [join(DOSSIER, 'a.wav')] });
  await s.attendreDemarrage();
  // The texts checked are the English ones, whatever language earlier tests of this profile chose.
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'en'; l.dispatchEvent(new Event('change'));`);
  const e = await attendreEtatDistant((x) => x.fichier === 'a.wav');
  assert.equal(e.fichier, 'a.wav', JSON.stringify(e));
  volumeTrouve = e.volume;
});

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
});

test('the server answers what it is and refuses what is not for it', async () => {
  const info = await curl('/info');
  assert.equal(info.statut, 200);
  const i = JSON.parse(info.corps);
  assert.deepEqual(Object.keys(i), ['application', 'version', 'exe', 'port', 'telecommande', 'ordres']);
  assert.equal(i.ordres.length, 50);
  assert.equal(i.ordres[0], 'lecture');
  assert.equal(i.ordres.at(-1), 'tranche');
  assert.match(i.exe, /ulma$/);

  const refus = '{"erreur":"en-tete X-Ulma: 1 et hote 127.0.0.1 obligatoires"}';
  assert.deepEqual(await curl('/info', []), { statut: 403, corps: refus });
  assert.deepEqual(await curl('/info', ['-H', 'X-Ulma: 1', '-H', 'Host: 127.0.0.1x']), { statut: 403, corps: refus });
  assert.deepEqual(await curl('/info', ['-H', 'X-Ulma: 1', '-H', 'Host: [::1]']), { statut: 403, corps: refus });
  assert.deepEqual(await curl('/lecture', ['-X', 'PUT', '-H', 'X-Ulma: 1']), { statut: 405, corps: '{"erreur":"GET ou POST seulement"}' });
  assert.deepEqual(await curl('/aller'), { statut: 400, corps: '{"erreur":"pct obligatoire"}' });
  assert.deepEqual(await curl('/inconnu'), { statut: 404, corps: '{"erreur":"commande inconnue"}' });
});

test('orders drive the window', async () => {
  assert.deepEqual(await curl('/lecture'), { statut: 200, corps: '{"ok":true}' });
  let e = await attendreEtatDistant((x) => x.lecture === true && x.position > 0.3);
  assert.equal(e.lecture, true, JSON.stringify(e));
  assert.equal(e.titre, 'a');

  assert.equal((await curl('/suivant')).statut, 200);
  e = await attendreEtatDistant((x) => x.fichier === 'b.wav' && x.lecture);
  assert.equal(e.fichier, 'b.wav', JSON.stringify(e));
  // The window's title follows the track.
  let titres = [];
  for (let k = 0; k < 100 && !titres.includes('b – Ulma'); k++) {
    titres = (await fenetresX()).filter((f) => f.visible).map((f) => f.nom);
    if (!titres.includes('b – Ulma')) await new Promise((f) => setTimeout(f, 100));
  }
  assert.ok(titres.includes('b – Ulma'), JSON.stringify(titres));

  assert.equal((await curl('/volume?v=50')).statut, 200);
  e = await attendreEtatDistant((x) => x.volume === 50);
  assert.equal(e.volume, 50, JSON.stringify(e));
  // A step above 20 is taken as 5 by the server.
  assert.equal((await curl('/volume/haut?pas=25')).statut, 200);
  e = await attendreEtatDistant((x) => x.volume === 55);
  assert.equal(e.volume, 55, JSON.stringify(e));

  assert.equal((await curl('/aller?pct=50.0')).statut, 200);
  e = await attendreEtatDistant((x) => x.duree > 0 && Math.abs(x.position - x.duree / 2) < 1.5);
  assert.ok(Math.abs(e.position - e.duree / 2) < 1.5, JSON.stringify(e));

  // A listening mode named by the order becomes the setting.
  assert.equal((await curl('/ecoute?mode=droite')).statut, 200);
  assert.deepEqual(
    await s.attendre(
      `for (let k = 0; k < 200 && JSON.parse(localStorage.getItem('ulma:settings') || '{}').ecMode !== 'droite'; k++) await new Promise((f) => setTimeout(f, 25)); return JSON.parse(localStorage.getItem('ulma:settings') || '{}').ecMode;`,
    ),
    { ok: 'droite' },
  );

  assert.equal((await curl('/pause')).statut, 200);
  e = await attendreEtatDistant((x) => x.lecture === false);
  assert.equal(e.lecture, false, JSON.stringify(e));
});

test("after the page is reloaded, an order reaches the new page (the old page's pending wait is let go)", async () => {
  await s.recharger();
  // The new page has started its own wait once it reports its state.
  let e = await attendreEtatDistant((x) => x.pret === true && x.fichier === 'b.wav');
  assert.equal(e.fichier, 'b.wav', JSON.stringify(e));
  await attendre(500);
  for (const v of [37, 41]) {
    assert.equal((await curl(`/volume?v=${v}`)).statut, 200);
    e = await attendreEtatDistant((x) => x.volume === v, 8000);
    assert.equal(e.volume, v, JSON.stringify(e));
  }
});

/** The remote state's keys, in the order the page writes them. */
const CLES_ETAT = [
  'pret',
  'lecture',
  'titre',
  'artiste',
  'fichier',
  'chemin',
  'dossier',
  'position',
  'duree',
  'volume',
  'muet',
  'aleatoire',
  'enchainer',
  'boucle',
  'v',
  'vitesse',
  'vitesseDispo',
  'viz',
  'vizNom',
  'vizRang',
  'vizTotal',
  'visualisations',
  'scene',
  'sceneFenetre',
  'ecoute',
  'attenuation',
  'normaliser',
  'crossfeed',
  'garder',
  'enregistrement',
  'enregistrementDuree',
  'sommeil',
  'sommeilReste',
  'coeur',
  'note',
  'reperes',
  'tranches',
  'ab',
  'abA',
  'rang',
  'total',
  'choisi',
];

const pres = (a, b, marge = 0.35) => Math.abs(a - b) < marge;

test('every order of the vocabulary changes what it names, and the state shows it', async () => {
  /** Sends an order, then waits until the state meets `condition(state, state before)`. */
  async function ordre(chemin, condition) {
    const avant = await etat();
    assert.deepEqual(await curl(chemin), { statut: 200, corps: '{"ok":true}' }, chemin);
    const e = await attendreEtatDistant((x) => condition(x, avant));
    assert.ok(condition(e, avant), `${chemin}: ${JSON.stringify(e)}\nbefore: ${JSON.stringify(avant)}`);
    return e;
  }
  const inverse = (champ) => (x, a) => x[champ] === !a[champ];
  const vaut = (champ, v) => (x) => JSON.stringify(x[champ]) === JSON.stringify(v);

  const depart = await etat();
  await ordre('/jouer', (x) => x.lecture && x.fichier !== '');
  await ordre('/pause', vaut('lecture', false));
  const cas = [
    ['/basculer', vaut('lecture', true)],
    ['/basculer', vaut('lecture', false)],
    ['/lecture', vaut('lecture', true)],
    ['/pause', vaut('lecture', false)],
    ['/aller?pct=50', (x) => pres(x.position, x.duree / 2)],
    ['/avancer?s=3', (x, a) => pres(x.position, a.position + 3)],
    ['/reculer', (x, a) => pres(x.position, a.position - 5)],
    ['/avancer', (x, a) => pres(x.position, a.position + 5)],
    ['/debut', (x) => pres(x.position, 0)],
    ['/volume?v=40', vaut('volume', 40)],
    ['/volume/haut', vaut('volume', 45)],
    ['/volume/bas?pas=10', vaut('volume', 35)],
    ...['muet', 'boucle', 'aleatoire', 'enchainer', 'garder', 'attenuation', 'normaliser', 'crossfeed', 'coeur'].flatMap((t) => [
      [`/${t}`, inverse(t)],
      [`/${t}`, inverse(t)],
      [`/${t}?v=1`, vaut(t, true)],
      [`/${t}?v=0`, vaut(t, false)],
    ]),
    ['/vitesse/haut', (x, a) => x.vitesse === a.vitesse + 100],
    ['/vitesse/fin-bas', (x, a) => x.vitesse === a.vitesse - 10],
    ['/vitesse/normale', vaut('vitesse', 0)],
    ['/vitesse?ct=-250', vaut('vitesse', -250)],
    ['/vitesse/bas', vaut('vitesse', -350)],
    ['/vitesse/fin-haut', vaut('vitesse', -340)],
    ['/vitesse/normale', vaut('vitesse', 0)],
    ['/viz?id=osc', (x) => x.viz === 'osc' && x.vizNom !== '' && x.vizNom !== 'osc'],
    ['/viz/suivante', (x, a) => x.viz !== a.viz && x.vizRang === (a.vizRang % a.vizTotal) + 1],
    ['/viz/precedente', (x) => x.viz === 'osc'],
    ['/viz?id=wave', vaut('viz', 'wave')],
    ['/scene', (x) => x.scene && !x.sceneFenetre],
    ['/scene', (x) => !x.scene && !x.sceneFenetre],
    ['/scene/fenetre', (x) => x.scene && x.sceneFenetre],
    ['/scene/fenetre?v=0', (x) => !x.scene && !x.sceneFenetre],
    ['/enregistrer', vaut('enregistrement', true)],
    ['/lecture', (x) => x.lecture && x.enregistrementDuree >= 1],
    ['/pause', vaut('lecture', false)],
    ['/enregistrer?v=0', (x) => !x.enregistrement && x.enregistrementDuree === 0],
    ['/note?n=3', vaut('note', 3)],
    ['/note?n=3', vaut('note', 0)],
    ['/note/suivante', vaut('note', 1)],
    ['/note/suivante', vaut('note', 2)],
    ['/note?n=0', vaut('note', 0)],
    // Markers at a quarter and three quarters; from the middle, the next and then the previous one.
    ['/aller?pct=25', (x) => pres(x.position, x.duree / 4)],
    ['/repere', (x, a) => x.reperes === a.reperes + 1],
    ['/aller?pct=75', (x) => pres(x.position, (x.duree * 3) / 4)],
    ['/repere', (x, a) => x.reperes === a.reperes + 1],
    ['/aller?pct=50', (x) => pres(x.position, x.duree / 2)],
    ['/repere/suivant', (x) => pres(x.position, (x.duree * 3) / 4)],
    ['/repere/precedent', (x) => pres(x.position, x.duree / 4)],
    // A at a quarter, B at half: the loop plays from A; Home-like "debut" goes back to A.
    ['/ab', (x) => pres(x.abA, x.duree / 4, 0.15) && x.ab === null],
    ['/aller?pct=50', (x) => pres(x.position, x.duree / 2)],
    ['/ab', (x) => x.ab !== null && pres(x.ab[0], x.duree / 4, 0.15) && pres(x.ab[1], x.duree / 2, 0.15) && x.abA === null && x.boucle && x.lecture],
    ['/pause', vaut('lecture', false)],
    ['/aller?pct=45', (x) => pres(x.position, x.duree * 0.45)],
    ['/debut', (x) => pres(x.position, x.duree / 4)],
    ['/ab/effacer', (x) => x.ab === null && x.abA === null],
    ['/debut', (x) => pres(x.position, 0)],
    ['/boucle?v=0', vaut('boucle', false)],
    // No slice cut in this file: the order plays nothing.
    ['/tranche?n=1', (x) => x.tranches === 0 && !x.lecture],
    // Cuts at 5 s and 10 s stored for every file: the next one has three slices; the second
    // plays once from its start, the third with "boucle" becomes the A-B loop.
    () =>
      s.executer(
        `const m = JSON.parse(localStorage.getItem('ulma:lb') || '{}');
      for (const c of arguments[0]) m[c] = { r: m[c]?.r ?? [], c: [5, 10], u: 1 };
      localStorage.setItem('ulma:lb', JSON.stringify(m));`,
        [[...FICHIERS, 'd.wav'].map((n) => join(DOSSIER, n))],
      ),
    ['/suivant', (x, a) => x.rang === a.rang + 1 && x.tranches === 3 && x.reperes === 0],
    ['/pause', vaut('lecture', false)],
    ['/tranche?n=2', (x) => x.lecture && x.position >= 5 && x.position < 10 && x.ab === null],
    ['/tranche?n=3&boucle=1', (x) => x.lecture && x.boucle && x.ab !== null && pres(x.ab[0], 10, 0.15) && pres(x.ab[1], 20, 0.15)],
    ['/ab/effacer', (x) => x.ab === null],
    ['/boucle?v=0', vaut('boucle', false)],
    ['/pause', vaut('lecture', false)],
    ['/precedent', (x, a) => x.rang === a.rang - 1 && x.tranches === 3],
    ['/ecoute?mode=mono', vaut('ecoute', 'mono')],
    ['/ecoute/suivant', (x) => x.ecoute !== 'mono'],
    ['/ecoute/precedent', vaut('ecoute', 'mono')],
    ['/ecoute?mode=stereo', vaut('ecoute', 'stereo')],
    ['/sommeil?min=15', (x) => x.sommeil === '15' && x.sommeilReste > 890 && x.sommeilReste <= 900],
    ['/sommeil/suivant', (x) => x.sommeil === '30' && x.sommeilReste > 1790],
    ['/sommeil?min=0', (x) => x.sommeil === '0' && x.sommeilReste === 0],
    ['/suivant', (x, a) => x.rang === a.rang + 1 && x.lecture],
    ['/precedent', (x, a) => x.rang === a.rang - 1],
    ['/stop', vaut('lecture', false)],
    ['/liste/suivant', (x, a) => x.choisi !== a.choisi],
    ['/liste/precedent', (x, a) => x.choisi !== a.choisi],
    ['/jouer', (x) => x.lecture && x.titre === x.choisi],
    ['/pause', vaut('lecture', false)],
    // Back to the settings found: the later tests of this profile rely on them.
    [`/volume?v=${volumeTrouve}`, vaut('volume', volumeTrouve)],
    ...(depart.viz ? [[`/viz?id=${depart.viz}`, vaut('viz', depart.viz)]] : []),
    ...['muet', 'boucle', 'aleatoire', 'enchainer', 'garder', 'attenuation', 'normaliser', 'crossfeed'].map((t) => [
      `/${t}?v=${depart[t] ? 1 : 0}`,
      vaut(t, depart[t]),
    ]),
  ];
  for (const pas of cas) {
    if (typeof pas === 'function') await pas();
    else await ordre(...pas);
  }

  const e = await etat();
  assert.deepEqual(Object.keys(e), CLES_ETAT);
  assert.equal(e.v, 2);
  assert.ok(e.vizTotal > 0 && e.vizRang >= 1 && e.vizRang <= e.vizTotal, JSON.stringify(e));
  assert.ok(e.visualisations.length >= e.vizTotal, JSON.stringify(e.visualisations));
  for (const v of e.visualisations) {
    assert.deepEqual(Object.keys(v), ['id', 'nom', 'fermee']);
    assert.equal(typeof v.nom, 'string');
    assert.ok(v.nom.length > 0 && typeof v.fermee === 'boolean', JSON.stringify(v));
  }
  assert.equal(e.reperes, 2);
  assert.ok(e.total >= 3 && e.rang >= 1, JSON.stringify(e));
});

test('a global shortcut plays and pauses through the key grab', async () => {
  const reponse = await s.invoquer('raccourcis_regler', { liste: [{ id: 11, mods: 3, vk: 0x50, ordre: 'basculer' }] });
  assert.deepEqual(reponse, { ok: [{ id: 11, ok: true, raison: null }] });
  const avant = (await etat()).lecture;
  execFileSync('xdotool', ['key', 'ctrl+alt+p']);
  let e = await attendreEtatDistant((x) => x.lecture !== avant);
  assert.equal(e.lecture, !avant, JSON.stringify(e));
  execFileSync('xdotool', ['key', 'ctrl+alt+p']);
  e = await attendreEtatDistant((x) => x.lecture === avant);
  assert.equal(e.lecture, avant, JSON.stringify(e));
  // An empty list gives the key back.
  assert.deepEqual(await s.invoquer('raccourcis_regler', { liste: [] }), { ok: [] });
});

/** Holds the WebDriver keys `mods` (Control \uE009, Alt \uE00A, Shift \uE008), presses `touche`, releases all. */
function combinaison(mods, touche) {
  const actions = [
    ...mods.map((value) => ({ type: 'keyDown', value })),
    { type: 'keyDown', value: touche },
    { type: 'keyUp', value: touche },
    ...mods.reverse().map((value) => ({ type: 'keyUp', value })),
  ];
  return s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions }] });
}

/** Waits until the page's script `expr` gives a value `condition` accepts; that value. */
async function attendrePage(expr, condition, ms = 30000) {
  const fin = Date.now() + ms;
  let v = await s.executer(`return ${expr};`);
  while (!condition(v) && Date.now() < fin) {
    await attendre(50);
    v = await s.executer(`return ${expr};`);
  }
  return v;
}

const STATUT = `document.getElementById('stat').textContent`;
const BOUTON = (ordre) => `document.querySelector('#lgRacc .lg-row[data-ordre="${ordre}"] .lg-combo')`;
const RACC = `JSON.parse(localStorage.getItem('ulma:settings') || '{}').lgRacc`;

test('the shortcut settings capture a combination that works behind other windows, move it, remove it; MIDI learning starts and cancels', async () => {
  await s.executer(
    `if (document.getElementById('settings').hidden) document.getElementById('setBtn').click(); document.querySelector('.lo-cat[data-cat="racc"]').click();`,
  );
  assert.equal(await attendrePage(`${BOUTON('basculer')}?.textContent`, (t) => t === 'None'), 'None');
  await s.executer(`${BOUTON('basculer')}.click();`);
  assert.equal(await attendrePage(`${BOUTON('basculer')}.textContent`, (t) => t === 'Press the combination…'), 'Press the combination…');

  // A letter with Shift alone is refused and the capture stays open.
  await combinaison(['\uE008'], 'a');
  assert.match(await attendrePage(STATUT, (t) => t.startsWith('Add')), /^Add Ctrl, Alt or Super/);
  assert.equal(await s.executer(`return ${BOUTON('basculer')}.classList.contains('lg-capture');`), true);

  await combinaison(['\uE009', '\uE00A'], 'p');
  const dit = await attendrePage(STATUT, (t) => t.startsWith('“Play / pause”'));
  assert.equal(dit, '“Play / pause”: Ctrl + Alt + P, even when Ulma is behind another window');
  assert.deepEqual(await s.executer(`return ${RACC};`), { basculer: { mods: 3, vk: 0x50, lab: 'P' } });
  assert.equal(await s.executer(`return ${BOUTON('basculer')}.textContent;`), 'Ctrl + Alt + P');

  // The grab made from the settings plays and pauses.
  const avant = (await etat()).lecture;
  execFileSync('xdotool', ['key', 'ctrl+alt+p']);
  const e = await attendreEtatDistant((x) => x.lecture !== avant);
  assert.equal(e.lecture, !avant, JSON.stringify(e));
  // Paused again: a track left playing would reach the last file while the next tests run on a loaded machine.
  if (e.lecture) {
    await curl('/pause');
    await attendreEtatDistant((x) => x.lecture === false);
  }

  // Given to "Stop", the combination moves.
  await s.executer(`${BOUTON('stop')}.click();`);
  await attendrePage(`${BOUTON('stop')}.textContent`, (t) => t === 'Press the combination…');
  await combinaison(['\uE009', '\uE00A'], 'p');
  assert.equal(await attendrePage(STATUT, (t) => t.includes('moves from')), 'Ctrl + Alt + P moves from “Play / pause” to “Stop”');
  assert.deepEqual(await s.executer(`return ${RACC};`), { stop: { mods: 3, vk: 0x50, lab: 'P' } });

  // Delete during a capture removes the binding; Escape leaves another unchanged.
  await s.executer(`${BOUTON('stop')}.click();`);
  await attendrePage(`${BOUTON('stop')}.textContent`, (t) => t === 'Press the combination…');
  await combinaison([], '\uE017');
  assert.equal(await attendrePage(STATUT, (t) => t.includes('no longer')), '“Stop” no longer has a shortcut');
  assert.deepEqual(await s.executer(`return ${RACC};`), {});
  await s.executer(`${BOUTON('suivant')}.click();`);
  await attendrePage(`${BOUTON('suivant')}.textContent`, (t) => t === 'Press the combination…');
  await combinaison([], '\uE00C');
  assert.equal(await attendrePage(STATUT, (t) => t === 'Shortcut unchanged'), 'Shortcut unchanged');
  assert.equal(await s.executer(`return document.getElementById('settings').hidden;`), false, 'Escape of a capture closed the settings');

  // MIDI: switched on, a row learns, Escape cancels the learning.
  await s.executer(`document.querySelector('.lo-cat[data-cat="midi"]').click(); document.querySelector('#lgMidi input[type=checkbox]').click();`);
  const apprendre = `document.querySelector('#lgMidi .lg-row[data-action="volume"] .lg-combo')`;
  assert.equal(await attendrePage(`${apprendre}?.textContent`, (t) => t === 'Learn'), 'Learn');
  assert.match(await s.executer(`return document.getElementById('lgMidi').textContent;`), /MIDI unavailable|Listening to|No MIDI device/);
  await s.executer(`${apprendre}.click();`);
  assert.equal(await attendrePage(`${apprendre}.textContent`, (t) => t === 'Move a fader or a knob…'), 'Move a fader or a knob…');
  await combinaison([], '\uE00C');
  assert.equal(await attendrePage(STATUT, (t) => t === 'Learning cancelled'), 'Learning cancelled');
  assert.equal(await s.executer(`return ${apprendre}.textContent;`), 'Learn');
  await s.executer(
    `document.querySelector('#lgMidi input[type=checkbox]').click(); document.getElementById('settings').hidden || document.getElementById('setClose').click();`,
  );
});

test('F1 opens the shortcuts panel, a key lights its rows and still acts, Escape closes it; F1 during a capture is captured; a narrow window keeps whole hints', async () => {
  const OUVERT = `!(document.getElementById('liRacc')?.hidden ?? true)`;
  await s.executer(`document.body.focus();`);
  await combinaison([], '\uE031');
  assert.equal(await attendrePage(OUVERT, (v) => v === true), true);
  assert.equal(await s.executer(`return document.querySelector('#liRacc .li-titre').textContent;`), 'Keyboard and mouse shortcuts');
  assert.equal(await s.executer(`return document.querySelectorAll('#liRacc .li-colonne').length;`), 4);
  await combinaison(['\uE009'], 'c');
  const allumees = await attendrePage(`[...document.querySelectorAll('#liRacc .li-allume .li-lab')].map((x) => x.textContent).join('|')`, (v) => v !== '');
  assert.equal(allumees, 'Copy, cut, paste|Copy, paste the layer');
  await combinaison([], '\uE00C');
  assert.equal(await attendrePage(OUVERT, (v) => v === false), false);

  // A capture of a global shortcut takes F1 (refused: it needs Ctrl, Alt or Super).
  await s.executer(
    `if (document.getElementById('settings').hidden) document.getElementById('setBtn').click(); document.querySelector('.lo-cat[data-cat="racc"]').click(); ${BOUTON('suivant')}.click();`,
  );
  await attendrePage(`${BOUTON('suivant')}.textContent`, (t) => t === 'Press the combination…');
  await combinaison([], '\uE031');
  assert.match(await attendrePage(STATUT, (t) => t.startsWith('Add')), /^Add Ctrl, Alt or Super/);
  assert.equal(await s.executer(`return ${OUVERT};`), false);
  await combinaison([], '\uE00C');
  await attendrePage(STATUT, (t) => t === 'Shortcut unchanged');
  await s.executer(`document.getElementById('setClose').click();`);

  const avant = await s.commande('GET', '/window/rect');
  try {
    await s.commande('POST', '/window/rect', { width: 760, height: 600 });
    const pied = await attendrePage(
      `(() => { const p = [...document.querySelectorAll('.pied-piece')]; return { bouton: document.getElementById('piedAide').textContent, montrees: p.map((x) => !x.hidden), large: innerWidth }; })()`,
      (v) => v.large <= 760 && v.bouton === 'Shortcuts (F1)',
    );
    assert.equal(pied.bouton, 'Shortcuts (F1)', JSON.stringify(pied));
    const k = pied.montrees.indexOf(false);
    assert.ok(k >= 0 && pied.montrees.slice(k).every((v) => !v), JSON.stringify(pied));
    // What is shown fits whole inside the bar.
    assert.equal(await s.executer(`const b = document.querySelector('.status .hints'); return b.scrollWidth <= b.clientWidth + 1;`), true);
  } finally {
    await s.commande('POST', '/window/rect', { width: avant.width, height: avant.height });
  }
});

test('the shortcuts panel lays every key specification out beside or above its label, never over it, wide and narrow', async () => {
  const avant = await s.commande('GET', '/window/rect');
  // Every row's keys, each key and the label: boxes that must not meet, and must stay in the row's column.
  const chevauchements = `
    const dedans = (a, b) => a.left >= b.left - 1 && a.right <= b.right + 1;
    const croise = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    const r = [];
    for (const ligne of document.querySelectorAll('#liRacc .li-row')) {
      const col = ligne.closest('.li-colonne').getBoundingClientRect();
      const touches = ligne.querySelector('.li-touches').getBoundingClientRect();
      const lab = ligne.querySelector('.li-lab').getBoundingClientRect();
      const nom = ligne.querySelector('.li-lab').textContent;
      if (croise(touches, lab)) r.push('keys over label: ' + nom);
      if (!dedans(touches, col) || !dedans(lab, col)) r.push('out of its column: ' + nom);
      // The keys' own boxes: a key that does not fit its cell spills out of the keys' box.
      for (const k of ligne.querySelectorAll('kbd, .li-ou')) {
        const b = k.getBoundingClientRect();
        if (croise(b, lab)) r.push('a key over the label: ' + nom);
        if (!dedans(b, col)) r.push('a key out of its column: ' + nom);
      }
    }
    return { r, lignes: document.querySelectorAll('#liRacc .li-row').length, large: innerWidth };`;
  const langue = (code) => s.executer(`const l = document.getElementById('langSel'); l.value = arguments[0]; l.dispatchEvent(new Event('change'));`, [code]);
  try {
    // French has the longest key names ("Ctrl + Maj + molette", "double clic sur la règle").
    for (const [code, largeur] of [
      ['fr', 1600],
      ['fr', 760],
      ['en', 1600],
      ['en', 760],
    ]) {
      await langue(code);
      await s.commande('POST', '/window/rect', { width: largeur, height: 700 });
      await attendrePage(`innerWidth`, (v) => Math.abs(v - largeur) < 40);
      await s.executer(`if (document.getElementById('liRacc')?.hidden ?? true) document.getElementById('piedAide').click();`);
      const m = await attendrePage(`(() => { ${chevauchements} })()`, (v) => v.lignes > 0);
      assert.deepEqual(m.r, [], `${code}, ${largeur} px: ${JSON.stringify(m.r)}`);
      await s.executer(`document.getElementById('piedAide').click();`);
    }
  } finally {
    if (await s.executer(`return !(document.getElementById('liRacc')?.hidden ?? true);`)) await s.executer(`document.getElementById('piedAide').click();`);
    await s.commande('POST', '/window/rect', { width: avant.width, height: avant.height });
    await langue('en');
  }
});

test('the work folders show one card per kind, the default ones marked', async () => {
  await s.executer(
    `if (document.getElementById('settings').hidden) document.getElementById('setBtn').click(); document.querySelector('.lo-cat[data-cat="dos"]').click();`,
  );
  const cartes = await attendrePage(
    `[...document.querySelectorAll('#liDos .li-dos')].map((c) => ({ genre: c.dataset.genre, texte: c.querySelector('b').textContent, chemin: c.querySelector('.li-dos-chemin').textContent, defaut: !c.querySelector('[data-action="li.d.parDefaut"]').disabled }))`,
    (v) => v.length >= 2,
  );
  assert.deepEqual(
    cartes.slice(0, 2).map((c) => [c.genre, c.texte, c.defaut]),
    [
      ['enregistrements', 'Recordings · default', false],
      ['extraits', 'Extracts · default', false],
    ],
  );
  assert.ok(
    cartes.every((c) => c.chemin.startsWith('/')),
    JSON.stringify(cartes),
  );
  await s.executer(`document.getElementById('setClose').click();`);
});

test('a six-channel file shows six labelled columns in place of the stereo meter; a stereo file keeps the stereo meter', async () => {
  const COLONNES = `globalThis.__ulmaViz.etat().canaux`;
  const RECUES = `globalThis.__ulmaViz.etat().canauxRecus`;
  await s.executer(`document.getElementById('vizBox').click();`);
  const coche = await attendrePage(
    `document.querySelector('#vizMenu:not([hidden]) [role=menuitemcheckbox]')?.getAttribute('aria-checked') ?? null`,
    (v) => v !== null,
  );
  if (coche === 'false') await s.executer(`document.querySelector('#vizMenu [role=menuitemcheckbox]').click();`);
  await s.executer(`document.getElementById('vizMenu').hidden = true;`);
  try {
    assert.equal((await curl('/lecture')).statut, 200);
    let e = await attendreEtatDistant((x) => x.lecture);
    assert.notEqual(e.fichier, 'd.wav');
    // A stereo file: after two more replies of the engine, still no column drawn.
    const recues = await s.executer(`return ${RECUES};`);
    await attendrePage(RECUES, (n) => n >= recues + 2);
    assert.equal(await s.executer(`return ${COLONNES};`), '');
    for (let k = 0; k < 4 && e.fichier !== 'd.wav'; k++) {
      const avant = e.fichier;
      assert.equal((await curl('/suivant')).statut, 200);
      e = await attendreEtatDistant((x) => x.fichier !== avant && x.lecture);
    }
    assert.equal(e.fichier, 'd.wav', JSON.stringify(e));
    assert.equal(await attendrePage(COLONNES, (v) => v === 'L,R,C,LFE,Ls,Rs'), 'L,R,C,LFE,Ls,Rs');
  } finally {
    await curl('/pause');
    await s.executer(`document.getElementById('vizBox').click();`);
    await attendrePage(`document.querySelector('#vizMenu:not([hidden]) [role=menuitemcheckbox]')?.getAttribute('aria-checked') ?? null`, (v) => v !== null);
    if (coche === 'false') await s.executer(`document.querySelector('#vizMenu [role=menuitemcheckbox]').click();`);
    await s.executer(`document.getElementById('vizMenu').hidden = true;`);
  }
});

test('a connection of another user is refused', { skip: process.getuid?.() !== 0 && 'starting curl as another user needs root' }, async () => {
  const autre = await executer('setpriv', [
    '--reuid=65534',
    '--regid=65534',
    '--clear-groups',
    'curl',
    '-s',
    '-m',
    '5',
    '-o',
    '/dev/null',
    '-w',
    '%{http_code}',
    '-H',
    'X-Ulma: 1',
    `http://127.0.0.1:${port}/info`,
  ]).catch((e) => e);
  assert.equal(String(autre.stdout).trim(), '000', 'answered another user');
  assert.equal((await curl('/info')).statut, 200);
});

function rssKo(pid) {
  const l = readFileSync(`/proc/${pid}/status`, 'utf8')
    .split('\n')
    .find((x) => x.startsWith('VmRSS:'));
  return Number(l.split(/\s+/)[1]);
}

/** One raw request; the answer's status code. */
function requete(chemin) {
  return new Promise((ok, ko) => {
    const c = connect(port, '127.0.0.1');
    let r = '';
    c.on('data', (d) => (r += d));
    c.on('end', () => ok(Number(r.slice(9, 12))));
    c.on('error', ko);
    c.write(`GET ${chemin} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Ulma: 1\r\n\r\n`);
  });
}

test('10,000 requests and 200 slow connections leave it answering, its memory flat', async () => {
  const pid = s.pid;
  assert.ok(pid, 'program not found');
  for (let k = 0; k < 500; k++) await requete('/info');
  const avant = rssKo(pid);
  const lents = [];
  for (let k = 0; k < 200; k++) {
    const c = connect(port, '127.0.0.1');
    c.on('error', () => {});
    c.write('GET /lect');
    lents.push(c);
  }
  for (let k = 0; k < 10000; k++) assert.equal(await requete(k % 2 ? '/info' : '/etat'), 200);
  for (const c of lents) c.destroy();
  assert.equal(await requete('/info'), 200);
  const apres = rssKo(pid);
  console.log(`program's memory: ${avant} kB before, ${apres} kB after`);
  // Loose: the web view's process is not this one; a request's buffers kept each time would be tens of MB.
  assert.ok(apres - avant < 8192, `${avant} → ${apres} kB`);
});

/** The name of the tree's keyboard row, and the folder shown (its row's name). */
const ARBRE = `(() => ({ marque: document.querySelector('#tree .noeud.marque .n')?.textContent ?? null, montre: document.querySelector('#tree .noeud[aria-current="true"] .n')?.textContent ?? null, lignes: document.querySelectorAll('#tree .noeud').length, focus: document.activeElement?.id ?? '' }))()`;
const LISTE = `[...document.querySelectorAll('#rows tr[data-id]')].map((tr) => tr.querySelector('td').textContent)`;
const CHOISIE = `document.querySelector('#rows tr[aria-selected="true"] td')?.textContent ?? null`;
const K = {
  haut: '\uE013',
  bas: '\uE015',
  gauche: '\uE012',
  droite: '\uE014',
  debut: '\uE011',
  fin: '\uE010',
  entree: '\uE007',
  tab: '\uE004',
  maj: '\uE008',
  ctrl: '\uE009',
};

test('keyboard: the tree pattern, the list Home and End keys, the settings opened on their search field with Tab going round, the layout buttons, the output state line', async () => {
  const dossier = DOSSIER.split('/').at(-1);
  // Paused, no track change moves the list's selection meanwhile.
  await curl('/pause');
  await attendreEtatDistant((x) => x.lecture === false);
  // The tree: reached by the keyboard, it marks the shown folder; a press on a row does not focus it.
  const [cle] = Object.values(await s.commande('POST', '/element', { using: 'css selector', value: '#tree .noeud[aria-current="true"] .n' }));
  await s.commande('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'souris',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': cle }, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await s.commande('DELETE', '/actions');
  assert.notEqual(await s.executer(`return document.activeElement?.id;`), 'tree');
  const choisie = await s.executer(`return ${CHOISIE};`);
  await s.executer(`document.getElementById('tree').focus();`);
  let a = await attendrePage(ARBRE, (v) => v.marque === dossier);
  assert.deepEqual([a.marque, a.montre, a.focus], [dossier, dossier, 'tree'], JSON.stringify(a));
  let lignes = a.lignes;
  // Right unfolds the folder (when folded), Right again enters its sub-folder, Left goes back, Left again folds it.
  if ((await s.executer(`return document.querySelector('#tree .noeud.marque').getAttribute('aria-expanded');`)) !== 'true') {
    await combinaison([], K.droite);
    a = await attendrePage(ARBRE, (v) => v.lignes === lignes + 1);
    assert.deepEqual([a.lignes, a.marque], [lignes + 1, dossier], JSON.stringify(a));
    lignes = a.lignes;
  }
  await combinaison([], K.droite);
  a = await attendrePage(ARBRE, (v) => v.marque === 'sous');
  assert.equal(a.marque, 'sous', JSON.stringify(a));
  await combinaison([], K.gauche);
  assert.equal((await attendrePage(ARBRE, (v) => v.marque === dossier)).marque, dossier);
  await combinaison([], K.gauche);
  a = await attendrePage(ARBRE, (v) => v.lignes === lignes - 1);
  assert.deepEqual([a.lignes, a.marque], [lignes - 1, dossier], JSON.stringify(a));
  // The arrows stayed in the tree: the list's selection did not move.
  assert.equal(await s.executer(`return ${CHOISIE};`), choisie);
  // Right unfolds, Right enters, Enter opens the sub-folder.
  await combinaison([], K.droite);
  assert.equal((await attendrePage(ARBRE, (v) => v.lignes === lignes)).lignes, lignes);
  await combinaison([], K.droite);
  await attendrePage(ARBRE, (v) => v.marque === 'sous');
  await combinaison([], K.entree);
  assert.deepEqual(await attendrePage(LISTE, (v) => v.join() === 'e.wav'), ['e.wav']);
  assert.equal((await attendrePage(ARBRE, (v) => v.montre === 'sous')).montre, 'sous');
  // Home and End reach the ends; Up from the end is the row before it.
  await combinaison([], K.fin);
  const fin = await attendrePage(ARBRE, (v) => v.marque !== 'sous');
  await combinaison([], K.debut);
  const debut = await attendrePage(ARBRE, (v) => v.marque !== fin.marque);
  assert.equal(debut.marque, await s.executer(`return document.querySelector('#tree .noeud .n').textContent;`));
  assert.equal(fin.marque, await s.executer(`return [...document.querySelectorAll('#tree .noeud .n')].at(-1).textContent;`));
  // Back to the folder: a click on its row.
  await s.executer(
    `[...document.querySelectorAll('#tree .noeud')].find((l) => l.querySelector('.n').textContent === arguments[0]).querySelector('.n').click();`,
    [dossier],
  );
  assert.deepEqual(await attendrePage(LISTE, (v) => v.length === 4), ['a.wav', 'b.wav', 'c.wav', 'd.wav']);

  // The list: End selects and plays the last row, Home the first.
  await s.executer(`document.getElementById('listTable').focus();`);
  await combinaison([], K.fin);
  assert.equal(await attendrePage(CHOISIE, (v) => v === 'd.wav'), 'd.wav');
  assert.equal((await attendreEtatDistant((x) => x.fichier === 'd.wav')).fichier, 'd.wav');
  await combinaison([], K.debut);
  assert.equal(await attendrePage(CHOISIE, (v) => v === 'a.wav'), 'a.wav');
  assert.equal((await attendreEtatDistant((x) => x.fichier === 'a.wav')).fichier, 'a.wav');
  await curl('/pause');

  // Ctrl + P from the keyboard: the search field has the focus; Tab goes round inside the panel.
  await s.executer(`document.getElementById('listTable').focus();`);
  await combinaison([K.ctrl], 'p');
  assert.equal(await attendrePage(`document.activeElement?.id`, (v) => v === 'setSearch'), 'setSearch');
  await combinaison([K.maj], K.tab);
  assert.equal(await attendrePage(`document.activeElement?.id`, (v) => v === 'setClose'), 'setClose');
  await combinaison([K.maj], K.tab);
  const dernier = await attendrePage(`document.activeElement?.id ?? ''`, (v) => v !== 'setClose');
  assert.equal(
    await s.executer(
      `return document.getElementById('settings').contains(document.activeElement) && document.activeElement !== document.getElementById('setSearch');`,
    ),
    true,
    dernier,
  );
  await combinaison([], K.tab);
  assert.equal(await attendrePage(`document.activeElement?.id`, (v) => v === 'setClose'), 'setClose');

  // The layout section: one button per panel and bar block, each opening its grip's menu.
  await s.executer(`document.querySelector('.lo-cat[data-cat="apparence"]').click();`);
  const boutons = await attendrePage(`[...document.querySelectorAll('#layBoutons button')].map((b) => b.dataset.lay)`, (v) => v.length > 0);
  assert.ok(
    ['p:tree', 'p:list', 'p:bar', 'b:vol', 'b:ctl'].every((k) => boutons.includes(k)),
    JSON.stringify(boutons),
  );
  const MENU = `[...document.querySelectorAll('#gripMenu:not([hidden]) .mitem, #gripMenu:not([hidden]) .msep')].map((x) => x.textContent).join('|')`;
  await s.executer(`document.querySelector('#layBoutons [data-lay="p:list"]').click();`);
  const duReglage = await attendrePage(MENU, (v) => v !== '');
  await s.executer(`document.querySelector('#layBoutons [data-lay="p:list"]').click();`);
  await attendrePage(MENU, (v) => v === '');
  await s.executer(`document.querySelector('[data-grip="list"]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`);
  assert.equal(await attendrePage(MENU, (v) => v !== ''), duReglage);
  assert.match(duReglage, /files/);
  await combinaison([], '\uE00C');
  await attendrePage(MENU, (v) => v === '');

  // The output section: the state line, and no mode selector with the shared mode alone.
  if (await s.executer(`return document.getElementById('settings').hidden;`)) await s.executer(`document.getElementById('setBtn').click();`);
  await s.executer(`document.querySelector('.lo-cat[data-cat="sortie"]').click();`);
  const natif = await s.executer(`return window.__ulmaLecteur.audio.isNative;`);
  const ligne = await attendrePage(`document.getElementById('sortieEtat')?.textContent ?? ''`, (v) => v !== '');
  if (natif) assert.match(ligne, /^(Sound goes to .+\.|The output opens with the first track\.)$/);
  else assert.equal(ligne, "Sound follows the system's output. Choosing an output turns on Ulma's audio engine.");
  assert.equal(await s.executer(`return document.getElementById('sortieModeGrp').hidden;`), true);
  await s.executer(`document.getElementById('setClose').click();`);
});

test('folded, the help bar leaves its row to the panels right of its buttons, down to the bottom of the window', async () => {
  const BAS = `(() => {
    const lay = document.getElementById('lay').getBoundingClientRect();
    const b = document.getElementById('piedPlier').getBoundingClientRect();
    return { replie: document.querySelector('.status').classList.contains('pied-replie'), h: innerHeight, lay: lay.bottom, droite: b.right,
      panneaux: [...document.querySelectorAll('#lay .panneau')].filter((p) => !p.hidden && p.offsetHeight > 0).map((p) => { const r = p.getBoundingClientRect(); return { k: p.dataset.p, gauche: r.left, bas: Math.round(r.bottom) }; }) };
  })()`;
  // The metadata panel at the right of the list, so that a panel lies right of the buttons.
  const META = `(document.querySelector('#lay [data-p="meta"]')?.offsetHeight ?? 0) > 0`;
  const meta = await s.executer(`return ${META};`);
  await s.executer(`document.getElementById('listTable').focus();`);
  if (!meta) await combinaison(['\uE009'], 'i');
  await attendrePage(META, (v) => v === true);
  const avant = await attendrePage(BAS, (v) => v.panneaux.some((p) => p.k === 'meta'));
  assert.equal(avant.replie, false);
  try {
    await s.executer(`document.getElementById('piedPlier').click();`);
    const apres = await attendrePage(BAS, (v) => v.replie && v.panneaux.some((p) => p.bas === v.h));
    const attendus = avant.panneaux.filter((p) => Math.abs(p.bas - avant.lay) <= 1 && p.gauche >= apres.droite).map((p) => p.k);
    assert.ok(attendus.length > 0, JSON.stringify(apres));
    for (const p of apres.panneaux)
      assert.equal(p.bas, attendus.includes(p.k) ? apres.h : avant.panneaux.find((x) => x.k === p.k).bas, JSON.stringify({ p, apres, avant }));
  } finally {
    await s.executer(`if (document.querySelector('.status').classList.contains('pied-replie')) document.getElementById('piedPlier').click();`);
  }
  const defait = await attendrePage(BAS, (v) => !v.replie && v.panneaux.every((p) => p.bas <= Math.round(v.lay) + 1));
  assert.deepEqual(defait.panneaux, avant.panneaux);
  if (!meta) {
    await s.executer(`document.getElementById('listTable').focus();`);
    await combinaison(['\uE009'], 'i');
    await attendrePage(META, (v) => v === false);
  }
});

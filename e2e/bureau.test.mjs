// The player on the desktop outside its window, in one session of the real program: the
// media controls on the session bus (gdbus, playerctl) play, skip and set the volume;
// files dragged out of the list (xdotool under Xvfb) reach another program's drop target;
// the list and the tree show files and folders in a file manager on the session bus; the
// update card and the problem reports against a stand-in of the maker's HTTPS service.

import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { attendre, enregistrer, lancer, terminer } from './processus.mjs';
import { attendreEtat, fenetrePrincipale, fenetresDuProcessus } from './outils.mjs';
import { lanceur, Session, variable } from './webdriver.mjs';

const executer = promisify(execFile);
const DOSSIER = join(variable('ULMA_ENV_ESSAI'), 'musique-bureau');
const FICHIERS = ['a.wav', 'b.wav', 'c.wav'];
const CIBLE = join(dirname(variable('ULMA_BINAIRE')), 'ulma-source-glisser');

let s;

/**
 * The maker's service played on 127.0.0.1 under the name localhost, with a certificate of
 * its own that only the program under test trusts: the version document, and the reports
 * answered with the statuses queued in `reponses` (200 with a reference when empty).
 */
const SERVICE = { version: '1.6.0', requetes: [], reponses: [], serveur: null, port: 0, ca: '' };

async function demarrerService() {
  const essai = variable('ULMA_ENV_ESSAI');
  SERVICE.ca = join(essai, 'service-ca.pem');
  const cle = join(essai, 'service-cle.pem');
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'rsa:2048',
      '-nodes',
      '-days',
      '1',
      '-subj',
      '/CN=localhost',
      '-addext',
      'subjectAltName=DNS:localhost',
      '-keyout',
      cle,
      '-out',
      SERVICE.ca,
    ],
    { stdio: 'ignore' },
  );
  SERVICE.serveur = createServer({ key: readFileSync(cle), cert: readFileSync(SERVICE.ca) }, (req, rep) => {
    let corps = '';
    req.on('data', (d) => (corps += d));
    req.on('end', () => {
      SERVICE.requetes.push({ methode: req.method, chemin: req.url, type: req.headers['content-type'], corps });
      if (req.method === 'GET' && req.url === '/ulma/version.json') {
        rep.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ version: SERVICE.version }));
      } else if (req.method === 'POST' && req.url === '/retour') {
        const [statut, reponse] = SERVICE.reponses.shift() ?? [200, { ref: `R-${SERVICE.requetes.length}`, jeton: 'j' }];
        rep.writeHead(statut, { 'Content-Type': 'application/json' }).end(JSON.stringify(reponse));
      } else {
        rep.writeHead(404).end();
      }
    });
  });
  await new Promise((f) => SERVICE.serveur.listen(0, '127.0.0.1', f));
  SERVICE.port = SERVICE.serveur.address().port;
}

/** The program's bus name of the media controls. */
async function nomMpris() {
  const { stdout } = await executer('gdbus', [
    'call',
    '--session',
    '--dest',
    'org.freedesktop.DBus',
    '--object-path',
    '/org/freedesktop/DBus',
    '--method',
    'org.freedesktop.DBus.ListNames',
  ]);
  return /'(org\.mpris\.MediaPlayer2\.ulma[^']*)'/.exec(stdout)?.[1];
}

async function playerctl(...args) {
  try {
    const { stdout } = await executer('playerctl', ['-p', 'ulma', ...args], { timeout: 10000 });
    return stdout.trim();
  } catch (e) {
    return `<${e.stderr?.trim() || e.message}>`;
  }
}

/** Waits until `lire()` gives `voulu`; the last value read. */
async function attendreValeur(lire, voulu, ms = 20000) {
  const fin = Date.now() + ms;
  let v = await lire();
  while (v !== voulu && Date.now() < fin) {
    await attendre(100);
    v = await lire();
  }
  return v;
}

before(async () => {
  rmSync(DOSSIER, { recursive: true, force: true });
  mkdirSync(DOSSIER, { recursive: true });
  for (const nom of FICHIERS) {
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', join(DOSSIER, nom), 'synth', '20', 'sine', '440', 'vol', '0.2']);
  }
  await demarrerService();
  // A check remembered by an earlier session of this profile would answer without asking.
  const donnees = process.env.XDG_DATA_HOME || join(variable('HOME'), '.local', 'share');
  rmSync(join(donnees, 'com.brisvanestudios.ulma', 'maj.json'), { force: true });
  const hote = `https://localhost:${SERVICE.port}`;
  const l = lanceur('bureau', { env: { ULMA_MAJ_HOTE: hote, ULMA_MAJ_CA: SERVICE.ca, ULMA_RETOUR_HOTE: hote, ULMA_RETOUR_CA: SERVICE.ca } });
  s = await Session.ouvrir({ binaire: l.chemin, args: [join(DOSSIER, 'a.wav')] });
  await s.attendreDemarrage();
});

after(async () => {
  await s?.fermer();
  SERVICE.serveur?.close();
  rmSync(DOSSIER, { recursive: true, force: true });
});

test('the media controls on the session bus play, skip and set the volume', async () => {
  let nom = await nomMpris();
  for (const fin = Date.now() + 20000; nom === undefined && Date.now() < fin; nom = await nomMpris()) await attendre(100);
  assert.match(nom ?? '', /^org\.mpris\.MediaPlayer2\.ulma/);
  assert.equal(await attendreValeur(() => playerctl('metadata', 'title'), 'a'), 'a');
  await playerctl('play');
  assert.equal(await attendreValeur(() => playerctl('status'), 'Playing'), 'Playing');
  assert.equal(await s.executer('return window.__ulmaLecteur.audio.paused;'), false);

  await executer('gdbus', ['call', '--session', '--dest', nom, '--object-path', '/org/mpris/MediaPlayer2', '--method', 'org.mpris.MediaPlayer2.Player.Next']);
  assert.equal(await attendreValeur(() => playerctl('metadata', 'title'), 'b'), 'b');
  assert.equal(await attendreValeur(() => playerctl('status'), 'Playing'), 'Playing');
  assert.equal(await s.executer('return window.__ulmaLecteur.audio.paused;'), false);

  await playerctl('pause');
  assert.equal(await attendreValeur(() => playerctl('status'), 'Paused'), 'Paused');
  assert.equal(await s.executer('return window.__ulmaLecteur.audio.paused;'), true);
  await playerctl('play-pause');
  assert.equal(await attendreValeur(() => playerctl('status'), 'Playing'), 'Playing');
  await playerctl('previous');
  assert.equal(await attendreValeur(() => playerctl('metadata', 'title'), 'a'), 'a');

  await playerctl('volume', '0.4');
  assert.equal(await attendreValeur(() => playerctl('volume'), '0.400000'), '0.400000');
});
test('the media controls show the tagged track with its picture, its position, and seek; volume and track changes are told', async () => {
  // A tagged FLAC with a front cover, in the list for this test only (the tests after count
  // its rows). Before the tests that load the page again: a reloaded page's old long poll,
  // still pending in the back end, can take a batch of the mailbox for up to 25 s.
  const image = join(DOSSIER, 'pochette.png');
  const fichier = join(DOSSIER, 'd.flac');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=red:s=32x32', '-frames:v', '1', image]);
  execFileSync('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'sine=frequency=440:duration=30',
    '-i',
    image,
    '-map',
    '0:a',
    '-map',
    '1',
    '-c:v',
    'copy',
    '-disposition:v',
    'attached_pic',
    '-metadata',
    'title=Titre D',
    '-metadata',
    'artist=Artiste D',
    '-metadata',
    'album=Album D',
    fichier,
  ]);
  rmSync(image);
  const nom = await nomMpris();
  const moniteur = [];
  const m = lancer('gdbus', ['monitor', '--session', '--dest', nom, '--object-path', '/org/mpris/MediaPlayer2']);
  m.stdout.on('data', (d) => moniteur.push(String(d)));
  try {
    await s.executer(
      `document.getElementById('listTable').focus(); document.getElementById('listTable').dispatchEvent(new KeyboardEvent('keydown', { key: 'F5', code: 'F5', bubbles: true, cancelable: true }));`,
    );
    // Clicked again while the list is still being read anew.
    const ligne = await s.attendre(`
      for (let k = 0; k < 400; k++) {
        const td = [...document.querySelectorAll('#rows tr[data-id] td:first-child')].find((x) => x.textContent === 'd.flac');
        if (td && k % 20 === 0) td.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
        if (window.__ulmaLecteur.audio.chemin?.endsWith('d.flac') && !window.__ulmaLecteur.audio.paused) return true;
        await new Promise((f) => setTimeout(f, 50));
      }
      return false;`);
    assert.equal(ligne.ok, true);
    const t = await attendreValeur(() => playerctl('metadata', 'xesam:title'), 'Titre D');
    assert.equal(t, 'Titre D');
    assert.equal(await attendreValeur(() => playerctl('metadata', 'mpris:length'), '30000000'), '30000000');
    assert.deepEqual(
      {
        artiste: await playerctl('metadata', 'xesam:artist'),
        album: await playerctl('metadata', 'xesam:album'),
        url: await playerctl('metadata', 'xesam:url'),
      },
      { artiste: 'Artiste D', album: 'Album D', url: `file://${fichier}` },
    );
    const art = await playerctl('metadata', 'mpris:artUrl');
    assert.match(art, /^file:\/\/.*\.png$/);
    assert.equal(
      readFileSync(decodeURIComponent(art.slice(7)))
        .subarray(1, 4)
        .toString(),
      'PNG',
    );

    await playerctl('pause');
    assert.equal(await attendreValeur(() => playerctl('status'), 'Paused'), 'Paused');
    const position = async () => Number(await playerctl('position'));
    const moteur = async () => (await s.invoquer('moteur_etat', {})).ok.position;
    await playerctl('position', '10');
    const pres = (v, c) => (Math.abs(v - c) < 0.3 ? c : v);
    assert.equal(await attendreValeur(async () => pres(await moteur(), 10), 10), 10);
    assert.equal(await attendreValeur(async () => pres(await position(), 10), 10), 10);
    await playerctl('position', '4-');
    assert.equal(await attendreValeur(async () => pres(await moteur(), 6), 6), 6);
    await playerctl('position', '2.5+');
    assert.equal(await attendreValeur(async () => pres(await moteur(), 8.5), 8.5), 8.5);
    assert.equal(await attendreValeur(async () => pres(await position(), 8.5), 8.5), 8.5);
    assert.equal(await playerctl('metadata', 'xesam:title'), 'Titre D');

    // The volume set in the window, and the next track, reach the desktop as property changes.
    await s.executer(`document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', altKey: true, bubbles: true, cancelable: true }));`);
    const volume = await s.executer(`return JSON.parse(localStorage.getItem('ulma:settings') || '{}').volume;`);
    // The desktop hears the volume in whole percent, as the page reports it.
    const pourcent = async () => Math.round(Number(await playerctl('volume')) * 100);
    assert.equal(await attendreValeur(async () => (Math.abs((await pourcent()) - volume * 100) <= 0.5 ? 'ok' : await pourcent()), 'ok'), 'ok');
    await playerctl('previous');
    assert.equal(await attendreValeur(() => playerctl('metadata', 'xesam:title'), 'c'), 'c');
    for (let k = 0; k < 100 && !/'xesam:title': <'c'>/.test(moniteur.join('')); k++) await attendre(50);
    const vu = moniteur.join('');
    assert.match(vu, /PropertiesChanged \('org\.mpris\.MediaPlayer2\.Player', \{'Volume': <[0-9.]+>\}/, vu);
    assert.match(vu, /'xesam:title': <'c'>/, vu);
    assert.match(vu, /Seeked \(int64 10000000,\)/, vu);
  } finally {
    const fini = new Promise((f) => (m.exitCode !== null ? f() : m.once('exit', f)));
    m.kill('SIGTERM');
    await fini;
    rmSync(fichier, { force: true });
    await s.executer(
      `document.getElementById('listTable').focus(); document.getElementById('listTable').dispatchEvent(new KeyboardEvent('keydown', { key: 'F5', code: 'F5', bubbles: true, cancelable: true }));`,
    );
    await s.attendre(
      `for (let k = 0; k < 400 && document.querySelectorAll('#rows tr[data-id]').length !== arguments[0]; k++) await new Promise((f) => setTimeout(f, 50));`,
      [FICHIERS.length],
    );
  }
});

/**
 * Runs `corps` beside the drop target of the tests (shown, at the screen's top left):
 * `corps(p, lu)` gets its process and what it printed so far; the target is ended after.
 */
async function avecCible(corps) {
  const p = spawn(CIBLE, ['--cible'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const oublier = enregistrer({ finir: () => terminer(p.pid), pids: () => [p.pid] });
  try {
    let sortie = '';
    p.stdout.on('data', (d) => (sortie += d));
    for (let k = 0; k < 200 && !sortie.includes('pret'); k++) await attendre(50);
    assert.ok(sortie.includes('pret'), 'the drop target did not show');
    await corps(p, () => sortie);
  } finally {
    await terminer(p.pid);
    oublier();
  }
}

/** The X stacking order of the visible top-level windows, as `xwininfo -root -children` lists it. */
async function empilement() {
  const { stdout } = await executer('xwininfo', ['-root', '-children']);
  return [...stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
}

test('a drag that stays over the band at the top sends the window behind the others; the end of the drag raises it again', async () => {
  await avecCible(async (p) => {
    let cible = [];
    for (let k = 0; k < 100 && cible.length === 0; k++) {
      cible = await fenetresDuProcessus(p.pid);
      if (cible.length === 0) await attendre(50);
    }
    const ulma = await fenetrePrincipale(s.pid);
    assert.ok(ulma && cible[0], `windows: ${ulma} ${cible}`);
    const xdo = (...a) => execFileSync('xdotool', a.map(String));
    // The program's window above the target to begin with.
    xdo('windowraise', ulma);
    // xwininfo lists the top window first or last: what it shows now, with the program above, tells which.
    const depart = await empilement();
    const hautEnPremier = depart.indexOf(ulma) < depart.indexOf(cible[0]);
    /** Whether the program's window lies under the target's in the stacking order. */
    const dessous = async () => {
      const l = await empilement();
      const [a, b] = [l.indexOf(ulma), l.indexOf(cible[0])];
      return { dessous: a >= 0 && b >= 0 && (hautEnPremier ? a > b : a < b), l };
    };
    assert.equal((await dessous()).dessous, false, JSON.stringify(depart));

    const fins = () => s.executer(`return window.__ulmaTelecommande.recus.filter((t) => t === 'glisser:fin').length;`);
    const avant = await fins();
    const c = await s.executer(
      `const r = [...document.querySelectorAll('#rows tr[data-id]')][0].getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 4), y: Math.round(r.top + r.height / 2), bord: outerHeight - innerHeight, cote: outerWidth - innerWidth };`,
    );
    const f = await s.rectangle();
    const x0 = f.x + c.cote + c.x;
    const y0 = f.y + c.bord + c.y;
    // The band's middle: 20 px under the page's top edge.
    const yb = f.y + c.bord + 20;
    // The page has the pointer over the row before the press (after a drag, the first move may go unseen).
    const survolee = () => s.executer(`return document.querySelector('#rows tr[data-id]:hover') === document.querySelector('#rows tr[data-id]');`);
    let dessus = false;
    for (let k = 0; k < 200 && !dessus; k++) {
      xdo('mousemove', x0 + (k % 2), y0);
      dessus = await survolee();
      if (!dessus) await attendre(50);
    }
    assert.ok(dessus, `the page did not see the pointer over the first row at ${x0},${y0}`);
    xdo('mousedown', 1);
    try {
      for (let k = 1; k <= 3; k++) {
        xdo('mousemove', x0 + 4 * k, y0);
        await attendre(30);
      }
      await attendreEtat(s, `const etat = () => !document.getElementById('glisserBande').hidden;`, 'e');
      for (let k = 1; k <= 8; k++) {
        xdo('mousemove', x0 + 12, Math.round(y0 + ((yb - y0) * k) / 8));
        await attendre(40);
      }
      // Held over the band (small moves, as a hand does) until the window goes behind.
      let d = await dessous();
      for (let k = 0; k < 400 && !d.dessous; k++) {
        xdo('mousemove', x0 + 12 + (k % 2), yb);
        await attendre(50);
        d = await dessous();
      }
      assert.equal(d.dessous, true, `still above the target: ${JSON.stringify(d.l)}`);
      // Escape ends the drag without a drop.
      xdo('key', 'Escape');
    } finally {
      xdo('mouseup', 1);
    }
    for (let k = 0; k < 200 && (await fins()) === avant; k++) await attendre(50);
    assert.equal((await fins()) - avant, 1, 'no end of drag');
    // The end of the drag raises the window again and the band goes.
    let d = await dessous();
    for (let k = 0; k < 200 && d.dessous; k++) {
      await attendre(50);
      d = await dessous();
    }
    assert.equal(d.dessous, false, JSON.stringify(d.l));
    await attendreEtat(s, `const etat = () => document.getElementById('glisserBande').hidden;`, 'e');
  });
});

test('files dragged out of the list reach another program in list order, then one end of drag', async () => {
  await avecCible(async (_p, lu) => {
    await s.executer(
      `document.getElementById('listTable').focus(); document.getElementById('listTable').dispatchEvent(new KeyboardEvent('keydown', { key: 'a', code: 'KeyA', ctrlKey: true, bubbles: true, cancelable: true }));`,
    );
    const choisies = await s.executer(
      `return [...document.querySelectorAll('#rows tr[aria-selected="true"]')].map((tr) => tr.querySelector('td').textContent);`,
    );
    assert.deepEqual(choisies, FICHIERS);
    const fins = () => s.executer(`return window.__ulmaTelecommande.recus.filter((t) => t === 'glisser:fin').length;`);
    const avant = await fins();
    // The middle of row b, on the screen.
    const c = await s.executer(
      `const r = [...document.querySelectorAll('#rows tr[data-id]')][1].getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 4 + outerWidth - innerWidth), y: Math.round(r.top + r.height / 2 + outerHeight - innerHeight) };`,
    );
    const f = await s.rectangle();
    const x0 = f.x + c.x;
    const y0 = f.y + c.y;
    const xdo = (...a) => execFileSync('xdotool', a.map(String));
    xdo('mousemove', x0, y0);
    xdo('mousedown', 1);
    // Past the page's 8-pixel threshold, then to the target in steps, as a hand does.
    for (let k = 1; k <= 3; k++) {
      xdo('mousemove', x0 + 4 * k, y0);
      await attendre(30);
    }
    for (let k = 1; k <= 12; k++) {
      xdo('mousemove', Math.round(x0 + 12 + ((60 - x0 - 12) * k) / 12), Math.round(y0 + ((60 - y0) * k) / 12));
      await attendre(40);
    }
    xdo('mouseup', 1);
    for (let k = 0; k < 200 && !lu().includes('depose'); k++) await attendre(50);
    const uris = lu()
      .split('\n')
      .filter((l) => l.startsWith('uri '))
      .map((l) => l.slice(4));
    assert.deepEqual(
      uris,
      FICHIERS.map((n) => `file://${join(DOSSIER, n)}`),
    );
    for (let k = 0; k < 100 && (await fins()) === avant; k++) await attendre(50);
    await attendre(300); // a second end of drag would have come with the first
    assert.equal((await fins()) - avant, 1);

    // Back over the window after the drop, a press and a move on a row start a drag out
    // again: the view had the release of the button that started the first drag.
    await s.executer(`window.__pressions = 0; document.addEventListener('pointerdown', () => window.__pressions++, true);`);
    const c2 = await s.executer(
      `const r = [...document.querySelectorAll('#rows tr[data-id]')][2].getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 4 + outerWidth - innerWidth), y: Math.round(r.top + r.height / 2 + outerHeight - innerHeight) };`,
    );
    const [x2, y2] = [f.x + c2.x, f.y + c2.y];
    const survolee = () => s.executer(`return document.querySelector('#rows tr[data-id]:hover') === [...document.querySelectorAll('#rows tr[data-id]')][2];`);
    let dessus = false;
    for (let k = 0; k < 100 && !dessus; k++) {
      xdo('mousemove', x2 + (k % 2), y2);
      dessus = await survolee();
      if (!dessus) await attendre(50);
    }
    assert.ok(dessus, 'the page did not see the pointer over the row after the drop');
    const avant2 = await fins();
    xdo('mousedown', 1);
    try {
      for (let k = 1; k <= 3; k++) {
        xdo('mousemove', x2 + 4 * k, y2);
        await attendre(30);
      }
      let pressions = 0;
      for (let k = 0; k < 40 && pressions === 0; k++) {
        pressions = await s.executer('return window.__pressions;');
        if (pressions === 0) await attendre(50);
      }
      assert.equal(pressions, 1, 'the press after the drop did not reach the page');
      await attendreEtat(s, `const etat = () => !document.getElementById('glisserBande').hidden;`, 'e');
      xdo('key', 'Escape');
    } finally {
      xdo('mouseup', 1);
    }
    for (let k = 0; k < 200 && (await fins()) === avant2; k++) await attendre(50);
    assert.equal((await fins()) - avant2, 1, 'no end of the second drag');
    await attendreEtat(s, `const etat = () => document.getElementById('glisserBande').hidden;`, 'e');
  });
});

test('Shift + Tab typed on the keyboard reaches the page as Tab with Shift: the settings go round backwards', async () => {
  const ulma = await fenetrePrincipale(s.pid);
  assert.ok(ulma, 'no window');
  const xdo = (...a) => execFileSync('xdotool', a.map(String));
  xdo('windowraise', ulma);
  xdo('windowfocus', '--sync', ulma);
  await s.executer(
    `window.__touches = [];
     document.addEventListener('keydown', (e) => window.__touches.push([e.key, e.code, e.shiftKey]), true);
     document.getElementById('listTable').focus();`,
  );
  const actif = () => s.executer(`return document.activeElement?.id ?? '';`);
  const attendreActif = async (id) => {
    let v = await actif();
    for (let k = 0; k < 100 && v !== id; k++) {
      await attendre(50);
      v = await actif();
    }
    return v;
  };
  // Ctrl + P from the keyboard opens the settings on their search field.
  xdo('key', 'ctrl+p');
  assert.equal(await attendreActif('setSearch'), 'setSearch');
  xdo('key', 'shift+Tab');
  assert.equal(await attendreActif('setClose'), 'setClose');
  const touches = await s.executer(`return window.__touches.filter((t) => t[1] === 'Tab');`);
  assert.deepEqual(touches, [['Tab', 'Tab', true]]);
  xdo('key', 'Tab');
  assert.equal(await attendreActif('setSearch'), 'setSearch');
  xdo('key', 'Escape');
  for (let k = 0; k < 100 && (await s.executer(`return !document.getElementById('settings').hidden;`)); k++) await attendre(50);
});

test('the list and the tree show a file or a folder in the file manager over the session bus', async () => {
  const p = spawn(CIBLE, ['--gestionnaire'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const oublier = enregistrer({ finir: () => terminer(p.pid), pids: () => [p.pid] });
  try {
    let sortie = '';
    p.stdout.on('data', (d) => (sortie += d));
    for (let k = 0; k < 400 && !sortie.includes('pret'); k++) await attendre(50);
    assert.ok(sortie.includes('pret'), `the stand-in file manager did not take its name: ${sortie}`);
    // The menus' texts in French.
    await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
    const menu = (css) =>
      s.executer(
        `const l = document.querySelector(arguments[0]);
         const r = l.getBoundingClientRect();
         l.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 5, clientY: r.top + 5 }));
         const items = [...document.querySelectorAll('.gripmenu button.mitem')];
         const b = items.find((x) => x.textContent.includes('gestionnaire de fichiers'));
         const textes = items.map((x) => x.textContent);
         b?.click();
         return textes;`,
        [css],
      );
    const lignes = () => sortie.split('\n').filter((l) => l.startsWith('Show'));
    // A row: its file selected in its folder.
    await s.executer(`[...document.querySelectorAll('#rows tr[data-id]')][2].querySelector('td').click();`);
    const row = await menu('#rows tr[aria-selected="true"] td');
    assert.ok(
      row.some((t) => t.includes('gestionnaire de fichiers')),
      JSON.stringify(row),
    );
    for (let k = 0; k < 200 && lignes().length < 1; k++) await attendre(50);
    assert.deepEqual(lignes(), [`ShowItems file://${join(DOSSIER, 'c.wav')}`]);
    // The tree's current folder: the folder itself, beside "Ouvrir" and the paste line.
    const arbre = await menu('#tree [aria-current="true"] .n');
    assert.ok(arbre.some((t) => t.startsWith('Ouvrir')) && arbre.some((t) => t.startsWith('Coller (rien de copié)')), JSON.stringify(arbre));
    for (let k = 0; k < 200 && lignes().length < 2; k++) await attendre(50);
    assert.equal(lignes()[1], `ShowFolders file://${DOSSIER}`);
  } finally {
    await terminer(p.pid);
    oublier();
  }
});

test('the About box lists the libraries the program loads, less the C runtime, and their licence texts', async () => {
  const ldd = execFileSync('ldd', [variable('ULMA_BINAIRE')], { encoding: 'utf8' });
  const chargees = [...ldd.matchAll(/^\s*(\S+) => (\S+) \(/gm)].map((m) => ({ nom: m[1], chemin: m[2] }));
  // dpkg fails for a path no package holds, and still lists the others.
  const paquets = spawnSync('dpkg', ['-S', ...chargees.map((c) => c.chemin)], { encoding: 'utf8' })
    .stdout.split('\n')
    .filter((l) => l.includes(': '));
  const duRuntime = new Set(chargees.filter((c) => paquets.some((l) => l.endsWith(`: ${c.chemin}`) && l.startsWith('libc6:'))).map((c) => c.nom));
  assert.ok(duRuntime.has('libc.so.6'), ldd);
  const attendues = chargees
    .map((c) => c.nom)
    .filter((n) => !duRuntime.has(n))
    .sort();

  await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
  const r = await s.attendre(`
    document.getElementById('aboutOpen').click();
    for (let k = 0; k < 200 && !document.querySelector('#aboutLibs li'); k++) await new Promise((f) => setTimeout(f, 50));
    return [...document.querySelectorAll('#aboutLibs li')].map((li) => ({ nom: li.querySelector('b').textContent, fichiers: li.dataset.fichiers ?? '', texte: li.textContent }));`);
  assert.ok(r.ok, JSON.stringify(r));
  const listees = r.ok.flatMap((l) => l.fichiers.split(' ').filter(Boolean)).sort();
  assert.deepEqual(listees, attendues);
  // Named as users know them, each with its licence; the fonts bundled into the page with their packages.
  const noms = r.ok.map((l) => l.nom);
  for (const n of ['FFmpeg', 'TagLib', 'GStreamer', 'WebKitGTK', 'FluidSynth', '@fontsource/barlow']) assert.ok(noms.includes(n), JSON.stringify(noms));
  const taglib = r.ok.find((l) => l.nom === 'TagLib');
  assert.match(taglib.texte, /LGPL-2\.1-only OR MPL-1\.1 · libtag1v5-vanilla\s*libtag\.so\.1/);
  // The dialog's heading, with its close button at its right end.
  const tete = await s.executer(`
    const t = document.getElementById('aboutTitre').getBoundingClientRect(), x = document.querySelector('#aboutDlg .ab-x').getBoundingClientRect();
    const d = document.getElementById('aboutDlg').getBoundingClientRect();
    return { titre: document.getElementById('aboutTitre').textContent, aDroite: x.left > t.left && d.right - x.right < 24, enHaut: x.top - d.top < 24 };`);
  assert.deepEqual(tete, { titre: 'À propos d’Ulma', aDroite: true, enHaut: true });
  assert.equal(await s.executer(`return document.getElementById('aboutDlg').open;`), true);
  // The licence texts: the fonts' and those of the Debian packages, by identifier; the line
  // on what connects names the update box.
  const textes = await s.executer(`
    const ids = [...document.querySelectorAll('#aboutTexts details summary')].map((x) => x.textContent);
    const ofl = [...document.querySelectorAll('#aboutTexts details')].find((d) => d.querySelector('summary').textContent === 'OFL-1.1');
    return { ids, ofl: ofl?.querySelector('pre').textContent.includes('SIL OPEN FONT LICENSE'), offline: document.querySelector('#aboutDlg .ab-corps p.muted').textContent };`);
  assert.ok(textes.ofl, JSON.stringify(textes.ids));
  assert.ok(
    textes.ids.some((i) => i.split(', ').includes('LGPL-2.1-or-later')),
    JSON.stringify(textes.ids),
  );
  assert.match(textes.offline, /« Me prévenir des nouvelles versions »/);
  await s.executer(`document.querySelector('#aboutDlg .btn').click();`);
  assert.equal(await s.executer(`return document.getElementById('aboutDlg').open;`), false);
  // The update block: nothing ticked on a fresh profile, so no state and no check.
  assert.deepEqual(
    await s.executer(
      `return { page: !!document.getElementById('majPage'), auto: document.getElementById('majAuto').checked, etat: document.getElementById('majEtat').hidden };`,
    ),
    { page: true, auto: false, etat: true },
  );
});

/** Waits for the corner card (or its absence with `absente`) and reads it. */
const carte = (absente = false) =>
  s.attendre(
    `for (let k = 0; k < 400 && !document.getElementById('majCarte') === !arguments[0]; k++) await new Promise((f) => setTimeout(f, 50));
     const c = document.getElementById('majCarte');
     return c && { type: c.classList.contains('lo-carte-prop') ? 'prop' : 'dispo', role: c.getAttribute('role'), texte: c.textContent };`,
    [absente],
  );
const reglages = () =>
  s.executer(
    `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); return { proposee: c.majProposee ?? null, auto: c.majAuto ?? null, vue: c.majVue ?? null };`,
  );
const etatMaj = () => s.executer(`const e = document.getElementById('majEtat'); return e.hidden ? null : e.textContent;`);

test('the corner card proposes the update check once, then announces a newer version until dismissed', async () => {
  // A profile that never saw the proposal.
  await s.recharger(`const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); delete c.majProposee; delete c.majAuto; delete c.majVue;
    c.lang = 'fr'; localStorage.setItem('ulma:settings', JSON.stringify(c));`);
  await s.attendreDemarrage();
  const prop = await carte();
  assert.equal(prop.ok?.type, 'prop', JSON.stringify(prop));
  assert.equal(prop.ok.role, 'status');
  assert.match(prop.ok.texte, /Voulez-vous être prévenu|Oui, prévenez-moi/);
  assert.deepEqual(await reglages(), { proposee: true, auto: null, vue: null });
  // Unticked, nothing asks the service.
  assert.deepEqual(
    SERVICE.requetes.filter((r) => r.chemin === '/ulma/version.json'),
    [],
  );

  // "Oui": the opt-in is on and checks at once; the newer version shows in its card.
  await s.executer(`document.getElementById('majOui').click();`);
  const dispo = await s.attendre(`
    for (let k = 0; k < 400 && !document.querySelector('#majCarte.lo-carte-dispo'); k++) await new Promise((f) => setTimeout(f, 50));
    return document.querySelector('#majCarte.lo-carte-dispo')?.textContent ?? null;`);
  assert.match(dispo.ok ?? '', /La version 1\.6\.0 est disponible/, JSON.stringify(dispo));
  assert.equal((await reglages()).auto, true);
  assert.equal(SERVICE.requetes.filter((r) => r.chemin === '/ulma/version.json').length, 1);
  assert.equal(await etatMaj(), 'La version 1.6.0 est disponible');

  // Closing it dismisses that version: the next start says it in the block, without a card.
  await s.executer(`document.getElementById('majCarteX').click();`);
  assert.equal((await reglages()).vue, '1.6.0');
  await s.recharger();
  await s.attendreDemarrage();
  const bloc = await s.attendre(`
    for (let k = 0; k < 400; k++) { const e = document.getElementById('majEtat'); if (!e.hidden) return e.textContent; await new Promise((f) => setTimeout(f, 50)); }
    return null;`);
  assert.equal(bloc.ok, 'La version 1.6.0 est disponible');
  assert.equal(await s.executer(`return document.getElementById('majCarte');`), null);

  // Unticked, the state text empties.
  await s.executer(`document.getElementById('majAuto').click();`);
  assert.deepEqual({ etat: await etatMaj(), auto: (await reglages()).auto }, { etat: null, auto: false });
});

/** The bodies the stand-in service received on its report path. */
const postes = () => SERVICE.requetes.filter((r) => r.methode === 'POST' && r.chemin === '/retour');

test('a problem report goes only on "Envoyer", as the preview showed it; 503 queues it, the queue run empties it', async () => {
  assert.deepEqual(postes(), []);
  // F8 opens the form on the problem tab.
  await s.executer(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'F8', bubbles: true, cancelable: true }));`);
  assert.deepEqual(
    await s.executer(`return { ouvert: !document.getElementById('settings').hidden, cat: document.querySelector('#settings .lo-cat[aria-selected="true"]')?.dataset.cat,
      onglet: document.getElementById('rtTab-bug').getAttribute('aria-selected'), envois: document.getElementById('rtTab-envois').hidden };`),
    { ouvert: true, cat: 'retours', onglet: 'true', envois: true },
  );
  // 3 times out of 4 selects "Souvent" and shows 75 %; a path in the text is cleaned.
  const rempli = await s.executer(`
    const saisir = (id, v) => { const c = document.getElementById(id); c.value = v; c.dispatchEvent(new Event('input', { bubbles: true })); };
    saisir('rtTitreBug', 'Coupure au milieu');
    saisir('rtObtenu', 'Coupure en lisant /home/alice/Musique/Jazz/x.flac');
    saisir('rtX', '3');
    saisir('rtY', '4');
    document.querySelector('.rt-choix[data-choix="gravite"] .rt-opt[data-v="gene"]').click();
    return { repro: document.querySelector('.rt-choix[data-choix="repro"] .rt-opt[aria-pressed="true"]')?.dataset.v, taux: document.getElementById('rtTaux').textContent };`);
  assert.deepEqual(rempli, { repro: 'souvent', taux: '= 75 %' });
  // The preview shows the state while its box is ticked, and neither it nor the name once unticked.
  const apercu = () =>
    s.attendre(`
      const p = document.getElementById('rtApercu');
      if (p.hidden) document.getElementById('rtVoir').click();
      for (let k = 0; k < 200; k++) { if (p.textContent.includes('"envoye_le"') && p.dataset.lu !== p.textContent) break; await new Promise((f) => setTimeout(f, 50)); }
      p.dataset.lu = p.textContent;
      return JSON.parse(p.textContent);`);
  const avec = await apercu();
  assert.ok(avec.ok?.tech?.ulma?.version, JSON.stringify(avec));
  await s.executer(`const n = document.getElementById('rtNom'); n.checked = true; n.dispatchEvent(new Event('change'));
    const j = document.getElementById('rtJoint'); j.checked = false; j.dispatchEvent(new Event('change'));`);
  const sans = await apercu();
  assert.equal('tech' in sans.ok, false);
  assert.equal('nom_du_morceau' in sans.ok, false);
  assert.equal(sans.ok.obtenu, 'Coupure en lisant ‹chemin›');
  assert.equal(await s.executer(`return document.getElementById('rtNomLigne').hidden;`), true);

  // A 4000 × 3000 photo of coarse noise is attached within 1600 px and 480,000 bytes.
  const pose = await s.attendre(`
    const petit = document.createElement('canvas'); petit.width = 500; petit.height = 375;
    const p = petit.getContext('2d'); const d = p.createImageData(500, 375);
    let g = 7; for (let k = 0; k < d.data.length; k++) { g = (g * 1103515245 + 12345) >>> 0; d.data[k] = k % 4 === 3 ? 255 : g >>> 24; }
    p.putImageData(d, 0, 0);
    const c = document.createElement('canvas'); c.width = 4000; c.height = 3000;
    const x = c.getContext('2d'); x.imageSmoothingEnabled = false; x.drawImage(petit, 0, 0, 4000, 3000);
    const b = await new Promise((f) => c.toBlob(f, 'image/jpeg', 0.95));
    const t = new DataTransfer(); t.items.add(new File([b], 'photo.jpg', { type: 'image/jpeg' }));
    const e = document.getElementById('rtFichier-bug'); e.files = t.files; e.dispatchEvent(new Event('change'));
    return b.size;`);
  assert.ok(pose.ok > 480000, JSON.stringify(pose));
  // Encoding may take long on a loaded machine: several waits, each under the driver's limit.
  let vignette = null;
  for (let k = 0; k < 5 && !vignette; k++) {
    vignette = (
      await s.attendre(`
      for (let k = 0; k < 800 && !document.querySelector('#rtVignettes-bug .rt-vignette'); k++) await new Promise((f) => setTimeout(f, 50));
      return document.querySelector('#rtVignettes-bug .rt-vignette span')?.textContent ?? null;`)
    ).ok;
  }
  const image = { ok: vignette };
  assert.match(image.ok ?? '', /^\d+×\d+, \d+ Ko$/, JSON.stringify(image));
  assert.deepEqual(postes(), [], 'nothing is sent before "Envoyer"');

  // 503: kept in the queue, and said so.
  SERVICE.reponses.push([503, {}]);
  await s.executer(`document.getElementById('rtEnvoyer-bug').click();`);
  const garde = await s.attendre(
    `
    const f = document.getElementById('rtFin-bug');
    for (let k = 0; k < 600 && f.hidden; k++) await new Promise((r) => setTimeout(r, 50));
    return { texte: f.hidden ? null : f.querySelector('h4').textContent, file: JSON.parse(localStorage.getItem('ulma:rt.file') || '[]').length };`,
    [],
    60000,
  );
  assert.deepEqual(garde.ok, { texte: 'Gardé, il partira tout seul.', file: 1 });
  assert.equal(postes().length, 1);
  const envoye = JSON.parse(postes()[0].corps);
  assert.equal(postes()[0].type, 'application/json');
  assert.deepEqual([envoye.type, envoye.titre, envoye.joint, 'tech' in envoye, 'nom_du_morceau' in envoye], ['bug', 'Coupure au milieu', false, false, false]);
  assert.deepEqual(envoye.repro, { choix: 'souvent', x: 3, y: 4, mesure: null });
  const [im] = envoye.images;
  assert.ok(im.w <= 1600 && im.h <= 1200 && (im.data.length * 3) / 4 <= 480000, `${im.w}×${im.h}, ${im.data.length}`);

  // The sent tab runs the queue: a 200 empties it and gives the reference.
  await s.executer(`document.getElementById('rtTab-envois').click();`);
  const vide = await s.attendre(
    `
    for (let k = 0; k < 600 && JSON.parse(localStorage.getItem('ulma:rt.file') || '[]').length; k++) await new Promise((r) => setTimeout(r, 50));
    const e = JSON.parse(localStorage.getItem('ulma:rt.envois') || '[]');
    return { file: JSON.parse(localStorage.getItem('ulma:rt.file') || '[]').length, etat: e[0]?.etat, ref: e[0]?.ref, liste: document.querySelector('#rtListe li')?.textContent ?? '' };`,
    [],
    60000,
  );
  assert.equal(vide.ok.file, 0, JSON.stringify(vide));
  assert.equal(vide.ok.etat, 'envoye');
  assert.match(vide.ok.ref, /^R-\d+$/);
  assert.ok(vide.ok.liste.includes(vide.ok.ref), JSON.stringify(vide));
  assert.equal(postes().length, 2);

  // An idea refused with a message: the form stays and the message shows as text.
  SERVICE.reponses.push([400, { message: '<b>trop long</b>' }]);
  const refus = await s.attendre(
    `
    document.getElementById('rtTab-idee').click();
    const t = document.getElementById('rtTitreIdee'); t.value = 'Un égaliseur'; t.dispatchEvent(new Event('input', { bubbles: true }));
    document.getElementById('rtEnvoyer-idee').click();
    const st = document.getElementById('rtStatut-idee');
    for (let k = 0; k < 600 && !st.textContent.includes('refusé'); k++) await new Promise((r) => setTimeout(r, 50));
    return { texte: st.textContent, balise: st.querySelector('b') !== null, titre: t.value };`,
    [],
    60000,
  );
  assert.deepEqual(refus.ok, {
    texte: 'Le serveur a refusé l’envoi (<b>trop long</b>). Copiez le rapport et écrivez à support@brisvanestudios.com.',
    balise: false,
    titre: 'Un égaliseur',
  });
  const idee = JSON.parse(postes()[2].corps);
  assert.deepEqual(Object.keys(idee), [
    'v',
    'type',
    'version',
    'langue',
    'envoye_le',
    'titre',
    'description',
    'besoin',
    'importance',
    'zone',
    'contact',
    'images',
  ]);
});

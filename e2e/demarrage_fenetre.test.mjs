// The window commands as the X server sees them (title, size and place on the 1920 × 1080
// Xvfb screen), the resume file's size limit, and local audio files read by the page
// through the loopback server: an <audio> element plays, ranged fetches are answered.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { lanceur, Session, variable } from './webdriver.mjs';

const ESSAI = variable('ULMA_ENV_ESSAI');
const SONS = join(ESSAI, 'sons');
mkdirSync(SONS, { recursive: true });
execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', join(SONS, 'trois secondes é.wav'), 'synth', '3', 'sine', '440']);
execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', join(SONS, 'dix.wav'), 'trim', '0', '57']);
writeFileSync(join(SONS, 'notes.txt'), 'texte');
const TAILLE_DIX = statSync(join(SONS, 'dix.wav')).size;

const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

/** The X window whose WM_NAME is `titre`, and its geometry, as xwininfo reports it. */
function fenetreX(titre) {
  let sortie;
  try {
    sortie = execFileSync('xwininfo', ['-name', titre], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
  const n = (cle) => Number(new RegExp(`${cle}:\\s+(-?[0-9]+)`).exec(sortie)?.[1]);
  return {
    id: /Window id: (0x[0-9a-f]+)/.exec(sortie)?.[1],
    x: n('Absolute upper-left X'),
    y: n('Absolute upper-left Y'),
    largeur: n('Width'),
    hauteur: n('Height'),
  };
}

/** Polls `f` until it gives `attendu` (deep-equal) or 5 s pass; the last value. */
async function jusqua(f, attendu) {
  let v;
  for (let k = 0; k < 100; k++) {
    v = f();
    try {
      assert.deepEqual(v, attendu);
      return v;
    } catch {
      await attendre(50);
    }
  }
  return v;
}

let session;
test.before(async () => {
  // The page started first: it sets the title itself during its start-up.
  session = await Session.ouvrir();
  await session.attendreDemarrage();
});
test.after(async () => {
  await session?.fermer();
});

test('fenetre_titre is the title the X server shows', async () => {
  assert.deepEqual(await session.invoquer('fenetre_titre', { titre: 'Ulma essai 4 é' }), { ok: null });
  let fenetre = null;
  await jusqua(() => Boolean((fenetre = fenetreX('Ulma essai 4 é'))), true);
  assert.ok(fenetre, execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).slice(0, 2000));
  const { id } = fenetre;
  const nom = execFileSync('xprop', ['-id', id, '_NET_WM_NAME'], { encoding: 'utf8' });
  assert.equal(nom.trim(), '_NET_WM_NAME(UTF8_STRING) = "Ulma essai 4 é"');
});

test('fenetre_taille: default share of the work area, floor and ceiling, centred', async () => {
  const titre = 'Ulma essai taille';
  await session.invoquer('fenetre_titre', { titre });
  await jusqua(() => Boolean(fenetreX(titre)), true);
  const cas = [
    // 0.82 × 1920 = 1574.4, 0.86 × 1080 = 928.8; centred: 172.8, 75.6 (no frame under Xvfb).
    [
      { largeur: null, hauteur: null, maximise: false },
      { x: 173, y: 76, largeur: 1574, hauteur: 929 },
    ],
    [
      { largeur: 500, hauteur: 400, maximise: false },
      { x: 510, y: 240, largeur: 900, hauteur: 600 },
    ],
    [
      { largeur: 4000, hauteur: 3000, maximise: false },
      { x: 0, y: 0, largeur: 1920, hauteur: 1080 },
    ],
    [
      { largeur: null, hauteur: 700, maximise: false },
      { x: 173, y: 190, largeur: 1574, hauteur: 700 },
    ],
    [
      { largeur: 1200.4, hauteur: 800, maximise: false },
      { x: 360, y: 140, largeur: 1200, hauteur: 800 },
    ],
  ];
  for (const [args, attendu] of cas) {
    assert.deepEqual(await session.invoquer('fenetre_taille', args), { ok: null });
    const f = await jusqua(() => {
      const g = fenetreX(titre);
      return g && { x: g.x, y: g.y, largeur: g.largeur, hauteur: g.hauteur };
    }, attendu);
    assert.deepEqual(f, attendu, JSON.stringify(args));
  }
  const r = await session.invoquer('fenetre_taille', { largeur: 'large', maximise: false });
  assert.ok('erreur' in r, JSON.stringify(r));
});

test('an <audio> element plays a WAV through the file address', async () => {
  const r = await session.attendre(
    `const url = window.ulmaCoquille.noyau.adresseFichier(arguments[0]);
     const a = new Audio();
     a.muted = true;  // playing without a user gesture is allowed muted only
     a.src = url;
     await a.play();
     const debut = a.currentTime;
     for (let k = 0; k < 100 && a.currentTime < 0.5; k++) await new Promise((f) => setTimeout(f, 50));
     const r = { url, duree: a.duration, debut, t: a.currentTime, erreur: a.error && a.error.code };
     a.pause();
     return r;`,
    [join(SONS, 'trois secondes é.wav')],
  );
  assert.ok('ok' in r, JSON.stringify(r));
  assert.match(r.ok.url, /^http:\/\/127\.0\.0\.1:[0-9]+\/[0-9a-f]{32}\//);
  assert.ok(Number.isFinite(r.ok.duree) && Math.abs(r.ok.duree - 3) < 0.05, JSON.stringify(r.ok));
  assert.ok(r.ok.t >= 0.5, `currentTime did not advance: ${JSON.stringify(r.ok)}`);
});

test('ranged fetches of a 10 MB WAV from the page', async () => {
  const r = await session.attendre(
    `const [chemin, texte] = arguments;
     const url = window.ulmaCoquille.noyau.adresseFichier(chemin);
     const lire = async (u, range) => {
       const rep = await fetch(u, range === undefined ? {} : { headers: { Range: range } });
       const corps = await rep.arrayBuffer();
       return { statut: rep.status, octets: corps.byteLength, plage: rep.headers.get('Content-Range'),
                type: rep.headers.get('Content-Type') };
     };
     const faux = url.replace(/\\/[0-9a-f]{32}\\//, '/' + '0'.repeat(32) + '/');
     return {
       ouvert: await lire(url, 'bytes=0-'),
       suffixe: await lire(url, 'bytes=-100'),
       tranche: await lire(url, 'bytes=2097152-4194303'),
       loin: await lire(url, 'bytes=999999999-'),
       jeton: await lire(faux, 'bytes=0-'),
       txt: await lire(window.ulmaCoquille.noyau.adresseFichier(texte)),
     };`,
    [join(SONS, 'dix.wav'), join(SONS, 'notes.txt')],
  );
  assert.ok('ok' in r, JSON.stringify(r));
  const T = TAILLE_DIX;
  assert.deepEqual(r.ok, {
    ouvert: { statut: 206, octets: 4194304, plage: `bytes 0-4194303/${T}`, type: 'audio/wav' },
    suffixe: { statut: 206, octets: 100, plage: `bytes ${T - 100}-${T - 1}/${T}`, type: 'audio/wav' },
    tranche: { statut: 206, octets: 2097152, plage: `bytes 2097152-4194303/${T}`, type: 'audio/wav' },
    loin: { statut: 416, octets: 0, plage: `bytes */${T}`, type: null },
    jeton: { statut: 403, octets: 0, plage: null, type: null },
    txt: { statut: 403, octets: 0, plage: null, type: null },
  });
});

test('reprise_ecrire keeps 262,144 bytes and refuses 262,145', async () => {
  // A data folder of this test's own, with no resume record, and a home folder with an empty
  // music folder: the page loads the first file of the folder it opens and records it, which
  // would land between the test's writes and reads.
  const donnees = join(ESSAI, 'donnees-reprise-seule');
  rmSync(donnees, { recursive: true, force: true });
  const maison = join(donnees, 'maison');
  mkdirSync(join(maison, 'Music'), { recursive: true });
  // The file's session ends first (one program at a time on the session bus); this one is the last test.
  await session.fermer();
  const l = lanceur('reprise-seule', { env: { XDG_DATA_HOME: donnees, HOME: maison } });
  const s = await Session.ouvrir({ binaire: l.chemin });
  try {
    await s.attendreDemarrage();
    assert.deepEqual(await s.invoquer('reprise_lire', {}), { ok: null });
    const juste = JSON.stringify('a'.repeat(262144 - 2));
    assert.deepEqual(await s.invoquer('reprise_ecrire', { etat: juste }), { ok: null });
    const lu = await s.invoquer('reprise_lire', {});
    assert.equal(lu.ok, juste);
    const trop = JSON.stringify('a'.repeat(262145 - 2));
    assert.deepEqual(await s.invoquer('reprise_ecrire', { etat: trop }), {
      erreur: 'état de reprise trop gros (262145 octets, 262144 au plus)',
    });
    assert.equal((await s.invoquer('reprise_lire', {})).ok, juste);
    const pasJson = await s.invoquer('reprise_ecrire', { etat: '{"a":' });
    assert.match(pasJson.erreur, /^état de reprise qui n'est pas du JSON : /);
  } finally {
    await s.fermer();
  }
});

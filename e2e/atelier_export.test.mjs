// The video export in the real window: a 4-second piece exported in 16:9 at 30 fps with a
// one-layer creation gives an MP4 of one H.264 (or VP9) stream at 1920 × 1080 and one AAC
// (or Opus) stream at 48 kHz, as long as the piece within a frame, with the right frame
// count; an export cancelled while its frames are computed leaves no file and says so.
// The export panel, idle and running, is captured into /tmp/ulma-export/.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ecrireMorceau } from './musique.mjs';
import { cliquerLigne, ouvrirDossier } from './outils.mjs';
import { Session, variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Export');
const VIDEOS = join(variable('HOME'), 'Videos', 'Ulma-e2e');
const CAPTURES = '/tmp/ulma-export';
const CREATION = { id: 'e2eexport', name: 'Barres', bg: { mode: 'solid', c1: '#000000', c2: '#000000' }, fx: {}, layers: [{ id: 'l1', type: 'bars' }] };

let s;
const avant = { reglages: null, creations: null };

// One describe for the file: its `after` puts the profile's settings and creations back
// before the file's sessions are ended.
describe('the video export', () => {
  before(async () => {
    rmSync(DOSSIER, { recursive: true, force: true });
    rmSync(VIDEOS, { recursive: true, force: true });
    mkdirSync(DOSSIER, { recursive: true });
    mkdirSync(VIDEOS, { recursive: true });
    mkdirSync(CAPTURES, { recursive: true });
    // Two bars at 120 BPM (4 s, plus half a second of tail), and ten (20.5 s).
    ecrireMorceau(join(DOSSIER, 'court.wav'), { mesures: 2 });
    ecrireMorceau(join(DOSSIER, 'long.wav'), { mesures: 10, graine: 2 });
    s = await Session.ouvrir({});
    await s.attendreDemarrage();
    Object.assign(avant, await s.executer(`return { reglages: localStorage.getItem('ulma:settings'), creations: localStorage.getItem('ulma:creations') };`));
    await s.recharger(
      `localStorage.setItem('ulma:creations', JSON.stringify([${JSON.stringify(CREATION)}]));
     const r = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
     Object.assign(r, { lang: 'fr', exFmt: '169', exFps: 30, exPas: 'x15', dosVid: ${JSON.stringify(VIDEOS)} });
     localStorage.setItem('ulma:settings', JSON.stringify(r));`,
    );
    await s.attendreDemarrage();
    await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), 2);
  });

  after(async () => {
    if (s) {
      await s.executer(`window.__ulmaLecteur?.audio.pause();`).catch(() => {});
      const remettre = (cle, v) => (v === null ? `localStorage.removeItem('${cle}');` : `localStorage.setItem('${cle}', ${JSON.stringify(v)});`);
      await s.recharger(`${remettre('ulma:settings', avant.reglages)} ${remettre('ulma:creations', avant.creations)}`).catch(() => {});
      await s.fermer();
    }
    rmSync(DOSSIER, { recursive: true, force: true });
    rmSync(VIDEOS, { recursive: true, force: true });
  });

  /** Runs an async body in the page; its value, or fails the test with the page's error. */
  async function page(corps, args = [], ms) {
    const r = await s.attendre(corps, args, ms);
    assert.ok(!('erreur' in r), `page: ${JSON.stringify(r.erreur)}`);
    return r.ok;
  }

  async function capturer(nom) {
    const png = await s.commande('GET', '/screenshot');
    writeFileSync(join(CAPTURES, `${nom}.png`), Buffer.from(png, 'base64'));
  }

  /** Loads row `nom` in the player, pauses it at 0, shows the Atelier and opens the export panel. */
  async function preparer(nom) {
    await cliquerLigne(s, nom);
    const r = await page(
      `const a = () => window.__ulmaLecteur.audio;
     for (let k = 0; k < 400 && !(a().src && decodeURIComponent(a().src).includes(arguments[0]) && a().duration > 0); k++) await new Promise((f) => setTimeout(f, 50));
     // Paused with the transport's button, as a user does (a pause of the element alone is taken for a system cut and resumed).
     const lecture = () => document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause';
     if (lecture()) document.getElementById('playBtn').click();
     for (let k = 0; k < 100 && (lecture() || !a().paused); k++) await new Promise((f) => setTimeout(f, 50));
     a().currentTime = 0;
     document.getElementById('tabMake').click();
     await new Promise((f) => setTimeout(f, 300));
     if (!document.getElementById('exPan')) document.getElementById('exBtn').click();
     for (let k = 0; k < 100 && !document.getElementById('exGo'); k++) await new Promise((f) => setTimeout(f, 50));
     // The folder line is read from the back end.
     for (let k = 0; k < 100 && document.querySelector('.ex-dos')?.textContent === '…'; k++) await new Promise((f) => setTimeout(f, 50));
     return { nom: window.__ulmaLecteur.audio.src, go: !!document.getElementById('exGo'), dos: document.querySelector('.ex-dos')?.textContent, estim: document.querySelector('.ex-estim')?.textContent };`,
      [nom],
    );
    assert.ok(r.go, JSON.stringify(r));
    return r;
  }

  /** The panel's state (data-etat), its step line and the status line. */
  const etat = () =>
    page(
      `const p = document.getElementById('exPan');
     return { etat: p?.dataset.etat ?? null, etape: p?.querySelector('.ex-etape')?.textContent ?? '', err: p?.querySelector('.ex-err')?.textContent ?? '', statut: document.getElementById('stat')?.textContent ?? '' };`,
    );

  /** Waits until the panel's state is `voulu` (or an error shows), within `ms`. */
  async function jusqua(voulu, ms) {
    const fin = Date.now() + ms;
    let e;
    while (Date.now() < fin) {
      e = await etat();
      if (e.etat === voulu || e.etat === 'err') return e;
      await new Promise((f) => setTimeout(f, 200));
    }
    return e;
  }

  const mp4 = () => readdirSync(VIDEOS).filter((n) => n.endsWith('.mp4'));

  test('a 4 s piece exported in 16:9 at 30 fps: H.264 or VP9 at 1920 × 1080, AAC or Opus at 48 kHz, its length and frame count', async () => {
    const r = await preparer('court.wav');
    assert.equal(r.dos, VIDEOS);
    await capturer('panneau-repos');
    await page(`document.getElementById('exGo').click(); return true;`);
    const encours = await jusqua('calcul', 30000);
    assert.equal(encours.etat, 'calcul', JSON.stringify(encours));
    // Once frames are shown in the panel's preview.
    await page(
      `for (let k = 0; k < 100 && !/^[1-9].* sur /.test(document.querySelector('#exPan .ex-etape')?.textContent ?? ''); k++) await new Promise((f) => setTimeout(f, 100)); return true;`,
    );
    await new Promise((f) => setTimeout(f, 400));
    await capturer('panneau-calcul');
    const fini = await jusqua('fini', 240000);
    assert.equal(fini.etat, 'fini', JSON.stringify(fini));
    await capturer('panneau-fini');
    const fichiers = mp4();
    assert.deepEqual(fichiers, ['court - Barres (0m00-0m04).mp4']);
    const sonde = JSON.parse(
      execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-show_format', '-of', 'json', join(VIDEOS, fichiers[0])], {
        encoding: 'utf8',
      }),
    );
    const video = sonde.streams.filter((x) => x.codec_type === 'video');
    const son = sonde.streams.filter((x) => x.codec_type === 'audio');
    assert.equal(video.length, 1);
    assert.equal(son.length, 1);
    assert.ok(['h264', 'vp9'].includes(video[0].codec_name), video[0].codec_name);
    assert.deepEqual([video[0].width, video[0].height], [1920, 1080]);
    assert.ok(['aac', 'opus'].includes(son[0].codec_name), son[0].codec_name);
    assert.equal(Number(son[0].sample_rate), 48000);
    assert.equal(son[0].channels, 2);
    // The piece lasts 4.5 s (its tail included): 135 frames.
    const d = Number(video[0].duration);
    assert.ok(Math.abs(d - 4.5) <= 1 / 30 + 1e-6, `video ${d} s`);
    assert.equal(Number(video[0].nb_read_frames), 135);
    const ds = Number(son[0].duration);
    assert.ok(Math.abs(ds - 4.5) <= 1 / 30 + 0.03, `sound ${ds} s`);
  });

  test('an export cancelled during its frames leaves no file and says so', async () => {
    const avantFichiers = mp4();
    await page(`if (document.getElementById('exPan')) document.getElementById('exBtn').click(); return true;`);
    await preparer('long.wav');
    await page(`document.getElementById('exGo').click(); return true;`);
    const e = await jusqua('calcul', 30000);
    assert.equal(e.etat, 'calcul', JSON.stringify(e));
    await page(
      `for (let k = 0; k < 200 && !/^[1-9].* sur /.test(document.querySelector('#exPan .ex-etape')?.textContent ?? ''); k++) await new Promise((f) => setTimeout(f, 100)); return true;`,
    );
    // During the frames the file exists.
    assert.equal(mp4().length, avantFichiers.length + 1);
    await page(`document.getElementById('exAnnuler').click(); return true;`);
    const apres = await jusqua('repos', 30000);
    assert.equal(apres.etat, 'repos', JSON.stringify(apres));
    assert.equal(apres.statut, 'Export vidéo annulé.');
    assert.deepEqual(mp4(), avantFichiers);
  });
});

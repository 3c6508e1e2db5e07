// The light scenes in the real window (software GL under Xvfb), playing generated files:
// Sable's figure for a 220 Hz sine is the same on two runs from a fresh plate and differs
// from a 660 Hz sine's; Vitrail draws the same picture at the same instant after a seek
// away and back, and after a lost GL context draws the same colours in 2D; Singularité
// goes dark within half a second of the sound stopping; Aurore lights its curtains with
// the piece. Each scene is captured into /tmp/ulma-lumieres/ (WebDriver screenshots).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { morceauWav } from './musique.mjs';
import { choisirVue, cliquerLigne, ouvrirDossier } from './outils.mjs';
import { Session, variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Lumieres');
const CAPTURES = '/tmp/ulma-lumieres';

let s;
let reglagesAvant = null;

/** The piece's first `mesures` bars, then `silence` seconds of digital silence (a 16-bit stereo WAV). */
function morceauPuisSilence(mesures, silence) {
  const w = morceauWav({ mesures });
  const freq = w.readUInt32LE(24);
  let o = 12;
  while (w.toString('latin1', o, o + 4) !== 'data') o += 8 + w.readUInt32LE(o + 4);
  const donnees = w.subarray(o + 8, o + 8 + w.readUInt32LE(o + 4));
  const zeros = Buffer.alloc(Math.round(silence * freq) * 4);
  const b = Buffer.alloc(44 + donnees.length + zeros.length);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + donnees.length + zeros.length, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(2, 22);
  b.writeUInt32LE(freq, 24);
  b.writeUInt32LE(freq * 4, 28);
  b.writeUInt16LE(4, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(donnees.length + zeros.length, 40);
  donnees.copy(b, 44);
  return b;
}

before(async () => {
  rmSync(DOSSIER, { recursive: true, force: true });
  mkdirSync(DOSSIER, { recursive: true });
  mkdirSync(CAPTURES, { recursive: true });
  const sox = (nom, ...effets) => execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', join(DOSSIER, nom), 'synth', '30', ...effets]);
  sox('a-220.wav', 'sine', '220', 'vol', '0.3');
  sox('b-660.wav', 'sine', '660', 'vol', '0.3');
  // Twelve bars (24 s): Vitrail's seeks go to 20 s at the latest, and it waits for the
  // whole-track analysis of the piece.
  writeFileSync(join(DOSSIER, 'c-morceau.wav'), morceauWav({ mesures: 12 }));
  // Two bars (4 s at 120 beats a minute), then 8 s of silence.
  writeFileSync(join(DOSSIER, 'd-arret.wav'), morceauPuisSilence(2, 8));
  s = await Session.ouvrir({});
  await s.attendreDemarrage();
  reglagesAvant = (await s.executer(`return localStorage.getItem('ulma:settings');`)) ?? '{}';
  // The scenes read the engine's feed.
  await s.recharger(
    `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.moteur = 'natif'; c.moteurChoisi = true; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
  );
  await s.attendreDemarrage();
  await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), 4);
});

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
});

const jouer = (nom) => cliquerLigne(s, nom);

const choisir = (id) => choisirVue(s, id, { vignette: true });

/** Waits until the played position reaches `t` s (playing); gives it. */
async function jusqua(t, ms = 30000) {
  const r = await s.attendre(
    `const fin = Date.now() + arguments[1];
     const a = () => window.__ulmaLecteur.audio;
     while (Date.now() < fin) {
       if (!a().paused && a().currentTime >= arguments[0] && window.__ulmaViz.etat().live) return a().currentTime;
       await new Promise((f) => setTimeout(f, 10));
     }
     return { t: a().currentTime, paused: a().paused };`,
    [t, ms],
    ms + 5000,
  );
  assert.equal(typeof r.ok, 'number', JSON.stringify(r));
  return r.ok;
}

/** The drawing area of the panel in `nx` × `ny` cells: mean R, G, B of each (0..255). */
const CELLULES = `
  const cellules = (nx, ny) => {
    const cv = document.getElementById('waveCanvas');
    const c = cv.getContext('2d');
    const H = window.__ulmaViz.etat().lanesH ?? cv.height;
    const d = c.getImageData(0, 0, cv.width, H).data;
    const r = new Float64Array(nx * ny * 3);
    const n = new Float64Array(nx * ny);
    for (let y = 0; y < H; y++)
      for (let x = 0; x < cv.width; x++) {
        const k = Math.min(ny - 1, Math.floor((y / H) * ny)) * nx + Math.min(nx - 1, Math.floor((x / cv.width) * nx));
        const o = (y * cv.width + x) * 4;
        r[3 * k] += d[o]; r[3 * k + 1] += d[o + 1]; r[3 * k + 2] += d[o + 2];
        n[k]++;
      }
    return [...r].map((v, i) => v / Math.max(1, n[Math.floor(i / 3)]));
  };`;

const cellules = async (nx, ny) => await s.executer(`${CELLULES} return cellules(arguments[0], arguments[1]);`, [nx, ny]);

/** The cells once the paused picture has settled: two samples 300 ms apart the same (a loaded machine may draw late). */
async function cellulesPosees(nx, ny) {
  let a = await cellules(nx, ny);
  for (let k = 0; k < 10; k++) {
    await new Promise((f) => setTimeout(f, 300));
    const b = await cellules(nx, ny);
    if (b.every((v, i) => v === a[i])) return b;
    a = b;
  }
  return a;
}

/** The share of each of `nx` × `ny` cells covered by grains (pixels brighter than the lit plate can be). */
const grains = (nx, ny) =>
  s.executer(
    `const [nx, ny] = arguments;
     const cv = document.getElementById('waveCanvas');
     const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
     const r = new Float64Array(nx * ny);
     const n = new Float64Array(nx * ny);
     for (let y = 0; y < cv.height; y++)
       for (let x = 0; x < cv.width; x++) {
         const k = Math.min(ny - 1, Math.floor((y / cv.height) * ny)) * nx + Math.min(nx - 1, Math.floor((x / cv.width) * nx));
         const o = (y * cv.width + x) * 4;
         if (0.2126 * d[o] + 0.7152 * d[o + 1] + 0.0722 * d[o + 2] > 150) r[k]++;
         n[k]++;
       }
     return [...r].map((v, k) => v / Math.max(1, n[k]));`,
    [nx, ny],
  );

/** Pauses through the play button and waits for the paused drawing. */
async function pause() {
  const r = await s.attendre(
    `const lecture = () => document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause';
     if (lecture()) document.getElementById('playBtn').click();
     for (let k = 0; k < 100 && lecture(); k++) await new Promise((f) => setTimeout(f, 50));
     await new Promise((f) => setTimeout(f, 400));
     return !lecture() && window.__ulmaLecteur.audio.paused;`,
  );
  assert.equal(r.ok, true, JSON.stringify(r));
}

/** Seeks while paused and waits for the drawing of the new instant. */
async function chercher(t) {
  const r = await s.attendre(
    `window.__ulmaLecteur.audio.currentTime = arguments[0];
     for (let k = 0; k < 100 && Math.abs(window.__ulmaLecteur.audio.currentTime - arguments[0]) > 0.01; k++) await new Promise((f) => setTimeout(f, 20));
     await new Promise((f) => setTimeout(f, 600));
     return window.__ulmaLecteur.audio.currentTime;`,
    [t],
  );
  assert.ok(Math.abs(r.ok - t) < 0.02, JSON.stringify(r));
}

async function capturer(nom) {
  const png = await s.commande('GET', '/screenshot');
  writeFileSync(join(CAPTURES, `${nom}.png`), Buffer.from(png, 'base64'));
}

/** Pearson correlation of two arrays. */
function correlation(a, b) {
  const n = a.length;
  const ma = a.reduce((x, y) => x + y, 0) / n;
  const mb = b.reduce((x, y) => x + y, 0) / n;
  let sab = 0;
  let saa = 0;
  let sbb = 0;
  for (let i = 0; i < n; i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) ** 2;
    sbb += (b[i] - mb) ** 2;
  }
  return sab / Math.sqrt(saa * sbb + 1e-12);
}

const journalViz = () => s.executer(`return (window.__RT0?.err ?? []).filter((e) => /visualisation «/.test(e.m)).map((e) => e.m);`);

describe('the light scenes', () => {
  // The settings these tests change (engine, view, Sable's) go back as they were through a
  // reload, before the session ends.
  after(async () => {
    if (s && reglagesAvant !== null) await s.recharger(`localStorage.setItem('ulma:settings', ${JSON.stringify(reglagesAvant)});`);
  });

  test('Sable: a 220 Hz sine draws the same figure on two runs from a fresh plate, and another figure than a 660 Hz sine', async () => {
    const figure = async (nom) => {
      // A view chosen again starts from a fresh plate (its state is made anew).
      await choisir('log');
      await jouer(nom);
      await choisir('sable');
      const t0 = await jusqua(0.3);
      await jusqua(t0 + 5);
      return grains(64, 10);
    };
    const a = await figure('a-220.wav');
    await capturer('sable-220');
    const b = await figure('a-220.wav');
    const c = await figure('b-660.wav');
    await capturer('sable-660');
    const meme = correlation(a, b);
    const autre = correlation(a, c);
    assert.ok(meme > 0.8, `220 Hz twice: ${meme.toFixed(3)}`);
    assert.ok(autre < meme - 0.3, `220 Hz and 660 Hz: ${autre.toFixed(3)}, 220 Hz twice: ${meme.toFixed(3)}`);
    assert.deepEqual(await journalViz(), []);
  });

  test("Sable's controls show over the panel while it plays; a band button sets the bands without seeking, and the original settings come back", async () => {
    await choisir('log');
    await jouer('a-220.wav');
    await choisir('sable');
    const t0 = await jusqua(2);
    const r = await s.attendre(
      `const b = document.querySelector('#wave .sab-ctl');
       for (let k = 0; k < 100 && b.hidden; k++) await new Promise((f) => setTimeout(f, 20));
       if (b.hidden) return 'hidden';
       const lu = () => JSON.parse(localStorage.getItem('ulma:settings') || '{}');
       const bouton = (x) => b.querySelector('.sab-b[data-b="' + x + '"]');
       const raz = b.querySelector('.sab-raz');
       const avant = { raz: raz.disabled, tout: bouton('tout').getAttribute('aria-pressed'), titre: bouton('graves').title };
       const t = window.__ulmaLecteur.audio.currentTime;
       bouton('graves').click();
       const graves = { bandes: lu().sabBandes, presse: bouton('graves').getAttribute('aria-pressed'), tout: bouton('tout').getAttribute('aria-pressed'), raz: raz.disabled };
       bouton('aigus').click();
       const deux = lu().sabBandes;
       raz.click();
       const apres = { bandes: lu().sabBandes, f1: lu().sabF1, f2: lu().sabF2, raz: raz.disabled };
       await new Promise((f) => setTimeout(f, 300));
       return { avant, graves, deux, apres, saut: window.__ulmaLecteur.audio.currentTime - t };`,
    );
    assert.equal(typeof r.ok, 'object', JSON.stringify(r));
    const { avant, graves, deux, apres, saut } = r.ok;
    assert.deepEqual(avant.raz, true);
    assert.equal(avant.tout, 'true');
    assert.match(avant.titre, /250 Hz/);
    assert.deepEqual(graves, { bandes: 1, presse: 'true', tout: 'false', raz: false });
    assert.equal(deux, 5);
    assert.deepEqual(apres, { bandes: 7, f1: 250, f2: 4000, raz: true });
    // The clicks did not reach the panel: no seek.
    assert.ok(saut >= 0 && saut < 1.5, `moved by ${saut} s from ${t0} s`);
    await capturer('sable-controles');
  });

  test('Vitrail: the same instant after a seek away and back draws the same picture', async () => {
    await jouer('c-morceau.wav');
    await choisir('vitrail');
    await jusqua(3);
    // The picture follows the whole-track analysis once it has read the track: compared
    // at one instant, both takes read its final result.
    const fini = await s.attendre(
      `for (let k = 0; k < 600; k++) {
         const e = window.__ulmaPiste?.etat();
         if (!e || e.fin === 1) return e ?? null;
         await new Promise((f) => setTimeout(f, 50));
       }
       return 'analysis not final: ' + JSON.stringify(window.__ulmaPiste.etat());`,
    );
    assert.ok(fini.ok === null || fini.ok?.fin === 1, JSON.stringify(fini));
    await capturer('vitrail');
    await pause();
    await chercher(8);
    const a = await cellulesPosees(60, 12);
    await chercher(20);
    const loin = await cellulesPosees(60, 12);
    await chercher(8);
    const b = await cellulesPosees(60, 12);
    const ecart = (x, y) => Math.max(...x.map((v, i) => Math.abs(v - y[i])));
    assert.ok(ecart(a, b) <= 2, `same instant: ${ecart(a, b)}`);
    assert.ok(ecart(a, loin) > 2, `another instant: ${ecart(a, loin)}`);
    assert.deepEqual(await journalViz(), []);
  });

  test('Vitrail: after a lost GL context the window keeps its colours in 2D', async () => {
    // Paused at 8 s from the test before: the picture is a function of that instant.
    const avant = await cellules(12, 4);
    const etat = await s.executer(`return window.__ulmaGl.etat();`);
    assert.ok(etat.contexte && etat.emprunteurs >= 1, JSON.stringify(etat));
    // A borrower of the test's takes the shared context and loses it.
    const perte = await s.executer(
      `const G = window.__ulmaGl;
       window.__essaiPerte = G.service.inscrire('essai.perte');
       const cv = document.createElement('canvas');
       cv.width = cv.height = 8;
       let ext = null;
       window.__essaiPerte.peindre(cv.getContext('2d'), 0, 0, 8, 8, (p) => (ext = p.gl.getExtension('WEBGL_lose_context')));
       if (!ext) return 'no WEBGL_lose_context';
       window.__essaiExt = ext;
       ext.loseContext();
       return true;`,
    );
    assert.equal(perte, true);
    const perdu = await s.attendre(
      `for (let k = 0; k < 100 && !window.__ulmaGl.etat().perdu; k++) await new Promise((f) => setTimeout(f, 20));
       const perdu = window.__ulmaGl.etat().perdu;
       window.__essaiExt.restoreContext();
       window.__essaiPerte.rendre();
       return perdu;`,
    );
    assert.equal(perdu.ok, true, JSON.stringify(perdu));
    // A drawing of the same instant, once the context is back: the window stays in 2D.
    await chercher(8);
    const apres = await cellules(12, 4);
    // Each cell's hue stays where it was: the colours of the glass, not a grey or a black window.
    const teinte = (c, k) => Math.atan2(Math.sqrt(3) * (c[3 * k + 1] - c[3 * k + 2]), 2 * c[3 * k] - c[3 * k + 1] - c[3 * k + 2]);
    const chroma = (c, k) => Math.max(c[3 * k], c[3 * k + 1], c[3 * k + 2]) - Math.min(c[3 * k], c[3 * k + 1], c[3 * k + 2]);
    let proches = 0;
    let colorees = 0;
    for (let k = 0; k < 48; k++) {
      if (chroma(avant, k) < 6) continue;
      colorees++;
      let d = Math.abs(teinte(avant, k) - teinte(apres, k));
      d = Math.min(d, 2 * Math.PI - d);
      if (d < 0.6 && chroma(apres, k) >= 4) proches++;
    }
    assert.ok(colorees >= 24, `coloured cells in GL: ${colorees}`);
    assert.ok(proches >= 0.75 * colorees, `cells of the same hue in 2D: ${proches} of ${colorees}`);
    // Captured playing (a paused window draws nothing new, and the capture waits for a drawing).
    await s.executer(`document.getElementById('playBtn').click();`);
    await jusqua(9);
    await capturer('vitrail-2d');
    assert.deepEqual(await journalViz(), []);
  });

  test('Singularité goes dark within half a second of the sound stopping', async () => {
    await jouer('d-arret.wav');
    await choisir('bh');
    await jusqua(2.5);
    const allume = await s.executer(`${CELLULES} return cellules(1, 1);`);
    await capturer('singularite');
    // The sound stops at 4 s.
    await jusqua(4.5);
    const eteint = await s.executer(`${CELLULES} return cellules(1, 1);`);
    await capturer('singularite-silence');
    const fond = await s.executer(
      `const v = getComputedStyle(document.documentElement).getPropertyValue('--panel').trim();
       const m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(v);
       return m ? [1, 2, 3].map((i) => parseInt(m[i], 16)) : [29, 29, 33];`,
    );
    const lum = (c) => 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    assert.ok(lum(allume) > lum(fond) + 3, `lit: ${lum(allume).toFixed(1)} over a background of ${lum(fond).toFixed(1)}`);
    // Dark: the background with the black shadow and a faint ring, nothing of the disc left.
    assert.ok(lum(eteint) < lum(fond) + 1.5, `after the sound: ${lum(eteint).toFixed(1)} over a background of ${lum(fond).toFixed(1)}`);
    assert.deepEqual(await journalViz(), []);
  });

  test('Aurore lights its curtains with the piece and keeps its night colours', async () => {
    await jouer('c-morceau.wav');
    await choisir('aurora');
    await jusqua(4);
    await capturer('aurore');
    const c = await cellules(1, 3);
    // The sky (top third) is lit above the night's near-black by the curtains.
    assert.ok(c[0] + c[1] + c[2] > 30, JSON.stringify(c));
    await pause();
    assert.deepEqual(await journalViz(), []);
  });
});

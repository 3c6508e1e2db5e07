// The measurement views in the real window, playing generated files: the log
// curve peaks where a 1 kHz sine belongs, the goniometer stands vertical at
// +1,00 for a mono file and lies horizontal at −1,00 for an inverted channel,
// the spectrogram scrolls, the loudness view reads −20,0 for a −20 dBFS sine.
// The user's colours recolour the view on screen through the palette window;
// the settings list orders and trims the visualisations (undoable), and V
// follows that order. Each view is captured into /tmp/ulma-vues/ (WebDriver
// screenshots). The level meter's clip indicator counts the clipped bursts of a file
// written here and a click on it resets the count, on the engine's feed and on the web
// view element's analysers.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { choisirVue, cliquerLigne, ouvrirDossier } from './outils.mjs';
import { Session, variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Vues');
const CAPTURES = '/tmp/ulma-vues';

let s;

/** Clipped bursts: 1 ms at full scale in the left channel every 200 ms from 0.3 s. */
const SALVES = 8;

/**
 * A 40 s stereo 32-bit float WAV at 44.1 kHz: a 440 Hz sine at 0.3, with `SALVES` bursts of
 * 44 samples at +2.0 (6 dB over full scale) in the left channel between 0.3 s and 1.8 s,
 * then the sine alone. Float bursts over full scale stay clipped through a resampling to the
 * stream's rate (whatever rate the sink took in earlier tests), where a plateau at exactly
 * 0 dBFS ripples below the threshold.
 */
function wavEcrete() {
  const freq = 44100;
  const n = 40 * freq;
  const b = Buffer.alloc(44 + n * 8);
  b.write('RIFF', 0);
  b.writeUInt32LE(36 + n * 8, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(3, 20);
  b.writeUInt16LE(2, 22);
  b.writeUInt32LE(freq, 24);
  b.writeUInt32LE(freq * 8, 28);
  b.writeUInt16LE(8, 32);
  b.writeUInt16LE(32, 34);
  b.write('data', 36);
  b.writeUInt32LE(n * 8, 40);
  for (let i = 0; i < n; i++) {
    const v = 0.3 * Math.sin((2 * Math.PI * 440 * i) / freq);
    b.writeFloatLE(v, 44 + i * 8);
    b.writeFloatLE(v, 48 + i * 8);
  }
  for (let k = 0; k < SALVES; k++) {
    const debut = Math.round((0.3 + 0.2 * k) * freq);
    for (let i = debut; i < debut + 44; i++) b.writeFloatLE(2, 44 + i * 8);
  }
  return b;
}

before(async () => {
  rmSync(DOSSIER, { recursive: true, force: true });
  mkdirSync(DOSSIER, { recursive: true });
  mkdirSync(CAPTURES, { recursive: true });
  const sox = (nom, ...effets) => execFileSync('sox', ['-n', '-r', '48000', '-c', '2', '-b', '16', join(DOSSIER, nom), 'synth', '40', ...effets]);
  // −20 dBFS: an amplitude of 0.1 in both channels.
  sox('a-mono.wav', 'sine', '1000', 'vol', '0.1');
  sox('b-inverse.wav', 'sine', '1000', 'vol', '0.1', 'remix', '1v1', '1v-1');
  writeFileSync(join(DOSSIER, 'c-ecrete.wav'), wavEcrete());
  s = await Session.ouvrir({});
  await s.attendreDemarrage();
  // The views read the engine's feed: whatever engine earlier tests of this profile chose
  // (the web view's element reads the page's analysers instead), the page plays through it.
  await s.recharger(
    `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.moteur = 'natif'; c.moteurChoisi = true; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
  );
  await s.attendreDemarrage();
  await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), 3);
  assert.equal(await s.executer(`return window.__ulmaLecteur.audio.isNative === true;`), true);
  // The readings below are written the French way (decimal comma).
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
});

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
});

const jouer = (nom) => cliquerLigne(s, nom);

const choisir = (id) => choisirVue(s, id, { vignette: true });

/** Waits until `condition` (a JS expression over `e`, the views' state) holds; returns that state. */
async function attendreVue(condition, ms = 15000) {
  const r = await s.attendre(
    `const fin = Date.now() + arguments[0];
     let e;
     while (Date.now() < fin) {
       e = window.__ulmaViz.etat();
       if (${condition}) return { e };
       await new Promise((f) => setTimeout(f, 50));
     }
     return { echec: e };`,
    [ms],
    ms + 5000,
  );
  assert.ok(r.ok?.e, `${condition}: ${JSON.stringify(r.ok?.echec ?? r)}`);
  return r.ok.e;
}

async function capturer(nom) {
  const png = await s.commande('GET', '/screenshot');
  writeFileSync(join(CAPTURES, `${nom}.png`), Buffer.from(png, 'base64'));
}

test('the log curve of a 1 kHz sine at −20 dBFS peaks at 1 kHz on the −20 dB line', async () => {
  await jouer('a-mono.wav');
  await choisir('log');
  // The name ends in an abbreviation's full stop: the message takes no second one.
  const dit = await s.executer(`return document.body.innerText;`);
  assert.ok(dit.includes('Visualisation : Analyseur log.') && !dit.includes('log..'), 'message of the change');
  // x = log(1000 / 20) / log(1000) of the width; −20 dBFS reads 13.56 dB lower in the spectrum.
  const attendu = Math.log(50) / Math.log(1000);
  const niveau = (-33.56 + 95) / 85;
  const e = await attendreVue(`e.live && Math.abs(e.logPic - ${attendu}) < 0.01 && Math.abs(e.logVal - ${niveau}) < 0.02`);
  await capturer('log');
});

test('the other spectrum views and the oscilloscope draw the sine', async () => {
  for (const id of ['lin', 'notes', 'osc']) {
    await choisir(id);
    await attendreVue(`e.viz === '${id}' && e.live`);
    await new Promise((f) => setTimeout(f, 400));
    await capturer(id);
  }
});

test("after V, the panel's tooltip under a still pointer tells what the new view has there", async () => {
  await choisir('log');
  await s.executer(`document.activeElement?.blur();`);
  const r = await s.executer(`const r = document.getElementById('wave').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`);
  await s.commande('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'souris',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(r[0]), y: Math.round(r[1]) }],
      },
    ],
  });
  const bulle = async (motif) => {
    const t = await s.attendre(
      `for (let k = 0; k < 100; k++) {
         const b = document.getElementById('waveTip');
         if (!b.hidden && new RegExp(arguments[0]).test(b.textContent)) return b.textContent;
         await new Promise((f) => setTimeout(f, 30));
       }
       return 'tooltip: ' + document.getElementById('waveTip').textContent;`,
      [motif],
    );
    assert.match(t.ok, new RegExp(motif), JSON.stringify(t));
    return t.ok;
  };
  // The log view at mid-width reads 20 × 1000^0.5 ≈ 632 Hz; the linear view a quarter of the rate.
  const avant = await bulle('^6[23]\\d,\\d Hz');
  await touches(['v']);
  await attendreVue(`e.viz === 'lin'`);
  const apres = await bulle('^1[01]\\d{3},\\d Hz|^12\\d{3},\\d Hz');
  assert.notEqual(apres, avant);
  await s.commande('DELETE', '/actions');
});

test('the goniometer stands vertical at +1,00 for a mono file', async () => {
  // Played again: on a loaded machine the tests before can outlast the 40 s file.
  await jouer('a-mono.wav');
  await choisir('gonio');
  // −20 dBFS: the cloud reaches 0.2 × 0.7071 of the circle's radius along its axis.
  // The gauge is smoothed per drawing step: on a loaded machine the page draws few steps a
  // second, and the reading takes longer to settle.
  const e = await attendreVue(`e.corrTexte === '+1,00' && e.goniY > 4 && e.goniX < 1.5`, 45000);
  assert.ok(e.goniY > 3 * e.goniX, JSON.stringify(e));
  await capturer('gonio-mono');
});

test('the spectrogram scrolls while playing', async () => {
  await choisir('sgram');
  const a = await attendreVue(`e.viz === 'sgram' && e.sgTete > 0`);
  const b = await attendreVue(`e.sgTete !== ${a.sgTete}`, 5000);
  assert.notEqual(a.sgTete, b.sgTete);
  await new Promise((f) => setTimeout(f, 1500));
  await capturer('sgram');
});

test('the loudness view reads −20,0 LUFS for the −20 dBFS sine', async () => {
  await choisir('lufs');
  const e = await attendreVue(`e.I === '−20,0' && e.M === '−20,0'`);
  // Frames the page missed on a loaded machine are not read as peaks.
  assert.ok(e.tp < -19.8 && e.tp > -20.2, JSON.stringify(e));
  await capturer('lufs');
});

test('the goniometer lies horizontal at −1,00 for an inverted channel', async () => {
  await choisir('gonio');
  await jouer('b-inverse.wav');
  const e = await attendreVue(`e.corrTexte === '−1,00' && e.goniX > 4 && e.goniY < 1.5`, 45000);
  assert.ok(e.goniX > 3 * e.goniY, JSON.stringify(e));
  await capturer('gonio-inverse');
  assert.deepEqual(await s.executer(`return window.__RT0.err;`), []);
});

/** Presses and releases keys (WebDriver key values) one after the other, modifiers held with `avec`. */
function touches(valeurs, avec = []) {
  const actions = [
    ...avec.map((value) => ({ type: 'keyDown', value })),
    ...valeurs.flatMap((value) => [
      { type: 'keyDown', value },
      { type: 'keyUp', value },
    ]),
    ...avec.map((value) => ({ type: 'keyUp', value })),
  ];
  return s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions }] });
}

test('the palette recolours the curve at once, shows the mark, and "D’origine" puts the colours back', async () => {
  await jouer('a-mono.wav');
  await choisir('log');
  // Pixels of the drawing area in pure green.
  const verts = `(() => {
    const cv = document.getElementById('waveCanvas');
    const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i + 1] > 200 && d[i] < 60 && d[i + 2] < 60) n++;
    return n;
  })()`;
  const r = await s.attendre(
    `const b = document.getElementById('vcBtn');
     if (b.hidden) return 'button hidden';
     b.click();
     const f = document.querySelector('.vc-fenetre');
     if (!f) return 'no window';
     const lignes = [...f.querySelectorAll('.vc-ligne')].map((l) => l.dataset.e);
     for (const e of ['graves', 'aigus']) {
       const h = f.querySelector('.vc-ligne[data-e="' + e + '"] .vc-hex');
       h.value = '0f0';
       h.dispatchEvent(new Event('change'));
     }
     let n = 0;
     for (let k = 0; k < 200 && (n = ${verts}) < 50; k++) await new Promise((x) => setTimeout(x, 25));
     const raz = document.querySelector('.vc-fenetre .vc-ligne[data-e="graves"] .vc-raz');
     return { lignes, n, marque: b.classList.contains('vc-marque'), raz: raz && !raz.hidden };`,
  );
  assert.deepEqual(r.ok?.lignes, ['graves', 'aigus', 'cretes'], JSON.stringify(r));
  assert.ok(r.ok.n >= 50 && r.ok.marque && r.ok.raz, JSON.stringify(r));
  await capturer('log-palette');
  const apres = await s.attendre(
    `document.querySelector('.vc-fenetre .vc-origine').click();
     document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
     let n = 0;
     for (let k = 0; k < 200 && (n = ${verts}) > 0; k++) await new Promise((x) => setTimeout(x, 25));
     return { n, fenetre: !!document.querySelector('.vc-fenetre'), marque: document.getElementById('vcBtn').classList.contains('vc-marque') };`,
  );
  assert.deepEqual(apres.ok, { n: 0, fenetre: false, marque: false });
});

test('the settings list orders and removes visualisations, undoably, and V follows the order', async () => {
  const ouvrir = await s.attendre(
    `if (document.getElementById('settings').hidden) document.getElementById('setBtn').click();
     document.querySelector('#settings .lo-cat[data-cat="viz"]').click();
     const l = document.querySelector('#vizSeg');
     if (!l) return 'no list';
     const w = l.querySelector('[data-cle="wave"]');
     w.focus();
     if (document.activeElement !== w) return 'the row did not take the focus';
     return [...l.querySelectorAll('[data-cle]')].map((x) => x.dataset.cle);`,
  );
  // The measurement views first, then the scenes and modules in the registry's order.
  const tous = ouvrir.ok;
  assert.deepEqual(tous?.slice(0, 8), ['wave', 'log', 'lin', 'notes', 'osc', 'gonio', 'sgram', 'lufs'], JSON.stringify(ouvrir));
  const sansVague = tous.filter((id) => id !== 'wave');
  // Alt + End moves the waveform last; the cross removes "lin".
  await touches(['\uE010'], ['\uE00A']);
  let e = await attendreVue(`e.visibles[${tous.length - 1}] === 'wave'`);
  await s.executer(`document.querySelector('#vizSeg [data-cle="lin"] .lk-croix').click();`);
  e = await attendreVue(`!e.visibles.includes('lin')`);
  assert.deepEqual(e.visibles, [...sansVague.filter((id) => id !== 'lin'), 'wave']);
  // The menu shows the same tiles, and the tray of the removed one.
  const menu = await s.attendre(
    `document.getElementById('vizBox').click();
     for (let k = 0; k < 100 && !document.querySelector('#vizMenu .viz-tuile'); k++) await new Promise((f) => setTimeout(f, 20));
     const ids = [...document.querySelectorAll('#vizMenu .viz-tuile')].map((t) => t.dataset.id);
     const plus = document.querySelector('#vizMenu [data-vk="plus"]')?.textContent;
     document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
     document.getElementById('setClose').click();
     document.activeElement?.blur();
     return { ids, plus };`,
  );
  assert.deepEqual(menu.ok, { ids: e.visibles, plus: '+ Ajouter (1)' });
  // From "log", V skips the removed "lin"; Shift + V comes back.
  await choisir('log');
  await s.executer(`document.activeElement?.blur();`);
  await touches(['v']);
  await attendreVue(`e.viz === 'notes'`);
  await touches(['V'], ['\uE008']);
  await attendreVue(`e.viz === 'log'`);
  // Ctrl + Z brings "lin" back at its place.
  await touches(['z'], ['\uE009']);
  e = await attendreVue(`e.visibles.includes('lin')`);
  assert.deepEqual(e.visibles, [...sansVague, 'wave']);
  // "Ordre d’origine" restores the registry's order.
  await s.executer(
    `document.getElementById('setBtn').click();
     document.querySelector('#vizSeg').parentElement.querySelector('[data-vk="origine"]').click();
     document.getElementById('setClose').click();`,
  );
  await attendreVue(`e.visibles.join() === '${tous.join()}'`);
});

test('the loudness view shows the published targets beside its values', async () => {
  await choisir('lufs');
  await attendreVue(`e.I === '−20,0'`);
  const r = await s.executer(`return window.__ulmaViz.etat().cibles;`);
  assert.equal(r, true);
  await capturer('lufs-cibles');
  assert.deepEqual(await s.executer(`return window.__RT0.err;`), []);
});

test('a WebGL2 canvas of the page shows on the screen', async () => {
  // The web view paints without accelerated compositing over a software OpenGL: the
  // visualisation modules drawing with WebGL2 must still get a context and reach the screen.
  const r = await s.attendre(`
    const c = document.createElement('canvas');
    c.id = 'essaiGl';
    c.width = c.height = 160;
    c.style.cssText = 'position:fixed;left:20px;top:20px;width:160px;height:160px;z-index:99999';
    document.body.appendChild(c);
    const gl = c.getContext('webgl2');
    if (!gl) return 'no WebGL2 context';
    // Drawn again every 100 ms, as a module draws every frame.
    const vert = () => { gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); };
    vert();
    window.__essaiGl = setInterval(vert, 100);
    await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));
    return 'ok';`);
  assert.equal(r.ok, 'ok');
  try {
    // Pure green pixels on the X screen, grabbed until the canvas shows (20 s at most).
    let verts = 0;
    for (const fin = Date.now() + 20000; verts < 0.9 * 160 * 160 && Date.now() < fin;) {
      const b = execFileSync(
        'ffmpeg',
        ['-nostdin', '-loglevel', 'error', '-f', 'x11grab', '-i', variable('DISPLAY'), '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
        { maxBuffer: 64 << 20 },
      );
      verts = 0;
      for (let i = 0; i < b.length; i += 3) if (b[i] < 30 && b[i + 1] > 220 && b[i + 2] < 30) verts++;
    }
    assert.ok(verts >= 0.9 * 160 * 160, `${verts} green pixels on the screen`);
  } finally {
    await s.executer(`clearInterval(window.__essaiGl); document.getElementById('essaiGl')?.remove();`);
  }
});

test('the clip indicator counts the clipped bursts of the track, in the danger colour, and a click resets it', async () => {
  const temoin = () =>
    s.executer(`
      const b = document.getElementById('clipBtn');
      const cv = document.getElementById('waveCanvas');
      const rb = b.getBoundingClientRect();
      const rc = cv.getBoundingClientRect();
      const k = cv.width / rc.width;
      // A corner of the drawn indicator, inside the button's margin (2 px at the sides, none above).
      const px = cv.getContext('2d').getImageData(Math.round((rb.left + 3 - rc.left) * k), Math.round((rb.top + 1 - rc.top) * k), 1, 1).data;
      const couleur = (v) => {
        const c = document.createElement('canvas').getContext('2d');
        c.fillStyle = getComputedStyle(document.documentElement).getPropertyValue(v).trim();
        c.fillRect(0, 0, 1, 1);
        return [...c.getImageData(0, 0, 1, 1).data.slice(0, 3)];
      };
      const proche = (a) => a.every((x, i) => Math.abs(x - px[i]) <= 12);
      const v = window.__ulmaViz.etat();
      return { cache: b.hidden, titre: b.title, clips: v.clips, t: window.__ulmaLecteur.audio.currentTime, vue: { viz: v.viz, live: v.live, natif: v.natif, sr: v.sr },
               nom: document.getElementById('trkName').textContent, rouge: proche(couleur('--danger')), eteint: proche(couleur('--line')) };`);
  const jusqua = async (cond, ms = 20000) => {
    let e;
    for (const fin = Date.now() + ms; Date.now() < fin; await new Promise((f) => setTimeout(f, 100))) {
      e = await temoin();
      if (cond(e)) return e;
    }
    assert.fail(`clip indicator: ${JSON.stringify(e)}`);
  };
  await s.executer(`const c = document.getElementById('meterChk'); if (!c.checked) c.click();`);
  try {
    await jouer('a-mono.wav');
    // A sine at −20 dBFS: the indicator is shown off, its title says nothing clipped.
    let e = await jusqua((e) => e.nom === 'a-mono.wav' && e.t > 1 && !e.cache);
    assert.equal(e.clips, 0);
    assert.equal(e.titre, 'Témoin d’écrêtage : rien n’a atteint 0 dBFS dans ce morceau.');
    assert.ok(e.eteint && !e.rouge, JSON.stringify(e));
    await jouer('c-ecrete.wav');
    // Past the bursts: each counted once (a frame the page missed on a loaded machine loses its bursts).
    e = await jusqua((e) => e.nom === 'c-ecrete.wav' && e.t > 2.3 && e.clips > 0);
    assert.ok(e.clips <= SALVES, JSON.stringify(e));
    e = await jusqua((e) => e.rouge);
    const n = e.clips;
    assert.equal(e.titre, `Témoin d’écrêtage : ${n} écrêtage${n > 1 ? 's' : ''} dans ce morceau. Clic : remettre à zéro.`);
    await capturer('ecretage');
    // A real click on the button over the canvas.
    const b = await s.commande('POST', '/element', { using: 'css selector', value: '#clipBtn' });
    // A passing tooltip or message can cover the button for a moment: the click is given
    // again once it is gone, and what covered it is named if it stays.
    for (let essai = 0; ; essai++) {
      try {
        await s.commande('POST', `/element/${Object.values(b)[0]}/click`, {});
        break;
      } catch (err) {
        if (!/intercepted/.test(err.message) || essai >= 10) {
          const dessus = await s.executer(
            `const r = document.getElementById('clipBtn').getBoundingClientRect(); const d = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2); return d ? d.id + ' ' + d.className + ' ' + d.tagName : null;`,
          );
          throw new Error(`${err.message} (over the button: ${dessus})`);
        }
        await new Promise((f) => setTimeout(f, 300));
      }
    }
    e = await jusqua((e) => e.clips === 0 && e.eteint);
    assert.equal(e.titre, 'Témoin d’écrêtage : rien n’a atteint 0 dBFS dans ce morceau.');
    assert.equal(await s.executer(`return document.getElementById('stat').textContent;`), 'Témoin d’écrêtage remis à zéro.');
    // The click reached the button alone: the track plays on from where it was.
    assert.equal(e.nom, 'c-ecrete.wav');
    assert.ok(e.t > 2.3, JSON.stringify(e));
    // Without the meter, no indicator.
    await s.executer(`document.getElementById('meterChk').click();`);
    await jusqua((e) => e.cache);
  } finally {
    await s.executer(`const c = document.getElementById('meterChk'); if (c.checked) c.click(); window.__ulmaLecteur.audio.pause();`);
  }
});

test('on the web view element, the clip indicator counts the bursts the page analysers hear', async () => {
  // The element's files come from the file server, another origin than the page's: the
  // analysers hear them only when the element fetched them with CORS. The engine is
  // stopped first: a reload leaves it as it was.
  await s.invoquer('moteur_arreter', {});
  await s.recharger(
    `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.moteur = 'edge'; c.moteurChoisi = true; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
  );
  await s.attendreDemarrage();
  await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), 3);
  assert.equal(await s.executer(`return window.__ulmaLecteur.audio.isNative === true;`), false);
  await s.executer(`const c = document.getElementById('meterChk'); if (!c.checked) c.click();`);
  try {
    // A first file makes the element's audio graph and runs its context; the bursts of the
    // next come 0.3 s after its start.
    await jouer('a-mono.wav');
    await attendreVue(`e.live && window.__ulmaLecteur.audio.currentTime > 1`, 30000);
    const depuis = Date.now();
    await jouer('c-ecrete.wav');
    const r = await s.attendre(
      `const fin = Date.now() + 30000;
       const rechargements = () => (JSON.parse(localStorage.getItem('ulma:journal') || '[]')).filter((e) => e.k === 'rechargement' && e.t >= ${depuis}).length;
       let v;
       while (Date.now() < fin) {
         v = window.__ulmaViz.etat();
         const a = window.__ulmaLecteur.audio;
         if (document.getElementById('trkName').textContent === 'c-ecrete.wav' && a.currentTime > 2.3 && v.clips > 0) return { clips: v.clips, natif: v.natif, rechargements: rechargements() };
         await new Promise((f) => setTimeout(f, 100));
       }
       return { echec: { clips: v.clips, natif: v.natif, live: v.live, viz: v.viz, t: window.__ulmaLecteur.audio.currentTime, rechargements: rechargements() } };`,
      [],
      45000,
    );
    // Each burst once at most (a frame a loaded page missed loses its bursts). On a loaded
    // machine the element sometimes plays a second and then stops for good, its clock
    // still at 0; the watchdog then loads the file again at that clock, and the bursts
    // already heard are heard again.
    const fois = r.ok?.rechargements > 0 ? 2 : 1;
    assert.ok(r.ok?.clips > 0 && r.ok.clips <= fois * SALVES, JSON.stringify(r));
  } finally {
    await s.executer(`const c = document.getElementById('meterChk'); if (c.checked) c.click(); window.__ulmaLecteur.audio.pause();`);
  }
});

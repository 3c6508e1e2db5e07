// The player's keys pressed in the real window (Space, the arrows, the digits, Home, the
// toggles, a text field that keeps its keys), read back from the engine; then two files
// with a pause between them, heard on the null sink's monitor.

import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { accord, cliquerLigne, dossierDeSinus, jusquaPage, ouvrirDossier, rmsDuPuits, sessionSurDossier } from './outils.mjs';
import { variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Clavier');
const ENTRE = join(variable('HOME'), 'Music', 'Entre');
const K = { droite: '\uE014', gauche: '\uE012', debut: '\uE011', maj: '\uE008', echap: '\uE00C' };

let s;

before(async () => {
  dossierDeSinus(
    ENTRE,
    [
      ['p1.flac', 2],
      ['p2.flac', 12],
    ],
    { freq: 48000, vol: 0.5 },
  );
  s = await sessionSurDossier(
    DOSSIER,
    [
      ['a.flac', 120],
      ['b.flac', 120],
    ],
    { freq: 48000 },
  );
});

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
  rmSync(ENTRE, { recursive: true, force: true });
});

/** Runs `corps` in the page until it returns something other than undefined, within `ms`. */
const jusqua = (corps, args, ms) => jusquaPage(s, corps, args, ms);

const cliquer = (nom) => cliquerLigne(s, nom);

/** The engine's own state: playing, position (s), file. */
async function moteur() {
  const e = await s.invoquer('moteur_etat', {});
  return { lecture: e.ok.lecture, position: e.ok.position, chemin: e.ok.chemin };
}

/** Waits until the engine's state meets `condition`; that state. */
async function attendreMoteur(condition, quoi, ms = 15000) {
  const fin = Date.now() + ms;
  let e = await moteur();
  while (!condition(e) && Date.now() < fin) {
    await new Promise((f) => setTimeout(f, 100));
    e = await moteur();
  }
  assert.ok(condition(e), `${quoi}: ${JSON.stringify(e)}`);
  return e;
}

/** Nothing focused: the keys go to the page as after a click on empty space. */
const rienDeFocalise = () => s.executer(`document.activeElement?.blur();`);

test('Space plays and pauses, the arrows, the digits and Home seek, as the engine reports', async () => {
  await cliquer('a.flac');
  await attendreMoteur((e) => e.lecture && e.position > 0.3, 'a.flac playing');
  await rienDeFocalise();
  await accord(s, ' ');
  await attendreMoteur((e) => !e.lecture, 'Space paused');
  await accord(s, ' ');
  await attendreMoteur((e) => e.lecture, 'Space played again');
  await accord(s, ' ');
  let avant = (await attendreMoteur((e) => !e.lecture, 'Space paused again')).position;
  // Paused, each key moves the position by what it says, and playback stays paused.
  const cas = [
    ['5 goes to half of the track', ['5'], () => 60],
    ['Right seeks 5 s ahead', [K.droite], (t) => t + 5],
    ['Shift + Left seeks 1 s back', [K.maj, K.gauche], (t) => t - 1],
    ['Left seeks 5 s back', [K.gauche], (t) => t - 5],
    ['9 goes to 90 %', ['9'], () => 108],
    ['Home goes to the start without a loop', [K.debut], () => 0],
    ['2 goes to 20 %', ['2'], () => 24],
    ['0 goes to the start', ['0'], () => 0],
  ];
  for (const [quoi, touches, voulu] of cas) {
    const cible = voulu(avant);
    await accord(s, ...touches);
    const e = await attendreMoteur((x) => Math.abs(x.position - cible) < 0.3, quoi);
    assert.equal(e.lecture, false, quoi);
    avant = e.position;
  }
});

test('L, S, E and P switch the loop, shuffle, play-next and keep-position, and back', async () => {
  const lire = `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
    return { boucle: document.getElementById('loopBtn').getAttribute('aria-pressed') === 'true', aleatoire: c.shuffle === true, enchainer: c.autoNext === true, garder: c.keepPos === true };`;
  await rienDeFocalise();
  for (const [touche, champ] of [
    ['l', 'boucle'],
    ['s', 'aleatoire'],
    ['e', 'enchainer'],
    ['p', 'garder'],
  ]) {
    const avant = (await s.executer(lire))[champ];
    await accord(s, touche);
    await jusqua(`const v = (() => { ${lire} })(); if (v[arguments[0]] === arguments[1]) return true;`, [champ, !avant]);
    await accord(s, touche);
    await jusqua(`const v = (() => { ${lire} })(); if (v[arguments[0]] === arguments[1]) return true;`, [champ, avant]);
  }
});

test('in the list filter Space types a space and does not play; Escape empties the field', async () => {
  const e0 = await moteur();
  await s.executer(`document.getElementById('filter').focus();`);
  await accord(s, ' ');
  await jusqua(`if (document.getElementById('filter').value === ' ') return true;`);
  await new Promise((f) => setTimeout(f, 500));
  assert.equal((await moteur()).lecture, e0.lecture);
  await accord(s, K.echap);
  await jusqua(`if (document.getElementById('filter').value === '') return true;`);
});

/** Records the null sink's monitor during `ms`; the RMS of each 50 ms window. */
const enregistrer = (ms, pendant) => rmsDuPuits(ms, { pendant });

for (const pause of [2.5, 6]) {
  test(`two files with a ${pause} s pause between them: the second is heard ${pause} s after the first ends, and plays on`, async () => {
    // The pause is a setting of the listening chain; the page sends it to the engine at start.
    // The later tests of this profile find these settings as they were.
    const avant = await s.executer(
      `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); return { ecPause: c.ecPause ?? null, autoNext: c.autoNext ?? null, shuffle: c.shuffle ?? null };`,
    );
    await s.recharger(
      `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
       c.ecPause = ${pause}; c.autoNext = true; c.shuffle = false;
       localStorage.setItem('ulma:settings', JSON.stringify(c));`,
    );
    await s.attendreDemarrage();
    try {
      await ecouterPause(pause);
    } finally {
      await s.recharger(
        `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); const v = ${JSON.stringify(avant)};
         for (const [k, x] of Object.entries(v)) { if (x === null) delete c[k]; else c[k] = x; }
         localStorage.setItem('ulma:settings', JSON.stringify(c));`,
      );
      await s.attendreDemarrage();
    }
  });
}

/** Plays the two files of the pause folder and hears the pause between them. */
async function ecouterPause(pause) {
  await ouvrirDossier(s, ENTRE, join(variable('HOME'), 'Music'), 2);
  const rms = await enregistrer((pause + 6.5) * 1000, () => cliquer('p1.flac'));
  // 0.5 amplitude: RMS 0.35 while a file sounds; the pause is silence.
  const son = rms.map((r) => r > 0.1);
  const trace = son.map((x) => (x ? 1 : 0)).join('');
  const debut = son.indexOf(true);
  const finPremier = son.indexOf(false, debut);
  const debutSecond = son.indexOf(true, finPremier);
  assert.ok(debut >= 0 && finPremier > debut && debutSecond > finPremier, `no second sound: ${trace}`);
  const premier = (finPremier - debut) * 0.05;
  const silence = (debutSecond - finPremier) * 0.05;
  assert.ok(Math.abs(premier - 2) < 0.4, `the first file lasted ${premier} s: ${trace}`);
  assert.ok(silence > pause - 0.4 && silence < pause + 0.7, `the pause lasted ${silence} s: ${trace}`);
  // The second file sounds on to the end of the recording: the watchdog did not take the
  // pause for a stall and restart anything.
  const coupure = son.indexOf(false, debutSecond);
  assert.ok(coupure < 0 || coupure >= son.length - 2, `the second file was cut: ${trace}`);
  await attendreMoteur((x) => x.chemin.endsWith('p2.flac') && x.lecture, 'p2.flac playing on');
}

/** The switch's steps; the test below puts the engine back whatever happens in them. */
async function basculesMoteur() {
  const langue = (code) => s.executer(`const l = document.getElementById('langSel'); l.value = arguments[0]; l.dispatchEvent(new Event('change'));`, [code]);
  const lire = () =>
    s.executer(`const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}');
      const conf = document.getElementById('moteurRelance');
      return { natif: window.__ulmaLecteur.audio.isNative, moteur: c.moteur, choisi: c.moteurChoisi === true, coche: document.getElementById('moteurNatif').checked,
               visible: !conf.hidden, role: conf.getAttribute('role'), texte: conf.querySelector('p').textContent,
               boutons: [...conf.querySelectorAll('button')].map((b) => b.textContent), focus: document.activeElement?.id ?? null,
               note: document.getElementById('moteurNatif').closest('.lo-moteur').querySelector('.note').textContent };`);
  const basculer = () => s.executer(`const c = document.getElementById('moteurNatif'); c.click();`);
  // The settings open on their output category, where the switch is.
  const ouvrir = () =>
    s.executer(`if (document.getElementById('settings').hidden) document.getElementById('setBtn').click();
      document.querySelector('#settings .lo-cat[data-cat="sortie"]').click();`);
  await ouvrir();
  await langue('en');
  let e = await lire();
  assert.deepEqual({ natif: e.natif, coche: e.coche, visible: e.visible }, { natif: true, coche: true, visible: false });
  await basculer();
  e = await lire();
  assert.deepEqual(
    { visible: e.visible, role: e.role, texte: e.texte, boutons: e.boutons, focus: e.focus, coche: e.coche, moteur: e.moteur },
    {
      visible: true,
      role: 'alert',
      texte: 'Ulma will restart and playback will stop.',
      boutons: ['Restart Ulma', 'Cancel'],
      focus: 'moteurRelancer',
      coche: false,
      moteur: 'natif',
    },
  );
  assert.match(e.note, /AIFF, CAF and M4A/);
  await langue('fr');
  e = await lire();
  assert.deepEqual({ texte: e.texte, boutons: e.boutons }, { texte: 'Ulma va se relancer et la lecture s’arrêtera.', boutons: ['Relancer Ulma', 'Annuler'] });
  // Escape in the confirmation: hidden, the switch as it was and focused.
  await accord(s, K.echap);
  e = await lire();
  assert.deepEqual(
    { visible: e.visible, coche: e.coche, focus: e.focus, moteur: e.moteur },
    { visible: false, coche: true, focus: 'moteurNatif', moteur: 'natif' },
  );
  await basculer();
  await s.executer(`document.getElementById('moteurAnnuler').click();`);
  e = await lire();
  assert.deepEqual({ visible: e.visible, coche: e.coche, focus: e.focus, natif: e.natif }, { visible: false, coche: true, focus: 'moteurNatif', natif: true });
  // Confirmed: the page loads again with the web view's element, the choice the user's own.
  await basculer();
  await s.recharger(`document.getElementById('moteurRelancer').click();`);
  await s.attendreDemarrage();
  await jusqua(`if (window.__ulmaLecteur && !window.__ulmaLecteur.audio.isNative) return true;`);
  assert.deepEqual(await s.executer(`const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); return [c.moteur, c.moteurChoisi];`), ['edge', true]);
  // And back.
  await ouvrir();
  await basculer();
  await s.recharger(`document.getElementById('moteurRelancer').click();`);
  await s.attendreDemarrage();
  await jusqua(`if (window.__ulmaLecteur && window.__ulmaLecteur.audio.isNative) return true;`);
  assert.equal(await s.executer(`return JSON.parse(localStorage.getItem('ulma:settings') || '{}').moteur;`), 'natif');
}

test('the engine switch asks before the restart, in English and in French; cancelled, nothing changes; confirmed, the page comes back with the other engine', async () => {
  const lireMoteur = () =>
    s.executer(`const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); return { moteur: c.moteur ?? null, choisi: c.moteurChoisi ?? null };`);
  const avant = await lireMoteur();
  try {
    await basculesMoteur();
  } finally {
    // The later tests of this profile find the engine settings as they were.
    const apres = await lireMoteur().catch(() => null);
    if (JSON.stringify(apres) !== JSON.stringify(avant)) {
      await s.recharger(
        `const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); const v = ${JSON.stringify(avant)};
         for (const [k, cle] of [['moteur', 'moteur'], ['choisi', 'moteurChoisi']]) { if (v[k] === null) delete c[cle]; else c[cle] = v[k]; }
         localStorage.setItem('ulma:settings', JSON.stringify(c));`,
      );
      await s.attendreDemarrage();
    }
  }
});

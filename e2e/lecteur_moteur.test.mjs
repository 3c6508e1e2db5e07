// The page's player in the real window: a FLAC and an AC-3 play through the native engine,
// a WebM through the web view's own element, and after a restart the last track comes back
// paused at its position.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { Session, variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Adaptateur');
const FLAC = join(DOSSIER, 'sinus.flac');
const WEBM = join(DOSSIER, 'voix.webm');
// AC-3: the engine's decoder choice leaves this format to the system decoder.
const AC3 = join(DOSSIER, 'film.ac3');

let s;

/** Starts the program and waits until the page's start-up is over. */
async function demarrer(options = {}) {
  const session = await Session.ouvrir(options);
  await session.attendreDemarrage();
  return session;
}

/** Waits in the page until `condition` (an expression over `a`, the player) holds; the player's state then. */
async function attendreLecteur(condition, ms = 10000) {
  const r = await s.attendre(
    `const fin = Date.now() + arguments[0];
     const lu = () => {
       const a = window.__ulmaLecteur.audio;
       return { natif: a.isNative, secours: a.secours === true, paused: a.paused, t: a.currentTime, chemin: a.chemin || '', src: a.src };
     };
     const test = (a) => (${condition});
     while (Date.now() < fin && !test(window.__ulmaLecteur.audio)) await new Promise((f) => setTimeout(f, 50));
     return { ...lu(), tenu: test(window.__ulmaLecteur.audio) };`,
    [ms],
    ms + 5000,
  );
  assert.ok(r.ok, JSON.stringify(r));
  return r.ok;
}

/** Clicks the list row of `chemin` (a single click plays it). */
async function clicLigne(chemin) {
  const r = await s.executer(
    `const td = [...document.querySelectorAll('#rows tr td:first-child')].find((x) => x.title === arguments[0]);
     if (!td) return false;
     td.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
     return true;`,
    [chemin],
  );
  assert.equal(r, true, `no row for ${chemin}`);
}

before(async () => {
  mkdirSync(DOSSIER, { recursive: true });
  // Long enough that it never reaches its end and follows on to the next file while the
  // tests run, however slow a loaded machine makes them.
  execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', FLAC, 'synth', '300', 'sine', '440', 'vol', '0.3']);
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=660:duration=30', '-c:a', 'libopus', WEBM]);
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=550:duration=30', '-c:a', 'ac3', AC3]);
  s = await demarrer({ args: [FLAC] });
  // The texts checked below are the French ones.
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
});
after(async () => {
  if (s) await s.fermer();
});

test('a FLAC plays through the native engine', async () => {
  await clicLigne(FLAC);
  const a = await attendreLecteur('a.isNative && !a.paused && a.currentTime > 0.5');
  assert.ok(a.tenu, JSON.stringify(a));
  assert.equal(a.chemin, FLAC);
  const e = await s.invoquer('moteur_etat', {});
  assert.equal(e.ok.chemin, FLAC);
  assert.equal(e.ok.lecture, true);
});

test('a WebM plays through the web view element, the engine released', async () => {
  await clicLigne(WEBM);
  const a = await attendreLecteur('a.secours && !a.paused && a.currentTime > 0.3');
  assert.ok(a.tenu, JSON.stringify(a));
  const b = await attendreLecteur(`a.currentTime > ${a.t + 0.2}`);
  assert.ok(b.tenu, `the element's time does not advance: ${JSON.stringify(b)}`);
  const e = await s.invoquer('moteur_etat', {});
  assert.equal(e.ok.lecture, false);
});

test('an AC-3 file plays natively through the system decoder, then back to the FLAC', async () => {
  const r = await s.invoquer('moteur_charger', { chemin: AC3 });
  assert.equal(r.ok?.freq, 44100, JSON.stringify(r));
  await clicLigne(AC3);
  const a = await attendreLecteur(`a.isNative && !a.paused && a.chemin === ${JSON.stringify(AC3)} && a.currentTime > 0.3`);
  assert.ok(a.tenu, JSON.stringify(a));
  const e = await s.invoquer('moteur_etat', {});
  assert.equal(e.ok.chemin, AC3);
  assert.equal(e.ok.lecture, true);
  assert.deepEqual(await s.executer(`return window.__ulmaLecteur.coupures.map((c) => c.kind);`), []);
  await clicLigne(FLAC);
  const b = await attendreLecteur(`a.isNative && !a.paused && a.chemin === ${JSON.stringify(FLAC)}`);
  assert.ok(b.tenu, JSON.stringify(b));
});

test('the output menu beside the volume lists the devices and closes with Escape', async () => {
  const r = await s.attendre(`
    const b = document.getElementById('sortieBtn');
    if (!b || b.previousElementSibling?.id !== 'vol') return 'no button after the volume';
    b.click();
    const m = document.getElementById('sortieMenu');
    for (let k = 0; k < 100 && !m.querySelector('button.mitem'); k++) await new Promise((f) => setTimeout(f, 50));
    const items = [...m.querySelectorAll('button.mitem')].map((x) => [x.querySelector('.mlab').firstChild.textContent, x.getAttribute('aria-checked')]);
    const focus = document.activeElement?.textContent;
    m.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true }));
    const fin = document.activeElement?.textContent;
    m.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    return { titre: b.title, items, focus, fin, ferme: m.hidden, rendu: document.activeElement === b };`);
  assert.ok(r.ok && typeof r.ok === 'object', JSON.stringify(r));
  const { titre, items, focus, fin, ferme, rendu } = r.ok;
  assert.equal(titre.startsWith('Sortie audio : '), true, titre);
  assert.deepEqual(items[0], ['Sortie par défaut du système', 'true']);
  assert.ok(items.length >= 2, `the null sink is listed: ${JSON.stringify(items)}`);
  assert.ok(focus.includes('Sortie par défaut du système'), focus);
  assert.equal(fin, 'Réglages de la sortie…');
  assert.deepEqual([ferme, rendu], [true, true]);
});

test('after a restart the last track comes back paused at its position', async () => {
  await clicLigne(FLAC);
  await attendreLecteur('a.isNative && !a.paused && a.currentTime > 0.2');
  // Paused first, as a user pauses (the play button: a pause of the element itself reads
  // as the system's, which playback resumes): the position then holds exactly, however
  // long the event listeners take.
  await s.executer(`document.getElementById('playBtn').click();`);
  await attendreLecteur('a.paused');
  await s.executer(`window.__ulmaLecteur.audio.currentTime = 7.5;`);
  const ecrit = await s.attendre(
    `
    let r = null;
    for (const fin = Date.now() + 30000; Date.now() < fin; ) {
      const t = await window.ulmaCoquille.noyau.invoquer('reprise_lire', {});
      r = t ? JSON.parse(t) : null;
      if (r && r.chemin === arguments[0] && Math.abs(r.t - 7.5) < 0.05) return r;
      await new Promise((f) => setTimeout(f, 50));
    }
    const a = window.__ulmaLecteur.audio;
    return { dernier: r, lecteur: { t: a.currentTime, paused: a.paused, chemin: a.chemin, duree: a.duration }, recus: globalThis.__ulmaTelecommande?.recus ?? null, journal: (window.__RT0?.err ?? []).slice(-5) };`,
    [FLAC],
    45000,
  );
  assert.deepEqual(ecrit, { ok: { v: 1, chemin: FLAC, t: 7.5 } });
  await s.fermer();
  s = null;

  s = await demarrer();
  const a = await attendreLecteur(`a.chemin === ${JSON.stringify(FLAC)} && Math.abs(a.currentTime - 7.5) < 0.05`);
  // The folder shown is the last one (a setting of the web view's storage): the record applies only to its files.
  const dossier = await s.executer(`return document.querySelector('#tree [aria-current="true"]')?.title ?? null;`);
  assert.ok(a.tenu, JSON.stringify({ ...a, dossier }));
  assert.equal(a.paused, true);
  assert.equal(a.natif, true);
  const choisie = await s.executer(`const tr = document.querySelector('#rows tr[aria-selected="true"]'); return tr ? tr.querySelector('td').title : null;`);
  assert.equal(choisie, FLAC);
});

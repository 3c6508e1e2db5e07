// The transport in the real window: a click plays a file, next and previous
// follow the list and, in shuffle mode, the history; a looped short file starts
// again at its end; at the end of a file the next one starts; stop goes back to 0.

import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { attendreEtat, cliquerLigne, ouvrirDossier, sessionSurDossier } from './outils.mjs';
import { variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Transport');
/** Names in list order with their lengths in seconds: the last one is short enough to reach its end. */
const FICHIERS = [
  ['a.flac', 8],
  ['b.flac', 8],
  ['c.wav', 8],
  ['d.wav', 1.2],
];

let s;

before(async () => {
  s = await sessionSurDossier(DOSSIER, FICHIERS);
  // The first-run glow of the chooser is checked below: whatever earlier tests of this
  // profile did, the chooser counts as never clicked.
  await s.recharger(`localStorage.removeItem('ulma.vizDecouverte');`);
  await s.attendreDemarrage();
  await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), FICHIERS.length);
});

after(async () => {
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
});

/** The page's view of the transport: the playing row, its mark, the time shown, the track name. */
const ETAT = `
  const lu = (t) => { const m = /^(\\d+):(\\d+)(?:\\.(\\d+))?$/.exec(t.trim()); return m ? Number(m[1]) * 60 + Number(m[2]) + Number(m[3] ?? 0) / 100 : NaN; };
  const etat = () => {
    const tr = document.querySelector('#rows tr.en-cours');
    return {
      nom: document.getElementById('trkName').textContent,
      ligne: tr ? tr.querySelector('td').textContent : null,
      ico: tr?.querySelector('.ind')?.getAttribute('data-ico') ?? null,
      t: lu(document.getElementById('tPos').textContent),
      lecture: document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause',
    };
  };`;

/** Waits until `condition` (a JS expression over `e`, the state) holds; returns the last state. */
const attendre = (condition, ms) => attendreEtat(s, ETAT, condition, ms);

const bouton = (id) => s.executer(`document.getElementById(arguments[0]).click();`, [id]);
const cliquer = (nom) => cliquerLigne(s, nom);
const enCours = (nom) => `e.nom === '${nom}' && e.ligne === '${nom}' && e.ico === 'play' && e.lecture`;

test('a click plays the file: its row shows it playing and the time advances', async () => {
  await cliquer('b.flac');
  await attendre(`${enCours('b.flac')} && e.t > 0.4`);
});

test('next and previous follow the list order', async () => {
  await bouton('nextBtn');
  await attendre(enCours('c.wav'));
  await bouton('prevBtn');
  await attendre(enCours('b.flac'));
  await bouton('prevBtn');
  await attendre(enCours('a.flac'));
});

test('in shuffle mode next draws another file and previous goes back to the one before', async () => {
  await bouton('shufBtn');
  assert.equal(await s.executer(`return document.getElementById('shufBtn').getAttribute('aria-pressed');`), 'true');
  await bouton('nextBtn');
  const tire = await attendre(`e.nom !== 'a.flac' && e.ligne === e.nom && e.lecture`);
  assert.ok(['b.flac', 'c.wav', 'd.wav'].includes(tire.nom), tire.nom);
  await bouton('prevBtn');
  await attendre(`${enCours('a.flac')} && e.t > 1`);
  // shuffle was switched on at a.flac: previous goes no further back and starts it again
  await bouton('prevBtn');
  await attendre(`${enCours('a.flac')} && e.t < 0.5`);
  await bouton('shufBtn');
  assert.equal(await s.executer(`return document.getElementById('shufBtn').getAttribute('aria-pressed');`), 'false');
});

test('a looped short file plays again from its start at its end', async () => {
  await bouton('loopBtn');
  assert.equal(await s.executer(`return document.getElementById('loopBtn').getAttribute('aria-pressed');`), 'true');
  await cliquer('d.wav');
  await attendre(`${enCours('d.wav')} && e.t > 0.8`);
  const r = await s.attendre(
    `${ETAT}
    const fin = Date.now() + 6000;
    let haut = 0;
    while (Date.now() < fin) {
      const e = etat();
      if (e.nom !== 'd.wav') return { raison: 'left the file', e };
      haut = Math.max(haut, e.t);
      if (haut > 0.8 && e.t < 0.5 && e.lecture) return { reparti: true, e };
      await new Promise((f) => setTimeout(f, 20));
    }
    return { raison: 'no new start', haut };`,
    [],
    12000,
  );
  assert.equal(r.ok?.reparti, true, JSON.stringify(r));
});

test('at the end of a file the next one starts (wrapping to the first)', async () => {
  const avant = (await s.invoquer('moteur_etat', {})).ok.enchaine;
  await bouton('loopBtn');
  await attendre(enCours('a.flac'));
  // The engine, told of the following files, switched on its own without a gap: the page
  // follows it rather than loading the file again.
  const e = (await s.invoquer('moteur_etat', {})).ok;
  assert.equal(e.chemin, join(DOSSIER, 'a.flac'));
  assert.ok(e.enchaine > avant, `enchaine ${avant} -> ${e.enchaine}`);
  assert.equal(await s.executer(`return window.__ulmaLecteur.audio.isNative;`), true);
});

test('stop goes back to 0', async () => {
  await attendre(`${enCours('a.flac')} && e.t > 0.3`);
  await bouton('stopBtn');
  const e = await attendre(`e.t === 0 && !e.lecture && e.ico === 'pause'`);
  assert.equal(e.nom, 'a.flac');
  assert.deepEqual(await s.executer(`return window.__RT0.err;`), []);
});

test('playing, the time is rewritten a few times a second; paused, nothing on the page is rewritten', async () => {
  const r = await s.attendre(
    `const quoi = [];
     const compter = async (cible, ms, garde = () => true) => {
       let n = 0;
       const o = new MutationObserver((l) => { for (const m of l) if (garde(m)) { n++; quoi.push(m.target.id || m.target.parentElement?.id || m.target.nodeName); } });
       o.observe(cible, { subtree: true, childList: true, characterData: true, attributes: true });
       await new Promise((f) => setTimeout(f, ms));
       o.disconnect();
       return n;
     };
     const lecture = () => document.getElementById('playBtn').getAttribute('data-i18n-title') === 'bar.pause';
     const jusqua = async (c) => { for (let k = 0; k < 400 && !c(); k++) await new Promise((f) => setTimeout(f, 25)); return c(); };
     document.getElementById('playBtn').click();
     if (!(await jusqua(lecture))) return { raison: 'did not play' };
     // An 8 s file: the time shows hundredths, which change at every engine poll.
     const avant = quoi.length;
     const lueur = (m) => m.target.id === 'vizBox' && m.attributeName === 'data-lueur';
     const [enLecture, page, niveaux] = await Promise.all([
       compter(document.getElementById('tPos'), 2000), compter(document, 2000), compter(document.getElementById('vizBox'), 2000, lueur)]);
     const ecritsEnLecture = quoi.slice(avant).filter((q, i, l) => l.indexOf(q) === i);
     // An animation repaints at each change of what it animates: a smooth one at every frame.
     const animations = document.getAnimations().filter((a) => a.playState === 'running').map((a) => {
       const t = a.effect.getComputedTiming();
       const pas = a.effect.getKeyframes().map((k) => /^steps\\((\\d+)/.exec(k.easing)?.[1]);
       return { nom: a.animationName ?? a.transitionProperty, cible: a.effect.target?.id, infinie: t.iterations === Infinity,
         changesParSeconde: pas.every(Boolean) ? Math.max(...pas.map(Number)) / (t.duration / 1000) : null };
     });
     document.getElementById('playBtn').click();
     if (!(await jusqua(() => !lecture()))) return { raison: 'did not pause' };
     // The engine's answer to the pause may still correct the time once: wait until it holds for a second.
     for (let k = 0, vu = '', depuis = Date.now(); k < 400; k++) {
       const t = document.getElementById('tPos').textContent;
       if (t !== vu) { vu = t; depuis = Date.now(); }
       else if (Date.now() - depuis > 1000) break;
       await new Promise((f) => setTimeout(f, 50));
     }
     // The bubble and the summary line end their own one-shot timers; everything else holds still.
     // The first-run glow steps through its still levels until the chooser is clicked.
     const horsStatut = (m) => !lueur(m) && !m.target.closest?.('#toast, footer.status') && !m.target.parentElement?.closest('#toast, footer.status');
     const enPause = await compter(document.body, 2500, horsStatut);
     return { enLecture, page, niveaux, ecritsEnLecture, animations, enPause, quoi: quoi.slice(-10) };`,
    [],
    20000,
  );
  assert.ok(r.ok && r.ok.enLecture !== undefined, JSON.stringify(r));
  assert.ok(r.ok.enLecture >= 3 && r.ok.enLecture <= 12, `time rewritten ${r.ok.enLecture} times in 2 s of play`);
  // The time in the bar and over the visualisation, a few times a second each: never at every poll.
  assert.ok(r.ok.page <= 30, `${r.ok.page} writes in 2 s of play, to ${JSON.stringify(r.ok.ecritsEnLecture)}`);
  // A fresh profile shows the first-run glow of the visualisation chooser: it pulses, in a few still steps a second.
  assert.ok(r.ok.niveaux >= 1 && r.ok.niveaux <= 5, `the glow changed ${r.ok.niveaux} times in 2 s`);
  for (const a of r.ok.animations.filter((a) => a.infinie)) {
    assert.ok(a.changesParSeconde !== null && a.changesParSeconde <= 5, `an endless animation repaints at every frame: ${JSON.stringify(a)}`);
  }
  assert.equal(r.ok.enPause, 0, `mutations while paused: ${JSON.stringify(r.ok.quoi)}`);
});

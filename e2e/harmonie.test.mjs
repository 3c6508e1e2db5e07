// The per-frame chords and key in the real window, on the generated piece (Am F C G, one
// chord a bar at 120 BPM, with drums, bass and melody): nothing is computed while the view
// on screen does not ask for harmony; once a view that asks is shown, the chord of each bar
// and the key reach the page, named in French (the track heard from its start: its first
// bars set the key). The view is captured into /tmp/ulma-vues/.

import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { ecrireMorceau, partition } from './musique.mjs';
import { choisirVue, ouvrirDossier } from './outils.mjs';
import { Session, variable } from './webdriver.mjs';

const DOSSIER = join(variable('HOME'), 'Music', 'Harmonie');
const CAPTURES = '/tmp/ulma-vues';
const PIECE = { bpm: 120, temps: 4, mesures: 8 };

let s;

before(async () => {
  rmSync(DOSSIER, { recursive: true, force: true });
  mkdirSync(DOSSIER, { recursive: true });
  mkdirSync(CAPTURES, { recursive: true });
  ecrireMorceau(join(DOSSIER, 'morceau.wav'), PIECE);
  s = await Session.ouvrir({});
  await s.attendreDemarrage();
  await s.recharger(
    `localStorage.setItem('ulma:vueEssai', 'true');
     const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.viz = 'wave'; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
  );
  await s.attendreDemarrage();
  await ouvrirDossier(s, DOSSIER, join(variable('HOME'), 'Music'), 1);
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
});

after(async () => {
  // The profile is the next tests' too: the switch and the chosen view go before the session ends.
  await s
    ?.executer(
      `localStorage.removeItem('ulma:vueEssai');
       const c = JSON.parse(localStorage.getItem('ulma:settings') || '{}'); c.viz = 'wave'; localStorage.setItem('ulma:settings', JSON.stringify(c));`,
    )
    .catch(() => {});
  await s?.fermer();
  rmSync(DOSSIER, { recursive: true, force: true });
});

const choisir = (id) => choisirVue(s, id);

/** Samples the page's estimate every 50 ms for `ms`: the played position, the steps computed and the names. */
async function suivre(ms) {
  const r = await s.attendre(
    `const fin = Date.now() + arguments[0];
     const lus = [];
     while (Date.now() < fin) {
       const e = window.__ulmaHarmonie.etat();
       lus.push({ pos: window.__ulmaLecteur.audio.currentTime, pas: window.__ulmaHarmonie.pas(), ...e });
       await new Promise((f) => setTimeout(f, 50));
     }
     return lus;`,
    [ms],
    ms + 10000,
  );
  assert.ok(Array.isArray(r.ok), JSON.stringify(r));
  return r.ok;
}

test('chords and key reach the page while a view asks for them, and nothing is computed while none asks', async (t) => {
  const verite = partition(PIECE);
  const mesure = verite.mesures[1];
  await s.executer(`document.querySelector('#rows tr[data-id] td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`);
  // The first play of a run may wait for the sound server's idle sink to wake, and the
  // position may move ahead of the sound meanwhile: a whole second heard first.
  const part = await s.attendre(
    `for (let k = 0; k < 400; k++) {
       if (window.__ulmaLecteur.audio.currentTime > 1) return true;
       await new Promise((f) => setTimeout(f, 50));
     }
     return false;`,
  );
  assert.deepEqual(part, { ok: true }, 'the track did not start');
  // The waveform on screen: it does not ask, so the estimate makes no step while the track plays.
  const avant = await suivre(1500);
  assert.ok(avant.at(-1).pos > avant[0].pos + 0.5, `the track plays: ${JSON.stringify([avant[0], avant.at(-1)])}`);
  assert.equal(avant.at(-1).pas, 0, 'no step while the view on screen does not ask');

  // The view that asks, and the track heard again from its start: the first bars set the key.
  await choisir('essaiHarmonie');
  await s.executer(`window.__ulmaLecteur.audio.currentTime = 0;`);
  const lus = await suivre(11000);
  const pendant = lus.at(-1).pas - lus[0].pas;
  t.diagnostic(`steps on the note reader's notes: ${lus.filter((l) => l.lecteur).length} of ${lus.length} samples`);
  // About one step a display frame; a loaded machine draws fewer frames.
  assert.ok(pendant > 100, `steps while the view asks: ${pendant}`);
  writeFileSync(join(CAPTURES, 'harmonie.png'), Buffer.from(await s.commande('GET', '/screenshot'), 'base64'));

  // The chord of each bar wholly heard: the most frequent estimate in its second half, as a
  // triad (root, major or minor; a sixth or a seventh added by the melody keeps its family).
  const MAJ = [0, 2, 3, 11];
  const MIN = [1, 4, 12];
  const triade = (k) =>
    k >= 0 && k < 156 && (MAJ.includes(Math.floor(k / 12)) || MIN.includes(Math.floor(k / 12)))
      ? `${k % 12}${MIN.includes(Math.floor(k / 12)) ? 'm' : ''}`
      : `autre ${k}`;
  const parMesure = new Map();
  for (const l of lus) {
    const b = Math.floor(l.pos / mesure);
    if (l.pos - b * mesure < mesure / 2 || b * mesure < lus[0].pos) continue;
    const m = parMesure.get(b) ?? new Map();
    const cle = `${triade(l.accord)} ${l.noms.estime}`;
    m.set(cle, (m.get(cle) ?? 0) + 1);
    parMesure.set(b, m);
  }
  const attendu = { Am: ['9m', 'La'], F: ['5', 'Fa'], C: ['0', 'Do'], G: ['7', 'Sol'] };
  assert.ok(parMesure.size >= 4, `bars heard: ${[...parMesure.keys()]}`);
  for (const [b, m] of parMesure) {
    const [lu] = [...m.entries()].sort((x, y) => y[1] - x[1])[0];
    const [t, nom] = attendu[verite.accords[b]];
    assert.ok(lu.startsWith(`${t} ${nom}`), `bar ${b + 1}, ${verite.accords[b]}: ${JSON.stringify([...m.entries()])}`);
  }
  // The key: known after 2 s of evidence, first A minor (the first bars establish it).
  const cles = lus.filter((l) => l.key >= 0);
  assert.ok(cles.length > 0, 'a key is known');
  assert.equal(cles[0].noms.ton, 'La mineur', JSON.stringify([...new Set(cles.map((l) => l.noms.ton))]));

  // Back to the waveform: the steps stop.
  await choisir('wave');
  const apres = await suivre(1500);
  assert.equal(apres.at(-1).pas, apres[0].pas, 'no step once the view that asked has gone');
});

// The metadata panel in the real window with the real back end: a broadcast wave's
// report, its XML folded and always text (an iXML holding a script and an onerror
// attribute shows them as characters), and the list filter that also searches tags.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { Session, variable } from './webdriver.mjs';

const HOME = variable('HOME');
const DOSSIER = join(HOME, 'Music', 'Inspection');
const PROFIL = join(variable('XDG_DATA_HOME'), 'com.brisvanestudios.ulma', 'webview');

function bloc(id, corps) {
  const t = Buffer.alloc(8);
  t.write(id, 0, 'latin1');
  t.writeUInt32LE(corps.length, 4);
  return Buffer.concat([t, corps, corps.length % 2 ? Buffer.alloc(1) : Buffer.alloc(0)]);
}

function champ(texte, largeur) {
  const b = Buffer.alloc(largeur);
  b.write(texte, 0, 'utf8');
  return b;
}

/** A broadcast wave: fmt, bext, a hostile iXML, one cue point with its label, a second of silence. */
function bwf() {
  const fmt = Buffer.alloc(16);
  fmt.writeUInt16LE(1, 0);
  fmt.writeUInt16LE(1, 2);
  fmt.writeUInt32LE(8000, 4);
  fmt.writeUInt32LE(16000, 8);
  fmt.writeUInt16LE(2, 12);
  fmt.writeUInt16LE(16, 14);
  const bext = Buffer.concat([
    champ('Prise de son du mardi', 256),
    champ('Studio Ulma', 32),
    champ('REF-7', 32),
    champ('2024-05-17', 10),
    champ('13:45:10', 8),
    Buffer.alloc(8 + 2 + 64 + 10 + 180),
  ]);
  const ixml = Buffer.from('<BWFXML><NOTE><script>alert(1)</script></NOTE><IMG><img src=x onerror="alert(2)"></IMG></BWFXML>');
  const cue = Buffer.alloc(28);
  cue.writeUInt32LE(1, 0);
  cue.writeUInt32LE(1, 4);
  cue.writeUInt32LE(4000, 8);
  cue.write('data', 12, 'latin1');
  cue.writeUInt32LE(4000, 24);
  const labl = Buffer.concat([Buffer.from([1, 0, 0, 0]), Buffer.from('Milieu\0')]);
  const adtl = Buffer.concat([Buffer.from('adtl'), bloc('labl', labl)]);
  const corps = Buffer.concat([
    Buffer.from('WAVE'),
    bloc('fmt ', fmt),
    bloc('bext', bext),
    bloc('iXML', ixml),
    bloc('cue ', cue),
    bloc('LIST', adtl),
    bloc('data', Buffer.alloc(16000)),
  ]);
  const tete = Buffer.alloc(8);
  tete.write('RIFF', 0, 'latin1');
  tete.writeUInt32LE(corps.length, 4);
  return Buffer.concat([tete, corps]);
}

function flac(chemin, artiste) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'anullsrc=r=8000:cl=mono', '-t', '1', '-metadata', `artist=${artiste}`, chemin]);
}

rmSync(DOSSIER, { recursive: true, force: true });
mkdirSync(DOSSIER, { recursive: true });
writeFileSync(join(DOSSIER, 'prise.wav'), bwf());
flac(join(DOSSIER, 'un.flac'), 'Hélène');
flac(join(DOSSIER, 'deux.flac'), 'Marc');

async function ouvrirDossier(s) {
  const r = await s.attendre(
    `
    for (let k = 0; k < 400; k++) {
      const musique = [...document.querySelectorAll('#tree .noeud')].find((b) => b.title === arguments[1]);
      const b = [...document.querySelectorAll('#tree .noeud')].find((b) => b.title === arguments[0]);
      if (b) { if (b.getAttribute('aria-current') !== 'true') b.click(); }
      else if (musique && !musique.dataset.ouvert) { musique.dataset.ouvert = '1'; musique.querySelector('.pli')?.click(); }
      const c = document.querySelector('#tree [aria-current="true"]');
      if (c && c.title === arguments[0] && document.querySelectorAll('#rows tr[data-id]').length === 3) return true;
      await new Promise((f) => setTimeout(f, 50));
    }
    return false;`,
    [DOSSIER, join(HOME, 'Music')],
  );
  assert.deepEqual(r, { ok: true }, 'the folder did not open');
}

test('the panel shows a broadcast wave, its XML folds and stays text; the filter searches tags', async () => {
  rmSync(PROFIL, { recursive: true, force: true });
  const s = await Session.ouvrir({});
  try {
    await s.attendreDemarrage();
    await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
    await ouvrirDossier(s);

    // Shown by its header button, the panel follows the chosen row.
    await s.executer(`document.getElementById('metaBtn').click();`);
    await s.executer(
      `[...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td').textContent.startsWith('prise')).querySelector('td').click();`,
    );
    const vu = await s.attendre(`
      for (let k = 0; k < 400; k++) {
        const c = document.getElementById('mfCorps');
        if (c && c.querySelector('[data-fam="bext"]') && !document.querySelector('section[data-p="meta"]').hidden) {
          const valeurs = [...c.querySelectorAll('[data-fam="bext"] .mf-val')].map((v) => v.textContent);
          const blocs = [...c.querySelectorAll('[data-fam="blocs"] .mf-lab')].map((v) => v.firstChild.textContent);
          const marq = [...c.querySelectorAll('[data-fam="marq"] .mf-marq-nom')].map((v) => v.textContent);
          return { valeurs, blocs, marq };
        }
        await new Promise((f) => setTimeout(f, 50));
      }
      const p = document.querySelector('section[data-p="meta"]');
      return { cache: p?.hidden, dansLaPage: p?.isConnected, corps: document.getElementById('mfCorps')?.textContent.slice(0, 300), choisie: document.querySelector('#rows tr[aria-selected="true"] td')?.textContent };`);
    assert.ok(vu.ok?.valeurs, `the report was not drawn: ${JSON.stringify(vu)}`);
    assert.ok(vu.ok.valeurs.includes('Prise de son du mardi'));
    assert.ok(vu.ok.valeurs.includes('Studio Ulma'));
    assert.deepEqual(vu.ok.blocs, ['fmt', 'bext', 'iXML', 'cue', 'LIST/adtl', 'data']);
    assert.deepEqual(vu.ok.marq, ['Milieu']);

    // The XML: the file's markup is characters in the page, never elements.
    const xml = await s.executer(`
      const f = document.querySelector('#mfCorps [data-fam="xml:iXML"]');
      const pre = f.querySelector('pre.mf-xml');
      const avant = { texte: pre.textContent, elements: [...pre.querySelectorAll('*')].map((e) => e.tagName) };
      f.querySelector('.mf-tete').click();
      const replie = getComputedStyle(f.querySelector('.mf-contenu')).display;
      f.querySelector('.mf-tete').click();
      const deplie = getComputedStyle(f.querySelector('.mf-contenu')).display;
      return { avant, replie, deplie, scripts: document.querySelectorAll('#mfCorps script, #mfCorps img').length, apres: pre.textContent };`);
    assert.match(xml.avant.texte, /<script>alert\(1\)<\/script>/);
    assert.match(xml.avant.texte, /onerror="alert\(2\)"/);
    assert.ok(
      xml.avant.elements.every((t) => t === 'SPAN'),
      JSON.stringify(xml.avant.elements),
    );
    assert.equal(xml.scripts, 0);
    assert.equal(xml.replie, 'none');
    assert.notEqual(xml.deplie, 'none');
    assert.equal(xml.apres, xml.avant.texte);

    // The list filter finds a tag that no file name holds; in names-only mode it does not.
    await s.attendre(`
      for (let k = 0; k < 200; k++) {
        if ([...document.querySelectorAll('#rows tr[data-id]')].every((tr) => tr.querySelector('td.c-duration')?.textContent !== '')) return true;
        await new Promise((f) => setTimeout(f, 50));
      }
      return false;`);
    await s.executer(`const f = document.getElementById('filter'); f.value = 'helene'; f.dispatchEvent(new Event('input'));`);
    const filtres = await s.attendre(`
      for (let k = 0; k < 200; k++) {
        const n = [...document.querySelectorAll('#rows tr[data-id]')].map((tr) => tr.querySelector('td').textContent);
        if (n.length === 1) return n;
        await new Promise((f) => setTimeout(f, 50));
      }
      return null;`);
    assert.equal(filtres.ok?.length, 1, JSON.stringify(filtres));
    assert.match(filtres.ok[0], /^un/);
    await s.executer(`document.getElementById('filtreTags').click();`);
    const seuls = await s.attendre(`
      for (let k = 0; k < 200; k++) {
        if (document.querySelectorAll('#rows tr[data-id]').length === 0) return document.getElementById('filtreTags').getAttribute('aria-pressed');
        await new Promise((f) => setTimeout(f, 50));
      }
      return null;`);
    assert.equal(seuls.ok, 'false');
    await s.executer(
      `document.getElementById('filtreTags').click(); const f = document.getElementById('filter'); f.value = ''; f.dispatchEvent(new Event('input'));`,
    );
    const tous = await s.attendre(`
      for (let k = 0; k < 200; k++) {
        if (document.querySelectorAll('#rows tr[data-id]').length === 3) return true;
        await new Promise((f) => setTimeout(f, 50));
      }
      return false;`);
    assert.deepEqual(tous, { ok: true });
  } finally {
    await s.fermer();
  }
});

// The page opened in a plain browser (headless Chromium, no back end): the recording
// button keeps what the page plays in memory and downloads it as a float WAV whose frames
// are the seconds recorded; the waveform of a long MP3 is decoded by the page slice by
// slice, each slice's sound in its place.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { Chromium, servirPage } from './chromium.mjs';

test('in a plain browser the recording button keeps what plays in memory and downloads it as a float WAV', async () => {
  const { adresse, fermer } = await servirPage();
  const c = await Chromium.ouvrir();
  try {
    // The picker answers a folder of the page's private storage; a download is kept, not followed.
    await c.avantChaquePage(`window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle('Prises');
      window.__telecharges = [];
      const clic = HTMLAnchorElement.prototype.click;
      HTMLAnchorElement.prototype.click = function () { if (this.download) window.__telecharges.push({ href: this.href, nom: this.download }); else clic.call(this); };
      // The page's policy keeps its own blob URLs from being fetched: the blobs are kept by URL.
      window.__blobs = new Map();
      const creer = URL.createObjectURL;
      URL.createObjectURL = (b) => { const u = creer(b); window.__blobs.set(u, b); return u; };`);
    assert.equal(await c.aller(adresse), true, 'start-up did not finish');
    // A 20 s sine at 44.1 kHz, 16-bit stereo, written by the page into its storage.
    await c.evaluer(`(async () => {
      const freq = 44100, n = 20 * freq, b = new DataView(new ArrayBuffer(44 + 4 * n));
      const ascii = (o, t) => [...t].forEach((ch, i) => b.setUint8(o + i, ch.charCodeAt(0)));
      ascii(0, 'RIFF'); b.setUint32(4, 36 + 4 * n, true); ascii(8, 'WAVE'); ascii(12, 'fmt ');
      b.setUint32(16, 16, true); b.setUint16(20, 1, true); b.setUint16(22, 2, true); b.setUint32(24, freq, true);
      b.setUint32(28, freq * 4, true); b.setUint16(32, 4, true); b.setUint16(34, 16, true); ascii(36, 'data'); b.setUint32(40, 4 * n, true);
      for (let i = 0; i < n; i++) { const v = Math.round(12000 * Math.sin((2 * Math.PI * 440 * i) / freq)); b.setInt16(44 + 4 * i, v, true); b.setInt16(46 + 4 * i, v, true); }
      const d = await (await navigator.storage.getDirectory()).getDirectoryHandle('Prises', { create: true });
      const w = await (await d.getFileHandle('la.wav', { create: true })).createWritable();
      await w.write(b.buffer);
      await w.close();
    })()`);
    const attendre = (js, ms = 20000) =>
      c.evaluer(
        `(async () => { for (const fin = Date.now() + ${ms}; Date.now() < fin; await new Promise((f) => setTimeout(f, 25))) { const v = ${js}; if (v) return v; } return null; })()`,
      );
    await c.evaluer(`document.getElementById('openDir').click()`);
    assert.ok(await attendre(`document.querySelector('#rows tr[data-id] td')`), 'the file is not listed');
    // A real click on the row, so that the element may play.
    const r = await c.evaluer(
      `(() => { const b = document.querySelector('#rows tr[data-id] td').getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; })()`,
    );
    await c.cliquer(r.x, r.y);
    const joue = await attendre(`(() => { const a = window.__ulmaLecteur.audio; return !a.paused && a.currentTime > 0.2; })()`);
    assert.ok(
      joue,
      `the page does not play the file: ${await c.evaluer(`JSON.stringify({ stat: document.getElementById('stat').textContent, paused: window.__ulmaLecteur.audio.paused, t: window.__ulmaLecteur.audio.currentTime })`)}`,
    );
    await c.evaluer(`document.getElementById('recBtn').click()`);
    assert.equal(await c.evaluer(`document.getElementById('recBtn').classList.contains('rec-on')`), true, 'the recording did not start');
    // About two seconds recorded, then stopped with the button.
    await new Promise((f) => setTimeout(f, 2000));
    await c.evaluer(`document.getElementById('recBtn').click()`);
    const telecharge = await attendre(`window.__telecharges.length === 1 && window.__telecharges[0]`);
    assert.ok(telecharge, 'nothing was downloaded');
    assert.match(telecharge.nom, /^.+ \d{4}-\d\d-\d\d \d\dh\d\dm\d\ds\.wav$/);
    const o = Buffer.from(await c.evaluer(`window.__blobs.get(${JSON.stringify(telecharge.href)}).arrayBuffer().then((b) => [...new Uint8Array(b)])`));
    // The 58-byte float header: RIFF size, fmt of 18 bytes (tag 3, two channels), fact, data.
    assert.equal(o.toString('latin1', 0, 4), 'RIFF');
    assert.equal(o.readUInt32LE(4), o.length - 8);
    assert.equal(o.toString('latin1', 8, 16), 'WAVEfmt ');
    assert.equal(o.readUInt32LE(16), 18);
    assert.equal(o.readUInt16LE(20), 3);
    assert.equal(o.readUInt16LE(22), 2);
    const freq = o.readUInt32LE(24);
    assert.equal(o.readUInt32LE(28), freq * 8);
    assert.equal(o.readUInt16LE(32), 8);
    assert.equal(o.readUInt16LE(34), 32);
    assert.equal(o.toString('latin1', 38, 42), 'fact');
    assert.equal(o.readUInt32LE(42), 4);
    assert.equal(o.toString('latin1', 50, 54), 'data');
    const images = o.readUInt32LE(54) / 8;
    assert.equal(o.readUInt32LE(46), images);
    assert.equal(o.length, 58 + 8 * images);
    assert.ok(images >= 1.0 * freq && images <= 4 * freq, `${images} frames at ${freq} Hz for about 2 s recorded`);
    // What played is in it: the sine's level, in both channels.
    let crete = 0;
    for (let i = 0; i < images * 2; i++) crete = Math.max(crete, Math.abs(o.readFloatLE(58 + 4 * i)));
    assert.ok(crete > 0.2 && crete <= 1, `peak ${crete}`);
    assert.match(await c.evaluer(`document.getElementById('stat').textContent`), new RegExp(telecharge.nom.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    assert.deepEqual(await c.evaluer(`window.__RT0.err`), []);
    assert.deepEqual(c.erreurs, []);
  } finally {
    await c.fermer();
    fermer();
  }
});

test('in a plain browser the waveform of a 24-minute MP3 is decoded slice by slice, each part of the sound in its place', async () => {
  // Silence for the first half, a sine for the second: 24 minutes, mono 22,050 Hz at 48 kb/s (8.6 MB).
  const tmp = mkdtempSync(join(tmpdir(), 'mp3-long-'));
  const mp3 = join(tmp, 'long.mp3');
  execFileSync('ffmpeg', [
    '-nostdin',
    '-v',
    'error',
    '-f',
    'lavfi',
    '-i',
    'anullsrc=r=22050:cl=mono:d=720',
    '-f',
    'lavfi',
    '-i',
    'aevalsrc=0.5*sin(2*PI*440*t):s=22050:d=720',
    '-filter_complex',
    '[0][1]concat=n=2:v=0:a=1',
    '-c:a',
    'libmp3lame',
    '-b:a',
    '48k',
    mp3,
  ]);
  const { adresse, fermer } = await servirPage({ '/long.mp3': { type: 'audio/mpeg', octets: readFileSync(mp3) } });
  const c = await Chromium.ouvrir();
  try {
    await c.avantChaquePage(`window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle('Longs');`);
    assert.equal(await c.aller(adresse), true, 'start-up did not finish');
    await c.evaluer(`(async () => {
      const d = await (await navigator.storage.getDirectory()).getDirectoryHandle('Longs', { create: true });
      const w = await (await d.getFileHandle('long.mp3', { create: true })).createWritable();
      await w.write(await (await fetch('/long.mp3')).arrayBuffer());
      await w.close();
    })()`);
    const attendre = (js, ms = 20000) =>
      c.evaluer(
        `(async () => { for (const fin = Date.now() + ${ms}; Date.now() < fin; await new Promise((f) => setTimeout(f, 50))) { const v = ${js}; if (v) return v; } return null; })()`,
      );
    await c.evaluer(`document.getElementById('openDir').click()`);
    const r = await attendre(
      `(() => { const t = document.querySelector('#rows tr[data-id] td'); if (!t) return null; const b = t.getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2 }; })()`,
    );
    assert.ok(r, 'the file is not listed');
    await c.cliquer(r.x, r.y);
    const e = await attendre(`(() => { const e = window.__ulmaOnde.etat(); return e.pics || (e.msg && !/Analyse|Analys/.test(e.msg) ? e : null); })()`, 120000);
    assert.ok(e?.B, `no peaks: ${JSON.stringify(e)}`);
    assert.equal(e.B, 8192);
    assert.ok(Math.abs(e.duree - 1440) < 1, `duration ${e.duree}`);
    // The first half silent, the second at the sine's level (0.5) from its first sixteenth on.
    assert.deepEqual(
      e.enveloppe.slice(0, 8).map((v) => v < 0.01),
      Array(8).fill(true),
      JSON.stringify(e.enveloppe),
    );
    assert.deepEqual(
      e.enveloppe.slice(8).map((v) => v > 0.4 && v < 0.6),
      Array(8).fill(true),
      JSON.stringify(e.enveloppe),
    );
    assert.deepEqual(await c.evaluer(`window.__RT0.err`), []);
    assert.deepEqual(c.erreurs, []);
  } finally {
    await c.fermer();
    fermer();
    rmSync(tmp, { recursive: true, force: true });
  }
});

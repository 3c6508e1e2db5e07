// Commands through the real bridge of the window: the page's fetch to the private
// scheme, the shell's transport, the dispatcher, and back.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';

import { pageNeuve } from './outils.mjs';
import { lanceur, Session } from './webdriver.mjs';

const execFileP = promisify(execFile);

let s;
before(async () => {
  s = await Session.ouvrir();
});
after(async () => {
  await s?.fermer();
});

/** Calls a command; a JSON answer comes back as its text, so that key order is seen. */
function appelTexte(commande, args) {
  return s.attendre(
    `const r = await window.ulmaCoquille.noyau.invoquer(arguments[0], arguments[1]);
     return JSON.stringify(r);`,
    [commande, args],
  );
}

test("the page has the bridge and the page's own wrapper over it", async () => {
  const r = await s.executer(`return {
    pont: typeof window.ulmaCoquille?.noyau?.invoquer,
    enveloppe: window.__ulma === undefined ? 'absent' : { natif: window.__ulma.NATIVE, appel: typeof window.__ulma.appel } };`);
  assert.equal(r.pont, 'function');
  // The page's wrapper is there and knows it runs inside the program.
  assert.deepEqual(r.enveloppe, { natif: true, appel: 'function' });
});

test('ulma_identite answers the identity, keys in order', async () => {
  assert.deepEqual(await appelTexte('ulma_identite', {}), {
    ok: '{"identifiant":"com.brisvanestudios.ulma","nom":"Ulma","ulma":true}',
  });
});

test('a name that is no command is refused with the name as sent', async () => {
  for (const nom of ['x', 'Moteur_etat', 'moteur_volume ']) {
    assert.deepEqual(await s.invoquer(nom, {}), { erreur: `Command ${nom} not found` }, JSON.stringify(nom));
  }
});

test('moteur_volume reads and checks its argument', async () => {
  const cas = [
    [{}, { erreur: 'invalid args `v` for command `moteur_volume`: command moteur_volume missing required key v' }],
    [{ v: 0.5 }, { ok: null }],
    [{ v: 1e39 }, { erreur: 'Volume invalide.' }],
  ];
  for (const [args, attendu] of cas) {
    assert.deepEqual(await s.invoquer('moteur_volume', args), attendu, JSON.stringify(args));
  }
});

test('a binary reply of 128 KiB arrives whole as an ArrayBuffer', async () => {
  const r = await s.attendre(`
    const n = 131072;
    const b = await window.ulmaCoquille.noyau.invoquer('essai_octets', { n });
    if (!(b instanceof ArrayBuffer)) return { genre: Object.prototype.toString.call(b) };
    const o = new Uint8Array(b);
    let premiereFausse = -1;
    for (let i = 0; i < o.length; i++) {
      if (o[i] !== (i * 7 + 3) % 256) { premiereFausse = i; break; }
    }
    return { genre: 'ArrayBuffer', taille: o.length, premiereFausse };`);
  assert.deepEqual(r, { ok: { genre: 'ArrayBuffer', taille: 131072, premiereFausse: -1 } });
});

/** The status code the command socket answers to an opening handshake, over raw TCP. */
function poignee(port, chemin, origine) {
  return new Promise((resoudre, rejeter) => {
    const c = net.connect(port, '127.0.0.1');
    let recu = '';
    const fin = setTimeout(() => {
      c.destroy();
      rejeter(new Error(`no answer to ${chemin} ${origine}`));
    }, 20000);
    c.on('connect', () => {
      c.write(
        `GET ${chemin} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
          'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n' +
          (origine === null ? '' : `Origin: ${origine}\r\n`) +
          '\r\n',
      );
    });
    c.on('data', (d) => {
      recu += d.toString('latin1');
      const ligne = recu.indexOf('\r\n');
      if (ligne < 0) return;
      clearTimeout(fin);
      c.destroy();
      resoudre(Number(recu.slice(0, ligne).split(' ')[1]));
    });
    c.on('error', (e) => {
      clearTimeout(fin);
      rejeter(e);
    });
  });
}

test("the page's calls go through the command socket, which takes only the page with this run's token", async () => {
  const r = await s.attendre(`
    for (let k = 0; k < 400 && !window.__ulma.voie().socket; k++) await new Promise((f) => setTimeout(f, 50));
    const avant = window.__ulma.voie();
    const identite = await window.__ulma.appel('ulma_identite');
    const b = await window.__ulma.appel('essai_octets', { n: 131072 });
    const o = new Uint8Array(b);
    let premiereFausse = -1;
    for (let i = 0; i < o.length; i++) {
      if (o[i] !== (i * 7 + 3) % 256) { premiereFausse = i; break; }
    }
    let erreur = null;
    try { await window.__ulma.appel('moteur_volume', { v: 1e39 }); } catch (e) { erreur = e; }
    let absente = null;
    try { await window.__ulma.appel('x_inconnue', {}); } catch (e) { absente = e; }
    return { avant, apres: window.__ulma.voie(), identite: identite.nom, genre: Object.prototype.toString.call(b),
             taille: o.length, premiereFausse, erreur, absente, adresse: window.ulmaCoquille.noyau.socket };`);
  assert.ok(r.ok, JSON.stringify(r));
  const { avant, apres, adresse, ...reponses } = r.ok;
  assert.equal(avant.socket, true, 'the socket opened');
  assert.deepEqual(reponses, {
    identite: 'Ulma',
    genre: '[object ArrayBuffer]',
    taille: 131072,
    premiereFausse: -1,
    erreur: 'Volume invalide.',
    absente: 'Command x_inconnue not found',
  });
  // Answered through the socket, each of them (the page may call some of these itself meanwhile).
  const de = (c) => (apres.repondus[c] ?? 0) - (avant.repondus[c] ?? 0);
  assert.equal(de('essai_octets'), 1);
  assert.equal(de('x_inconnue'), 1);
  assert.ok(de('ulma_identite') >= 1 && de('moteur_volume') >= 1, JSON.stringify({ avant, apres }));

  const m = /^ws:\/\/127\.0\.0\.1:(\d+)(\/[0-9a-f]{32})$/.exec(adresse);
  assert.ok(m, adresse);
  const [, port, chemin] = m;
  const autre = chemin.slice(0, -1) + (chemin.endsWith('0') ? '1' : '0');
  const cas = [
    [chemin, 'ulma://localhost', 101],
    [autre, 'ulma://localhost', 403],
    ['/', 'ulma://localhost', 403],
    [chemin, null, 403],
    [chemin, 'http://127.0.0.1', 403],
    [chemin, 'null', 403],
  ];
  for (const [c, origine, attendu] of cas) {
    assert.equal(await poignee(Number(port), c, origine), attendu, `${c === chemin ? 'token' : c} ${origine}`);
  }
});

// Node's client cannot name an abstract unix socket exactly (it pads the name): Python's can.
const POIGNEE_LOCALE = `
import socket, sys
nom, chemin, origine = sys.argv[1:4]
c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
c.settimeout(20)
c.connect(b'\\0' + nom.encode())
c.sendall(('GET %s HTTP/1.1\\r\\nHost: localhost\\r\\nUpgrade: websocket\\r\\nConnection: Upgrade\\r\\n'
           'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\\r\\nSec-WebSocket-Version: 13\\r\\nOrigin: %s\\r\\n\\r\\n'
           % (chemin, origine)).encode())
recu = b''
while b'\\r\\n' not in recu:
    d = c.recv(4096)
    if not d:
        break
    recu += d
print(recu.split(b' ')[1].decode())
`;

/** The status code the command socket's unix socket `nom` answers to an opening handshake. */
async function poigneeLocale(nom, chemin, origine) {
  const { stdout } = await execFileP('python3', ['-c', POIGNEE_LOCALE, nom, chemin, origine]);
  return Number(stdout.trim());
}

/** The program `pid`'s abstract unix sockets ("ulma-pont-…"), by name: the listening one and each connection it took. */
function socketsLocalesBrutes(pid) {
  return readFileSync('/proc/net/unix', 'latin1')
    .split('\n')
    .map((l) => l.trim().split(/\s+/).at(-1))
    .filter((nom) => nom?.startsWith(`@ulma-pont-${pid}-`))
    .map((nom) => nom.slice(1));
}

/** The names of the program `pid`'s abstract unix sockets, each once. */
function socketsLocales(pid) {
  return [...new Set(socketsLocalesBrutes(pid))];
}

test("the page's calls take the web process's own connection, offered to the page's top frame only", async () => {
  const r = await s.attendre(`
    for (let k = 0; k < 400 && !window.__ulma.voie().locale; k++) await new Promise((f) => setTimeout(f, 50));
    const avant = window.__ulma.voie();
    const identite = await window.__ulma.appel('ulma_identite');
    const tailles = [];
    let premiereFausse = -1;
    // Within one read, across the extension's buffer, and far larger than it.
    for (const n of [0, 1, 200000, 262144, 262150, 3 << 20]) {
      const b = await window.__ulma.appel('essai_octets', { n });
      tailles.push(Object.prototype.toString.call(b) + ' ' + b.byteLength);
      const o = new Uint8Array(b);
      for (let i = 0; i < o.length && premiereFausse < 0; i++) if (o[i] !== (i * 7 + 3) % 256) premiereFausse = i;
    }
    let erreur = null;
    try { await window.__ulma.appel('moteur_volume', { v: 1e39 }); } catch (e) { erreur = e; }
    const cadre = document.createElement('iframe');
    cadre.srcdoc = '<p>x</p>';
    document.body.append(cadre);
    await new Promise((f) => { cadre.onload = f; });
    const dansLeCadre = typeof cadre.contentWindow.__ulmaVoieLocale;
    cadre.remove();
    return { avant, apres: window.__ulma.voie(), identite: identite.nom, tailles, premiereFausse, erreur,
             dansLeCadre, global: typeof window.__ulmaVoieLocale, offerte: typeof window.ulmaCoquille.noyau.locale };`);
  assert.ok(r.ok, JSON.stringify(r));
  const { avant, apres, ...reponses } = r.ok;
  assert.equal(avant.locale, true, "the web process's connection opened");
  assert.deepEqual(reponses, {
    identite: 'Ulma',
    tailles: [0, 1, 200000, 262144, 262150, 3 << 20].map((n) => `[object ArrayBuffer] ${n}`),
    premiereFausse: -1,
    erreur: 'Volume invalide.',
    // A frame of the page's own origin has none: only the top frame is offered it, and
    // the bridge took it out of the page's global scope.
    dansLeCadre: 'undefined',
    global: 'undefined',
    offerte: 'function',
  });
  const de = (c) => (apres.repondusLocale[c] ?? 0) - (avant.repondusLocale[c] ?? 0);
  assert.equal(de('essai_octets'), 6, JSON.stringify({ avant, apres }));
  assert.ok(de('ulma_identite') >= 1 && de('moteur_volume') >= 1, JSON.stringify({ avant, apres }));

  // Its unix socket takes the handshake of this run's token only, from the page's origin.
  const noms = socketsLocales(s.pid);
  assert.equal(noms.length, 1, JSON.stringify(noms));
  assert.doesNotMatch(noms[0], /[0-9a-f]{32}/, "the socket's name, which every user can list, holds no token");
  const adresse = await s.executer('return window.ulmaCoquille.noyau.socket;');
  const chemin = /\/[0-9a-f]{32}$/.exec(adresse)[0];
  const autre = chemin.slice(0, -1) + (chemin.endsWith('0') ? '1' : '0');
  for (const [c, origine, attendu] of [
    [chemin, 'ulma://localhost', 101],
    [autre, 'ulma://localhost', 403],
    [chemin, 'http://127.0.0.1', 403],
  ]) {
    assert.equal(await poigneeLocale(noms[0], c, origine), attendu, `${c === chemin ? 'token' : c} ${origine}`);
  }

  // A new document opens its own connection, and the old document's one ends with it.
  await pageNeuve(s);
  const apresRechargement = await s.attendre(`
    for (let k = 0; k < 400 && !window.__ulma.voie().locale; k++) await new Promise((f) => setTimeout(f, 50));
    const b = await window.__ulma.appel('essai_octets', { n: 300 });
    return { taille: b.byteLength, locale: window.__ulma.voie().repondusLocale.essai_octets };`);
  assert.deepEqual(apresRechargement, { ok: { taille: 300, locale: 1 } });
  let brutes;
  for (const fin = Date.now() + 20000; (brutes = socketsLocalesBrutes(s.pid)).length !== 2 && Date.now() < fin;) {
    await new Promise((f) => setTimeout(f, 100));
  }
  assert.equal(brutes.length, 2, "the listening socket and the new document's connection");
});

test('calls sent at once on the socket, of every run mode, each get their own answer', async () => {
  // Immediate bodies run on the window's thread, the others on workers: their answers
  // meet on the socket's thread, some in one flush, and must not be crossed.
  const r = await s.attendre(`
    for (let k = 0; k < 400 && !window.__ulma.voie().locale; k++) await new Promise((f) => setTimeout(f, 50));
    const appel = window.__ulma.appel;
    const appels = [];
    for (let i = 0; i < 120; i++) {
      const genre = i % 4;
      const p = genre === 0 ? appel('ulma_identite').then((v) => v.nom)
        : genre === 1 ? appel('essai_octets', { n: i }).then((b) => b.byteLength + ':' + new Uint8Array(b)[i - 1])
        : genre === 2 ? appel('moteur_volume', { v: 1e39 }).then(() => 'pris', (e) => e)
        : appel('x_inconnue').then(() => 'pris', (e) => e);
      appels.push(p);
    }
    const faux = [];
    const attendu = (i) => [
      'Ulma', i + ':' + (((i - 1) * 7 + 3) % 256), 'Volume invalide.', 'Command x_inconnue not found'][i % 4];
    (await Promise.all(appels)).forEach((v, i) => { if (v !== attendu(i)) faux.push([i, v]); });
    return { locale: window.__ulma.voie().locale, faux };`);
  assert.deepEqual(r, { ok: { locale: true, faux: [] } });
});

/** A raw WebSocket client over TCP, enough to send the frames the page's end never sends. */
async function clientBrut(port, chemin) {
  const c = net.connect(port, '127.0.0.1');
  await new Promise((f, r) => {
    c.once('connect', f);
    c.once('error', r);
  });
  let recu = Buffer.alloc(0);
  let fini = false;
  let reveil = null;
  c.on('data', (d) => {
    recu = Buffer.concat([recu, d]);
    reveil?.();
  });
  c.on('close', () => {
    fini = true;
    reveil?.();
  });
  const attendre = async (pret) => {
    const limite = Date.now() + 20000;
    for (;;) {
      const v = pret();
      if (v !== undefined) return v;
      if (fini) return null;
      if (Date.now() > limite) throw new Error('no answer on the raw socket');
      await new Promise((f) => {
        reveil = f;
        setTimeout(f, 200);
      });
    }
  };
  c.write(
    `GET ${chemin} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: ulma://localhost\r\n\r\n',
  );
  const tete = await attendre(() => {
    const i = recu.indexOf('\r\n\r\n');
    if (i < 0) return undefined;
    const t = recu.subarray(0, i).toString('latin1');
    recu = recu.subarray(i + 4);
    return t;
  });
  return {
    tete,
    fermer: () => c.destroy(),
    /** Sends one masked frame: `premier` is its first byte (FIN and code). */
    envoyer(premier, charge) {
      const p = Buffer.from(charge);
      const masque = Buffer.from([0x37, 0xfa, 0x21, 0x3d]);
      const longueur = p.length < 126 ? Buffer.from([0x80 | p.length]) : Buffer.from([0x80 | 126, p.length >> 8, p.length & 255]);
      c.write(Buffer.concat([Buffer.from([premier]), longueur, masque, p.map((b, i) => b ^ masque[i & 3])]));
    },
    /** The next frame from the server, or null once the connection ended. */
    trame: () =>
      attendre(() => {
        if (recu.length < 2) return undefined;
        let longueur = recu[1] & 127;
        let tete = 2;
        if (longueur === 126) {
          if (recu.length < 4) return undefined;
          longueur = recu.readUInt16BE(2);
          tete = 4;
        } else if (longueur === 127) {
          if (recu.length < 10) return undefined;
          longueur = Number(recu.readBigUInt64BE(2));
          tete = 10;
        }
        if (recu.length < tete + longueur) return undefined;
        const t = { premier: recu[0], charge: Buffer.from(recu.subarray(tete, tete + longueur)) };
        recu = recu.subarray(tete + longueur);
        return t;
      }),
  };
}

test('the command socket answers pings and fragmented requests, and ends a connection that sends bytes', async () => {
  const r = await s.attendre(`
    for (let k = 0; k < 400 && !window.__ulma.voie().socket; k++) await new Promise((f) => setTimeout(f, 50));
    return window.ulmaCoquille.noyau.socket;`);
  const [, port, chemin] = /^ws:\/\/127\.0\.0\.1:(\d+)(\/[0-9a-f]{32})$/.exec(r.ok);
  const c = await clientBrut(Number(port), chemin);
  try {
    assert.match(c.tete, /^HTTP\/1\.1 101 /);
    // The protocol's example key and its answer.
    assert.match(c.tete, /\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK\+xOo=(\r\n|$)/i);
    assert.doesNotMatch(c.tete, /Sec-WebSocket-Extensions/i);

    c.envoyer(0x89, 'p');
    assert.deepEqual(await c.trame(), { premier: 0x8a, charge: Buffer.from('p') });

    // One request in three fragments, a ping between two of them.
    c.envoyer(0x01, '7 ulma_');
    c.envoyer(0x89, 'q');
    c.envoyer(0x00, 'identite\n');
    c.envoyer(0x80, '{}');
    assert.deepEqual(await c.trame(), { premier: 0x8a, charge: Buffer.from('q') });
    const identite = await c.trame();
    assert.equal(identite.premier, 0x81);
    assert.match(identite.charge.toString(), /^7 j\n\{"identifiant":/);

    // A request longer than 125 bytes (a 16-bit length), answered with bytes.
    c.envoyer(0x81, `8 essai_octets\n{"n":300,"bourre":"${'x'.repeat(200)}"}`);
    assert.deepEqual(await c.trame(), { premier: 0x81, charge: Buffer.from('8 b') });
    const octets = await c.trame();
    assert.equal(octets.premier, 0x82);
    assert.equal(octets.charge.length, 300);
    assert.equal(octets.charge[299], (299 * 7 + 3) % 256);

    // The page never sends bytes: the connection is closed with a policy violation.
    c.envoyer(0x82, 'abc');
    const fermeture = await c.trame();
    assert.equal(fermeture?.premier, 0x88);
    assert.equal(fermeture.charge.readUInt16BE(0), 1008);
    assert.equal(await c.trame(), null, 'the connection ends');
  } finally {
    c.fermer();
  }
});

// Last: it ends the file's shared run.
test("without the web process's extension the page's calls take the WebSocket", async () => {
  // One program runs under the driver at a time: the shared one ends first.
  await s.fermer();
  s = undefined;
  const vide = mkdtempSync(join(process.env.ULMA_ENV_ESSAI, 'sans-extension-'));
  const { chemin } = lanceur('sans-extension', { env: { ULMA_EXTENSIONS_WEB: vide } });
  const t = await Session.ouvrir({ binaire: chemin });
  try {
    const r = await t.attendre(`
      for (let k = 0; k < 400 && !window.__ulma.voie().socket; k++) await new Promise((f) => setTimeout(f, 50));
      const b = await window.__ulma.appel('essai_octets', { n: 131072 });
      const identite = (await window.__ulma.appel('ulma_identite')).nom;
      return { voie: window.__ulma.voie(), taille: b.byteLength, identite, offerte: window.ulmaCoquille.noyau.locale };`);
    assert.ok(r.ok, JSON.stringify(r));
    const { voie, ...reste } = r.ok;
    assert.deepEqual(reste, { taille: 131072, identite: 'Ulma', offerte: null });
    assert.equal(voie.locale, false);
    assert.equal(voie.websocket, true);
    assert.ok(voie.repondusWebsocket.essai_octets >= 1 && voie.repondusWebsocket.ulma_identite >= 1, JSON.stringify(voie));
  } finally {
    await t.fermer();
  }
});

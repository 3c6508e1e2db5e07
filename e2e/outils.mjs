// Helpers of the end-to-end tests that look at the machine rather than at the page.

import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { lanceur, Session, variable } from './webdriver.mjs';
import { lancer } from './processus.mjs';

const execFileP = promisify(execFile);

/**
 * The top-level windows of the X server ($DISPLAY): id, name (WM_NAME), size and
 * whether it is mapped.
 */
export async function fenetresX() {
  const { stdout } = await execFileP('xwininfo', ['-root', '-children']);
  const fenetres = [];
  // `     0x1000003 "Ulma": ("ulma" "Ulma")  1200x800+360+140  +360+140`
  for (const ligne of stdout.split('\n')) {
    const m = /^\s+(0x[0-9a-f]+) (?:"((?:[^"\\]|\\.)*)"|\(has no name\)):.*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+/.exec(ligne);
    if (!m) continue;
    fenetres.push({ id: m[1], nom: m[2] ?? null, largeur: Number(m[3]), hauteur: Number(m[4]) });
  }
  for (const f of fenetres) {
    // A tooltip or a drag's icon may go between the listing and this look.
    const { stdout: info } = await execFileP('xwininfo', ['-id', f.id]).catch(() => ({ stdout: '' }));
    f.visible = /Map State: IsViewable/.test(info);
  }
  return fenetres;
}

/**
 * Waits in the page of session `s` until `condition` (a JS expression over `e`) holds,
 * `e` being the value of `etat()`, a function that `script` (page code) defines; fails
 * the test with the last state when it does not within `ms`; returns that state.
 */
export async function attendreEtat(s, script, condition, ms = 20000) {
  const r = await s.attendre(
    `${script}
    const fin = Date.now() + arguments[0];
    let e = etat();
    while (!(${condition}) && Date.now() < fin) { await new Promise((f) => setTimeout(f, 25)); e = etat(); }
    return { tient: !!(${condition}), e };`,
    [ms],
    ms + 5000,
  );
  if (!r.ok) throw new Error(JSON.stringify(r));
  if (!r.ok.tient) throw new Error(`${condition}: ${JSON.stringify(r.ok.e)}`);
  return r.ok.e;
}

/** The mapped top-level X windows whose _NET_WM_PID is `pid`. */
export async function fenetresDuProcessus(pid) {
  const ids = [];
  for (const f of (await fenetresX()).filter((x) => x.visible)) {
    const { stdout } = await execFileP('xprop', ['-id', f.id, '_NET_WM_PID']).catch(() => ({ stdout: '' }));
    if (new RegExp(`= ${pid}$`, 'm').test(stdout)) ids.push(f.id);
  }
  return ids;
}

/** The program's main window: the largest of its visible windows (a tooltip or a drag icon may show beside it). */
export async function fenetrePrincipale(pid) {
  let meilleure = null;
  let aire = -1;
  for (const id of await fenetresDuProcessus(pid)) {
    // A tooltip may go between the listing and this look.
    const { stdout } = await execFileP('xwininfo', ['-id', id]).catch(() => ({ stdout: '' }));
    const l = Number(/Width: (\d+)/.exec(stdout)?.[1] ?? 0);
    const h = Number(/Height: (\d+)/.exec(stdout)?.[1] ?? 0);
    if (l * h > aire) [meilleure, aire] = [id, l * h];
  }
  return meilleure;
}

// What a window manager sends when the user clicks the close button: the client message
// WM_PROTOCOLS / WM_DELETE_WINDOW (there is no window manager under Xvfb).
const SUPPRIMER_FENETRE = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class Message(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]
class Evenement(ctypes.Union):
    _fields_ = [('xclient', Message), ('pad', ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Evenement)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit('no display')
e = Evenement()
e.xclient.type = 33  # ClientMessage
e.xclient.window = int(sys.argv[1], 16)
e.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
e.xclient.format = 32
e.xclient.l[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
x.XSendEvent(d, e.xclient.window, 0, 0, ctypes.byref(e))
x.XFlush(d)
x.XCloseDisplay(d)
`;

/** Asks the X window `id` to close, as a window manager does for its close button. */
export async function demanderFermetureX(id) {
  await execFileP('python3', ['-c', SUPPRIMER_FENETRE, id]);
}

/**
 * Opens `dossier` in the tree of session `s` (unfolding its parent `parent` when the
 * folder's row is not shown) and waits until the list shows `n` rows (without `n`: until it
 * is the shown folder with rows in the list); fails otherwise.
 */
export async function ouvrirDossier(s, dossier, parent, n) {
  const r = await s.attendre(
    `const noeud = (t) => [...document.querySelectorAll('#tree .noeud')].find((b) => b.title === t);
    for (let k = 0; k < 400; k++) {
      const b = noeud(arguments[0]);
      if (!b) noeud(arguments[1])?.querySelector('.pli:not(.ouvert)')?.click();
      else if (b.getAttribute('aria-current') !== 'true') b.click();
      const lignes = document.querySelectorAll('#rows tr[data-id]').length;
      if (b && (arguments[2] === null ? b.getAttribute('aria-current') === 'true' && lignes > 0 : lignes === arguments[2])) return true;
      await new Promise((f) => setTimeout(f, 50));
    }
    return false;`,
    [dossier, parent, n ?? null],
  );
  if (r.ok !== true) throw new Error(`the folder ${dossier} did not open with ${n} rows: ${JSON.stringify(r)}`);
}

/** Makes `dossier` afresh with one stereo 16-bit sine of 440 Hz per [name, seconds] of `fichiers`. */
export function dossierDeSinus(dossier, fichiers, { freq = 44100, vol = 0.3 } = {}) {
  rmSync(dossier, { recursive: true, force: true });
  mkdirSync(dossier, { recursive: true });
  for (const [nom, secondes] of fichiers) {
    execFileSync('sox', ['-n', '-r', String(freq), '-c', '2', '-b', '16', join(dossier, nom), 'synth', String(secondes), 'sine', '440', 'vol', String(vol)]);
  }
}

/** Presses the keys together in session `s` (WebDriver key values), then releases them in reverse. */
export function accord(s, ...valeurs) {
  const actions = [...valeurs.map((value) => ({ type: 'keyDown', value })), ...[...valeurs].reverse().map((value) => ({ type: 'keyUp', value }))];
  return s.commande('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions }] });
}

/**
 * Empties the page's storage in session `s` and loads the page again, then waits for its
 * start-up: the page starts as on a new profile (its settings, layout and sizes are all
 * in that storage) without a new run of the program. The back end's own state (its data
 * folder, the window) stays as it was.
 */
export async function pageNeuve(s) {
  // Input of the test before (a run of keys that timed out here) may still be under way in
  // the driver: the next test's own input would be refused meanwhile.
  for (const fin = Date.now() + 120000; ;) {
    try {
      await s.commande('DELETE', '/actions');
      break;
    } catch (e) {
      if (!/still underway/.test(e.message) || Date.now() > fin) break;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
  await s.recharger('localStorage.clear();');
  await s.attendreDemarrage();
}

/**
 * For the tests of a `describe` that share one run of the program: runs a test's body on
 * the session `session()` gives, on a page made new (`pageNeuve`) for every test but the first.
 */
export function parPageNeuve(session) {
  let premiere = true;
  return async (corps) => {
    if (!premiere) await pageNeuve(session());
    premiere = false;
    return corps(session());
  };
}

/**
 * Plays the first row of the list with a click, as a user does, and waits until it sounds
 * with its waveform drawn and the head past 0.5 s: true, else the waveform's last state.
 */
export async function jouerPremiereLigne(s) {
  await s.executer(`document.querySelector('#rows tr[data-id] td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));`);
  const r = await s.attendre(
    `
    const fin = Date.now() + 50000;
    const etat = () => window.__ulmaOnde?.etat() ?? {};
    while (Date.now() < fin) {
      const e = etat();
      if (e.pics && !e.pause && e.tete > 0.5) return true;
      await new Promise((f) => setTimeout(f, 100));
    }
    return etat();`,
    [],
    55000,
  );
  return r.ok === true ? true : (r.ok ?? r);
}

/**
 * A session whose page has started, with its texts in French (the reference texts the
 * tests compare).
 */
export async function sessionEnFrancais() {
  const s = await Session.ouvrir({});
  await s.attendreDemarrage();
  await s.executer(`const l = document.getElementById('langSel'); l.value = 'fr'; l.dispatchEvent(new Event('change'));`);
  return s;
}

/**
 * A session whose page has started showing `dossier` of ~/Music, made afresh with the sines
 * of `fichiers` (see dossierDeSinus).
 */
export async function sessionSurDossier(dossier, fichiers, options) {
  dossierDeSinus(dossier, fichiers, options);
  const s = await Session.ouvrir({});
  await s.attendreDemarrage();
  await ouvrirDossier(s, dossier, join(variable('HOME'), 'Music'), fichiers.length);
  return s;
}

/**
 * A session for checks that drive the engine alone, on a profile of its own with an empty
 * music folder: a resume record or a last folder left by earlier tests would have the page
 * load a track of its own meanwhile.
 */
export async function sessionMoteurSeul() {
  const s = await sessionProfilPropre('moteur-seul');
  await s.attendreDemarrage();
  return s;
}

/** Ends a session of sessionMoteurSeul (its engine stopped first), then removes `dossier`. */
export async function finirMoteurSeul(s, dossier) {
  if (s) {
    await s.invoquer('moteur_arreter', {}).catch(() => {});
    await s.fermer();
  }
  if (dossier) rmSync(dossier, { recursive: true, force: true });
}

/**
 * A session on a profile of its own (home, settings, data and the page's storage), for
 * tests that change settings or need none left by other tests. `nom` names its folder;
 * `avant(maison)` fills the new home before the program starts.
 */
export async function sessionProfilPropre(nom, { avant, ...options } = {}) {
  const maison = mkdtempSync(join(variable('ULMA_ENV_ESSAI'), `${nom}-`));
  avant?.(maison);
  const env = { HOME: maison };
  for (const [k, d] of [
    ['XDG_CONFIG_HOME', '.config'],
    ['XDG_DATA_HOME', '.local/share'],
    ['XDG_CACHE_HOME', '.cache'],
  ]) {
    env[k] = join(maison, d);
    mkdirSync(env[k], { recursive: true });
  }
  return Session.ouvrir({ ...options, binaire: lanceur(nom, { env }).chemin });
}

/** Runs `corps` in the page of session `s` until it returns something other than undefined, within `ms`; fails the test otherwise. */
export async function jusquaPage(s, corps, args = [], ms = 15000) {
  const r = await s.attendre(
    `const fin = Date.now() + arguments[arguments.length - 1];
     const test = async () => { ${corps} };
     let v;
     while ((v = await test()) === undefined && Date.now() < fin) await new Promise((f) => setTimeout(f, 25));
     return v === undefined ? { delai: true } : { v };`,
    [...args, ms],
    ms + 10000,
  );
  assert.ok(r.ok && !r.ok.delai, `${corps}: ${JSON.stringify(r)}`);
  return r.ok.v;
}

/** A click on the first cell of the file list's row named `nom`, in session `s`. */
export async function cliquerLigne(s, nom) {
  // The list may be redrawn under a loaded machine (tags arriving): the row is sought again until it is there.
  const r = await s.attendre(
    `for (let k = 0; k < 400; k++) {
       const tr = [...document.querySelectorAll('#rows tr[data-id]')].find((tr) => tr.querySelector('td')?.textContent === arguments[0]);
       if (tr) {
         tr.querySelector('td').dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 1 }));
         return true;
       }
       await new Promise((f) => setTimeout(f, 25));
     }
     return 'no row ' + arguments[0];`,
    [nom],
  );
  assert.equal(r.ok, true, JSON.stringify(r));
}

/**
 * Records what the test's null sink plays (its monitor, 48 kHz stereo floats) while
 * `pendant` runs and `ms` after it; the RMS of each window of `fenetreMs`, from the
 * `depuis`-th window on. The recorder is ended by its id, also when `pendant` fails.
 */
export async function rmsDuPuits(ms, { pendant = async () => {}, fenetreMs = 50, latenceMs = 50, depuis = 0 } = {}) {
  const p = lancer('parec', [
    '-d',
    `${variable('ULMA_PULSE_SINK')}.monitor`,
    '--raw',
    '--format=float32le',
    '--channels=2',
    '--rate=48000',
    `--latency-msec=${latenceMs}`,
  ]);
  const morceaux = [];
  p.stdout.on('data', (b) => morceaux.push(b));
  const fini = new Promise((f) => p.once('exit', f));
  try {
    await pendant();
    await new Promise((f) => setTimeout(f, ms));
  } finally {
    p.kill('SIGTERM');
    await fini;
  }
  const b = Buffer.concat(morceaux);
  const n = Math.floor(b.length / 4);
  const fenetre = 96 * fenetreMs;
  const rms = [];
  for (let i = depuis * fenetre; i + fenetre <= n; i += fenetre) {
    let e = 0;
    for (let j = i; j < i + fenetre; j++) e += b.readFloatLE(j * 4) ** 2;
    rms.push(Math.sqrt(e / fenetre));
  }
  return rms;
}

/**
 * Chooses view `id` through the chooser's menu of tiles, which closes behind the click.
 * With `vignette`, the tile must carry its painted thumbnail (waited for up to 2 s).
 */
export async function choisirVue(s, id, { vignette = false } = {}) {
  const r = await s.attendre(
    `document.getElementById('vizBox').click();
     for (let k = 0; k < 100 && !document.querySelector('#vizMenu .viz-tuile[data-id="' + arguments[0] + '"]'); k++) await new Promise((f) => setTimeout(f, 20));
     const t = document.querySelector('#vizMenu .viz-tuile[data-id="' + arguments[0] + '"]');
     if (!t) return 'no tile';
     const peinte = () => t.querySelector('img')?.src.startsWith('data:image/png');
     if (arguments[1]) {
       for (let k = 0; k < 100 && !peinte(); k++) await new Promise((f) => setTimeout(f, 20));
       if (!peinte()) return 'no thumbnail';
     }
     t.click();
     return document.getElementById('vizMenu').hidden ? window.__ulmaViz.etat().viz : 'menu still open';`,
    [id, vignette],
  );
  assert.equal(r.ok, id, JSON.stringify(r));
}

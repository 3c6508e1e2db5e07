// A small W3C WebDriver client for WebKitWebDriver, enough to drive the program's own
// window: one session = one run of the program started with --automation.
//
// The environment comes from scripts/environnement-test: ULMA_WEBDRIVER (the driver's
// address) and ULMA_BINAIRE (the program).

import { spawn } from 'node:child_process';
import { chmodSync, rmSync, writeFileSync } from 'node:fs';
import { readdir, readFile, readlink, realpath } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { attendreFin, enregistrer, vivant } from './processus.mjs';

export const ADRESSE_PAGE = 'ulma://localhost/Ulma.html';

/** The session's script timeout: an asynchronous script longer than this fails. */
const DELAI_SCRIPT_MS = 60000;

/** Reads a variable the test environment must give. */
export function variable(nom) {
  const v = process.env[nom];
  if (!v) throw new Error(`${nom} is not set: run the tests under scripts/environnement-test`);
  return v;
}

/** The variables of a test's home, passed on to the programs it starts. */
const MAISON = ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME'];

/**
 * A launcher for the driver: a script in the environment's folder that runs the program
 * in `dossier` with `env` added and writes its exit code to `code` (the driver, its
 * parent otherwise, keeps it to itself). The driver ends only the launcher: the program
 * behind it ends on its own, or is ended by the session's `fermer`.
 */
export function lanceur(nom, { dossier, env = {} } = {}) {
  const essai = variable('ULMA_ENV_ESSAI');
  const chemin = join(essai, nom);
  const code = join(essai, `${nom}.code`);
  rmSync(code, { force: true });
  // The test's own home and data folders, which a group of window tests gives each file
  // (the driver starts programs in its own environment, made once for the group).
  const maison = Object.fromEntries(MAISON.filter((k) => process.env[k] !== undefined).map((k) => [k, process.env[k]]));
  const exports = Object.entries({ ...maison, ...env })
    .map(([k, v]) => `export ${k}='${v}'\n`)
    .join('');
  // The exit code is written beside its name, then renamed: a reader never sees it half written.
  const binaire = variable('ULMA_BINAIRE');
  writeFileSync(chemin, `#!/bin/sh\n${exports}cd '${dossier ?? essai}' || exit 99\n'${binaire}' "$@"\necho $? > '${code}.tmp' && mv '${code}.tmp' '${code}'\n`);
  chmodSync(chemin, 0o755);
  return { chemin, code };
}

/** An error answered by the driver: `erreur` is the W3C error code. */
export class ErreurWebDriver extends Error {
  constructor(statut, erreur, message) {
    super(`WebDriver ${statut} ${erreur}: ${message}`);
    this.statut = statut;
    this.erreur = erreur;
  }
}

async function requete(base, methode, chemin, corps, delaiMs) {
  const r = await fetch(base + chemin, {
    method: methode,
    headers: corps === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
    body: corps === undefined ? undefined : JSON.stringify(corps),
    signal: AbortSignal.timeout(delaiMs),
  });
  const texte = await r.text();
  let json;
  try {
    json = JSON.parse(texte);
  } catch {
    throw new ErreurWebDriver(r.status, 'invalid response', texte.slice(0, 500));
  }
  const v = json?.value;
  if (!r.ok || (v && typeof v === 'object' && typeof v.error === 'string')) {
    throw new ErreurWebDriver(r.status, v?.error ?? 'unknown error', v?.message ?? texte.slice(0, 500));
  }
  return v;
}

/**
 * Takes the environment's session lock: one program runs at a time (the product's build
 * is single-instance on the session bus, and the test files run in parallel). The lock
 * is held by a `flock` child until `liberer()` or the end of this process (its stdin
 * closes and it exits).
 */
async function prendreVerrou() {
  const dossier = process.env.ULMA_ENV_ESSAI || tmpdir();
  const fichier = join(dossier, 'ulma-session.verrou');
  const enfant = spawn('flock', [fichier, 'sh', '-c', 'echo pris; exec cat >/dev/null'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  await new Promise((resolu, rejete) => {
    enfant.once('error', rejete);
    enfant.once('exit', (code) => rejete(new Error(`flock ended (${code}) before taking ${fichier}`)));
    enfant.stdout.once('data', () => resolu());
  });
  enfant.removeAllListeners('exit');
  enfant.unref();
  enfant.stdout.unref?.();
  enfant.stdin.unref?.();
  return () => {
    enfant.stdin.end();
  };
}

/**
 * The pids of the running programs `binaire` started with --automation in this test
 * environment (those whose environment carries its token, when there is one).
 */
export async function pidsProgramme(binaire = variable('ULMA_BINAIRE')) {
  const jeton = process.env.ULMA_ENV_JETON ? `ULMA_ENV_JETON=${process.env.ULMA_ENV_JETON}` : undefined;
  const reel = await realpath(binaire).catch(() => binaire);
  const pids = [];
  for (const nom of await readdir('/proc')) {
    if (!/^[0-9]+$/.test(nom)) continue;
    try {
      if ((await readlink(`/proc/${nom}/exe`)) !== reel) continue;
      const args = (await readFile(`/proc/${nom}/cmdline`, 'latin1')).split('\0');
      if (!args.includes('--automation')) continue;
      if (jeton && !(await readFile(`/proc/${nom}/environ`, 'latin1')).split('\0').includes(jeton)) continue;
      pids.push(Number(nom));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

/** The processes whose parent is `pid` (the web view's network and web processes). */
async function enfants(pid) {
  const liste = [];
  for (const nom of await readdir('/proc')) {
    if (!/^[0-9]+$/.test(nom)) continue;
    try {
      // "pid (comm) state ppid …": comm may hold spaces and parentheses.
      const stat = await readFile(`/proc/${nom}/stat`, 'latin1');
      const apres = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(apres[1]) === pid) liste.push(Number(nom));
    } catch {
      // gone
    }
  }
  return liste;
}

function tuer(pid) {
  try {
    process.kill(pid, 'SIGKILL');
  } catch {
    // gone meanwhile
  }
}

export class Session {
  constructor(base, id, pids, liberer, duFichier = false) {
    this.base = base;
    this.id = id;
    this.liberer = liberer;
    /** The program's processes this session started (to end them if the driver did not). */
    this.pids = pids;
    /** The program's process, when there is exactly one. */
    this.pid = pids.length === 1 ? pids[0] : undefined;
    /** The web view's helper processes, read before the session ends. */
    this.aides = [];
    this.oublier = enregistrer({ finir: () => this.fermer(), pids: () => [...this.pids, ...this.aides], fichier: duFichier });
  }

  /**
   * Starts the program under the driver and waits for the page's bridge. `binaire` is
   * the program or a launcher that starts it; `args` are its arguments after --automation.
   * The session is ended with the test that opened it, if the test does not end it; with
   * `duFichier`, with the file (the next tests of the file may use it).
   * With `page: false` it does not wait for the page (the window may still be loading).
   */
  static async ouvrir({ binaire = variable('ULMA_BINAIRE'), args = [], delaiMs = 60000, page = true, duFichier = false } = {}) {
    const base = variable('ULMA_WEBDRIVER');
    // A file given a home of its own starts the program through a launcher that sets it.
    if (process.env.ULMA_MAISON_PROPRE === '1' && binaire === variable('ULMA_BINAIRE')) binaire = lanceur('ulma-maison', { dossier: process.cwd() }).chemin;
    const liberer = await prendreVerrou();
    let v;
    let avant;
    try {
      avant = new Set(await pidsProgramme());
      v = await requete(
        base,
        'POST',
        '/session',
        {
          capabilities: {
            alwaysMatch: {
              'webkitgtk:browserOptions': { binary: binaire, args: ['--automation', ...args] },
            },
          },
        },
        delaiMs,
      );
    } catch (e) {
      // A program that started but never reached the driver.
      for (const p of await pidsProgramme()) if (!avant?.has(p)) tuer(p);
      liberer();
      throw e;
    }
    // The program itself, also when a launcher started it (the driver ends only its own
    // child, the launcher).
    const nouveaux = (await pidsProgramme()).filter((p) => !avant.has(p));
    const s = new Session(base, v.sessionId, nouveaux, liberer, duFichier);
    try {
      await s.commande('POST', '/timeouts', { script: DELAI_SCRIPT_MS });
      if (page) await s.attendrePage();
    } catch (e) {
      await s.fermer();
      throw e;
    }
    return s;
  }

  commande(methode, chemin, corps, delaiMs = 30000) {
    return requete(this.base, methode, `/session/${this.id}${chemin}`, corps, delaiMs);
  }

  /** Runs `script` (a function body) synchronously in the page; its return value. */
  executer(script, args = []) {
    return this.commande('POST', '/execute/sync', { script, args });
  }

  /**
   * Runs `script` (a function body) in the page; the script ends by calling
   * `arguments[arguments.length - 1](value)`.
   */
  executerAsync(script, args = [], delaiMs = DELAI_SCRIPT_MS) {
    return this.commande('POST', '/execute/async', { script, args }, delaiMs + 5000);
  }

  /**
   * Awaits the body of an async function run in the page (`arguments` holds `args`) and
   * gives {ok: value} or {erreur: the rejection: a text as is, an Error as {nom, message}}.
   * Values pass as JSON.
   */
  attendre(corps, args = [], delaiMs = DELAI_SCRIPT_MS) {
    return this.executerAsync(
      `const fini = arguments[arguments.length - 1];
       (async function () { ${corps} }).apply(null, Array.prototype.slice.call(arguments, 0, -1)).then(
         (ok) => fini({ ok: ok === undefined ? null : ok }),
         (e) => fini({ erreur: typeof e === 'string' ? e : { nom: e && e.name, message: String(e && e.message !== undefined ? e.message : e) } }));`,
      args,
      delaiMs,
    );
  }

  /** Waits until the page's start-up is over and two frames are drawn; throws when it does not end. */
  async attendreDemarrage() {
    const r = await this.attendre(`
      for (let k = 0; k < 300 && document.documentElement.dataset.pret !== '1'; k++) await new Promise((f) => setTimeout(f, 50));
      await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f)));
      return document.documentElement.dataset.pret === '1';`);
    if (r?.ok !== true) throw new Error(`start-up did not finish: ${JSON.stringify(r)}`);
  }

  /** Calls a command through the page's bridge: {ok: value} or {erreur: text}. */
  invoquer(commande, args) {
    return this.attendre(
      `const r = await window.ulmaCoquille.noyau.invoquer(arguments[0], arguments[1]);
       return r instanceof ArrayBuffer ? { octets: r.byteLength } : r;`,
      [commande, args],
    );
  }

  titre() {
    return this.commande('GET', '/title');
  }

  adresse() {
    return this.commande('GET', '/url');
  }

  rectangle() {
    return this.commande('GET', '/window/rect');
  }

  /** Navigates the top frame. A navigation the view refuses never loads: the driver then
   * answers only at its page-load timeout (use `location.href` from a script instead). */
  naviguer(url) {
    return this.commande('POST', '/url', { url });
  }

  /**
   * Runs the script `avant` (storage changes, say), loads the page again and waits until the
   * new page is loaded with its bridge. The old page is marked first: a page still
   * "complete" with its bridge is then never taken for the new one, and no script of the
   * caller's runs on a page about to unload.
   */
  async recharger(avant = '', delaiMs = 120000) {
    await this.executer(`${avant}\n;window.__avantRechargement = true; setTimeout(() => location.reload(), 0); return true;`);
    const fin = Date.now() + delaiMs;
    let derniere;
    for (;;) {
      try {
        derniere = await this.executer(
          `return window.__avantRechargement === undefined && document.readyState === 'complete' && typeof window.ulmaCoquille === 'object';`,
        );
        if (derniere === true) return;
      } catch (e) {
        // the page is being replaced
        derniere = e.message;
      }
      if (Date.now() > fin) throw new Error(`the page did not load again: ${JSON.stringify(derniere)}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  /**
   * Waits until the page is loaded and its bridge is there (a loaded machine can take a
   * minute and more to start the web view's processes and load the page).
   */
  async attendrePage(delaiMs = 120000) {
    const fin = Date.now() + delaiMs;
    let derniere;
    while (Date.now() < fin) {
      try {
        const etat = await this.executer(`return { pret: document.readyState, pont: typeof window.ulmaCoquille, url: location.href };`);
        derniere = etat;
        if (etat.pret === 'complete' && etat.pont === 'object') return etat;
      } catch (e) {
        derniere = e;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error(`the page did not load: ${JSON.stringify(derniere?.message ?? derniere)}`);
  }

  /**
   * Ends the session (the driver closes the window, and the program ends), kills the
   * program here if it is still there after 3 s, waits for the web view's helpers, and
   * frees the session lock. Never throws; a second call does nothing.
   */
  async fermer() {
    if (this.ferme) return this.ferme;
    this.ferme = (async () => {
      // The web view's helper processes outlive the program for a moment: the network
      // process writes local storage out when its parent goes. A next session on the
      // same profile must not start before that, or it reads the settings of before.
      for (const pid of this.pids) this.aides.push(...(await enfants(pid).catch(() => [])));
      try {
        await this.commande('DELETE', '', undefined, 15000);
      } catch {
        // the program may already be gone
      }
      if (!(await attendreFin(this.pids, 3000))) {
        for (const p of this.pids) if (vivant(p)) tuer(p);
        await attendreFin(this.pids, 5000);
      }
      if (!(await attendreFin(this.aides, 10000))) for (const p of this.aides) if (vivant(p)) tuer(p);
      this.liberer?.();
      this.liberer = undefined;
      this.oublier();
    })();
    return this.ferme;
  }
}

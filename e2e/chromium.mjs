// Headless Chromium driven over its DevTools pipe, enough to run the page as a
// plain browser page: navigate, evaluate scripts (awaited), run a script before
// every document. One instance = one temporary profile.

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { enregistrer } from './processus.mjs';

/** The built page of this tree's build (ULMA_BUILD's, else build/). */
export const cheminPage = () => join(dirname(fileURLToPath(import.meta.url)), '..', process.env.ULMA_BUILD ?? 'build', 'page', 'Ulma.html');

/**
 * The built page served over HTTP on 127.0.0.1, with `autres` (path → { type, octets })
 * beside it: its address and `fermer`.
 */
export async function servirPage(autres = {}) {
  const page = readFileSync(cheminPage());
  const serveur = createServer((q, r) => {
    const a = autres[q.url];
    if (a) r.writeHead(200, { 'Content-Type': a.type }).end(a.octets);
    else r.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(page);
  });
  await new Promise((ok) => serveur.listen(0, '127.0.0.1', ok));
  return { adresse: `http://127.0.0.1:${serveur.address().port}/Ulma.html`, fermer: () => serveur.close() };
}

export class Chromium {
  static async ouvrir() {
    const c = new Chromium();
    await c.demarrer();
    return c;
  }

  async demarrer() {
    this.profil = mkdtempSync(join(tmpdir(), 'chromium-'));
    this.proc = spawn(
      'chromium',
      [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${this.profil}`,
        '--remote-debugging-pipe',
        'about:blank',
      ],
      // Its own process group: its helper processes end with it.
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'], detached: true },
    );
    this.oublier = enregistrer({ finir: () => this.fermer(), pids: () => [-this.proc.pid] });
    this.n = 0;
    this.attente = new Map();
    this.erreurs = [];
    let tampon = '';
    this.proc.stdio[4].on('data', (d) => {
      tampon += d.toString();
      for (let i; (i = tampon.indexOf('\0')) >= 0;) {
        const m = JSON.parse(tampon.slice(0, i));
        tampon = tampon.slice(i + 1);
        if (m.id && this.attente.has(m.id)) {
          this.attente.get(m.id)(m);
          this.attente.delete(m.id);
        } else if (m.method === 'Runtime.exceptionThrown')
          this.erreurs.push(m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text);
        else if (m.method === 'Runtime.consoleAPICalled' && m.params.type === 'error')
          this.erreurs.push(m.params.args.map((a) => a.value ?? a.description).join(' '));
      }
    });
    this.fini = new Promise((ok) =>
      this.proc.on('exit', (code, signal) => {
        this.mort = `chromium ended (${signal ?? code})`;
        for (const f of this.attente.values()) f({ error: { message: this.mort } });
        this.attente.clear();
        ok();
      }),
    );
    const t = await this.envoyer('Target.createTarget', { url: 'about:blank' });
    this.session = (await this.envoyer('Target.attachToTarget', { targetId: t.targetId, flatten: true })).sessionId;
    await this.envoyer('Runtime.enable', {}, this.session);
    await this.envoyer('Page.enable', {}, this.session);
  }

  /** One DevTools command; fails when Chromium has ended or gives no answer within a minute. */
  envoyer(method, params = {}, sessionId) {
    return new Promise((ok, ko) => {
      if (this.mort) return ko(new Error(this.mort));
      const id = ++this.n;
      const delai = setTimeout(() => {
        this.attente.delete(id);
        ko(new Error(`${method}: no answer`));
      }, 60000);
      this.attente.set(id, (m) => {
        clearTimeout(delai);
        if (m.error) ko(new Error(`${method}: ${m.error.message}`));
        else ok(m.result);
      });
      this.proc.stdio[3].write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    });
  }

  /** Runs `script` before every document of the page. */
  avantChaquePage(script) {
    return this.envoyer('Page.addScriptToEvaluateOnNewDocument', { source: script }, this.session);
  }

  /** A real left click at (x, y) of the viewport: a user gesture, which lets the page's element play. */
  async cliquer(x, y) {
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.envoyer('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 }, this.session);
  }

  /** Navigates and waits for the page's start-up to finish. */
  async aller(url) {
    await this.envoyer('Page.navigate', { url }, this.session);
    return this.evaluer(`(async () => {
      for (let k = 0; k < 400; k++) {
        if (document.URL === ${JSON.stringify(url)} && document.documentElement?.dataset?.pret === '1') return true;
        await new Promise((f) => setTimeout(f, 25));
      }
      return false;
    })()`);
  }

  /** The value of an expression (a promise is awaited); a thrown error fails. */
  async evaluer(js) {
    for (let essai = 0; ; essai++) {
      const r = await this.envoyer('Runtime.evaluate', { expression: js, awaitPromise: true, returnByValue: true }, this.session);
      if (!r.exceptionDetails) return r.result.value;
      // a navigation that replaces the document while the script runs: asked again
      const texte = r.exceptionDetails.exception?.description ?? r.exceptionDetails.text;
      if (essai < 5 && /context was destroyed|Cannot find context/i.test(texte)) continue;
      throw new Error(texte);
    }
  }

  /** Ends Chromium and every helper process of its group, then removes its profile. */
  async fermer() {
    this.oublier?.();
    const groupe = (sig) => {
      try {
        process.kill(-this.proc.pid, sig);
      } catch {
        // the group is already gone
      }
    };
    if (!this.mort) groupe('SIGTERM');
    const dur = setTimeout(() => groupe('SIGKILL'), 3000);
    await this.fini;
    clearTimeout(dur);
    groupe('SIGKILL');
    rmSync(this.profil, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

// Helpers of the end-to-end tests that look at the machine rather than at the page.

import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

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
    const { stdout: info } = await execFileP('xwininfo', ['-id', f.id]);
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

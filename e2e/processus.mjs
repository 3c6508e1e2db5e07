// The processes the end-to-end tests start, ended by their ids: when the test that
// started them ends (passed, failed or timed out), and at the latest when this process
// exits. Every spawn of a test and every WebDriver session goes through here.
//
// Under the test runner (`node --test`), each test and subtest has a scope: what is
// registered while it runs is ended in its afterEach hook; what a file's `before` hook
// registers is ended in the file's `after` hook. Outside the runner (the benchmarks)
// only the end of the process ends what is left.

import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, afterEach, beforeEach } from 'node:test';

/** How long a process has between SIGTERM and SIGKILL. */
export const GRACE_MS = 2000;

/** The registrations, by scope: the file's first, then one per running test (innermost last). */
const portees = [new Set()];

export const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

/** The process exists and has not ended (a zombie waiting for its reaper has). */
export function vivant(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

function signaler(pid, signal) {
  try {
    process.kill(pid, signal);
  } catch {
    // gone meanwhile
  }
}

/** Waits until none of `pids` is alive, at most `ms`; whether they all ended. */
export async function attendreFin(pids, ms) {
  const fin = Date.now() + ms;
  while (pids.some(vivant) && Date.now() < fin) await attendre(25);
  return !pids.some(vivant);
}

/** Ends `pid`: SIGTERM, then SIGKILL after `graceMs`. Never throws. */
export async function terminer(pid, graceMs = GRACE_MS) {
  if (!vivant(pid)) return;
  signaler(pid, 'SIGTERM');
  if (await attendreFin([pid], graceMs)) return;
  signaler(pid, 'SIGKILL');
  await attendreFin([pid], 5000);
}

/**
 * Registers something to end in the running test's scope: `finir` (async, never throws)
 * ends it; `pids` gives the processes to kill when this process exits before that.
 * With `fichier`, in the file's scope instead: it outlives the test that started it, for
 * the next tests of the file, and is ended in the file's `after` hook at the latest.
 * Gives the function that removes the registration (its owner ended it itself).
 */
export function enregistrer({ finir, pids = () => [], fichier = false }) {
  const entree = { finir, pids };
  const portee = fichier ? portees[0] : portees[portees.length - 1];
  portee.add(entree);
  return () => portee.delete(entree);
}

/** Ends the process group `pid` leads: SIGTERM, then SIGKILL after `graceMs` to all of it. */
export async function terminerGroupe(pid, graceMs = GRACE_MS) {
  signaler(-pid, 'SIGTERM');
  await attendreFin([pid], graceMs);
  signaler(-pid, 'SIGKILL');
  await attendreFin([pid], 5000);
}

/** Registers a process this process did not spawn (found by its id). */
export function suivre(pid, graceMs = GRACE_MS) {
  return enregistrer({ finir: () => terminer(pid, graceMs), pids: () => [pid] });
}

/**
 * `child_process.spawn`, the process registered: ended with the test that spawned it
 * unless it ended before. With `detached: true` it leads its own process group, and the
 * whole group is ended (what the process started too).
 */
export function lancer(commande, args = [], options = {}) {
  const p = spawn(commande, args, options);
  if (p.pid !== undefined) {
    const pid = p.pid;
    const oublier = options.detached ? enregistrer({ finir: () => terminerGroupe(pid), pids: () => [-pid] }) : suivre(pid);
    p.once('exit', oublier);
  }
  return p;
}

/** Ends what a scope holds, the last registered first. */
async function finirPortee(portee) {
  for (const e of [...portee].reverse()) {
    portee.delete(e);
    try {
      await e.finir();
    } catch {
      // each ending is best effort; the next ones still run
    }
  }
}

if (process.env.NODE_TEST_CONTEXT) {
  beforeEach(() => {
    portees.push(new Set());
  });
  afterEach(async () => {
    if (portees.length > 1) await finirPortee(portees.pop());
  });
  // This hook runs before the file's own `after` hooks (it is registered first, when the
  // file imports this module): a session the file still needs at its end (to put settings
  // back, say) is used in a `describe`'s `after` hook, which runs before this one.
  after(async () => {
    while (portees.length > 1) await finirPortee(portees.pop());
    await finirPortee(portees[0]);
  });
}

// The last resort: whatever is still registered when this process ends is killed.
process.once('exit', () => {
  for (const portee of portees) {
    for (const e of portee) {
      for (const pid of e.pids()) if (pid !== undefined) signaler(pid, 'SIGKILL');
    }
  }
});
for (const [signal, numero] of [
  ['SIGINT', 2],
  ['SIGTERM', 15],
  ['SIGHUP', 1],
]) {
  process.once(signal, () => process.exit(128 + numero));
}

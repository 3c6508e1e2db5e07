// The play queue without the DOM: entries in play order (duplicates allowed),
// their places, what leaves and what heads it. Entries are keyed by exact path.

export interface EntreeFile {
  id: string;
  path: string;
}

/** Queue key: "p:" + the exact path, else "i:" + the record id. */
export const cleFile = (f: EntreeFile): string => (f.path ? `p:${f.path}` : `i:${f.id}`);

/** Key → its 1-based places in the queue. */
export function places<T extends EntreeFile>(file: readonly T[]): Map<string, number[]> {
  const m = new Map<string, number[]>();
  file.forEach((f, i) => {
    const k = cleFile(f);
    const l = m.get(k);
    if (l) l.push(i + 1);
    else m.set(k, [i + 1]);
  });
  return m;
}

/** The badge of a row: the first two places joined by ", ", "…" when there are more. */
export function badge(p: readonly number[]): string {
  return p.slice(0, 2).join(', ') + (p.length > 2 ? '…' : '');
}

export function ajouter<T extends EntreeFile>(file: readonly T[], recs: readonly T[], devant: boolean): T[] {
  return devant ? [...recs, ...file] : [...file, ...recs];
}

/** Removes every entry with one of the keys of `recs`; the count removed. */
export function retirer<T extends EntreeFile>(file: T[], recs: readonly EntreeFile[]): number {
  const cles = new Set(recs.map(cleFile));
  let n = 0;
  for (let i = file.length - 1; i >= 0; i--) {
    if (cles.has(cleFile(file[i]!))) {
      file.splice(i, 1);
      n++;
    }
  }
  return n;
}

/**
 * Every entry replaced by its live record (`vivant`), dead ones dropped;
 * true when anything changed.
 */
export function reviser<T extends EntreeFile>(file: T[], vivant: (f: T) => T | null): boolean {
  let change = false;
  for (let i = file.length - 1; i >= 0; i--) {
    const v = vivant(file[i]!);
    if (v === file[i]) continue;
    change = true;
    if (v) file[i] = v;
    else file.splice(i, 1);
  }
  return change;
}

/** Takes entries from the front until a live one, which it answers (or null). */
export function tirer<T extends EntreeFile>(file: T[], vivant: (f: T) => T | null): T | null {
  while (file.length > 0) {
    const v = vivant(file.shift()!);
    if (v) return v;
  }
  return null;
}

/** Moves the entry at `de` to place `vers` (0-based, among the others). */
export function deplacer<T>(file: T[], de: number, vers: number): void {
  if (de < 0 || de >= file.length) return;
  const [x] = file.splice(de, 1);
  file.splice(Math.max(0, Math.min(file.length, vers)), 0, x!);
}

// Sort order of the file list: one rule per column, with the ties and the
// places of records that lack a value.

export const TAG_COLS = ['titre', 'artiste', 'album', 'bpm', 'ton'] as const;
export type CleTag = (typeof TAG_COLS)[number];

export interface Etiquettes {
  titre: string | null;
  artiste: string | null;
  album: string | null;
  bpm: number | null;
  ton: string | null;
}

/** What the sort reads of a record. */
export interface Triable {
  name: string;
  ext: string;
  duration: number | null;
  size: number | null;
  tags?: Partial<Etiquettes> | null;
}

export interface Tri {
  key: string;
  dir: number;
}

/** Compares two texts (the interface collator). */
export type Comparer = (a: string, b: string) => number;

const estTag = (k: string): k is CleTag => (TAG_COLS as readonly string[]).includes(k);

/**
 * Sorts a copy of the list. `rang` gives the note rank (0 = none); it is read
 * once per record, not per comparison.
 */
export function trier<T extends Triable>(liste: readonly T[], tri: Tri, cmp: Comparer, rang: (r: T) => number = () => 0): T[] {
  const dir = tri.dir < 0 ? -1 : 1;
  const k = tri.key;
  const nom = (a: T, b: T) => cmp(a.name, b.name);
  if (k === 'note') {
    const rangs = new Map<T, number>();
    for (const r of liste) rangs.set(r, rang(r));
    return [...liste].sort((a, b) => {
      const ra = rangs.get(a)!;
      const rb = rangs.get(b)!;
      if ((ra === 0) !== (rb === 0)) return ra === 0 ? 1 : -1;
      return (rb - ra) * dir || nom(a, b);
    });
  }
  if (k === 'ext') return [...liste].sort((a, b) => (cmp(a.ext, b.ext) || nom(a, b)) * dir);
  if (k === 'duration' || k === 'size') {
    const v = (r: T) => (k === 'duration' ? r.duration : r.size);
    return [...liste].sort((a, b) => {
      const va = v(a);
      const vb = v(b);
      const sa = va === null || !Number.isFinite(va);
      const sb = vb === null || !Number.isFinite(vb);
      if (sa || sb) return sa === sb ? nom(a, b) : sa ? 1 : -1;
      return ((va as number) - (vb as number) || nom(a, b)) * dir;
    });
  }
  if (estTag(k)) {
    const v = (r: T): string | number | null => {
      const x = r.tags?.[k];
      return x === undefined || x === null || x === '' ? null : x;
    };
    return [...liste].sort((a, b) => {
      const va = v(a);
      const vb = v(b);
      if (va === null || vb === null) return va === vb ? nom(a, b) : va === null ? 1 : -1;
      const c = typeof va === 'number' && typeof vb === 'number' ? va - vb : cmp(String(va), String(vb));
      return c * dir || nom(a, b);
    });
  }
  return [...liste].sort((a, b) => nom(a, b) * dir);
}

/** A header click: the same key flips the direction, a new key starts ascending. */
export function triSuivant(tri: Tri, cle: string): Tri {
  return tri.key === cle ? { key: cle, dir: -tri.dir } : { key: cle, dir: 1 };
}

/** The accessible sort state of a header. */
export function etatTri(tri: Tri, cle: string): 'ascending' | 'descending' | 'none' {
  if (tri.key !== cle) return 'none';
  return tri.dir > 0 !== (cle === 'note') ? 'ascending' : 'descending';
}

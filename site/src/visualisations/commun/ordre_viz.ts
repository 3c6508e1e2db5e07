// The user's order of the visualisations, DOM-free: the stored order read
// against the registry, the visible ones, the cycle that V, the button and
// the automatic change follow, and the stored form of a change.

/**
 * All visualisations in the user's order: the saved ids that exist, once each;
 * then every one missing from it: a creation ("u:") at the end, a built-in
 * just after the one that precedes it in the registry (a new one thus takes
 * its home place).
 */
export function ordreViz(sauve: unknown, registre: readonly string[]): string[] {
  const existe = new Set(registre);
  const r: string[] = [];
  for (const id of Array.isArray(sauve) ? sauve : []) if (typeof id === 'string' && existe.has(id) && !r.includes(id)) r.push(id);
  for (let i = 0; i < registre.length; i++) {
    const id = registre[i]!;
    if (r.includes(id) || id.startsWith('u:')) continue;
    let j = -1;
    for (let k = i - 1; k >= 0 && j < 0; k--) j = r.indexOf(registre[k]!);
    r.splice(j + 1, 0, id);
  }
  for (const id of registre) if (id.startsWith('u:') && !r.includes(id)) r.push(id);
  return r;
}

/** The removed ids that exist. */
export function retireesViz(sauve: unknown, registre: readonly string[]): Set<string> {
  const existe = new Set(registre);
  return new Set((Array.isArray(sauve) ? sauve : []).filter((id): id is string => typeof id === 'string' && existe.has(id)));
}

/** The visible ones that can be shown, or all that can be shown when none is visible. */
export function cycleVk(ordre: readonly string[], retirees: ReadonlySet<string>, montrable: (id: string) => boolean = () => true): string[] {
  const v = ordre.filter((id) => !retirees.has(id) && montrable(id));
  return v.length ? v : ordre.filter(montrable);
}

/** From `cur`'s place in the full order, steps by d (wrapping) until a member of `pool`; `cur` outside the order: the first (d > 0) or last of the pool. */
export function suivanteVk(ordre: readonly string[], pool: readonly string[], cur: string, d: 1 | -1): string | null {
  if (pool.length === 0) return null;
  const i = ordre.indexOf(cur);
  if (i < 0) return d > 0 ? pool[0]! : pool[pool.length - 1]!;
  const dans = new Set(pool);
  for (let k = 1; k <= ordre.length; k++) {
    const id = ordre[(((i + d * k) % ordre.length) + ordre.length) % ordre.length]!;
    if (dans.has(id)) return id;
  }
  return null;
}

/** The stored form: the order null when it equals the registry's, removed ids that exist in order, an empty set null. */
export function formeVk(
  ordre: readonly string[],
  retirees: ReadonlySet<string>,
  registre: readonly string[],
): { vizOrdre: string[] | null; vizRetirees: string[] | null } {
  const base = ordreViz(null, registre);
  const r = ordre.filter((id) => retirees.has(id) && registre.includes(id));
  return { vizOrdre: ordre.join('|') === base.join('|') ? null : [...ordre], vizRetirees: r.length ? r : null };
}

/** `id` moved to place `place` among the visible ones; the removed ones keep their places around them. */
export function deplacerVk(ordre: readonly string[], retirees: ReadonlySet<string>, id: string, place: number): string[] {
  const visibles = ordre.filter((x) => !retirees.has(x) && x !== id);
  const sans = ordre.filter((x) => x !== id);
  const apres = visibles[place];
  const i = apres ? sans.indexOf(apres) : visibles.length ? sans.indexOf(visibles.at(-1)!) + 1 : sans.length;
  return [...sans.slice(0, i), id, ...sans.slice(i)];
}

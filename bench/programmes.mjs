// What the window benches share: the programs they compare and the median they report.

import { variable } from '../e2e/webdriver.mjs';

/**
 * The programs to run, from ULMA_BENCH_BINAIRES ("before=/path/ulma after=/path/ulma"),
 * else the program of the environment as "programme".
 */
export const programmes = () =>
  (process.env.ULMA_BENCH_BINAIRES || `programme=${variable('ULMA_BINAIRE')}`)
    .split(/\s+/)
    .filter(Boolean)
    .map((p) => ({ nom: p.slice(0, p.indexOf('=')), binaire: p.slice(p.indexOf('=') + 1) }));

/** The median of the finite values (NaN when there is none). */
export const mediane = (v) => {
  const t = [...v].filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return t.length === 0 ? NaN : t.length % 2 ? t[(t.length - 1) / 2] : (t[t.length / 2 - 1] + t[t.length / 2]) / 2;
};

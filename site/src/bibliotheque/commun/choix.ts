// The summary's item for a multiple selection, without the page.

import { fmtSize, type Traduire } from '../../cadre/commun/index.ts';

/**
 * "{n} sélectionnés ({taille})" when more than one file is selected, the size
 * being the sum of the known sizes; without any known size, the count alone.
 */
export function resumeChoix(tailles: readonly (number | null | undefined)[], tr: Traduire): string | null {
  const n = tailles.length;
  if (n <= 1) return null;
  let total = 0;
  let connue = false;
  for (const t of tailles) {
    if (typeof t !== 'number' || !Number.isFinite(t) || t < 0) continue;
    total += t;
    connue = true;
  }
  return connue ? tr('sum.sel', { n, taille: fmtSize(total, tr) }) : tr('sum.selN', { n });
}

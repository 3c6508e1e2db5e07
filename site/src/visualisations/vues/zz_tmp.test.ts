import { it, vi } from 'vitest';
import { creerTrame, N_TD } from '../commun/index.ts';
import { CheminFactice, documentFactice } from './essai_toile.ts';
vi.stubGlobal('document', documentFactice());
vi.stubGlobal('window', globalThis);
vi.stubGlobal('Path2D', CheminFactice);
it('x', async () => {
  const { SABLE, TT } = await import('./sable.ts') as any;
  const [w, h] = [1542, 254];
  const v = SABLE; const etat = v.etat(); const A = creerTrame();
  for (let k = 0; k < A.freq.length; k++) A.freq[k] = -120;
  A.freq[19] = -10;
  const a = { s: { w, h, dpr: 1, lanesH: h, rulerH: 0 }, col: {} as never, A, mus: {} as never, etat, now: 0, pos: 0, joue: true, dec: ',', scene: false, choix: null, reglages: { sabBandes: 7, sabF1: 250, sabF2: 4000, sabPlaque: 'large' } };
  for (let i = 0; i < 200; i++) {
    if (i === 100) TT.fill(0);
    for (let j = N_TD - 800; j < N_TD; j++) A.tdL[j] = A.tdR[j] = 0.3 * Math.sin((2 * Math.PI * 220 * (j + i * 800)) / A.sr) + 0.1 * Math.sin((2 * Math.PI * 1500 * (j + i * 800)) / A.sr);
    v.pas!({ ...a, now: i * 16.667 });
  }
  console.log('TT', TT.map((x: number) => (x / 100).toFixed(2)).join(' '), 'pairs', etat.plaque.paires.length);
});

// The Atelier's renderer in the real window: the time to draw one frame of every
// template's creation, and of two made here (one layer; a heavy one with glow, copies,
// echoes, a hue turn, a trail with its feedback and the whole-image finish), at the
// panel's size (1542×254) and at 1920×1080, each against the anchor of clearing and
// filling an empty canvas of the same size, printed as times and as ratios; the
// templates over 12 ms a frame at the panel's size are named at the end. Drawn from the
// demonstration signal through the page's test hook, ULMA_BENCH_IMAGES frames (30 by
// default), medians over ULMA_BENCH_N runs (3), after a warm-up.
//
// Run under scripts/environnement-test: `scripts/environnement-test node bench/atelier_rendu.mjs`.

import { Session } from '../e2e/webdriver.mjs';
import { mediane } from './programmes.mjs';

const N = Number(process.env.ULMA_BENCH_N || 3);
const IMAGES = Number(process.env.ULMA_BENCH_IMAGES || 30);
const TAILLES = [
  ['panneau', 1542, 254],
  ['1080p', 1920, 1080],
];

const layer = (type, over) => ({ type, ...over });
const CREATIONS = {
  simple: {
    id: 'simple',
    name: 'Simple',
    bg: { mode: 'grad', c1: '#06080d', c2: '#0e1524' },
    fx: {},
    layers: [layer('bars', { cmode: 'rainbow' })],
  },
  chargee: {
    id: 'chargee',
    name: 'Chargée',
    bg: { mode: 'conic', c1: '#101830', c2: '#301020', spin: 0.2 },
    fx: { trail: 0.85, fbZoom: 0.5, fbRot: 10, vig: 0.6, grain: 0.4, flash: 0.5, rgbKick: 0.5, camZoom: 0.5 },
    layers: [
      layer('bars', { cmode: 'rainbow', glow: 0.6 }),
      layer('ring', { hue: 40, hueSpin: 20, kal: 4 }),
      layer('wave', { rep: 8, repScale: 0.9, repFade: 0.2, ecN: 4 }),
    ],
  },
};

const s = await Session.ouvrir({});
try {
  await s.attendreDemarrage();
  const modeles = await s.executer(
    `const M = window.__ulmaModeles;
     return M.labels().map((lab, i) => [lab, M.creation(i)]).filter(([, c]) => c && c.layers.length > 0);`,
  );
  for (const [lab, crea] of modeles) CREATIONS[`« ${lab} »`] = crea;
  const lents = [];
  // A warm-up: the first use of the image effects compiles their GL programs.
  for (const crea of Object.values(CREATIONS)) await s.executer(`return window.__ulmaRendu.rendre(arguments[0], 320, 180, 3);`, [crea]);
  console.log(`Atelier renderer, ${IMAGES} frames per run, medians over ${N} runs (ratio = frame ÷ empty canvas of the same size)`);
  for (const [nomTaille, w, h] of TAILLES) {
    const vides = [];
    for (let i = 0; i < N; i++) vides.push((await s.executer(`return window.__ulmaRendu.vide(arguments[0], arguments[1], arguments[2]);`, [w, h, IMAGES])).ms);
    const ancre = mediane(vides);
    for (const [nom, crea] of Object.entries(CREATIONS)) {
      const t = [];
      for (let i = 0; i < N; i++)
        t.push((await s.executer(`return window.__ulmaRendu.rendre(arguments[0], arguments[1], arguments[2], arguments[3]);`, [crea, w, h, IMAGES])).ms);
      const m = mediane(t);
      console.log(`${nomTaille} ${w}×${h} ${nom}: ${m.toFixed(2)} ms per frame, empty ${ancre.toFixed(3)} ms, ratio ${(m / Math.max(1e-3, ancre)).toFixed(1)}`);
      if (nomTaille === 'panneau' && nom.startsWith('«') && m > 12) lents.push(`${nom} ${m.toFixed(1)} ms`);
    }
  }
  console.log(`templates over 12 ms a frame at the panel's size: ${lents.length} of ${modeles.length}${lents.length ? ` (${lents.join(', ')})` : ''}`);
} finally {
  await s.fermer();
}

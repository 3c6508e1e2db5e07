// The page's import rules, checked with the type check (npm run typecheck).
// An area is a folder under src/ (cadre, lecture, bibliotheque and those to
// come); its index.ts is its face, and commun/index.ts its DOM-free face.
const AUTRE_QUE_FACE = ['^src/$1/', '^src/[^/]+/index\\.ts$', '^src/[^/]+/commun/index\\.ts$', '\\.css$'];

module.exports = {
  forbidden: [
    {
      name: 'pas-de-cercle',
      comment: 'No import circle: split the module or let one side hear the other through an event.',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    {
      name: 'par-la-face',
      comment: 'Another area is reached only through its index.ts (or its commun/index.ts from DOM-free code).',
      severity: 'error',
      from: { path: '^src/([^/]+)/', pathNot: '\\.test\\.ts$' },
      to: { path: '^src/[^/]+/', pathNot: AUTRE_QUE_FACE },
    },
    {
      name: 'entree-par-les-faces',
      comment: 'The entry script sets the areas up through their faces.',
      severity: 'error',
      from: { path: '^src/main\\.ts$' },
      to: { path: '^src/[^/]+/', pathNot: ['^src/[^/]+/index\\.ts$', '\\.css$'] },
    },
    {
      name: 'travailleur-sans-dom',
      comment: 'A worker runs without the DOM: its entry imports DOM-free code (commun/) only.',
      severity: 'error',
      from: { path: '\\.travailleur\\.ts$' },
      to: { path: '^src/', pathNot: '/commun/' },
    },
    {
      name: 'cadre-sans-zone',
      comment: 'The frame imports no area: an area hears the frame, never the reverse.',
      severity: 'error',
      from: { path: '^src/cadre/' },
      to: { path: '^src/', pathNot: ['^src/cadre/', '^src/langues/'] },
    },
  ],
  options: {
    parser: 'swc',
    tsPreCompilationDeps: true,
    doNotFollow: { path: 'node_modules' },
    exclude: { path: 'node_modules' },
  },
};

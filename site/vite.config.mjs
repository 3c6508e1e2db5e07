import { defineConfig } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

// One document, Ulma.html, with every script and style inlined: the back end
// embeds it and serves it as ulma://localhost/Ulma.html, nothing else.
export default defineConfig({
  base: './',
  plugins: [viteSingleFile({ outputFileName: 'Ulma.html', removeViteModuleLoader: true })],
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts', 'scripts/**/*.test.mjs'],
    // Some cases compute seconds of sound frame by frame: on a loaded machine they take
    // longer than the default 5 s, which says nothing about what they check.
    testTimeout: 60000,
  },
});

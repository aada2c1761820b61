import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The page's sources are type-checked without Node's types; the config only
// needs the environment, so it reaches it through globalThis.
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};

// The maker's address for the footer and the program's version are build settings; CMake
// passes them in (the version lives in the CMake project). A build without CMake says "dev".
const makerUrl = env.VANTREO_MAKER_URL || 'https://vantreo.app';
const version = env.VANTREO_VERSION || 'dev';

export default defineConfig({
  plugins: [svelte()],
  define: { __MAKER_URL__: JSON.stringify(makerUrl), __VERSION__: JSON.stringify(version) },
  // Relative addresses: the main page is served at app://vantreo/, another screen's page at
  // http://HOST:PORT/board/KEY/.
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // The page is served from memory by the program; keep file names stable
    // so the embedded table stays small and readable.
    rollupOptions: {
      // Two pages from the same board components: the main window and other screens.
      input: { index: 'index.html', screen: 'screen.html' },
      output: {
        entryFileNames: 'assets/[name].js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
  resolve: env.VITEST ? { conditions: ['browser'] } : undefined,
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
    setupFiles: ['./vitest-setup.ts'],
    // The page's style sheet as text for its own test; every other style sheet stays out of the tests.
    css: { include: [/\/src\/style\.css/] },
  },
});

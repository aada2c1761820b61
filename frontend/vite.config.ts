import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The page's sources are type-checked without Node's types; the config only
// needs the environment, so it reaches it through globalThis.
const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env ?? {};

// The maker's address for the footer is a build setting; CMake passes it in.
const makerUrl = env.VANTREO_MAKER_URL || 'https://vantreo.app';

export default defineConfig({
  plugins: [svelte()],
  define: { __MAKER_URL__: JSON.stringify(makerUrl) },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // The page is served from memory by the program; keep file names stable
    // so the embedded table stays small and readable.
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index.js',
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
  },
});

import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The maker's address for the footer is a build setting; CMake passes it in.
const makerUrl = process.env.VANTREO_MAKER_URL || 'https://vantreo.app';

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
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
    setupFiles: ['./vitest-setup.ts'],
  },
});
